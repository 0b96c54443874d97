// The decoding process: started once by the program, single-threaded, with the libraries and
// their plugins loaded and the system-call filter compiled. It keeps children forked ahead, each
// rehearsing a decode, making its memory its own and taking its filter while it waits for one
// picture, so that neither a fork nor a fault is what a picture waits for. It forks them while the
// program is quiet: a child getting ready beside decodes slowed those decodes by a third and more.
// The decoding process sets a child's limits before it hands it the file. A child then declares
// the picture; where the program has declared it already, the rows came with the file and the
// declarations must agree, else it waits for the program to set the limits of the picture and send
// the rows. It decodes into them, reports, and waits to be ended.

#include "codec/confined/confined_decode.h"
#include "codec/confined/syscall_filter.h"
#include "codec/confined/wire.h"

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace confined {

namespace {

constexpr int kControlSocket = 3;
// How long the program has been quiet before children are forked ahead: longer than a picture
// thread takes from one picture to the next.
constexpr int kSettleMilliseconds = 10;
// The largest threshold for blocks of their own the C library takes.
constexpr int kLargestThreshold = 32 << 20;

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


// Rows a child makes ready while it waits, for a picture whose rows fit in them: written there, they
// cost the decode no first touch of a page, and the program takes them in place of its own. 2 MB
// hold a rolled print in colour. A picture under an eighth of them keeps to the program's rows:
// the program gives back the pages past a picture, at about a sixth of what a first write costs a
// page, and for a small picture that took longer than the writes it saved.
constexpr std::size_t kReadyRowsBytes = std::size_t{2} << 20;
constexpr std::size_t kLeastReadyRowsUse = kReadyRowsBytes / 8;
struct ReadyRows {
    int file = -1;
    void* mapped = nullptr;
};

// Writes each page of [start, end) once, populated first in one call. Where a hypervisor keeps
// page tables of its own, a new process's first write to a page traps even when the page is
// populated, at several microseconds a page: a print's decode spent 6 ms of its 75 on them.
void make_ready(std::uintptr_t start, std::uintptr_t end)
{
    if (end <= start)
        return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (std::uintptr_t at = start; at < end; at += page) {
        auto* byte = reinterpret_cast<volatile std::uint8_t*>(at);
        *byte = *byte;
    }
}

// Rows of the largest size, mapped and made ready; none where the kernel declines.
ReadyRows make_ready_rows()
{
    const int file = sized_rows_file(kReadyRowsBytes);
    if (file < 0)
        return {};
    void* mapped = mmap(nullptr, kReadyRowsBytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (mapped == MAP_FAILED) {
        close(file);
        return {};
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    make_ready(start, start + kReadyRowsBytes);
    return {file, mapped};
}

// `given_rows`: the rows the program sent with the file, having declared the picture itself (-1:
// the child declares it and waits for them). `ready`: the child's own rows, if it made them.
[[noreturn]] void run_child(const DecodingJob& job, const wire::ControlRequest& request, int input, int channel,
                            int given_rows, ReadyRows ready)
{
    // Its size by a seek: the filter declines the C library's fstat, a path lookup.
    const off_t end = lseek(input, 0, SEEK_END);
    if (end < 0)
        _exit(2);
    const auto input_size = static_cast<std::size_t>(end);
    const void* mapped = nullptr;
    if (input_size > 0) {
        mapped = mmap(nullptr, input_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, input, 0);
        if (mapped == MAP_FAILED)
            _exit(2);
    }
    close(input);

    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(mapped), input_size);
    const std::string_view options(request.options.data(), strnlen(request.options.data(), request.options.size()));
    auto session = job.open(bytes, options, std::max(1, request.threads));
    wire::JobMessage message;
    if (!session || !session->declare(message.declared) ||
        (given_rows >= 0 && (message.declared != request.declared || request.rows_bytes != rows_bytes(message.declared)))) {
        message.kind = wire::Kind::refused;
        wire::send_message(channel, &message, sizeof message);
        _exit(0);
    }
    std::uint64_t size = request.rows_bytes;
    int rows_descriptor = given_rows;
    if (rows_descriptor < 0) {
        message.kind = wire::Kind::declared;
        if (!wire::send_message(channel, &message, sizeof message))
            _exit(2);
        wire::JobMessage go;
        std::size_t received = 0;
        if (!wire::receive_message(channel, &go, sizeof go, &rows_descriptor, 1, &received) || received != 1 ||
            go.kind != wire::Kind::go || go.rows_bytes != rows_bytes(message.declared))
            _exit(2);
        size = go.rows_bytes;
    }
    // Rows of its own left unused stay until the child is ended, which is not in the picture's time.
    const bool own_rows = ready.mapped != nullptr && size >= kLeastReadyRowsUse && size <= kReadyRowsBytes;
    void* rows = own_rows ? ready.mapped
                          : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, rows_descriptor, 0);
    if (rows == MAP_FAILED)
        _exit(2);
    close(rows_descriptor);
    std::vector<std::uint8_t> report;
    const bool decoded =
        session->decode({static_cast<std::uint8_t*>(rows), static_cast<std::size_t>(size)}, report);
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
    const int written[1] = {ready.file};
    if (!wire::send_message(channel, &finished, sizeof finished,
                            own_rows ? std::span<const int>(written) : std::span<const int>()))
        _exit(0);
    // Ended by the decoding process, which may put that off: giving back a child's memory takes a
    // core for a moment, which the other pictures of a card are still using.
    for (;;) {
        const timespec hour{3600, 0};
        nanosleep(&hour, nullptr);
    }
}

// The decoding process's writable memory, which a child shares with it until written: the heap
// (to where it ends when the child is forked), the stack, the libraries' data.
struct Range {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool heap = false;
};

std::vector<Range> writable_memory()
{
    std::vector<Range> ranges;
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (maps == nullptr)
        return ranges;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        char mode[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &start, &end, mode) == 3 && mode[1] == 'w' && mode[3] == 'p')
            ranges.push_back({start, end, std::strstr(line, "[heap]") != nullptr});
    }
    std::fclose(maps);
    return ranges;
}

