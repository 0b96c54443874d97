#include "codec/bitonal/group4.h"

#include "codec/byte_cursor.h"
#include "codec/checked_size.h"
#include "codec/bitonal/group4_tables.h"

#include <array>
#include <cstdlib>
#include <new>
#include <utility>

namespace codec {
namespace {

// A code as bits (most significant first) and a length.
struct Code {
    std::uint16_t bits = 0;
    std::uint8_t length = 0;
};

constexpr Code code_of(const char* text)
{
    Code code;
    for (; *text; ++text) {
        code.bits = static_cast<std::uint16_t>((code.bits << 1) | (*text == '1' ? 1 : 0));
        ++code.length;
    }
    return code;
}

struct RunCodes {
    std::array<Code, 64> terminating;
    std::array<Code, 40> make_up;
};

// Binary code tree of one colour. Node 0 is the root, so a child index of 0 means "no such code";
// a negative child is a leaf holding the run -(child + 1).
struct RunTree {
    std::vector<std::array<std::int32_t, 2>> nodes{1, {0, 0}};

    void add(Code code, std::int32_t run)
    {
        std::size_t node = 0;
        for (int i = code.length - 1; i >= 0; --i) {
            const int bit = (code.bits >> i) & 1;
            if (i == 0) {
                nodes[node][bit] = -(run + 1);
                return;
            }
            if (nodes[node][bit] == 0) {
                nodes.push_back({0, 0});  // may move the nodes: index again below
                nodes[node][bit] = static_cast<std::int32_t>(nodes.size() - 1);
            }
            node = static_cast<std::size_t>(nodes[node][bit]);
        }
    }
};

struct Tables {
    RunCodes white;
    RunCodes black;
    RunTree white_tree;
    RunTree black_tree;
};

const Tables& tables()
{
    static const Tables built = [] {
        Tables t;
        for (int run = 0; run < 64; ++run) {
            t.white.terminating[run] = code_of(group4_tables::kWhiteTerminating[run]);
            t.black.terminating[run] = code_of(group4_tables::kBlackTerminating[run]);
            t.white_tree.add(t.white.terminating[run], run);
            t.black_tree.add(t.black.terminating[run], run);
        }
        for (int i = 0; i < 40; ++i) {
            t.white.make_up[i] = code_of(group4_tables::kWhiteMakeUp[i]);
            t.black.make_up[i] = code_of(group4_tables::kBlackMakeUp[i]);
            t.white_tree.add(t.white.make_up[i], (i + 1) * 64);
            t.black_tree.add(t.black.make_up[i], (i + 1) * 64);
        }
        return t;
    }();
    return built;
}

constexpr Code kPass = code_of("0001");
constexpr Code kHorizontal = code_of("001");
constexpr Code kEndOfLine = code_of("000000000001");
// Vertical codes indexed by a1 - b1 + 3.
constexpr std::array<Code, 7> kVertical = {code_of("0000010"), code_of("000010"), code_of("010"), code_of("1"),
                                           code_of("011"),     code_of("000011"), code_of("0000011")};

constexpr std::int32_t kWhite = 0;
constexpr std::int32_t kBlack = 1;

class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void put(Code code)
    {
        for (int i = code.length - 1; i >= 0; --i) {
            partial_ = static_cast<std::uint8_t>((partial_ << 1) | ((code.bits >> i) & 1));
            if (++used_ == 8) {
                out_.push_back(partial_);
                partial_ = 0;
                used_ = 0;
            }
        }
    }

    // Completes the last byte with 0 bits.
    void flush()
    {
        if (used_ == 0)
            return;
        out_.push_back(static_cast<std::uint8_t>(partial_ << (8 - used_)));
        partial_ = 0;
        used_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint8_t partial_ = 0;
    int used_ = 0;
};

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data) : cursor_(data) {}

    // The next bit, or -1 when the data are used up.
    int bit()
    {
        if (left_ == 0) {
            if (!cursor_.read_u8(byte_)) {
                used_up_ = true;
                return -1;
            }
            left_ = 8;
        }
        --left_;
        return (byte_ >> left_) & 1;
    }

    // Whether a read has run past the end of the data.
    bool used_up() const { return used_up_; }

private:
    ByteCursor cursor_;
    std::uint8_t byte_ = 0;
    int left_ = 0;  // bits of byte_ not yet read
    bool used_up_ = false;
};

