// The program's side of the decoding process: starting it (once, kept warm), handing it a file,
// setting the limits of the declared picture, and taking the rows back.

#include "codec/confined/confined_decode.h"
#include "codec/confined/wire.h"
#include "codec/files/descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace confined {

namespace {

std::atomic<bool> in_this_process{false};
thread_local LastDecode last_on_this_thread;

using codec::Descriptor;

// What decodes running at once may hold together: half the machine's memory, and the cores.
class Budget {
public:
    Budget()
    {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long page = sysconf(_SC_PAGESIZE);
        memory_ = pages > 0 && page > 0 ? std::int64_t{pages} * page / 2 : std::int64_t{1} << 31;
        cores_ = usable_cores();
    }

    std::int64_t memory() const { return memory_; }
    std::int32_t cores() const { return cores_; }

    // At least one core, waiting for it; more, up to `wanted`, where they are free.
    std::int32_t take_cores(std::int32_t wanted)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cores_used_ < cores_; });
        const std::int32_t granted = std::clamp(wanted, 1, cores_ - cores_used_);
        cores_used_ += granted;
        return granted;
    }
    void give_cores(std::int32_t count)
    {
        {
            std::lock_guard lock(mutex_);
            cores_used_ -= count;
        }
        changed_.notify_all();
    }

    // Moves a decode's share from `held` to `wanted`, waiting for room; returns what it holds now.
    std::int64_t hold_memory(std::int64_t held, std::int64_t wanted)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return memory_used_ - held + wanted <= memory_; });
        memory_used_ += wanted - held;
        return wanted;
    }
    void give_memory(std::int64_t held)
    {
        {
            std::lock_guard lock(mutex_);
            memory_used_ -= held;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t memory_ = 0;
    std::int64_t memory_used_ = 0;
    std::int32_t cores_ = 1;
    std::int32_t cores_used_ = 0;
};

Budget& budget()
{
    // Never destroyed: decodes still waiting for room when the program exits wait on it.
    static auto* shared = new Budget;
    return *shared;
}

// The decode's share of the budget, given back however the decode ends.
class Share {
public:
    explicit Share(std::int32_t threads) : cores_(budget().take_cores(threads)) {}
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share()
    {
        budget().give_memory(memory_);
        budget().give_cores(cores_);
    }
    std::int32_t cores() const { return cores_; }
    // Gives back the cores above `count` (at least one is kept).
    void keep_cores(std::int32_t count)
    {
        const std::int32_t spare = cores_ - std::max(1, count);
        if (spare > 0) {
            cores_ -= spare;
            budget().give_cores(spare);
        }
    }
    void hold(std::int64_t bytes) { memory_ = budget().hold_memory(memory_, bytes); }

private:
    std::int32_t cores_ = 1;
    std::int64_t memory_ = 0;
};

// A decoding program's file name, and where the build put it.
struct ProgramFile {
    const char* name;
    const char* built;
};

ProgramFile program_file(DecodingProgram program)
{
#ifndef QUORSTEL_DECODER_PATH
#define QUORSTEL_DECODER_PATH ""
#endif
#ifndef QUORSTEL_TOOLKIT_DECODER_PATH
#define QUORSTEL_TOOLKIT_DECODER_PATH ""
#endif
    return program == DecodingProgram::toolkit ? ProgramFile{"quorstel-toolkit-decoder", QUORSTEL_TOOLKIT_DECODER_PATH}
                                               : ProgramFile{"quorstel-decoder", QUORSTEL_DECODER_PATH};
}

// Where a decoding program is: beside this program, or where the build put it.
std::string decoder_path(const ProgramFile& file)
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        std::string beside(self, static_cast<std::size_t>(length));
        beside = beside.substr(0, beside.rfind('/') + 1) + file.name;
        if (access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    return file.built;
}

// This program's environment, with the C library's heap asking for huge pages: each child's heap is
// fresh memory, and a huge page takes one fault where small pages take 512.
std::vector<std::string> decoder_environment()
{
    constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
    constexpr std::string_view kHugePages = "glibc.malloc.hugetlb=1";
    std::vector<std::string> settings;
    bool tuned = false;
    for (char** setting = environ; setting != nullptr && *setting != nullptr; ++setting) {
        settings.emplace_back(*setting);
        if (settings.back().starts_with(kTunables)) {
            settings.back() += settings.back().size() > kTunables.size() ? ":" : "";
            settings.back() += kHugePages;
            tuned = true;
        }
    }
    if (!tuned)
        settings.push_back(std::string(kTunables) + std::string(kHugePages));
    return settings;
}

// A decoding process of this program, started at the first decode it serves and again after it
// ends.
class DecodingProcess {
public:
    explicit DecodingProcess(DecodingProgram program) : file_(program_file(program)) {}
    DecodingProcess(const DecodingProcess&) = delete;
    DecodingProcess& operator=(const DecodingProcess&) = delete;
    ~DecodingProcess()
    {
        // The process ends when its socket closes; it is reaped if it has.
        std::lock_guard lock(mutex_);
        stop();
    }

    // A child for the request, or 0; the descriptors go to it (`rows` where the program declared
    // the picture, else -1).
    pid_t start(const wire::ControlRequest& request, int input, int channel, int rows)
    {
        std::unique_lock lock(mutex_);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!running() && !launch())
                return 0;
            const int passed[3] = {input, channel, rows};
            const auto reply =
                ask(lock, request, std::span<const int>(passed, wire::start_descriptors(request)), true);
            if (reply)
                return reply->pid > 0 ? reply->pid : 0;
            // It has gone: started again once.
        }
        return 0;
    }

    // Ends the child and reaps it; its wait status, or -1 when the decoding process has gone (and
    // the child with it).
    // wait false: the child has said it is done; it is stopped, then ended and reaped without
    // waiting (-1).
    int end(pid_t child, Spent& spent, bool wait = true)
    {
        std::unique_lock lock(mutex_);
        if (!running())
            return -1;
        wire::ControlRequest request;
        request.request = wait ? wire::Request::end : wire::Request::release;
        request.pid = child;
        // A release is not answered: the decoding process ends and reaps the child on its own time.
        const auto reply = ask(lock, request, {}, wait);
        if (!reply || !wait)
            return -1;
        spent.peak_resident_bytes = reply->peak_resident_bytes;
        spent.cpu_seconds = static_cast<double>(reply->cpu_microseconds) / 1e6;
        return reply->status;
    }

    void start()
    {
        std::lock_guard lock(mutex_);
        // One that has ended is reaped and started again; not while a thread reads its socket,
        // which then learns it has gone.
        if (running() && !reading_) {
            const pid_t gone = waitpid(process_, nullptr, WNOHANG);
            if (gone == process_ || (gone < 0 && errno == ECHILD)) {
                process_ = 0;
                stop();
            }
        }
        if (!running())
            launch();
    }

    pid_t pid()
    {
        std::lock_guard lock(mutex_);
        return running() ? process_ : 0;
    }