// Memory a decode will take, made ready while the child waits: the pages it shares with the
// decoding process are copied, and fresh heap is faulted in, each at its first touch; a child
// takes those faults here rather than in the picture's time. Large blocks come from the heap, so
// that they find these pages. It runs on the child's one thread: a byte written back is unchanged.
void prepare_memory(std::span<const Range> shared)
{
#if !defined(__SANITIZE_ADDRESS__)
    for (const Range& range : shared)
        make_ready(range.start, range.heap ? reinterpret_cast<std::uintptr_t>(sbrk(0)) : range.end);
    // Without a ready block a palm print decoded a quarter slower. A print takes about 10 MB of
    // heap, and more comes on huge pages at a fault each: a larger block was mostly zeroed for
    // nothing, which slowed a card decoded on every core.
    constexpr std::size_t kReady = std::size_t{8} << 20;
    void* ready = malloc(kReady);
    if (ready != nullptr) {
        // From the block's first whole page: the call takes only a page's start.
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(ready) + page - 1) / page * page;
        make_ready(start, start + kReady - page);
    }
    free(ready);
#else
    (void)shared;
#endif
}

// The memory this child holds, as the kernel counts it (-1 when unknown): its resident pages but
// those of files. Shared memory counts, for rows the child made and did not use are its alone; the
// picture's, which the program holds anyway, then count too.
std::int64_t own_resident_bytes(pid_t child)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(child));
    std::FILE* status = std::fopen(path, "re");
    if (status == nullptr)
        return -1;
    long anonymous = -1;
    long shared = -1;
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        long kilobytes = 0;
        if (std::sscanf(line, "RssAnon: %ld kB", &kilobytes) == 1)
            anonymous = kilobytes;
        else if (std::sscanf(line, "RssShmem: %ld kB", &kilobytes) == 1)
            shared = kilobytes;
    }
    std::fclose(status);
    if (anonymous < 0 || shared < 0)
        return -1;
    return (std::int64_t{anonymous} + shared) * 1024;
}

// The child's own limits and its filter, before it can be given a byte of a file; the limits of
// memory and time follow from the request, and the decoding process sets them.
void confine(const SyscallFilter& filter)
{
    // A decode only computes: as a batch task it does not take the core of the decoding process
    // or of the program when woken, which would hold up the next picture of a card.
    const sched_param batch{};
    sched_setscheduler(0, SCHED_BATCH, &batch);
    set_limit(RLIMIT_CORE, 0, 0);
    set_limit(RLIMIT_FSIZE, 0, 0);
    if (!filter.apply())
        _exit(2);
}

