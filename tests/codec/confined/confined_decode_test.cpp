// The decoding process as the program meets it: pictures come back, a child that is ended from
// outside costs only its own picture, nothing is left behind, and a confined child can reach
// neither files nor the network.

#include "codec/confined/confined_decode.h"
#include "codec/confined/syscall_filter.h"
#include "codec/jpeg/jpeg2000.h"
#include "codec/raster/gif_image.h"
#include "tests/codec/jpeg/jpeg2000_setup_streams.h"
#include "tests/support/costly_pictures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A grey picture of width x height with a gradient, as a lossless JP2 file.
Bytes grey_jp2(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < planes.size() / 3; ++i)
        planes[i] = planes[i + planes.size() / 3] = planes[i + 2 * planes.size() / 3] = static_cast<std::uint8_t>(i * 7);
    Bytes out;
    std::int32_t length = 0;
    EXPECT_EQ(codec::jpeg2000_encode_mem_at_rate(planes, width, height, 1.0, out, length, "jp2"), 0);
    return out;
}

std::set<int> open_descriptors()
{
    std::set<int> found;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder))
            if (entry->d_name[0] != '.')
                found.insert(std::stoi(entry->d_name));
        closedir(folder);
    }
    return found;
}

std::string status_line(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return line.substr(field.size());
    return {};
}

// Whether the process has a picture's input mapped.
bool holds_input(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("quorstel-input") != std::string::npos)
            return true;
    return false;
}