// Changing elements of one row: the columns where the colour differs from the pixel before (the
// pixel before column 0 is white), then three end sentinels equal to width.
void find_changes(std::span<const std::uint8_t> row, std::int32_t width, std::vector<std::int32_t>& changes)
{
    changes.clear();
    std::int32_t colour = kWhite;
    std::int32_t x = 0;
    while (x < width) {
        const std::uint8_t byte = row[static_cast<std::size_t>(x >> 3)];
        if ((x & 7) == 0 && x + 8 <= width && byte == (colour == kBlack ? 0xFF : 0x00)) {
            x += 8;
            continue;
        }
        const std::int32_t pixel = (byte >> (7 - (x & 7))) & 1;
        if (pixel != colour) {
            changes.push_back(x);
            colour = pixel;
        }
        ++x;
    }
    changes.insert(changes.end(), 3, width);
}

// Index of b1: the first changing element of the reference list right of a0 whose colour is the
// opposite of the current one. Even entries are changes to black. The search may step back, since
// a0 can move left of the previous b1 (vertical left modes).
std::size_t find_b1(const std::vector<std::int32_t>& reference, std::size_t index, std::int32_t a0,
                    std::int32_t colour)
{
    while (index > 0 && reference[index - 1] > a0)
        --index;
    // The three sentinels (width, above any a0 still on the line) stop this within the list with
    // room for b2 after it.
    while (reference[index] <= a0 || static_cast<std::int32_t>(index & 1) != colour)
        ++index;
    return index;
}

void put_run(BitWriter& writer, const RunCodes& codes, std::int32_t run)
{
    while (run >= group4_tables::kLongestMakeUp) {
        writer.put(codes.make_up[39]);
        run -= group4_tables::kLongestMakeUp;
    }
    if (run >= 64) {
        writer.put(codes.make_up[static_cast<std::size_t>(run / 64 - 1)]);
        run %= 64;
    }
    writer.put(codes.terminating[static_cast<std::size_t>(run)]);
}

// Vertical-mode step of the coder: the code for a1 - b1.
void grp4comp_vertical_mode_c(BitWriter& writer, std::int32_t a1, std::int32_t b1)
{
    writer.put(kVertical[static_cast<std::size_t>(a1 - b1 + 3)]);
}

void encode_line(BitWriter& writer, const std::vector<std::int32_t>& reference, const std::vector<std::int32_t>& coding,
                 std::int32_t width)
{
    const Tables& t = tables();
    std::int32_t a0 = -1;  // the imaginary white pixel before the line
    std::int32_t colour = kWhite;
    std::size_t a1_index = 0;
    std::size_t b1_index = 0;
    while (a0 < width) {
        while (coding[a1_index] <= a0)
            ++a1_index;
        const std::int32_t a1 = coding[a1_index];
        b1_index = find_b1(reference, b1_index, a0, colour);
        const std::int32_t b1 = reference[b1_index];
        const std::int32_t b2 = reference[b1_index + 1];
        if (b2 < a1) {
            writer.put(kPass);
            a0 = b2;
        } else if (std::abs(a1 - b1) <= 3) {
            grp4comp_vertical_mode_c(writer, a1, b1);
            a0 = a1;
            colour ^= 1;
        } else {
            const std::int32_t a2 = coding[a1_index + 1];
            const std::int32_t start = a0 < 0 ? 0 : a0;
            writer.put(kHorizontal);
            put_run(writer, colour == kWhite ? t.white : t.black, a1 - start);
            put_run(writer, colour == kWhite ? t.black : t.white, a2 - a1);
            a0 = a2;
        }
    }
}

// Sets the bits of columns [from, to) in a packed row.
void set_black(std::span<std::uint8_t> row, std::int32_t from, std::int32_t to)
{
    while (from < to && (from & 7) != 0) {
        row[static_cast<std::size_t>(from >> 3)] |= static_cast<std::uint8_t>(0x80 >> (from & 7));
        ++from;
    }
    while (from + 8 <= to) {
        row[static_cast<std::size_t>(from >> 3)] = 0xFF;
        from += 8;
    }
    while (from < to) {
        row[static_cast<std::size_t>(from >> 3)] |= static_cast<std::uint8_t>(0x80 >> (from & 7));
        ++from;
    }
}

enum class Mode { pass, horizontal, vertical, end_of_block, invalid };

struct ModeCode {
    Mode mode = Mode::invalid;
    std::int32_t offset = 0;  // a1 - b1 for vertical modes
};