// A child forked ahead: waiting on its own socket for the one picture it will decode. It says
// when it is ready; a picture never waits on a child still getting ready.
struct WaitingChild {
    pid_t pid = 0;
    int socket = -1;
    bool ready = false;
};

// `ready`: forked ahead, it rehearses while it waits; forked for a picture already asked for, it
// takes that picture at once.
std::optional<WaitingChild> fork_waiting(std::span<const DecodingJob* const> jobs, const SyscallFilter& filter,
                                         std::span<const Range> shared, bool ready)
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
        // Large blocks come from the heap too, and the heap keeps what is freed: the pages a decode
        // has faulted in serve it again.
        mallopt(M_MMAP_THRESHOLD, kLargestThreshold);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        // A fork maps the libraries' code but has none of it at hand yet: a rehearsal while waiting
        // takes those faults here rather than in the picture's time.
        ReadyRows rows;
        if (ready) {
            for (const DecodingJob* job : jobs)
                if (job != nullptr && job->warm_up != nullptr)
                    job->warm_up();
            prepare_memory(shared);
            rows = make_ready_rows();
        }
        confine(filter);
        if (ready) {
            const char word = 1;
            if (write(ends[1], &word, 1) != 1)
                _exit(0);
        }
        wire::ControlRequest request;
        int passed[3] = {-1, -1, -1};
        std::size_t count = 0;
        if (!wire::receive_message(ends[1], &request, sizeof request, passed, 3, &count) ||
            count != wire::start_descriptors(request))
            _exit(0);
        close(ends[1]);
        const DecodingJob* job = find_job(jobs, request.job);
        if (job == nullptr)
            _exit(2);
        run_child(*job, request, passed[0], passed[1], passed[2], rows);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        return std::nullopt;
    }
    return WaitingChild{child, ends[0]};
}

// The limits the child starts under, set before it is given the file: those of the headers, which
// the program may raise once the child has declared the picture, or those of the picture the
// program has declared.
bool limit_child(pid_t child, const wire::ControlRequest& request)
{
    const std::int64_t seconds = std::max<std::int64_t>(1, request.cpu_seconds);
    return wire::set_child_limits(child, request.memory_bytes, seconds,
                                  request.rows_bytes > 0 ? seconds + 1 : wire::kHardCpuSeconds);
}

}  // namespace