// The children of the decoding process that hold a picture or, with `ended`, have ended and are
// not yet reaped; those waiting for a picture are not counted.
std::vector<pid_t> decoding_children(bool ended = true)
{
    const std::int64_t server = confined::decoding_process_id(codec::jpeg2000_decoding_job());
    std::vector<pid_t> children;
    if (server <= 0)
        return children;
    std::ifstream list("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) + "/children");
    pid_t pid = 0;
    while (list >> pid) {
        const std::string state = status_line(pid, "State:");
        const bool zombie = state.find('Z') != std::string::npos;
        if ((!zombie && holds_input(pid)) || (ended && zombie))
            children.push_back(pid);
    }
    return children;
}

// Decoding children, once those just ended have had time to be reaped. A sanitized child on a
// loaded machine can take seconds to unmap its shadow memory.
std::vector<pid_t> decoding_children_after_reaping()
{
    std::vector<pid_t> children = decoding_children();
    for (int wait = 0; wait < 1000 && !children.empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = decoding_children();
    }
    return children;
}

// Whether this process has a child that has ended and not been reaped.
bool has_zombie_children()
{
    siginfo_t info{};
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

TEST(ConfinedDecode, PicturesComeBackAndLeaveNothingBehind)
{
    // A small picture comes back in the program's rows, a larger one in rows the child made ready.
    struct Case {
        std::int32_t width;
        std::int32_t height;
        int decodes;
    };
    const Case cases[] = {{64, 48, 200}, {400, 300, 20}};
    {
        // The first decode starts the decoding process.
        const codec::Jpeg2000Rows warm = codec::jpeg2000_decode_rows(grey_jp2(16, 16), "jp2");
        ASSERT_FALSE(warm.rows.empty());
    }
    const std::set<int> before = open_descriptors();
    for (const Case& c : cases) {
        const Bytes jp2 = grey_jp2(c.width, c.height);
        for (int i = 0; i < c.decodes; ++i) {
            const codec::Jpeg2000Rows decoded = codec::jpeg2000_decode_rows(jp2, "jp2");
            ASSERT_FALSE(decoded.rows.empty()) << c.width << " " << i;
            ASSERT_EQ(decoded.width, c.width);
            ASSERT_EQ(decoded.rows.row(1)[3], static_cast<std::uint8_t>((c.width + 1) * 7));
            ASSERT_EQ(decoded.rows.row(c.height - 1)[0], static_cast<std::uint8_t>((c.height - 1) * c.width * 7));
            // Refused data take the same way back.
            const Bytes junk(100, 0x4F);
            ASSERT_TRUE(codec::jpeg2000_decode_rows(junk, "jp2").rows.empty());
        }
    }
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(decoding_children_after_reaping().empty());
    EXPECT_FALSE(has_zombie_children());
}

// The codec's libraries decode where nothing of the toolkit is mapped: less code within a hostile
// file's reach, and a child that forks quickly.
TEST(ConfinedDecode, CodecPicturesDecodeWithoutTheToolkitMapped)
{
    ASSERT_FALSE(codec::jpeg2000_decode_rows(grey_jp2(16, 16), "jp2").rows.empty());
    const std::int64_t server = confined::decoding_process_id(codec::jpeg2000_decoding_job());
    ASSERT_GT(server, 0);
    EXPECT_EQ(confined::decoding_process_id(codec::gif_decoding_job()), server);
    std::ifstream maps("/proc/" + std::to_string(server) + "/maps");
    std::string line;
    bool openjpeg = false;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libQt6"), std::string::npos) << line;
        openjpeg = openjpeg || line.find("libopenjp2") != std::string::npos;
    }
    EXPECT_TRUE(openjpeg);
}

// Seconds of work for OpenJPEG: time enough to end it part-way, or to decode another picture
// meanwhile.
const Bytes& slow_stream()
{
    static const Bytes stream = test_support::jpeg2000_position_progression(2048, 2048, 255, 3);
    return stream;
}

// Children holding a picture, once `count` of them are seen or ten seconds have passed.
std::vector<pid_t> decoding_children_once(std::size_t count)
{
    std::vector<pid_t> children = decoding_children(false);
    for (int wait = 0; wait < 1000 && children.size() < count; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        children = decoding_children(false);
    }
    return children;
}

// The slow stream decoding on a thread of its own, and its child (0 when none is seen).
struct SlowDecode {
    std::future<codec::Jpeg2000Rows> result;
    pid_t child = 0;
};

SlowDecode start_slow_decode(const Bytes& small_jp2)
{
    SlowDecode slow;
    // The decoding process runs, and no child of an earlier picture, still ending, is taken for
    // this one's.
    if (codec::jpeg2000_decode_rows(small_jp2, "jp2").rows.empty() || !decoding_children_after_reaping().empty())
        return slow;
    slow.result = std::async(std::launch::async, [] { return codec::jpeg2000_decode_rows(slow_stream(), "jpc"); });
    const std::vector<pid_t> children = decoding_children_once(1);
    if (children.size() == 1)
        slow.child = children[0];
    return slow;
}

TEST(ConfinedDecode, ChildEndedFromOutsideCostsOnlyItsPicture)
{
    const Bytes jp2 = grey_jp2(32, 32);
    SlowDecode slow = start_slow_decode(jp2);
    ASSERT_GT(slow.child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(kill(slow.child, SIGKILL), 0);
    const codec::Jpeg2000Rows ended = slow.result.get();
    EXPECT_TRUE(ended.rows.empty());
    EXPECT_EQ(ended.width, 0);
    // The next picture decodes, and the ended child has been reaped.
    EXPECT_FALSE(codec::jpeg2000_decode_rows(jp2, "jp2").rows.empty());
    EXPECT_TRUE(decoding_children_after_reaping().empty());
}

// A child that has handed its picture back while another picture decodes runs no more: stopped, or
// ended. Once nothing decodes it is ended and reaped.
TEST(ConfinedDecode, ChildDoneWhileAnotherDecodesRunsNoMore)
{
    const Bytes jp2 = grey_jp2(32, 32);
    SlowDecode slow = start_slow_decode(jp2);
    ASSERT_GT(slow.child, 0);
    ASSERT_FALSE(codec::jpeg2000_decode_rows(jp2, "jp2").rows.empty());
    std::vector<pid_t> children = decoding_children(false);
    std::erase(children, slow.child);
    ASSERT_LE(children.size(), 1u);
    if (!children.empty()) {
        // The program's word that it is done reaches the decoding process after the picture, and
        // the child stops once the signal is taken.
        const auto still = [](const std::string& state) {
            return !state.empty() && state.find('T') == std::string::npos && state.find('Z') == std::string::npos;
        };
        std::string state = status_line(children[0], "State:");
        for (int wait = 0; wait < 500 && still(state); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            state = status_line(children[0], "State:");
        }
        EXPECT_FALSE(still(state)) << state;
    }
    ASSERT_EQ(kill(slow.child, SIGKILL), 0);
    EXPECT_TRUE(slow.result.get().rows.empty());
    EXPECT_TRUE(decoding_children_after_reaping().empty());
}

TEST(ConfinedDecode, DecodingProcessEndedFromOutsideIsStartedAgain)
{
    const Bytes jp2 = grey_jp2(32, 32);
    ASSERT_FALSE(codec::jpeg2000_decode_rows(jp2, "jp2").rows.empty());
    const std::int64_t first = confined::decoding_process_id(codec::jpeg2000_decoding_job());
    ASSERT_GT(first, 0);
    ASSERT_EQ(kill(static_cast<pid_t>(first), SIGKILL), 0);
    for (int wait = 0; wait < 100 && kill(static_cast<pid_t>(first), 0) == 0; ++wait) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(codec::jpeg2000_decode_rows(jp2, "jp2").rows.empty());
    EXPECT_NE(confined::decoding_process_id(codec::jpeg2000_decoding_job()), first);
    EXPECT_FALSE(has_zombie_children());
}

// Pictures asked for on many threads at once: each thread gets its own picture back, every round.
TEST(ConfinedDecode, PicturesAskedForAtOnceComeBackEachToItsThread)
{
    constexpr int kThreads = 8;
    std::vector<Bytes> pictures;
    for (int i = 0; i < kThreads; ++i)
        pictures.push_back(grey_jp2(24 + i, 16 + 2 * i));
    for (int round = 0; round < 10; ++round) {
        std::vector<std::future<codec::Jpeg2000Rows>> decodes;
        for (int i = 0; i < kThreads; ++i)
            decodes.push_back(
                std::async(std::launch::async, [&, i] { return codec::jpeg2000_decode_rows(pictures[i], "jp2"); }));
        for (int i = 0; i < kThreads; ++i) {
            const codec::Jpeg2000Rows decoded = decodes[i].get();
            ASSERT_FALSE(decoded.rows.empty()) << round << " " << i;
            EXPECT_EQ(decoded.width, 24 + i);
            EXPECT_EQ(decoded.height, 16 + 2 * i);
            // The second row starts at sample `width`.
            EXPECT_EQ(decoded.rows.row(1)[0], static_cast<std::uint8_t>((24 + i) * 7));
        }
    }
    EXPECT_TRUE(decoding_children_after_reaping().empty());
}

// The decoding process ended under the decodes of several threads: each of their pictures fails,
// none waits for ever, and the next picture has a new decoding process.
TEST(ConfinedDecode, DecodingProcessEndedUnderWaitingThreadsFailsTheirPicturesOnly)
{
    const Bytes jp2 = grey_jp2(32, 32);
    ASSERT_FALSE(codec::jpeg2000_decode_rows(jp2, "jp2").rows.empty());
    ASSERT_TRUE(decoding_children_after_reaping().empty());
    const std::int64_t first = confined::decoding_process_id(codec::jpeg2000_decoding_job());
    ASSERT_GT(first, 0);

    // As many as run at once: one more would wait for a core, and decode in the next process.
    const auto running = static_cast<std::size_t>(std::min(4, confined::usable_cores()));
    std::vector<std::future<codec::Jpeg2000Rows>> decodes;
    for (std::size_t i = 0; i < running; ++i)
        decodes.push_back(
            std::async(std::launch::async, [] { return codec::jpeg2000_decode_rows(slow_stream(), "jpc"); }));
    ASSERT_EQ(decoding_children_once(running).size(), running);
    ASSERT_EQ(kill(static_cast<pid_t>(first), SIGKILL), 0);
    for (auto& decode : decodes)
        EXPECT_TRUE(decode.get().rows.empty());
    EXPECT_FALSE(codec::jpeg2000_decode_rows(jp2, "jp2").rows.empty());
    EXPECT_NE(confined::decoding_process_id(codec::jpeg2000_decoding_job()), first);
    EXPECT_FALSE(has_zombie_children());
}

// Started by a thread that then ends, as a worker of a pool does: the decoding process still serves
// the program, and decodes on other threads go on.
TEST(ConfinedDecode, DecodingProcessOutlivesTheThreadThatStartedIt)
{
    const Bytes jp2 = grey_jp2(32, 32);
    // One started earlier by this test program is ended: the thread below starts the next.
    if (const std::int64_t earlier = confined::decoding_process_id(codec::jpeg2000_decoding_job()); earlier > 0) {
        ASSERT_EQ(kill(static_cast<pid_t>(earlier), SIGKILL), 0);
    }
    std::int64_t started = 0;
    std::thread([&] {
        EXPECT_FALSE(codec::jpeg2000_decode_rows(jp2, "jp2").rows.empty());
        started = confined::decoding_process_id(codec::jpeg2000_decoding_job());
    }).join();
    ASSERT_GT(started, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(status_line(static_cast<pid_t>(started), "State:").find('Z'), std::string::npos);
    EXPECT_FALSE(codec::jpeg2000_decode_rows(jp2, "jp2").rows.empty());
    EXPECT_EQ(confined::decoding_process_id(codec::jpeg2000_decoding_job()), started);
}

TEST(ConfinedDecode, ProgramExitsWhileDecodesRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::SetupShape slow;
    slow.levels = 0;
    slow.precinct = 2;
    slow.layers = 65535;
    const Bytes stream = test_support::jpeg2000_setup_stream(slow);
    EXPECT_EXIT(
        {
            std::thread([&] { codec::jpeg2000_decode_rows(stream, "jpc"); }).detach();
            std::thread([&] { codec::jpeg2000_decode_rows(stream, "jpc"); }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

// What a confined child meets when it reaches outside: an error where a library may ask, the end
// of the child where only an attack would.
TEST(ConfinedDecode, FilterRefusesFilesNetworkProgramsAndLimits)
{
    struct Case {
        const char* what;
        std::function<int()> attempt;  // the child's exit code when it returns
        int exit_code;                 // -1: ended by the filter
    };
    const std::vector<Case> cases = {
        {"open a file", [] { return open("/etc/hostname", O_RDONLY) < 0 && errno == EACCES ? 0 : 1; }, 0},
        {"raise a limit",
         [] {
             rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
             return setrlimit(RLIMIT_DATA, &limit) != 0 && errno == EPERM ? 0 : 1;
         },
         0},
        {"start a thread", [] {
             int value = 0;
             std::thread([&] { value = 7; }).join();
             return value == 7 ? 0 : 1;
         }, 0},
        {"open a socket", [] { return socket(AF_INET, SOCK_STREAM, 0) >= 0 ? 1 : 2; }, -1},
        {"start a program", [] {
             char* const arguments[] = {const_cast<char*>("/bin/true"), nullptr};
             execv("/bin/true", arguments);
             return 1;
         }, -1},
        {"start a process", [] { return fork() >= 0 ? 1 : 2; }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!confined::confine_system_calls())
                _exit(3);
            _exit(c.attempt());
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.exit_code < 0) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGSYS);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
        }
    }
}

// Every job's limits stay within what the README promises at most: 256 MB and 40 bytes a shown
// sample of memory.
TEST(ConfinedDecode, LimitsStayWithinTheCeilings)
{
    for (const confined::DecodingJob* job : {&codec::jpeg2000_decoding_job(), &codec::gif_decoding_job()}) {
        SCOPED_TRACE(std::string(job->name));
        EXPECT_LE(job->cost.fixed_bytes, std::int64_t{256} << 20);
        EXPECT_LE(job->cost.bytes_per_sample, 40);
        EXPECT_GE(job->cost.fixed_seconds, 1.0);
    }
}

// Rows a child says it wrote itself stand for a picture only where no page can go from under the
// program and the program may write them; the pages past the picture are given back.
TEST(ConfinedDecode, RowsAChildMadeAreTakenOnlyWhenSound)
{
    constexpr std::size_t kPicture = std::size_t{1} << 20;
    constexpr std::size_t kMade = std::size_t{2} << 20;
    const auto memory_file = [](std::size_t size, unsigned seals) {
        const int file = memfd_create("rows-test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (file < 0 || ftruncate(file, static_cast<off_t>(size)) != 0 ||
            (seals != 0 && fcntl(file, F_ADD_SEALS, seals) != 0))
            ADD_FAILURE() << "memory file";
        return file;
    };
    const unsigned kFixed = F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
    struct Case {
        const char* what;
        std::function<int()> make;
        bool taken;
    };
    const std::vector<Case> cases = {
        // Made as a waiting child makes its rows.
        {"sealed, large enough", [] { return confined::sized_rows_file(kMade); }, true},
        {"exactly the picture", [] { return confined::sized_rows_file(kPicture); }, true},
        {"too small", [] { return confined::sized_rows_file(kPicture - 1); }, false},
        {"may shrink", [&] { return memory_file(kMade, F_SEAL_GROW); }, false},
        {"sealed against writing", [&] { return memory_file(kMade, kFixed | F_SEAL_WRITE); }, false},
        {"read only",
         [&] {
             const int file = memory_file(kMade, kFixed);
             const int reading = open(("/proc/self/fd/" + std::to_string(file)).c_str(), O_RDONLY | O_CLOEXEC);
             close(file);
             return reading;
         },
         false},
        {"a pipe",
         [] {
             int ends[2];
             if (pipe2(ends, O_CLOEXEC) != 0)
                 return -1;
             close(ends[1]);
             return ends[0];
         },
         false},
        {"a socket",
         [] {
             int ends[2];
             if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
                 return -1;
             close(ends[1]);
             return ends[0];
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int file = c.make();
        ASSERT_GE(file, 0);
        struct stat facts {};
        ASSERT_EQ(fstat(file, &facts), 0);
        // Every page written, as a child's ready rows are.
        if (c.taken) {
            ASSERT_EQ(fallocate(file, 0, 0, facts.st_size), 0);
        }
        EXPECT_EQ(confined::take_written_rows(file, kPicture), c.taken);
        if (c.taken) {
            ASSERT_EQ(fstat(file, &facts), 0);
            EXPECT_LE(facts.st_blocks * 512, static_cast<off_t>(kPicture));
        }
        close(file);
    }
}

}  // namespace
