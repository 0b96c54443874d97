// The decoding process: started once by the program, single-threaded, with the libraries and
// their plugins loaded and the system-call filter compiled. It keeps children forked ahead, each
// waiting for one picture, so that a fork is never what a picture waits for. A child takes its
// limits and its filter before it reads a byte of the file, declares the picture, waits for the
// program to set the limits of that picture and send the rows, decodes into them and exits.

#include "codec/confined/confined_decode.h"
#include "codec/confined/syscall_filter.h"
#include "codec/confined/wire.h"

#include <malloc.h>
#include <signal.h>
#include <poll.h>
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
#include <deque>
#include <optional>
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

std::int64_t cpu_microseconds(const rusage& spent)
{
    return (std::int64_t{spent.ru_utime.tv_sec} + spent.ru_stime.tv_sec) * 1000000 + spent.ru_utime.tv_usec +
           spent.ru_stime.tv_usec;
}

void set_limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}


[[noreturn]] void run_child(const DecodingJob& job, const wire::ControlRequest& request, int input, int channel,
                            const SyscallFilter& filter)
{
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
        mapped = mmap(nullptr, input_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, input, 0);
        if (mapped == MAP_FAILED)
            _exit(2);
    }
    close(input);
    if (!filter.apply())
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
    void* rows = mmap(nullptr, go.rows_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, rows_descriptor, 0);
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
    // What it spent, for the program's figures: a child that reported success is not waited for.
    rusage spent{};
    getrusage(RUSAGE_SELF, &spent);
    finished.peak_resident_bytes = std::int64_t{spent.ru_maxrss} * 1024;
    finished.cpu_microseconds = cpu_microseconds(spent);
    wire::send_message(channel, &finished, sizeof finished);
    _exit(0);
}

// Memory a decode will take, made ready while the child waits: a fresh page costs a fault at its
// first touch, which is worth taking before the picture, in one call. Large blocks come from the
// heap too, so that they find these pages, and the heap keeps what is freed.
void prepare_heap()
{
    constexpr std::size_t kReady = std::size_t{32} << 20;
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, static_cast<int>(kReady));
    void* start = sbrk(0);
    free(malloc(64));
    void* end = sbrk(0);
    if (end > start)
        madvise(start, static_cast<std::size_t>(static_cast<char*>(end) - static_cast<char*>(start)),
                MADV_POPULATE_WRITE);
    mallopt(M_TOP_PAD, 0);
}

// A child forked ahead: waiting on its own socket for the one picture it will decode.
struct WaitingChild {
    pid_t pid = 0;
    int socket = -1;
};

// `ready`: forked ahead, it rehearses while it waits; forked for a picture already asked for, it
// takes that picture at once.
std::optional<WaitingChild> fork_waiting(std::span<const DecodingJob* const> jobs, const SyscallFilter& filter,
                                         bool ready)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == 1)
            _exit(0);
        close(kControlSocket);
        close(ends[0]);
        // One heap: the memory limit then bounds what the decode holds, not what idle arenas reserve.
        mallopt(M_ARENA_MAX, 1);
        // A fork maps the libraries' code but has none of it at hand yet: a rehearsal while waiting
        // takes those faults here rather than in the picture's time.
        if (ready) {
            for (const DecodingJob* job : jobs)
                if (job != nullptr && job->warm_up != nullptr)
                    job->warm_up();
            prepare_heap();
        }
        wire::ControlRequest request;
        int passed[2] = {-1, -1};
        std::size_t count = 0;
        if (!wire::receive_message(ends[1], &request, sizeof request, passed, 2, &count) || count != 2)
            _exit(0);
        close(ends[1]);
        const DecodingJob* job = find_job(jobs, request.job);
        if (job == nullptr)
            _exit(2);
        run_child(*job, request, passed[0], passed[1], filter);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return std::nullopt;
    }
    return WaitingChild{child, ends[0]};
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
    const auto filter = SyscallFilter::build();
    if (!filter)
        return 2;

    // A few waiting, so that the pictures of a card start together; each holds its prepared heap.
    const auto kWaiting = static_cast<std::size_t>(std::clamp(usable_cores(), 2, 4));
    std::deque<WaitingChild> waiting;
    std::set<pid_t> working;    // decoding: ended and reaped when the program asks
    std::set<pid_t> released;   // ended; reaped as soon as they are gone
    const auto end_all = [&] {
        for (const WaitingChild& child : waiting)
            kill(child.pid, SIGKILL);
        for (const pid_t child : working)
            kill(child, SIGKILL);
        _exit(0);
    };
    for (;;) {
        // A request waiting is served before a child is forked: the fork is never in its way.
        pollfd pending{kControlSocket, POLLIN, 0};
        if (waiting.size() < kWaiting && poll(&pending, 1, 0) == 0) {
            if (auto child = fork_waiting(jobs, *filter, true))
                waiting.push_back(*child);
            continue;
        }
        // Reaps what has gone, and wakes now and then while something is still going.
        for (auto it = released.begin(); it != released.end();)
            it = waitpid(*it, nullptr, WNOHANG) == *it ? released.erase(it) : std::next(it);
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (waitpid(it->pid, nullptr, WNOHANG) == it->pid) {
                close(it->socket);
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
        pollfd control{kControlSocket, POLLIN, 0};
        if (poll(&control, 1, released.empty() ? -1 : 20) == 0)
            continue;

        wire::ControlRequest request;
        int passed[2] = {-1, -1};
        std::size_t count = 0;
        if (!wire::receive_message(kControlSocket, &request, sizeof request, passed, 2, &count))
            end_all();  // the program has gone: its children go with it
        wire::ControlReply reply;
        if (request.request == wire::Request::start && count == 2 && find_job(jobs, request.job) != nullptr) {
            // None waiting (the first picture, or many at once): one is forked for it now.
            if (waiting.empty())
                if (auto child = fork_waiting(jobs, *filter, false))
                    waiting.push_back(*child);
            while (!waiting.empty() && reply.pid == 0) {
                const WaitingChild child = waiting.front();
                waiting.pop_front();
                if (wire::send_message(child.socket, &request, sizeof request, passed)) {
                    working.insert(child.pid);
                    reply.pid = child.pid;
                } else {
                    kill(child.pid, SIGKILL);
                    released.insert(child.pid);
                }
                close(child.socket);
            }
        } else if (request.request == wire::Request::release && working.erase(request.pid) == 1) {
            // It has said it is done: ended now, reaped once gone, not waited for.
            kill(request.pid, SIGKILL);
            released.insert(request.pid);
            reply.pid = request.pid;
        } else if (request.request == wire::Request::end && working.erase(request.pid) == 1) {
            // Ended whatever it is doing, then reaped: its pid stays the program's until here.
            kill(request.pid, SIGKILL);
            int status = 0;
            rusage spent{};
            while (wait4(request.pid, &status, 0, &spent) < 0 && errno == EINTR) {
            }
            reply.pid = request.pid;
            reply.status = status;
            reply.peak_resident_bytes = std::int64_t{spent.ru_maxrss} * 1024;
            reply.cpu_microseconds = cpu_microseconds(spent);
        }
        for (std::size_t i = 0; i < count; ++i)
            close(passed[i]);
        if (!wire::send_message(kControlSocket, &reply, sizeof reply))
            end_all();
    }
}

}  // namespace confined
