// What a confined decoding process must allow each library: for ordinary files, the smallest
// RLIMIT_DATA under which each decodes and the CPU seconds it takes; for the costly shapes, what
// they reach under a safety cap and whether the ceiling limits stop them. Run by hand:
//
//   measure_decoder_limits make-ordinary DIR     make the ordinary files (ImageMagick, opj_compress)
//   measure_decoder_limits ordinary DIR [-j N] [--cpu-cap S]   measure every file in DIR
//   measure_decoder_limits costly [-j N] [--ceiling-only] [--only DECODER ...] [--cpu KIND=SECONDS_PER_SAMPLE ...]
//   measure_decoder_limits write-costly DIR      write the costly shapes as files
//   measure_decoder_limits fit FILE...           tables and fits again from the rows `ordinary`
//                                                printed on stderr (later rows replace earlier)
//
// Each decode runs in a forked child that sets mallopt(M_ARENA_MAX, 1), then RLIMIT_DATA (as an
// allowance above the data it already holds, read from /proc) and RLIMIT_CPU, then decodes from
// memory into a MAP_SHARED buffer mapped before the limits, which the limit does not count.

#include "tests/support/costly_pictures.h"
#include "tests/support/ordinary_jpeg2000.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gif_lib.h>
#include <malloc.h>
#include <openjpeg.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One mebibyte, 1 048 576 bytes; every MB figure printed divides by this.
constexpr std::int64_t kMB = 1 << 20;
// The safety cap for every measurement: 2 GB above what the child held, 20 CPU seconds.
constexpr std::int64_t kCapBytes = std::int64_t{2048} * kMB;
// Not const: main replaces it from --cpu-cap, and it bounds each bisect run and the capped costly
// runs.
int kCapSeconds = 20;  // --cpu-cap
// The ceilings the limits must stay under.
constexpr std::int64_t kCeilingFixed = 256 * kMB;
constexpr std::int64_t kCeilingPerSample = 40;
// Upper bound on the allowance actually given to a costly run, however high its ceiling.
constexpr std::int64_t kCeilingTried = std::int64_t{4096} * kMB;

// What the child learned of the picture, written where the parent reads it.
struct Facts {
    // Width and height in pixels, and shown_samples = width × height × 1 for grey or × 3 for
    // colour; all zero until a decoder writes them.
    std::int64_t width = 0, height = 0, shown_samples = 0;
};

// The decoded output and the facts, shared with every child.
struct SharedArea {
    // Facts occupy the first 4096 bytes of the mapping and the decoded bytes start right after, so
    // one mmap serves both.
    Facts* facts = nullptr;
    std::uint8_t* out = nullptr;
    std::size_t out_size = 0;
};

SharedArea map_shared_area(std::size_t out_size)
{
    // Shared and anonymous, so a child's writes are visible to the parent once it exits;
    // MAP_NORESERVE keeps the 600 MB areas callers ask for from reserving swap up front. Failure
    // ends the program with status 2.
    void* at = mmap(nullptr, out_size + 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) {
        std::perror("mmap");
        std::exit(2);
    }
    auto* bytes = static_cast<std::uint8_t*>(at);
    return {reinterpret_cast<Facts*>(bytes), bytes + 4096, out_size};
}

// --- The decoders -------------------------------------------------------------------------------

struct MemoryStream {
    // A read-only view of the input and the offset of the next read.
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

OPJ_SIZE_T stream_read(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto& in = *static_cast<MemoryStream*>(user);
    // Copies at most what remains; nothing left is reported as (OPJ_SIZE_T)-1, OpenJPEG's end of
    // stream.
    const std::size_t n = std::min<std::size_t>(count, in.data.size() - in.at);
    if (n == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    std::memcpy(buffer, in.data.data() + in.at, n);
    in.at += n;
    return n;
}

OPJ_OFF_T stream_skip(OPJ_OFF_T count, void* user)
{
    auto& in = *static_cast<MemoryStream*>(user);
    // Backward skips are refused; forward ones stop at the end and return the distance actually
    // moved.
    if (count < 0)
        return -1;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), in.data.size() - in.at);
    in.at += n;
    return static_cast<OPJ_OFF_T>(n);
}