int serve_decoding_process(std::span<const DecodingJob* const> jobs, std::size_t most_waiting)
{
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(kControlSocket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
        return 2;
    // Ends with the program, even when the program is killed, once the program's end of the socket
    // closes. Not by a parent-death signal: that follows the thread that started this process, and
    // any of the program's threads may have, one that ends long before the program.
    for (const DecodingJob* job : jobs)
        if (job != nullptr && job->warm_up != nullptr)
            job->warm_up();
    const auto filter = SyscallFilter::build();
    if (!filter)
        return 2;
    const std::vector<Range> shared = writable_memory();

    // Enough waiting that the pictures of a card start together; each holds its prepared heap.
    // Getting ready, a few at a time, so that a card's worth is soon ready again.
    const std::size_t kWaiting = std::max<std::size_t>(1, most_waiting);
    const std::size_t kMostGettingReady =
        std::max<std::size_t>(1, static_cast<std::size_t>(usable_cores()) / 2);
    std::deque<WaitingChild> waiting;
    std::set<pid_t> working;    // decoding: ended and reaped when the program asks
    std::set<pid_t> released;   // ended; reaped as soon as they are gone
    // Done and stopped; ended once the program is quiet. Together they hold at most kMostPutOff.
    std::set<pid_t> put_off;
    std::int64_t put_off_bytes = 0;
    constexpr std::int64_t kMostPutOff = std::int64_t{256} << 20;
    // Ended now, reaped once gone.
    const auto let_go = [&](pid_t child) {
        kill(child, SIGKILL);
        released.insert(child);
    };
    const auto end_put_off = [&] {
        for (const pid_t child : put_off)
            let_go(child);
        put_off.clear();
        put_off_bytes = 0;
    };
    std::chrono::steady_clock::time_point last_heard;
    const auto end_all = [&] {
        for (const WaitingChild& child : waiting)
            kill(child.pid, SIGKILL);
        for (const pid_t child : working)
            kill(child, SIGKILL);
        for (const pid_t child : put_off)
            kill(child, SIGKILL);
        _exit(0);
    };
    const auto drop = [&](std::deque<WaitingChild>::iterator child) {
        let_go(child->pid);
        close(child->socket);
        return waiting.erase(child);
    };
    for (;;) {
        // Reaps what has gone.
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
        // Waits for a request and for children getting ready, and wakes now and then while one
        // that has ended is still going. Short of children, it forks one when no request waits: a
        // request is served before a fork. It forks ahead only while no child decodes and the
        // program has said nothing for a moment; a picture that then finds none ready has a child
        // forked for it. At such a moment, first, the children put off are ended.
        std::vector<pollfd> watched{{kControlSocket, POLLIN, 0}};
        std::size_t getting_ready = 0;
        for (const WaitingChild& child : waiting) {
            if (!child.ready) {
                watched.push_back({child.socket, POLLIN, 0});
                ++getting_ready;
            }
        }
        const bool ending = working.empty() && !put_off.empty();
        const bool fork_ahead =
            waiting.size() < kWaiting && working.empty() && getting_ready < kMostGettingReady;
        const auto since_heard = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - last_heard).count();
        const int timeout = ending || fork_ahead ? static_cast<int>(std::clamp<std::int64_t>(
                                                       kSettleMilliseconds - since_heard, 0, kSettleMilliseconds))
                            : released.empty() ? -1
                                               : 20;
        const int events = poll(watched.data(), watched.size(), timeout);
        if (events == 0 && ending) {
            end_put_off();
            continue;
        }
        if (events == 0 && fork_ahead) {
            if (auto child = fork_waiting(jobs, *filter, shared, true))
                waiting.push_back(*child);
            continue;
        }
        if (events <= 0)
            continue;
        for (std::size_t i = 1; i < watched.size(); ++i) {
            if (watched[i].revents == 0)
                continue;
            const auto child = std::find_if(waiting.begin(), waiting.end(),
                                            [&](const WaitingChild& c) { return c.socket == watched[i].fd; });
            if (child == waiting.end())
                continue;
            char word = 0;
            if (recv(child->socket, &word, 1, MSG_DONTWAIT) == 1 && word == 1)
                child->ready = true;
            else
                drop(child);
        }
        if (watched[0].revents == 0)
            continue;

        wire::ControlRequest request;
        int passed[3] = {-1, -1, -1};
        std::size_t count = 0;
        if (!wire::receive_message(kControlSocket, &request, sizeof request, passed, 3, &count))
            end_all();  // the program has gone: its children go with it
        last_heard = std::chrono::steady_clock::now();
        wire::ControlReply reply;
        if (request.request == wire::Request::start && count == wire::start_descriptors(request) &&
            find_job(jobs, request.job) != nullptr) {
            // A ready child takes it; with none ready (the first picture, or many at once) one is
            // forked for it now. One that has gone meanwhile is passed over.
            for (int attempt = 0; attempt < 3 && reply.pid == 0; ++attempt) {
                auto child = std::find_if(waiting.begin(), waiting.end(), [](const WaitingChild& c) { return c.ready; });
                if (child == waiting.end())
                    if (auto forked = fork_waiting(jobs, *filter, shared, false))
                        child = waiting.insert(waiting.end(), *forked);
                if (child == waiting.end())
                    break;
                if (limit_child(child->pid, request) &&
                    wire::send_message(child->socket, &request, sizeof request, std::span<const int>(passed, count))) {
                    working.insert(child->pid);
                    reply.pid = child->pid;
                    close(child->socket);
                    waiting.erase(child);
                } else {
                    drop(child);
                }
            }
        } else if (request.request == wire::Request::release) {
            // It has said it is done: stopped now, so that it runs no more, and ended once the
            // program is quiet, or now when those put off would hold too much. Reaped once gone;
            // the program does not wait.
            if (working.erase(request.pid) == 1) {
                const std::int64_t held = kill(request.pid, SIGSTOP) == 0 ? own_resident_bytes(request.pid) : -1;
                if (held >= 0 && put_off_bytes + held <= kMostPutOff) {
                    put_off.insert(request.pid);
                    put_off_bytes += held;
                } else {
                    let_go(request.pid);
                }
            }
            for (std::size_t i = 0; i < count; ++i)
                close(passed[i]);
            continue;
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