ModeCode read_mode(BitReader& reader)
{
    int b = reader.bit();
    if (b < 0)
        return {};
    if (b == 1)
        return {Mode::vertical, 0};
    b = reader.bit();
    if (b < 0)
        return {};
    if (b == 1) {
        b = reader.bit();
        return b < 0 ? ModeCode{} : ModeCode{Mode::vertical, b == 1 ? 1 : -1};
    }
    b = reader.bit();
    if (b < 0)
        return {};
    if (b == 1)
        return {Mode::horizontal, 0};
    b = reader.bit();
    if (b < 0)
        return {};
    if (b == 1)
        return {Mode::pass, 0};
    for (std::int32_t offset = 2; offset <= 3; ++offset) {
        b = reader.bit();
        if (b < 0)
            return {};
        if (b == 1) {
            b = reader.bit();
            return b < 0 ? ModeCode{} : ModeCode{Mode::vertical, b == 1 ? offset : -offset};
        }
    }
    // Six zeros so far. "0000001" opens an extension (uncompressed mode), which we do not take;
    // only an end-of-line code (eleven zeros and a one) followed by a second one, EOFB, may follow.
    for (int i = 0; i < 5; ++i) {
        if (reader.bit() != 0)
            return {};
    }
    if (reader.bit() != 1)
        return {};
    for (int i = 0; i < 11; ++i) {
        if (reader.bit() != 0)
            return {};
    }
    if (reader.bit() != 1)
        return {};
    return {Mode::end_of_block, 0};
}

// One run of the given colour: make-up codes, whose values add up, then a terminating code.
// Fails (false) on a code in neither table, at the end of the data, or when the run passes limit.
bool read_run(BitReader& reader, const RunTree& tree, std::int32_t limit, std::int32_t& run)
{
    run = 0;
    for (;;) {
        std::int32_t node = 0;
        std::int32_t value = 0;
        for (;;) {
            const int b = reader.bit();
            if (b < 0)
                return false;
            const std::int32_t child = tree.nodes[static_cast<std::size_t>(node)][static_cast<std::size_t>(b)];
            if (child == 0)
                return false;
            if (child < 0) {
                value = -(child + 1);
                break;
            }
            node = child;
        }
        run += value;
        if (run > limit)
            return false;
        if (value < 64)
            return true;
    }
}

enum class LineEnd { complete, end_of_block, invalid };

// Decodes one line into row and its changing elements into coding; anything but complete when the
// stream is invalid or ends (EOFB included) before the line is complete.
LineEnd decode_line(BitReader& reader, const std::vector<std::int32_t>& reference, std::vector<std::int32_t>& coding,
                 std::span<std::uint8_t> row, std::int32_t width)
{
    const Tables& t = tables();
    coding.clear();
    std::int32_t a0 = -1;
    std::int32_t colour = kWhite;
    std::size_t b1_index = 0;
    while (a0 < width) {
        b1_index = find_b1(reference, b1_index, a0, colour);
        const std::int32_t b1 = reference[b1_index];
        const std::int32_t b2 = reference[b1_index + 1];
        const std::int32_t start = a0 < 0 ? 0 : a0;
        const ModeCode code = read_mode(reader);
        switch (code.mode) {
        case Mode::pass:
            // b2 >= b1 > a0, so the line always moves on.
            if (colour == kBlack)
                set_black(row, start, b2);
            a0 = b2;
            break;
        case Mode::vertical: {
            const std::int32_t a1 = b1 + code.offset;
            if (a1 <= a0 || a1 > width)
                return LineEnd::invalid;
            if (colour == kBlack)
                set_black(row, start, a1);
            coding.push_back(a1);
            a0 = a1;
            colour ^= 1;
            break;
        }
        case Mode::horizontal: {
            std::int32_t first = 0;
            std::int32_t second = 0;
            if (!read_run(reader, colour == kWhite ? t.white_tree : t.black_tree, width - start, first))
                return LineEnd::invalid;
            const std::int32_t a1 = start + first;
            if (!read_run(reader, colour == kWhite ? t.black_tree : t.white_tree, width - a1, second))
                return LineEnd::invalid;
            const std::int32_t a2 = a1 + second;
            // Two empty runs would leave a0 where it is and let the lists grow without end.
            if (a2 <= a0)
                return LineEnd::invalid;
            set_black(row, colour == kBlack ? start : a1, colour == kBlack ? a1 : a2);
            coding.push_back(a1);
            coding.push_back(a2);
            a0 = a2;
            break;
        }
        case Mode::end_of_block: return LineEnd::end_of_block;
        case Mode::invalid: return LineEnd::invalid;
        }
    }
    coding.insert(coding.end(), 3, width);
    return LineEnd::complete;
}

struct LinesDecoded {
    std::int32_t lines = 0;
    LineEnd end = LineEnd::complete;  // how the line after the last complete one ended
};