OPJ_BOOL stream_seek(OPJ_OFF_T to, void* user)
{
    auto& in = *static_cast<MemoryStream*>(user);
    // Seeking to exactly the end is allowed; before the start or past the end fails.
    if (to < 0 || static_cast<std::size_t>(to) > in.data.size())
        return OPJ_FALSE;
    in.at = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

void quiet(const char*, void*) {}

bool decode_jpeg2000(std::span<const std::uint8_t> data, int threads, const SharedArea& area)
{
    // A JP2 file starts with the signature box, whose type begins 'jP' at bytes 4 and 5; anything
    // else is opened as a raw codestream.
    const bool jp2 = data.size() >= 12 && data[4] == 'j' && data[5] == 'P';
    MemoryStream memory{data};
    opj_stream_t* stream = opj_stream_default_create(OPJ_TRUE);
    opj_stream_set_user_data(stream, &memory, nullptr);
    opj_stream_set_user_data_length(stream, data.size());
    opj_stream_set_read_function(stream, stream_read);
    opj_stream_set_skip_function(stream, stream_skip);
    opj_stream_set_seek_function(stream, stream_seek);
    opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* image = nullptr;
    // Threads are set only when more than one is asked for; a header read that yields no image
    // counts as failure.
    bool ok = opj_setup_decoder(codec, &parameters) && (threads <= 1 || opj_codec_set_threads(codec, threads)) &&
              opj_read_header(stream, codec, &image) && image;
    if (ok) {
        // Written before the decode itself, so a child stopped by a limit while decoding still
        // leaves the picture's size for the parent.
        area.facts->width = std::int64_t{image->x1} - image->x0;
        area.facts->height = std::int64_t{image->y1} - image->y0;
        // Three or more components count as colour (3 samples per pixel), fewer as grey; e.g. 2000
        // x 2000 with four components gives 12 000 000.
        area.facts->shown_samples = area.facts->width * area.facts->height * (image->numcomps >= 3 ? 3 : 1);
        ok = opj_decode(codec, stream, image) && opj_end_decompress(codec, stream);
    }
    if (ok) {
        // The shown planes as bytes, as the decoding process hands them back.
        std::size_t at = 0;
        // Copies up to three components one after another, each cut short when the shared area
        // runs out.
        for (OPJ_UINT32 c = 0; c < std::min<OPJ_UINT32>(image->numcomps, 3); ++c) {
            const opj_image_comp_t& comp = image->comps[c];
            // A component without data is skipped and takes no room.
            if (!comp.data)
                continue;
            const std::size_t count = std::min<std::size_t>(std::size_t{comp.w} * comp.h, area.out_size - at);
            // Samples above 8 bits are shifted down to their top 8 bits, e.g. a 16-bit 0xABCD
            // becomes 0xAB; the clamp turns negative signed samples into 0.
            const int shift = comp.prec > 8 ? static_cast<int>(comp.prec) - 8 : 0;
            for (std::size_t i = 0; i < count; ++i)
                area.out[at + i] = static_cast<std::uint8_t>(std::clamp(comp.data[i] >> shift, 0, 255));
            at += count;
        }
    }
    if (image)
        opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

bool decode_with_qt(std::span<const std::uint8_t> data, const std::string& format, const SharedArea& area)
{
    // fromRawData wraps the span without copying, so the bytes read are the mapped input itself.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                                     static_cast<qsizetype>(data.size()));
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    // As the viewer reads a file: the format its extension names, Qt's default allocation limit.
    QImageReader reader(&device, QByteArray::fromStdString(format));
    reader.setAutoTransform(false);
    // An invalid size means the header could not be read; the facts then wait for a successful
    // read.
    const QSize size = reader.size();
    if (size.isValid()) {
        // Known from the header, so that a child stopped while reading still tells it.
        const QImage::Format header_format = reader.imageFormat();
        const bool grey = header_format == QImage::Format_Grayscale8 || header_format == QImage::Format_Grayscale16;
        area.facts->width = size.width();
        area.facts->height = size.height();
        area.facts->shown_samples = std::int64_t{size.width()} * size.height() * (grey ? 1 : 3);
    }
    // Qt reports a failed read with a null image, which counts as a failed decode.
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    // Facts from the decoded image replace the header's, as the decoded format may differ from
    // what the header suggested.
    area.facts->width = image.width();
    area.facts->height = image.height();
    area.facts->shown_samples = std::int64_t{image.width()} * image.height() * (image.isGrayscale() ? 1 : 3);
    // Copies the image's bytes, row padding included, up to the area's size.
    std::memcpy(area.out, image.constBits(), std::min<std::size_t>(area.out_size, image.sizeInBytes()));
    return true;
}

int gif_read(GifFileType* gif, GifByteType* to, int count)
{
    auto& in = *static_cast<MemoryStream*>(gif->UserData);
    // Copies what is asked for or what remains, whichever is less, and returns the count, so
    // giflib sees short reads at the end.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), in.data.size() - in.at);
    std::memcpy(to, in.data.data() + in.at, n);
    in.at += n;
    return static_cast<int>(n);
}

bool decode_gif(std::span<const std::uint8_t> data, const SharedArea& area)
{
    MemoryStream memory{data};
    int error = 0;
    GifFileType* gif = DGifOpen(&memory, gif_read, &error);
    if (!gif)
        return false;
    // Facts from the logical screen, always counted as colour (3 samples per pixel), written
    // before DGifSlurp decodes any frame.
    area.facts->width = gif->SWidth;
    area.facts->height = gif->SHeight;
    area.facts->shown_samples = std::int64_t{gif->SWidth} * gif->SHeight * 3;
    // DGifSlurp reads every frame into memory; a file with no frame counts as failure.
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
    if (ok) {
        const SavedImage& image = gif->SavedImages[0];
        const std::size_t count = std::size_t(image.ImageDesc.Width) * std::size_t(image.ImageDesc.Height);
        // Only the first frame's raster, one palette index per pixel, is copied out.
        std::memcpy(area.out, image.RasterBits, std::min(count, area.out_size));
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// A kind of file and how it is decoded: "jpeg2000" (one thread), "jpeg2000-t8", or a Qt format.
bool decode(const std::string& kind, std::span<const std::uint8_t> data, const SharedArea& area)
{
    // Any C++ exception, such as std::bad_alloc when the data limit refuses memory, becomes a
    // plain failure, so the child exits with 1 instead of aborting.
    try {
        if (kind == "jpeg2000")
            return decode_jpeg2000(data, 1, area);
        if (kind == "jpeg2000-t8")
            return decode_jpeg2000(data, 8, area);
        if (kind == "gif")
            return decode_gif(data, area);
        return decode_with_qt(data, kind, area);
    } catch (...) {
        return false;
    }
}

// --- Running a child ----------------------------------------------------------------------------

std::int64_t status_field(pid_t pid, const char* field)
{
    // pid 0 reads the calling process's own status file.
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    const std::size_t length = std::strlen(field);
    // Lines look like "VmData:     1234 kB"; the value after the field name is in kB and returned
    // in bytes, 1234 kB giving 1 263 616. A missing field or unreadable file gives -1.
    while (std::getline(in, line))
        if (line.compare(0, length, field) == 0)
            return std::atoll(line.c_str() + length + 1) * 1024;
    return -1;
}

struct Run {
    bool ok = false;
    int exit_code = -1;
    int signal = 0;
    double cpu_seconds = 0;
    double wall_seconds = 0;
    std::int64_t peak_data = 0;  // VmData above the child's start, as polled
    // Largest of the polled VmHWM values and the kernel's ru_maxrss, in bytes.
    std::int64_t peak_resident = 0;
    Facts facts;
};

// One decode in a child with `allowance` bytes of data above what it holds (0: only the cap).
Run run_child(const std::string& kind, std::span<const std::uint8_t> data, const SharedArea& area,
              std::int64_t allowance, double cpu_seconds, bool poll)
{
    *area.facts = Facts{};
    // The child's data before its limit: it tells the parent through the pipe.
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        std::exit(2);
    // Wall time counts from before the fork, so it includes the child's setup.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        // One malloc arena for every thread, so threaded decoders are measured against the same
        // single heap as one-threaded ones instead of each thread reserving an arena of its own.
        mallopt(M_ARENA_MAX, 1);
        // Read after mallopt and before any limit, so base is what the child holds before
        // decoding; the parent subtracts it from each poll.
        const std::int64_t base = status_field(0, "VmData:");
        (void)!write(pipe_ends[1], &base, sizeof base);
        close(pipe_ends[1]);
        // No core files from children killed by a limit.
        const rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        // An allowance of 0 stands for the cap: the data limit is then base plus 2048 MB.
        const auto bytes = static_cast<rlim_t>(base + (allowance > 0 ? allowance : kCapBytes));
        const rlimit memory{bytes, bytes};
        setrlimit(RLIMIT_DATA, &memory);
        // Whole seconds, at least 1: the soft limit sends SIGXCPU and the hard limit, one second
        // later, SIGKILL; e.g. 0.3 s becomes a soft limit of 1 and a hard one of 2.
        const auto seconds = static_cast<rlim_t>(std::max(1.0, std::ceil(cpu_seconds)));
        const rlimit cpu{seconds, seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        // _exit skips the exit handlers and destructors inherited from the parent; the exit code
        // alone tells the parent the outcome.
        _exit(decode(kind, data, area) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::int64_t base = 0;
    (void)!read(pipe_ends[0], &base, sizeof base);
    close(pipe_ends[0]);
    Run run;
    int status = 0;
    rusage usage{};
    for (;;) {
        // When polling, the wait does not block and /proc is sampled about every 2 ms until the
        // child is reaped; otherwise it blocks once. Either way rusage collects the child's CPU
        // time and peak resident size.
        const pid_t done = wait4(pid, &status, poll ? WNOHANG : 0, &usage);
        if (done == pid)
            break;
        if (poll) {
            // A poll that finds no status reads -1 from status_field, which cannot raise either
            // peak.
            run.peak_data = std::max(run.peak_data, status_field(pid, "VmData:") - base);
            run.peak_resident = std::max(run.peak_resident, status_field(pid, "VmHWM:"));
            usleep(2000);
        }
    }
    run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // CPU is user plus system time of all the child's threads.
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peak_resident = std::max<std::int64_t>(run.peak_resident, usage.ru_maxrss * 1024);
    if (WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    // Only exit code 0 counts as a decode; a child ended by a signal keeps exit_code at -1.
    run.ok = run.exit_code == 0;
    // Copied from the shared area only after the child is reaped, so the facts are the child's
    // last word.
    run.facts = *area.facts;
    return run;
}

// --- Ordinary files -----------------------------------------------------------------------------

std::string kind_of(const std::filesystem::path& path)
{
    // Lower-cased first, so "A.PNG" gives "png"; a name without an extension gives "".
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (extension == ".jp2" || extension == ".j2k")
        return "jpeg2000";
    if (extension == ".jpg")
        return "jpeg";
    if (extension == ".tif")
        return "tiff";
    return extension.empty() ? "" : extension.substr(1);
}

struct Mapped {
    std::span<const std::uint8_t> data;
    explicit Mapped(const std::filesystem::path& path)
    {
        // Mapped read-only: the input counts against no limit, as a file the child reads through mmap.
        const int fd = open(path.c_str(), O_RDONLY);
        struct stat info {};
        // An unopenable, unreadable or empty file leaves data empty.
        if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0)
            return;
        // The descriptor can be closed right after mapping; the mapping stays valid until munmap.
        void* at = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (at != MAP_FAILED)
            data = {static_cast<const std::uint8_t*>(at), static_cast<std::size_t>(info.st_size)};
    }
    ~Mapped()
    {
        if (!data.empty())
            munmap(const_cast<std::uint8_t*>(data.data()), data.size());
    }
};

// One row of results; minimal is -1 when no allowance up to the cap was enough, and runs counts
// every child started for it.
struct Measured {
    std::string name, kind;
    std::int64_t file_bytes = 0;
    Facts facts;
    bool decodes = false;
    std::int64_t minimal = 0;  // bytes of data above the child's start
    double cpu_seconds = 0, wall_seconds = 0;
    std::int64_t peak_resident = 0;
    int runs = 0;
};

// The smallest allowance under which the file decodes, to 2 MB or 2 %.
Measured bisect(const std::string& name, const std::string& kind, std::span<const std::uint8_t> data,
                const SharedArea& area)
{
    Measured m{name, kind, static_cast<std::int64_t>(data.size())};
    // First run under the full cap with polling, giving the facts and the peak data the search
    // starts from; a file that fails here is reported as not decoding.
    const Run first = run_child(kind, data, area, 0, kCapSeconds, true);
    m.facts = first.facts;
    m.cpu_seconds = first.cpu_seconds;
    m.wall_seconds = first.wall_seconds;
    m.peak_resident = first.peak_resident;
    m.runs = 1;
    if (!first.ok)
        return m;
    m.decodes = true;
    // Each trial is unpolled; its CPU time counts only when it decoded, the slowest such run being
    // kept.
    const auto decodes_within = [&](std::int64_t allowance) {
        ++m.runs;
        const Run run = run_child(kind, data, area, allowance, kCapSeconds, false);
        if (run.ok)
            m.cpu_seconds = std::max(m.cpu_seconds, run.cpu_seconds);
        return run.ok;
    };
    // The first guess above the polled peak is the larger of peak + 1/8 and peak + 4 MB, e.g. a
    // 100 MB peak gives 112.5 MB; low starts at half the peak, 50 MB.
    std::int64_t high = std::max(first.peak_data + first.peak_data / 8, first.peak_data + 4 * kMB);
    std::int64_t low = first.peak_data / 2;
    // Until high decodes it grows by half each time, the failed value becoming low; passing the
    // cap ends the search with -1.
    while (!decodes_within(high)) {
        low = high;
        high = high * 3 / 2;
        if (high > kCapBytes) {
            m.minimal = -1;
            return m;
        }
    }
    // If even half the polled peak is enough, the search range becomes 0 to that value.
    if (decodes_within(low))
        high = low, low = 0;
    // Invariant: high decodes and low either failed or is 0. The range halves until its width is
    // at most 2 MB or 2 % of high, e.g. with high at 112.5 MB it stops at a gap of 2.25 MB.
    while (high - low > std::max(2 * kMB, high / 50)) {
        const std::int64_t middle = low + (high - low) / 2;
        (decodes_within(middle) ? high : low) = middle;
    }
    // The answer is the upper end, an allowance under which the file did decode.
    m.minimal = high;
    return m;
}

// Runs `work(i)` for i < count in up to `jobs` worker processes, each returning one line of text;
// the lines come back in order.
template <typename Work>
std::vector<std::string> in_workers(std::size_t count, int jobs, Work work)
{
    // lines keeps each result at its work index; running maps a worker pid to its index and
    // temporary file.
    std::vector<std::string> lines(count);
    std::map<pid_t, std::pair<std::size_t, std::string>> running;
    std::size_t next = 0;
    while (next < count || !running.empty()) {
        while (next < count && static_cast<int>(running.size()) < jobs) {
            // Each worker writes its line to its own temporary file, as a forked process cannot
            // hand a string back in memory.
            char file[] = "/tmp/measure-limits-XXXXXX";
            const int fd = mkstemp(file);
            close(fd);
            const pid_t pid = fork();
            if (pid == 0) {
                // The temporary ofstream closes at the end of the statement, so the file is
                // complete before _exit.
                std::ofstream(file) << work(next);
                _exit(0);
            }
            running[pid] = {next++, file};
        }
        int status = 0;
        // Waits for any child; a pid not in running is ignored.
        const pid_t done = waitpid(-1, &status, 0);
        const auto found = running.find(done);
        if (found == running.end())
            continue;
        std::ifstream in(found->second.second);
        std::stringstream text;
        text << in.rdbuf();
        lines[found->second.first] = text.str();
        // Echoed to stderr as it arrives, which is where the rows `fit` reads back come from.
        std::fprintf(stderr, "%s", text.str().c_str());
        std::filesystem::remove(found->second.second);
        running.erase(found);
    }
    return lines;
}

std::string format(const char* pattern, auto... values)
{
    char line[512];
    // Output longer than 511 characters is cut short by snprintf.
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

double mb(std::int64_t bytes)
{
    return static_cast<double>(bytes) / kMB;
}

// Parses "kind|name|bytes|w|h|samples|decodes|minimal|cpu|wall|resident".
Measured parse(const std::string& line)
{
    Measured m;
    std::stringstream in(line);
    std::string field;
    std::vector<std::string> f;
    while (std::getline(in, field, '|'))
        f.push_back(field);
    // A line with fewer than 11 fields returns an empty kind, which print_tables drops.
    if (f.size() < 11)
        return m;
    m.kind = f[0], m.name = f[1], m.file_bytes = std::stoll(f[2]);
    m.facts = {std::stoll(f[3]), std::stoll(f[4]), std::stoll(f[5])};
    m.decodes = f[6] == "1", m.minimal = std::stoll(f[7]);
    m.cpu_seconds = std::stod(f[8]), m.wall_seconds = std::stod(f[9]), m.peak_resident = std::stoll(f[10]);
    return m;
}

std::string unparse(const Measured& m)
{
    // Field order matches parse; runs is not written.
    return format("%s|%s|%lld|%lld|%lld|%lld|%d|%lld|%.3f|%.3f|%lld\n", m.kind.c_str(), m.name.c_str(),
                  (long long)m.file_bytes, (long long)m.facts.width, (long long)m.facts.height,
                  (long long)m.facts.shown_samples, m.decodes ? 1 : 0, (long long)m.minimal, m.cpu_seconds,
                  m.wall_seconds, (long long)m.peak_resident);
}

// The fit per kind: F covers, with the margin, every file of at most 2^20 shown samples (and 16 MB
// at least); B then covers every file above F, and the file that needs the most names it.
struct Fit {
    double fixed_mb = 0, per_sample = 0, cpu_per_sample = 0, cpu_most = 0;
    std::string fixed_by, per_sample_by, cpu_by;
};

Fit fit(const std::vector<Measured>& rows, double margin)
{
    Fit f;
    // F starts at 16 MB and rises to margin × need of any file with at most 1 048 576 shown
    // samples, then is rounded up to whole MB.
    double fixed = 16.0 * kMB;
    for (const Measured& r : rows)
        if (r.facts.shown_samples <= (1 << 20) && margin * static_cast<double>(r.minimal) > fixed)
            fixed = margin * static_cast<double>(r.minimal), f.fixed_by = r.name;
    f.fixed_mb = std::ceil(fixed / kMB);
    for (const Measured& r : rows) {
        // B is the largest (margin × need − F) / samples over all rows, rounded up to 0.1; e.g. a
        // 400 MB need with F = 40 MB and 12 000 000 samples gives (500 − 40) MB / 12 000 000 ≈
        // 40.2 bytes.
        const double per_sample = (margin * static_cast<double>(r.minimal) - f.fixed_mb * kMB) /
                                  static_cast<double>(r.facts.shown_samples);
        if (per_sample > f.per_sample)
            f.per_sample = std::ceil(per_sample * 10) / 10, f.per_sample_by = r.name;
        const double cpu = r.cpu_seconds / static_cast<double>(r.facts.shown_samples);
        // CPU per sample is taken only from files above 2^20 samples; cpu_most is the slowest file
        // of any size.
        if (r.facts.shown_samples > (1 << 20) && cpu > f.cpu_per_sample)
            f.cpu_per_sample = cpu, f.cpu_by = r.name;
        f.cpu_most = std::max(f.cpu_most, r.cpu_seconds);
    }
    return f;
}

// Declared ahead because measure_ordinary prints through it.
void print_tables(const std::vector<std::string>& lines);

int measure_ordinary(const std::filesystem::path& folder, int jobs)
{
    std::vector<std::pair<std::filesystem::path, std::string>> work;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string kind = kind_of(entry.path());
        // JPEG 2000 files are measured twice, single-threaded and with 8 threads; the listed kinds
        // once each; every other file is skipped.
        if (kind == "jpeg2000") {
            work.emplace_back(entry.path(), "jpeg2000");
            work.emplace_back(entry.path(), "jpeg2000-t8");
        } else if (kind == "png" || kind == "jpeg" || kind == "bmp" || kind == "tiff" || kind == "ico" ||
                   kind == "gif") {
            work.emplace_back(entry.path(), kind);
        }
    }
    // Largest first, so that the long ones overlap the short ones.
    std::sort(work.begin(), work.end(), [](const auto& a, const auto& b) {
        return std::filesystem::file_size(a.first) > std::filesystem::file_size(b.first);
    });
    const auto lines = in_workers(work.size(), jobs, [&](std::size_t i) {
        // Each worker maps its own area and input after the fork, so none of this is shared
        // between workers.
        const SharedArea area = map_shared_area(std::size_t{600} * kMB);
        const Mapped file(work[i].first);
        return unparse(bisect(work[i].first.filename().string(), work[i].second, file.data, area));
    });
    print_tables(lines);
    return 0;
}

// The tables and fits of measured rows; a later row of the same file and decoder replaces an
// earlier one.
void print_tables(const std::vector<std::string>& lines)
{
    // Keyed by decoder and file, so assigning in input order leaves the last row for each pair.
    std::map<std::pair<std::string, std::string>, Measured> latest;
    for (const std::string& line : lines) {
        const Measured m = parse(line);
        if (!m.kind.empty())
            latest[{m.kind, m.name}] = m;
    }
    std::map<std::string, std::vector<Measured>> by_kind;
    for (const auto& [key, m] : latest)
        by_kind[m.kind].push_back(m);
    for (auto& [kind, rows] : by_kind) {
        // Rows go by shown samples, then by name for equal counts.
        std::sort(rows.begin(), rows.end(), [](const Measured& a, const Measured& b) {
            return a.facts.shown_samples != b.facts.shown_samples ? a.facts.shown_samples < b.facts.shown_samples
                                                                  : a.name < b.name;
        });
        std::printf("\n### %s\n\n| file | size | shown samples | file KB | minimal RLIMIT_DATA MB | CPU s | wall s | peak resident MB |\n|---|---|---|---|---|---|---|---|\n",
                    kind.c_str());
        std::vector<Measured> fitted;
        for (const Measured& m : rows) {
            std::printf("| %s | %lld x %lld | %lld | %lld | %s | %.2f | %.2f | %.0f |\n", m.name.c_str(),
                        (long long)m.facts.width, (long long)m.facts.height, (long long)m.facts.shown_samples,
                        (long long)(m.file_bytes / 1024),
                        !m.decodes ? "does not decode" : m.minimal < 0 ? "> 2048" : format("%.1f", mb(m.minimal)).c_str(),
                        m.cpu_seconds, m.wall_seconds, mb(m.peak_resident));
            // Rows that did not decode or that passed the cap stay out of the fit.
            if (m.decodes && m.minimal > 0)
                fitted.push_back(m);
        }
        if (fitted.empty())
            continue;
        const Fit f = fit(fitted, 1.25);
        std::printf("\nFit (every file's need x 1.25 within F + B x samples): F = %.0f MB (set by %s), B = %.1f bytes "
                    "per shown sample (set by %s); slowest CPU past 2^20 samples %.3g s per shown sample (%s), "
                    "%.2f s at most\n",
                    f.fixed_mb, f.fixed_by.c_str(), f.per_sample, f.per_sample_by.c_str(), f.cpu_per_sample,
                    f.cpu_by.c_str(), f.cpu_most);
        for (const Measured& m : fitted) {
            // Compares the raw need, without the 1.25 margin, with the ceiling for that file.
            const std::int64_t ceiling = kCeilingFixed + kCeilingPerSample * m.facts.shown_samples;
            if (m.minimal > ceiling)
                std::printf("OVER THE CEILING: %s needs %.1f MB, the ceiling gives %.1f MB\n", m.name.c_str(),
                            mb(m.minimal), mb(ceiling));
        }
    }
}

// --- Costly shapes ------------------------------------------------------------------------------

std::string describe(const Run& run, std::int64_t allowance)
{
    if (run.ok)
        return "decodes";
    // Either CPU signal counts as the CPU limit: SIGXCPU from the soft limit, SIGKILL from the
    // hard one.
    if (run.signal == SIGXCPU || run.signal == SIGKILL)
        return "CPU limit";
    // A polled peak within 64 MB of the allowance is taken as hitting the memory limit, e.g. a
    // peak of 680 MB under a 713.8 MB allowance.
    if (run.peak_data >= allowance - 64 * kMB)
        return format("memory limit (%s)", run.signal ? strsignal(run.signal) : "refused");
    // Other signals are named; a plain exit code 1 is "refused".
    return run.signal ? format("killed: %s", strsignal(run.signal)) : "refused";
}

int measure_costly(int jobs, const std::map<std::string, double>& cpu_per_sample, bool capped_too,
                   const std::set<std::string>& only)
{
    const auto pictures = test_support::costly_pictures();
    std::vector<std::pair<std::size_t, std::string>> work;
    // No --only option means every decoder.
    const auto wanted = [&](const std::string& kind) { return only.empty() || only.count(kind) > 0; };
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (const std::string kind : pictures[i].kind == "jpeg2000" ? std::vector<std::string>{"jpeg2000", "jpeg2000-t8"}
                                                                     : std::vector<std::string>{pictures[i].kind})
            if (wanted(kind))
                work.emplace_back(i, kind);
    }
    std::printf("| shape | decoder | file bytes | shown samples | under the cap: outcome, data MB, resident MB, CPU s, wall s | "
                "under the ceiling (MB, CPU s): outcome, CPU s, wall s |\n|---|---|---|---|---|---|\n");
    // Flushed before the workers fork, so the header is not copied into their stdio buffers and
    // printed again.
    std::fflush(stdout);
    const auto lines = in_workers(work.size(), jobs, [&](std::size_t i) {
        const SharedArea area = map_shared_area(std::size_t{600} * kMB);
        const auto& picture = pictures[work[i].first];
        const std::string& kind = work[i].second;
        // Without the capped run the facts come from a run stopped after a second.
        const Run capped = run_child(kind, picture.bytes, area, kCapBytes, capped_too ? kCapSeconds : 1, true);
        // At least 1 sample, so the ceiling and CPU budget are defined even when the decoder
        // learned nothing.
        const std::int64_t samples = std::max<std::int64_t>(1, capped.facts.shown_samples);
        const std::int64_t ceiling = kCeilingFixed + kCeilingPerSample * samples;
        // Threads add up under RLIMIT_CPU: a threaded decoder has its own figure when given.
        auto slowest = cpu_per_sample.find(kind);
        if (slowest == cpu_per_sample.end())
            slowest = cpu_per_sample.find(picture.kind);
        // CPU budget: 1 s plus four times the per-sample figure times the samples, 1e-7 s per
        // sample when none was given; e.g. 12 000 000 samples at the default give 5.8 s, a soft
        // limit of 6.
        const double seconds = 1 + 4 * (slowest == cpu_per_sample.end() ? 1e-7 : slowest->second) * static_cast<double>(samples);
        // Past 4 GB the machine, shared, is at risk: the ceilings above that are tried at 4 GB.
        const Run limited = run_child(kind, picture.bytes, area, std::min(ceiling, kCeilingTried), seconds, true);
        // The ceiling outcome is judged against the full ceiling, even where the allowance given
        // was cut to 4 GB.
        return format("| %s | %s | %zu | %lld | %s, %.0f, %.0f, %.2f, %.2f | %s (%.0f, %.0f): %.2f, %.2f |\n",
                      picture.name.c_str(), kind.c_str(), picture.bytes.size(), (long long)samples,
                      describe(capped, kCapBytes).c_str(), mb(capped.peak_data), mb(capped.peak_resident),
                      capped.cpu_seconds, capped.wall_seconds, describe(limited, ceiling).c_str(), mb(ceiling),
                      std::ceil(seconds), limited.cpu_seconds, limited.wall_seconds);
    });
    for (const std::string& line : lines)
        std::printf("%s", line.c_str());
    return 0;
}

int write_costly(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const auto& picture : test_support::costly_pictures()) {
        // JPEG 2000 files with 'j' at byte 4 become .jp2, other codestreams .j2k; jpeg becomes
        // .jpg and other kinds use the kind itself.
        const std::string extension = picture.kind == "jpeg2000" ? (picture.bytes[4] == 'j' ? ".jp2" : ".j2k")
                                      : picture.kind == "jpeg"   ? ".jpg"
                                                                 : "." + picture.kind;
        std::ofstream(folder / (picture.name + extension), std::ios::binary)
            .write(reinterpret_cast<const char*>(picture.bytes.data()), static_cast<std::streamsize>(picture.bytes.size()));
    }
    return 0;
}

// --- Making the ordinary files ------------------------------------------------------------------

int system_checked(const std::string& command)
{
    // Output is discarded; a nonzero status is reported on stderr with the command.
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    if (status != 0)
        std::fprintf(stderr, "failed (%d): %s\n", status, command.c_str());
    return status;
}

// Runs the commands whose output (their last word) is not there yet, `jobs` at a time.
void run_missing(const std::vector<std::string>& commands, int jobs)
{
    std::vector<std::string> missing;
    // The output is the text after the last space, so a rerun skips whatever it already made.
    for (const std::string& command : commands)
        if (!std::filesystem::exists(command.substr(command.rfind(' ') + 1)))
            missing.push_back(command);
    // Each result line goes to stderr through in_workers; the returned lines are dropped.
    in_workers(missing.size(), jobs, [&](std::size_t i) {
        return format("%d: %s\n", system_checked(missing[i]), missing[i].c_str());
    });
}

int make_ordinary(const std::filesystem::path& folder, int jobs)
{
    std::filesystem::create_directories(folder);
    // Every input and output is a path inside folder.
    const auto source = [&](const std::string& name) { return (folder / name).string(); };
    std::vector<std::string> pictures;
    for (const auto& picture : test_support::ordinary_pictures())
        pictures.push_back(test_support::ordinary_picture_command(picture, folder));
    pictures.push_back("convert " + source("colour2000.ppm") + " -depth 16 " + source("colour2000x16.ppm"));
    // The source pictures are made first, since every later command reads them.
    run_missing(pictures, jobs);
    std::vector<std::string> commands;
    for (const auto& set : test_support::ordinary_jpeg2000_option_sets()) {
        commands.push_back(test_support::ordinary_jpeg2000_command(set, folder));
    }
    // The toolkit's and giflib's kinds, from the same pictures.
    struct Made {
        const char* name;
        const char* from;
        const char* options;
    };
    const Made made[] = {
        {"png-grey256.png", "grey256.pgm", ""},
        {"png-colour2000.png", "colour2000.ppm", ""},
        {"png-grey2000.png", "grey2000.pgm", ""},
        {"png-grey16-2000.png", "grey2000x16.pgm", "-depth 16"},
        {"png-alpha2000.png", "colour2000.ppm", "-alpha set -channel A -evaluate set 60% +channel PNG32:"},
        {"png-interlaced2000.png", "colour2000.ppm", "-interlace PNG"},
        {"png-palette2000.png", "colour2000.ppm", "-colors 256 PNG8:"},
        {"png-text2000.png", "colour2000.ppm", "-set comment 'a scanned card' -set Title 'card 1' -set Author 'clerk'"},
        {"png-colour4000x3000.png", "colour4000x3000.ppm", ""},

        {"png-colour6688.png", "colour6688.ppm", ""},

        {"jpeg-baseline256.jpg", "colour256.ppm", "-quality 85"},
        {"jpeg-baseline2000.jpg", "colour2000.ppm", "-quality 90"},
        {"jpeg-progressive2000.jpg", "colour2000.ppm", "-interlace JPEG -quality 90"},
        {"jpeg-grey2000.jpg", "grey2000.pgm", "-quality 90"},
        {"jpeg-cmyk2000.jpg", "colour2000.ppm", "-colorspace CMYK -quality 90"},
        {"jpeg-exif2000.jpg", "colour2000.ppm", "-quality 90 -set exif:Make Quorstel -set comment 'card'"},
        {"jpeg-subsampled4000x3000.jpg", "colour4000x3000.ppm", "-sampling-factor 2x2 -quality 95"},
        {"jpeg-progressive4000x3000.jpg", "colour4000x3000.ppm", "-interlace JPEG -quality 95"},
        {"jpeg-colour8000.jpg", "colour6688.ppm", "-resize 8000x8000! -quality 95 -sampling-factor 1x1"},
        {"jpeg-progressive8000.jpg", "colour6688.ppm", "-resize 8000x8000! -quality 95 -interlace JPEG"},

        {"bmp-colour2000.bmp", "colour2000.ppm", ""},
        {"bmp-grey2000.bmp", "grey2000.pgm", "-type Palette BMP3:"},
        {"bmp-colour4000x3000.bmp", "colour4000x3000.ppm", ""},
        {"bmp-colour8000.bmp", "colour6688.ppm", "-resize 8000x8000!"},
        {"tiff-none2000.tif", "colour2000.ppm", "-compress None"},
        {"tiff-lzw2000.tif", "colour2000.ppm", "-compress LZW"},
        {"tiff-deflate2000.tif", "colour2000.ppm", "-compress Zip"},
        {"tiff-tiled2000.tif", "colour2000.ppm", "-compress LZW -define tiff:tile-geometry=256x256"},
        {"tiff-grey2000.tif", "grey2000.pgm", "-compress LZW"},
        {"tiff-lzw4000x3000.tif", "colour4000x3000.ppm", "-compress LZW"},
        {"tiff-grey8000.tif", "grey8000.pgm", "-compress LZW"},
        {"tiff-colour8000.tif", "colour6688.ppm", "-resize 8000x8000! -compress LZW"},
        {"ico-colour256.ico", "colour256.ppm", ""},
        {"ico-colour64.ico", "colour256.ppm", "-resize 64x64"},
        {"gif-colour256.gif", "colour256.ppm", ""},
        {"gif-colour2000.gif", "colour2000.ppm", ""},
        {"gif-grey4000x3000.gif", "colour4000x3000.ppm", "-colorspace Gray"},

    };
    for (const Made& file : made) {
        // A format prefix ("PNG8:") goes on the output name.
        const std::string options = file.options;
        // Options ending in ':' are a format prefix joined to the output name without a space,
        // giving e.g. "... -colors 256 PNG8:/dir/png-palette2000.png".
        const bool prefix = !options.empty() && options.back() == ':';
        commands.push_back("convert " + source(file.from) + " " + options + (prefix ? "" : " ") + source(file.name));
    }
    // ImageMagick's policy refuses pictures past 128 M pixels' worth of memory: netpbm makes those.
    for (const auto& [tool, from, name] : std::initializer_list<std::array<const char*, 3>>{
             {"pnmtopng", "grey8000.pgm", "png-grey8000.png"},
             {"pnmtopng", "grey11585.pgm", "png-grey11585.png"},
             {"pnmtopng -force", "colour2000x16.ppm", "png-colour16-2000.png"},
             {"pnmtopng -force -interlace", "grey2000x16.pgm", "png-grey16-interlaced2000.png"},
             {"pamtogif", "grey8000.pgm", "gif-grey8000.gif"},
             {"pnmtojpeg --quality=95", "grey11585.pgm", "jpeg-grey11585.jpg"},
             {"pnmtojpeg --quality=95 --progressive", "grey8000.pgm", "jpeg-progressive-grey8000.jpg"},
             {"pnmtotiff -lzw", "grey11585.pgm", "tiff-grey11585.tif"}})
        commands.push_back(std::string("sh -c '") + tool + " " + source(from) + " > " + source(name) + "' " + source(name));
    // The raw codestream the palette JP2 below is built from.
    commands.push_back("opj_compress -i " + source("grey2000.pgm") + " -o " + source("grey2000-for-palette.j2k"));
    // All conversions run together, jobs at a time, once their sources exist.
    run_missing(commands, jobs);
    // An indexed-colour JP2: three palette channels over an 8-bit grey stream.
    const Mapped stream(folder / "grey2000-for-palette.j2k");
    // The grey codestream wrapped with three palette channels; unlike the other files it is
    // written again on every run.
    const auto jp2 = test_support::jpeg2000_with_palette({stream.data.begin(), stream.data.end()}, 3);
    std::ofstream(folder / "grey2000-palette3.jp2", std::ios::binary)
        .write(reinterpret_cast<const char*>(jp2.data()), static_cast<std::streamsize>(jp2.size()));
    return 0;
}

// Loads every plugin the children use, with pictures too small for Qt's thread pool, so that no
// child pays for loading and no child inherits a pool whose threads are gone.
void load_plugins()
{
    QImage tiny(4, 4, QImage::Format_RGB32);
    tiny.fill(Qt::gray);
    for (const char* format : {"png", "jpeg", "bmp", "tiff", "ico", "gif"}) {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        // Writes then reads a 4 x 4 picture in each format the children decode through Qt.
        QImageWriter(&buffer, format).write(tiny);
        buffer.seek(0);
        QImageReader(&buffer, format).read();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Created before load_plugins, which reads and writes through Qt's image plugins.
    QCoreApplication application(argc, argv);
    load_plugins();
    const std::vector<std::string> args(argv + 1, argv + argc);
    int jobs = 3;
    bool capped_too = true;
    std::set<std::string> only;  // --only DECODER, repeated
    std::map<std::string, double> cpu_per_sample;
    std::vector<std::string> rest;
    // Options may stand anywhere; words that are not options form the command in rest.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // -j and --cpu-cap take at least 1.
        if (args[i] == "-j" && i + 1 < args.size())
            jobs = std::max(1, std::atoi(args[++i].c_str()));
        else if (args[i] == "--cpu-cap" && i + 1 < args.size())
            kCapSeconds = std::max(1, std::atoi(args[++i].c_str()));
        else if (args[i] == "--only" && i + 1 < args.size())
            only.insert(args[++i]);
        else if (args[i] == "--ceiling-only")
            capped_too = false;
        else if (args[i] == "--cpu" && i + 1 < args.size()) {
            const std::string value = args[++i];
            const auto equals = value.find('=');
            // A --cpu value without '=' is ignored.
            if (equals != std::string::npos)
                cpu_per_sample[value.substr(0, equals)] = std::atof(value.c_str() + equals + 1);
        } else
            rest.push_back(args[i]);
    }
    if (rest.size() == 2 && rest[0] == "make-ordinary")
        return make_ordinary(rest[1], jobs);
    if (rest.size() == 2 && rest[0] == "ordinary")
        return measure_ordinary(rest[1], jobs);
    if (rest.size() >= 2 && rest[0] == "fit") {
        std::vector<std::string> lines;
        for (std::size_t i = 1; i < rest.size(); ++i) {
            std::ifstream in(rest[i]);
            // Table rows printed by the program start with '|' and are skipped; other lines
            // without 11 fields are dropped later by print_tables.
            for (std::string line; std::getline(in, line);)
                if (!line.empty() && line[0] != '|')
                    lines.push_back(line);
        }
        print_tables(lines);
        return 0;
    }
    if (rest.size() == 1 && rest[0] == "costly")
        return measure_costly(jobs, cpu_per_sample, capped_too, only);
    if (rest.size() == 2 && rest[0] == "write-costly")
        return write_costly(rest[1]);
    std::fprintf(stderr, "usage: %s make-ordinary DIR | ordinary DIR [-j N] | costly [-j N] [--cpu KIND=S] | write-costly DIR\n",
                 argv[0]);
    // An unknown command prints the usage and returns 2.
    return 2;
}