private:
    // A process forked from this one has a copy of the socket, which is not its own to use.
    bool running() const { return socket_.isOpen() && owner_ == getpid(); }

    // Sends a request and, where it is answered, waits for the answer; nullopt when the decoding
    // process has gone (it is then stopped). Threads do not wait for each other's answers before
    // sending: a card's pictures are asked for at once, and the decoding process hands them out
    // together. Answers come in the order the requests went, and whichever thread reads the
    // socket passes each to its own thread.
    std::optional<wire::ControlReply> ask(std::unique_lock<std::mutex>& lock, const wire::ControlRequest& request,
                                          std::span<const int> passed, bool answered)
    {
        const std::uint64_t generation = generation_;
        if (!wire::send_message(socket_.get(), &request, sizeof request, passed)) {
            lost(lock, generation);
            return std::nullopt;
        }
        if (!answered)
            return wire::ControlReply{};
        const std::uint64_t ticket = sent_++;
        for (;;) {
            if (generation_ != generation)
                return std::nullopt;
            if (const auto answer = answers_.find(ticket); answer != answers_.end()) {
                const wire::ControlReply reply = answer->second;
                answers_.erase(answer);
                return reply;
            }
            if (reading_) {
                answered_.wait(lock);
                continue;
            }
            reading_ = true;
            const int socket = socket_.get();
            lock.unlock();
            wire::ControlReply reply;
            const bool heard = wire::receive_message(socket, &reply, sizeof reply);
            lock.lock();
            reading_ = false;
            if (heard)
                answers_.emplace(received_++, reply);
            else
                lost(lock, generation);
            answered_.notify_all();
        }
    }

    // The decoding process has gone: every request waiting for an answer fails. The socket is
    // closed once no thread reads it; a reader is woken to find it gone.
    void lost(std::unique_lock<std::mutex>& lock, std::uint64_t generation)
    {
        if (generation_ != generation)
            return;
        if (reading_) {
            shutdown(socket_.get(), SHUT_RDWR);
            answered_.wait(lock, [&] { return generation_ != generation; });
            return;
        }
        stop();
    }

    bool launch()
    {
        const std::string path = decoder_path(file_);
        if (path.empty())
            return false;
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return false;
        Descriptor ours(ends[0]);
        Descriptor theirs(ends[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), 3);
        // Nothing else of this program's reaches it.
        posix_spawn_file_actions_addclosefrom_np(&actions, 4);
        char* const arguments[] = {const_cast<char*>(file_.name), nullptr};
        std::vector<std::string> settings = decoder_environment();
        std::vector<char*> environment;
        for (std::string& setting : settings)
            environment.push_back(setting.data());
        environment.push_back(nullptr);
        pid_t child = 0;
        const int failed = posix_spawn(&child, path.c_str(), &actions, nullptr, arguments, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            return false;
        socket_ = std::move(ours);
        process_ = child;
        owner_ = getpid();
        return true;
    }

    void stop()
    {
        ++generation_;
        answers_.clear();
        sent_ = 0;
        received_ = 0;
        answered_.notify_all();
        socket_ = Descriptor();
        if (process_ > 0 && owner_ == getpid()) {
            kill(process_, SIGKILL);
            while (waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        process_ = 0;
    }

    const ProgramFile file_;
    std::mutex mutex_;
    std::condition_variable answered_;
    bool reading_ = false;                   // a thread is reading the socket, unlocked
    std::uint64_t generation_ = 0;           // one more each time the process is stopped
    std::uint64_t sent_ = 0;                 // requests that will be answered, in the order sent
    std::uint64_t received_ = 0;             // answers read
    std::map<std::uint64_t, wire::ControlReply> answers_;  // read for another thread
    Descriptor socket_;
    pid_t process_ = 0;
    pid_t owner_ = 0;
};

DecodingProcess& decoding_process(DecodingProgram program)
{
    // Never destroyed: decodes on other threads may still be running while the program exits;
    // a decoding process ends with the program's socket.
    static auto* const codec = new DecodingProcess(DecodingProgram::codec);
    static auto* const toolkit = new DecodingProcess(DecodingProgram::toolkit);
    return program == DecodingProgram::toolkit ? *toolkit : *codec;
}

// A child of a decoding process, ended and reaped however the decode ends.
class Child {
public:
    Child(DecodingProcess& process, pid_t pid) : process_(process), pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { end(); }
    pid_t pid() const { return pid_; }
    // Its wait status (-1 when unknown); from here on its memory is no one's but the program's.
    int end()
    {
        if (pid_ > 0) {
            status_ = process_.end(pid_, spent_);
            pid_ = 0;
        }
        return status_;
    }
    // After it reported success: let go without waiting; what it spent is what it said.
    void release(const Spent& said)
    {
        if (pid_ > 0) {
            process_.end(pid_, spent_, false);
            spent_ = said;
            pid_ = 0;
        }
    }
    const Spent& spent() const { return spent_; }

private:
    DecodingProcess& process_;
    Spent spent_;
    pid_t pid_ = 0;
    int status_ = -1;
};

Descriptor sealed_input(std::span<const std::uint8_t> input)
{
    Descriptor file(memfd_create("quorstel-input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file.isOpen())
        return Descriptor();
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = write(file.get(), input.data() + written, input.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Descriptor();
        written += static_cast<std::size_t>(n);
    }
    if (fcntl(file.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
        return Descriptor();
    return file;
}

// One message from the child within the deadline, with at most one descriptor where `passed` takes
// it; false when it ends, stays silent or says something malformed.
bool hear(int channel, wire::JobMessage& message, std::chrono::steady_clock::time_point deadline,
          Descriptor* passed = nullptr)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{channel, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        int descriptor = -1;
        std::size_t count = 0;
        if (!wire::receive_message(channel, &message, sizeof message, &descriptor, passed != nullptr ? 1 : 0, &count))
            return false;
        if (count == 1)
            *passed = Descriptor(descriptor);
        return true;
    }
}

std::chrono::steady_clock::time_point after(double seconds)
{
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

Handback decode_here(const DecodingJob& job, std::span<const std::uint8_t> input, std::string_view options,
                     std::int32_t threads)
{
    Handback result;
    auto session = job.open(input, options, threads);
    if (!session || !session->declare(result.declared)) {
        result.outcome = Outcome::not_a_picture;
        return result;
    }
    const std::size_t size = rows_bytes(result.declared);
    if (size == 0) {
        result.outcome = Outcome::too_large;
        return result;
    }
    result.rows = SharedRows::anonymous(size, row_stride(result.declared));
    if (result.rows.empty() || !session->decode(result.rows.bytes(), result.report) ||
        result.report.size() > kMaxNote) {
        result.rows.reset();
        if (result.report.size() > kMaxNote)
            result.report.clear();
        result.outcome = Outcome::not_decoded;
        return result;
    }
    result.outcome = Outcome::decoded;
    return result;
}

Outcome ended_outcome(int status)
{
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Outcome::not_decoded : Outcome::over_limit;
}

// The child's last word, heard within the deadline: decoded, or why not. Anything but a report
// is over_limit (and `finished` is marked as no report); not_decoded where the child went silent
// is judged again by how it ended. `written`: the rows the child made itself, if it says so.
Outcome hear_finished(int channel, double wall_seconds, Outcome refused, wire::JobMessage& finished,
                      Descriptor& written)
{
    if (!hear(channel, finished, after(wall_seconds), &written))
        return Outcome::not_decoded;
    if (finished.kind != wire::Kind::finished) {
        const bool said_no = finished.kind == wire::Kind::refused;
        finished.kind = wire::Kind::refused;
        return said_no ? refused : Outcome::over_limit;
    }
    if (finished.ok == 0 || finished.report_size > kMaxNote)
        return Outcome::not_decoded;
    return Outcome::decoded;
}

// The limits of the declared picture's decode, its memory within `most`, recorded as this
// thread's; the share holds them and the rows.
Limits hold_picture(const DecodingJob& job, const Declaration& declared, Share& share, std::int64_t most)
{
    Limits limits = decode_limits(job, declared, share.cores());
    limits.memory_bytes = std::min(limits.memory_bytes, most);
    last_on_this_thread.limits = limits;
    share.hold(std::min(limits.memory_bytes + static_cast<std::int64_t>(rows_bytes(declared)), most));
    return limits;
}

// The talk with a child that declares the picture itself: its declaration, its limits, the rows,
// its end.
Outcome converse(const DecodingJob& job, pid_t child, int channel, const Limits& heading, std::int64_t most,
                 Share& share, Declaration& declared, Descriptor& rows, wire::JobMessage& finished,
                 Descriptor& written)
{
    wire::JobMessage message;
    if (!hear(channel, message, after(heading.wall_seconds)))
        return Outcome::not_decoded;
    if (message.kind == wire::Kind::refused)
        return Outcome::not_a_picture;
    if (message.kind != wire::Kind::declared)
        return Outcome::over_limit;
    declared = message.declared;
    const std::size_t size = rows_bytes(declared);
    if (size == 0)
        return Outcome::too_large;
    const Limits limits = hold_picture(job, declared, share, most);
    wire::set_child_limits(child, limits.memory_bytes, limits.cpu_seconds, limits.cpu_seconds + 1);
    rows = Descriptor(sized_rows_file(size));
    if (!rows.isOpen())
        return Outcome::unavailable;
    wire::JobMessage go;
    go.kind = wire::Kind::go;
    go.rows_bytes = size;
    const int passed[1] = {rows.get()};
    if (!wire::send_message(channel, &go, sizeof go, passed))
        return Outcome::not_decoded;
    return hear_finished(channel, limits.wall_seconds, Outcome::over_limit, finished, written);
}

// A thread costs its start and a share of the work: a picture gets one for each this many samples.
constexpr std::int64_t kSamplesPerThread = std::int64_t{1} << 20;

}  // namespace

std::int32_t usable_cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

void run_jobs_in_this_process() { in_this_process = true; }

void start_decoding_process()
{
    if (in_this_process)
        return;
    decoding_process(DecodingProgram::codec).start();
    decoding_process(DecodingProgram::toolkit).start();
}

std::int64_t decoding_process_id(const DecodingJob& job) { return decoding_process(job.program).pid(); }

// Each further thread of a library has a stack of its own, counted with its memory.
constexpr std::int64_t kThreadStack = std::int64_t{8} << 20;

Limits header_limits(const DecodingJob& job, std::int32_t threads)
{
    Limits limits;
    limits.memory_bytes = job.cost.fixed_bytes + kThreadStack * std::max(0, threads - 1);
    limits.cpu_seconds = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(job.cost.fixed_seconds)));
    limits.wall_seconds = 30.0 + 10.0 * static_cast<double>(limits.cpu_seconds);
    return limits;
}

Limits decode_limits(const DecodingJob& job, const Declaration& declared, std::int32_t threads)
{
    const std::int64_t samples = shown_samples(declared);
    Limits limits;
    limits.memory_bytes = job.cost.fixed_bytes + job.cost.bytes_per_sample * samples +
                          kThreadStack * std::max(0, threads - 1);
    // Threads add the time they spend waiting on each other; the work itself is the same.
    const double seconds = (job.cost.fixed_seconds + job.cost.seconds_per_megasample * static_cast<double>(samples) / 1e6) *
                           (1.0 + 0.25 * std::max(0, threads - 1));
    limits.cpu_seconds = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(seconds)), 1,
                                                  wire::kHardCpuSeconds - 1);
    limits.wall_seconds = 30.0 + 10.0 * static_cast<double>(limits.cpu_seconds);
    return limits;
}

namespace {
Handback decode_there(const DecodingJob& job, std::span<const std::uint8_t> input, std::string_view options,
                      std::int32_t threads);
}  // namespace

Handback decode(const DecodingJob& job, std::span<const std::uint8_t> input, std::string_view options,
                std::int32_t threads)
{
    last_on_this_thread = {};
    if (in_this_process)
        return decode_here(job, input, options, threads);
    Handback result = decode_there(job, input, options, threads);
    last_on_this_thread.outcome = result.outcome;
    return result;
}

namespace {

Handback decode_there(const DecodingJob& job, std::span<const std::uint8_t> input, std::string_view options,
                      std::int32_t threads)
{
    Handback result;
    wire::ControlRequest request;
    if (job.name.size() >= request.job.size() || options.size() >= request.options.size())
        return result;
    Share share(threads);
    // This project's own reading of the headers, where the job has one: the child then starts with
    // the picture's limits and its rows, and bytes that declare no picture start no child.
    const bool declared_here = job.declare_here != nullptr;
    const bool declared = declared_here && job.declare_here(input, options, result.declared);
    if (declared && rows_bytes(result.declared) > 0)
        share.keep_cores(static_cast<std::int32_t>(
            std::min<std::int64_t>(share.cores(), shown_samples(result.declared) / kSamplesPerThread)));
    const Limits heading = header_limits(job, share.cores());
    last_on_this_thread.limits = heading;
    if (declared_here && !declared) {
        result.outcome = Outcome::not_a_picture;
        return result;
    }
    if (declared_here && rows_bytes(result.declared) == 0) {
        result.outcome = Outcome::too_large;
        return result;
    }
    // Room for every other decode's headers (at most one decode a core, each reading its headers
    // under at most the largest fixed allowance), so that one waiting for room never waits on them.
    constexpr std::int64_t kLargestAllowance = std::int64_t{256} << 20;
    const std::int64_t others = std::int64_t{budget().cores() - 1} * std::max(kLargestAllowance, heading.memory_bytes);
    const std::int64_t most = std::max(heading.memory_bytes, budget().memory() - others);
    Limits first = heading;
    std::size_t size = 0;
    if (declared_here) {
        first = hold_picture(job, result.declared, share, most);
        size = rows_bytes(result.declared);
    } else {
        share.hold(std::min(heading.memory_bytes, most));
    }

    Descriptor in = sealed_input(input);
    int ends[2];
    if (!in.isOpen() || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return result;
    Descriptor channel(ends[0]);
    Descriptor theirs(ends[1]);
    Descriptor rows;
    if (declared_here) {
        rows = Descriptor(sized_rows_file(size));
        if (!rows.isOpen())
            return result;
        request.declared = result.declared;
        request.rows_bytes = size;
    }
    request.request = wire::Request::start;
    request.threads = share.cores();
    request.memory_bytes = first.memory_bytes;
    request.cpu_seconds = first.cpu_seconds;
    std::copy(job.name.begin(), job.name.end(), request.job.begin());
    std::copy(options.begin(), options.end(), request.options.begin());
    DecodingProcess& process = decoding_process(job.program);
    Child child(process, process.start(request, in.get(), theirs.get(), declared_here ? rows.get() : -1));
    in = Descriptor();
    theirs = Descriptor();
    if (child.pid() <= 0)
        return result;

    // The child's messages; the rows are looked at only once it has been reaped.
    wire::JobMessage finished;
    Descriptor written;
    result.outcome =
        declared_here
            ? hear_finished(channel.get(), first.wall_seconds, Outcome::not_a_picture, finished, written)
            : converse(job, child.pid(), channel.get(), heading, most, share, result.declared, rows, finished, written);
    if (result.outcome == Outcome::decoded)
        child.release({finished.peak_resident_bytes, static_cast<double>(finished.cpu_microseconds) / 1e6});
    const int status = child.end();
    result.spent = child.spent();
    last_on_this_thread.spent = result.spent;
    if (finished.kind == wire::Kind::finished && finished.report_size <= kMaxNote)
        result.report.assign(finished.report.begin(), finished.report.begin() + finished.report_size);
    if (result.outcome != Outcome::decoded) {
        if (result.outcome == Outcome::not_decoded && !(finished.kind == wire::Kind::finished))
            result.outcome = ended_outcome(status);
        return result;
    }
    size = rows_bytes(result.declared);
    // Rows the child made ready itself are taken in place of the program's, if they are sound.
    if (written.isOpen()) {
        if (!take_written_rows(written.get(), size)) {
            result.outcome = Outcome::not_decoded;
            return result;
        }
        rows = std::move(written);
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, rows.get(), 0);
    if (mapped == MAP_FAILED) {
        result.outcome = Outcome::unavailable;
        return result;
    }
    result.rows = SharedRows(mapped, size, row_stride(result.declared));
    return result;
}

}  // namespace

LastDecode last_decode_on_this_thread() { return last_on_this_thread; }

}  // namespace confined
