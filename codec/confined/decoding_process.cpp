// The decoding process: started once by the program, single-threaded, with the libraries and
// their plugins loaded; it forks one child per picture. The child takes its limits and its system
// call filter before it reads a byte of the file, declares the picture, waits for the program to
// set the limits of that picture and send the rows, decodes into them and exits.

#include "codec/confined/confined_decode.h"
#include "codec/confined/syscall_filter.h"
#include "codec/confined/wire.h"

#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

namespace confined {

namespace {

constexpr int kControlSocket = 3;

const DecodingJob* find_job(std::span<const DecodingJob* const> jobs, const std::array<char, 32>& name)
{
    const std::string_view wanted(name.data(), strnlen(name.data(), name.size()));
    for (const DecodingJob* job : jobs)
        if (job != nullptr && job->name == wanted)
            return job;
    return nullptr;
}

void set_limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}


[[noreturn]] void run_child(const DecodingJob& job, const wire::ControlRequest& request, int input, int channel)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // One heap: the memory limit then bounds what the decode holds, not what idle arenas reserve.
    mallopt(M_ARENA_MAX, 1);
    set_limit(RLIMIT_CORE, 0, 0);
    set_limit(RLIMIT_FSIZE, 0, 0);
    set_limit(RLIMIT_CPU, static_cast<rlim_t>(std::max<std::int64_t>(1, request.cpu_seconds)), static_cast<rlim_t>(wire::kHardCpuSeconds));
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizer's shadow memory alone is far above any limit: that build decodes unlimited.
    set_limit(RLIMIT_DATA, static_cast<rlim_t>(request.memory_bytes), RLIM_INFINITY);
#endif

    struct stat facts {};
    if (fstat(input, &facts) != 0)
        _exit(2);
    const auto input_size = static_cast<std::size_t>(facts.st_size);
    const void* mapped = nullptr;
    if (input_size > 0) {
        mapped = mmap(nullptr, input_size, PROT_READ, MAP_PRIVATE, input, 0);
        if (mapped == MAP_FAILED)
            _exit(2);
    }
    close(input);
    if (!confine_system_calls())
        _exit(2);

    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(mapped), input_size);
    const std::string_view options(request.options.data(), strnlen(request.options.data(), request.options.size()));
    auto session = job.open(bytes, options, std::max(1, request.threads));
    wire::JobMessage message;
    if (!session || !session->declare(message.declared)) {
        message.kind = wire::Kind::refused;
        wire::send_message(channel, &message, sizeof message);
        _exit(0);
    }
    message.kind = wire::Kind::declared;
    if (!wire::send_message(channel, &message, sizeof message))
        _exit(2);
    wire::JobMessage go;
    int rows_descriptor = -1;
    std::size_t received = 0;
    if (!wire::receive_message(channel, &go, sizeof go, &rows_descriptor, 1, &received) || received != 1 ||
        go.kind != wire::Kind::go || go.rows_bytes != rows_bytes(message.declared))
        _exit(2);
    void* rows = mmap(nullptr, go.rows_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, rows_descriptor, 0);
    if (rows == MAP_FAILED)
        _exit(2);
    close(rows_descriptor);
    std::vector<std::uint8_t> report;
    const bool decoded =
        session->decode({static_cast<std::uint8_t*>(rows), static_cast<std::size_t>(go.rows_bytes)}, report);
    wire::JobMessage finished;
    finished.kind = wire::Kind::finished;
    finished.ok = decoded && report.size() <= kMaxNote ? 1 : 0;
    if (report.size() <= kMaxNote) {
        finished.report_size = static_cast<std::uint32_t>(report.size());
        std::copy(report.begin(), report.end(), finished.report.begin());
    }
    wire::send_message(channel, &finished, sizeof finished);
    _exit(0);
}

}  // namespace

int serve_decoding_process(std::span<const DecodingJob* const> jobs)
{
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(kControlSocket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
        return 2;
    // Ends with the program, even when the program is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 0;
    for (const DecodingJob* job : jobs)
        if (job != nullptr && job->warm_up != nullptr)
            job->warm_up();

    std::set<pid_t> children;
    for (;;) {
        wire::ControlRequest request;
        int passed[2] = {-1, -1};
        std::size_t count = 0;
        if (!wire::receive_message(kControlSocket, &request, sizeof request, passed, 2, &count)) {
            // The program has gone: its children go with it.
            for (const pid_t child : children)
                kill(child, SIGKILL);
            _exit(0);
        }
        wire::ControlReply reply;
        if (request.request == wire::Request::start) {
            const DecodingJob* job = find_job(jobs, request.job);
            if (job != nullptr && count == 2) {
                const pid_t child = fork();
                if (child == 0) {
                    close(kControlSocket);
                    run_child(*job, request, passed[0], passed[1]);
                }
                if (child > 0) {
                    children.insert(child);
                    reply.pid = child;
                }
            }
        } else if (request.request == wire::Request::end && children.erase(request.pid) == 1) {
            // Ended whatever it is doing, then reaped: its pid stays the program's until here.
            kill(request.pid, SIGKILL);
            int status = 0;
            rusage spent{};
            while (wait4(request.pid, &status, 0, &spent) < 0 && errno == EINTR) {
            }
            reply.pid = request.pid;
            reply.status = status;
            reply.peak_resident_bytes = std::int64_t{spent.ru_maxrss} * 1024;
            reply.cpu_microseconds = (std::int64_t{spent.ru_utime.tv_sec} + spent.ru_stime.tv_sec) * 1000000 +
                                     spent.ru_utime.tv_usec + spent.ru_stime.tv_usec;
        }
        for (std::size_t i = 0; i < count; ++i)
            close(passed[i]);
        if (!wire::send_message(kControlSocket, &reply, sizeof reply)) {
            for (const pid_t child : children)
                kill(child, SIGKILL);
            _exit(0);
        }
    }
}

}  // namespace confined