// Decodes up to height lines into out_rows (((width + 7) / 8) x height bytes, zero on entry).
LinesDecoded decode_lines(BitReader& reader, std::int32_t width, std::int32_t height,
                          std::vector<std::uint8_t>& out_rows)
{
    const std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8);
    // Each step of a line moves a0 right by at least one column and adds at most two entries, so
    // a line holds at most 2 x (width + 1) changes and the sentinels.
    std::vector<std::int32_t> reference(3, width);
    std::vector<std::int32_t> coding;
    reference.reserve(static_cast<std::size_t>(width) * 2 + 8);
    coding.reserve(static_cast<std::size_t>(width) * 2 + 8);

    LinesDecoded decoded;
    while (decoded.lines < height) {
        auto row = std::span<std::uint8_t>(out_rows).subspan(static_cast<std::size_t>(decoded.lines) * row_bytes,
                                                              row_bytes);
        decoded.end = decode_line(reader, reference, coding, row, width);
        if (decoded.end != LineEnd::complete) {
            // The partial line does not count; leave it white.
            std::fill(row.begin(), row.end(), 0);
            break;
        }
        std::swap(reference, coding);
        ++decoded.lines;
    }
    return decoded;
}

void decompress(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                std::vector<std::uint8_t>& out_rows, std::int32_t& out_length)
{
    const auto packed = packed_byte_count(width, height);
    if (!packed || !fits_int32(*packed))
        return;
    out_rows.assign(static_cast<std::size_t>(*packed), 0);
    const std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8);
    BitReader reader(data);
    const LinesDecoded decoded = decode_lines(reader, width, height, out_rows);
    out_length = static_cast<std::int32_t>(static_cast<std::int64_t>(decoded.lines) *
                                           static_cast<std::int64_t>(row_bytes));
}

Group4Fit fit(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height)
{
    const auto packed = packed_byte_count(width, height);
    if (!packed || !fits_int32(*packed))
        return {Group4Fit::Kind::invalid_code, 0};
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(*packed), 0);
    BitReader reader(data);
    const LinesDecoded decoded = decode_lines(reader, width, height, rows);
    if (decoded.lines < height) {
        const bool ended = decoded.end == LineEnd::end_of_block || reader.used_up();
        return {ended ? Group4Fit::Kind::ends_early : Group4Fit::Kind::invalid_code, decoded.lines};
    }
    // After the last row: EOFB, or nothing but the 0 bits that fill the last byte (streams that
    // leave EOFB out). Anything else codes rows the picture does not have.
    BitReader after = reader;
    if (read_mode(after).mode == Mode::end_of_block)
        return {Group4Fit::Kind::exact, height};
    for (int b = reader.bit(); b >= 0; b = reader.bit())
        if (b != 0)
            return {Group4Fit::Kind::rows_left_over, height};
    return {Group4Fit::Kind::exact, height};
}

void compress(std::span<const std::uint8_t> packed_rows, std::int32_t width, std::int32_t height,
              std::vector<std::uint8_t>& out, std::int32_t& out_length)
{
    const auto packed = packed_byte_count(width, height);
    if (!packed || !fits_int32(*packed) || packed_rows.size() < static_cast<std::size_t>(*packed))
        return;
    const std::size_t row_bytes = static_cast<std::size_t>((width + 7) / 8);

    std::vector<std::int32_t> reference(3, width);
    std::vector<std::int32_t> coding;
    coding.reserve(static_cast<std::size_t>(width) + 4);
    out.reserve(static_cast<std::size_t>(*packed) / 8 + 16);
    BitWriter writer(out);
    for (std::int32_t r = 0; r < height; ++r) {
        find_changes(packed_rows.subspan(static_cast<std::size_t>(r) * row_bytes, row_bytes), width, coding);
        encode_line(writer, reference, coding, width);
        std::swap(reference, coding);
    }
    writer.put(kEndOfLine);
    writer.put(kEndOfLine);
    writer.flush();
    if (!fits_int32(static_cast<std::int64_t>(out.size()))) {
        out.clear();
        return;
    }
    out_length = static_cast<std::int32_t>(out.size());
}

}  // namespace

void g4_decompress_mem(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                       std::vector<std::uint8_t>& out_rows, std::int32_t& out_length)
{
    out_rows.clear();
    out_length = 0;
    try {
        decompress(data, width, height, out_rows, out_length);
    } catch (const std::bad_alloc&) {
        out_rows.clear();
        out_length = 0;
    }
}

Group4Fit g4_fit(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height)
{
    try {
        return fit(data, width, height);
    } catch (const std::bad_alloc&) {
        return {Group4Fit::Kind::invalid_code, 0};
    }
}

void g4_compress_mem(std::span<const std::uint8_t> packed_rows, std::int32_t width, std::int32_t height,
                     std::vector<std::uint8_t>& out, std::int32_t& out_length)
{
    out.clear();
    out_length = 0;
    try {
        compress(packed_rows, width, height, out, out_length);
    } catch (const std::bad_alloc&) {
        out.clear();
        out_length = 0;
    }
}

}  // namespace codec
