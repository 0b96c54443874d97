/*
 * Keeps NIST_COM attribute lists, ordered name/value pairs held in a Fet, and converts them to and
 * from comment text. Private helpers allocate, grow and update a list and report a Shortage; the
 * public *_ret forms turn that into a negative status, and the forms without a status write a
 * short error line instead. The combine_*_nistcom functions create or extend a list with image
 * attributes and, on success, finish by rewriting NIST_COM with the entry count. The
 * special-database functions read fixed-size header fields into a fresh list, getting a pattern
 * class letter from the identifier's words.
 */
#include "codec/markers/nist_com.h"

#include "codec/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace codec {

namespace {

// Longest name or value a comment may hold.
constexpr std::size_t kMaxItemLength = 511;

// Numbers are written the same in every locale.
std::string decimal(std::int64_t value) { return std::to_string(value); }

// Rounds to six decimals by scaling by a million and adding 0.5, then prints the whole and
// fractional parts as integers; 0.75 becomes 750000, printed "0.750000".
std::string fixed_six(double value)
{
    // NaN is the only value not equal to itself.
    if (!(value == value))
        return "nan";
    const bool negative = value < 0;
    double magnitude = negative ? -value : value;
    if (magnitude > 1e15)
        magnitude = 1e15;
    const auto scaled = static_cast<long long>(magnitude * 1000000.0 + 0.5);
    char text[48];
    // The minus sign is dropped when rounding gives zero, so -0.0000001 prints "0.000000" rather
    // than "-0.000000".
    std::snprintf(text, sizeof text, "%s%lld.%06lld", negative && scaled ? "-" : "", scaled / 1000000,
                  scaled % 1000000);
    return text;
}

// Linear search by exact name; the first match's index, or -1.
std::int32_t find(const Fet& list, const char* name)
{
    for (std::int32_t i = 0; i < list.count(); ++i)
        if (list.names[i] == name)
            return i;
    return -1;
}

// Takes the named entry out; false when there is none.
bool erase_named(Fet& list, const char* name)
{
    const std::int32_t index = find(list, name);
    if (index < 0)
        return false;
    // Both vectors lose the same index so names and values stay parallel.
    list.names.erase(list.names.begin() + index);
    list.values.erase(list.values.begin() + index);
    return true;
}

// Gives updatefet_ret's status; most callers below ignore it.
std::int32_t set(Fet& list, const char* name, const std::string& value)
{
    return updatefet_ret(name, value.c_str(), list);
}

// The count is taken before NIST_COM is written, so it equals the list size only when NIST_COM is
// already an entry.
std::int32_t set_count(Fet& list) { return set(list, "NIST_COM", decimal(list.count())); }

}  // namespace

bool is_nistcom_text(const char* text, std::size_t length)
{
    // The length check keeps memcmp within the given text; a null text is false.
    return text && length >= 8 && std::memcmp(text, "NIST_COM", 8) == 0;
}

namespace {

// Slots are counted in `capacity`; storage is taken as entries arrive, so a large capacity asked
// for costs nothing until it is used.
constexpr std::int32_t kReservedSlots = 128;

// What could not be had when a list's storage ran out.
enum class Shortage { none, names, values, name_copy, value_copy };

Shortage reserve_slots(Fet& list, std::int32_t capacity)
{
    // At most 128 slots are reserved whatever is asked, and a negative capacity reserves none;
    // capacity 1000 reserves 128.
    const auto slots = static_cast<std::size_t>(std::clamp(capacity, 0, kReservedSlots));
    try {
        list.names.reserve(slots);
    } catch (const std::exception&) {
        return Shortage::names;
    }
    // A failure here keeps the names reservation, which changes no contents.
    try {
        list.values.reserve(slots);
    } catch (const std::exception&) {
        return Shortage::values;
    }
    return Shortage::none;
}

// Built in a local and moved into out only on success, so out is untouched by a failure.
Shortage alloc_list(FetList& out, std::int32_t capacity)
{
    Fet list;
    list.capacity = capacity < 0 ? 0 : capacity;
    if (const Shortage failed = reserve_slots(list, list.capacity); failed != Shortage::none)
        return failed;
    out = std::move(list);
    return Shortage::none;
}

Shortage realloc_list(FetList& list, std::int32_t capacity)
{
    // An absent list or one with capacity 0 is allocated afresh instead of grown.
    if (!list || list->capacity == 0)
        return alloc_list(list, capacity);
    if (const Shortage failed = reserve_slots(*list, capacity); failed != Shortage::none)
        return failed;
    // The capacity is recorded as given, even when it is below the current count.
    list->capacity = capacity;
    return Shortage::none;
}

// Grows a full list first; nothing changes on a failure.
Shortage update_list(const char* name, const char* value, Fet& list)
{
    const std::int32_t index = find(list, name);
    // The value is copied before anything changes, so a failed copy leaves the list as it was; a
    // null value is stored as no value.
    std::optional<std::string> stored;
    try {
        if (value)
            stored = value;
    } catch (const std::exception&) {
        return Shortage::value_copy;
    }
    // An existing name keeps its place and only its value is replaced, without growth.
    if (index >= 0) {
        list.values[static_cast<std::size_t>(index)] = std::move(stored);
        return Shortage::none;
    }
    if (list.count() >= list.capacity) {
        // Grows by the larger of 10 and a tenth: capacity 6 becomes 16, capacity 200 becomes 220.
        const std::int32_t grown = list.capacity + std::max(10, list.capacity / 10);
        if (const Shortage failed = reserve_slots(list, grown); failed != Shortage::none)
            return failed;
        list.capacity = grown;
    }
    try {
        list.names.emplace_back(name);
    } catch (const std::exception&) {
        return Shortage::name_copy;
    }
    try {
        list.values.push_back(std::move(stored));
    } catch (const std::exception&) {
        // The name just added is removed so the two vectors keep the same length.
        list.names.pop_back();
        return Shortage::value_copy;
    }
    return Shortage::none;
}

}  // namespace

// -3 when the names could not be reserved, -4 for any other shortage.
std::int32_t allocfet_ret(FetList& out, std::int32_t capacity)
{
    switch (alloc_list(out, capacity)) {
    case Shortage::none: return 0;
    case Shortage::names: report("ERROR : allocfet_ret : calloc : fet->names\n"); return -3;
    default: report("ERROR : allocfet_ret : calloc : fet->values\n"); return -4;
    }
}

std::int32_t reallocfet_ret(FetList& list, std::int32_t capacity)
{
    // An absent or zero-capacity list goes to allocfet_ret, so its codes there are -3 and -4
    // rather than -2 and -3.
    if (!list || list->capacity == 0)
        return allocfet_ret(list, capacity);
    switch (realloc_list(list, capacity)) {
    case Shortage::none: return 0;
    case Shortage::names: report("ERROR : reallocfet_ret : realloc : fet->names\n"); return -2;
    default: report("ERROR : reallocfet_ret : realloc : fet->values"); return -3;
    }
}

// -2 names reserve failure, -3 values reserve or name copy failure, -4 value copy failure for a
// new name, -2 for a name already present.
std::int32_t updatefet_ret(const char* name, const char* value, Fet& list)
{
    switch (update_list(name, value, list)) {
    case Shortage::none: return 0;
    case Shortage::names: report("ERROR : reallocfet_ret : realloc : fet->names\n"); return -2;
    case Shortage::values: report("ERROR : reallocfet_ret : realloc : fet->values"); return -3;
    case Shortage::name_copy: report("ERROR : updatefet_ret : malloc : fet->names[]\n"); return -3;
    case Shortage::value_copy:
        report("ERROR : updatefet_ret : malloc : fet->values[]\n");
        // The list is unchanged after the failed copy, so finding the name tells whether it was a
        // replacement.
        return find(list, name) >= 0 ? -2 : -4;
    }
    return 0;
}

std::int32_t deletefet_ret(const char* name, Fet& list)
{
    if (!erase_named(list, name)) {
        report("ERROR : deletefet_ret : feature %s not found\n", name);
        return -2;
    }
    return 0;
}

// out_value is left alone when the name is absent; a present entry without a value gives 1 and
// nullopt.
std::int32_t lookupfet(std::optional<std::string>& out_value, const char* name, const Fet& list)
{
    const std::int32_t index = find(list, name);
    if (index < 0)
        return 0;
    out_value = list.values[static_cast<std::size_t>(index)];
    return 1;
}

// Like lookupfet but -2 and an error line when the name is absent.
std::int32_t extractfet_ret(std::optional<std::string>& out_value, const char* name, const Fet& list)
{
    const std::int32_t index = find(list, name);
    if (index < 0) {
        report("ERROR : extractfet_ret : feature %s not found\n", name);
        return -2;
    }
    out_value = list.values[static_cast<std::size_t>(index)];
    return 0;
}

namespace {

// The short error line of the forms without a status.
void report_shortage(const char* function, Shortage failed)
{
    // Gives the short error line for each shortage; none writes nothing.
    switch (failed) {
    case Shortage::none: return;
    case Shortage::names: write_error_line(function, "calloc", "fet->names"); return;
    case Shortage::values: write_error_line(function, "calloc", "fet->values"); return;
    case Shortage::name_copy: write_error_line(function, "malloc", "fet->names[]"); return;
    case Shortage::value_copy: write_error_line(function, "malloc", "fet->values[]"); return;
    }
}

}  // namespace

// On a shortage the list stays nullopt, since alloc_list assigns only on success.
FetList allocfet(std::int32_t capacity)
{
    FetList list;
    report_shortage("allocfet", alloc_list(list, capacity));
    return list;
}

void reallocfet(FetList& list, std::int32_t capacity)
{
    switch (realloc_list(list, capacity)) {
    case Shortage::none: return;
    case Shortage::names: write_error_line("reallocfet", "realloc", "space for increased fet->names"); return;
    default: write_error_line("reallocfet", "realloc", "space for increased fet->values"); return;
    }
}

void updatefet(const char* name, const char* value, Fet& list)
{
    // Reserve failures are reported with realloc wording; copy failures go through report_shortage
    // with malloc wording.
    switch (const Shortage failed = update_list(name, value, list)) {
    case Shortage::names: write_error_line("updatefet", "realloc", "space for increased fet->names"); return;
    case Shortage::values: write_error_line("updatefet", "realloc", "space for increased fet->values"); return;
    default: report_shortage("updatefet", failed); return;
    }
}

void deletefet(const char* name, Fet& list)
{
    if (!erase_named(list, name))
        write_error_line("deletefet", name, "Feature not found");
}

// An absent name gives nullopt and an error line; a present entry without a value gives nullopt
// silently.
std::optional<std::string> extractfet(const char* name, const Fet& list)
{
    std::optional<std::string> value;
    if (lookupfet(value, name, list) == 0)
        write_error_line("extractfet", name, "not found");
    return value;
}

void freefet(FetList& list) { list.reset(); }

std::int32_t combine_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                             std::int32_t ppi, std::int32_t lossy)
{
    // A new list starts with NIST_COM "6", the entry count once the five attributes below are
    // added; set_count rewrites it at the end.
    if (!list) {
        allocfet_ret(list, 6);
        set(*list, "NIST_COM", "6");
    }
    Fet& fet = *list;
    set(fet, "PIX_WIDTH", decimal(width));
    set(fet, "PIX_HEIGHT", decimal(height));
    set(fet, "PIX_DEPTH", decimal(depth));
    set(fet, "PPI", decimal(ppi));
    // LOSSY may be set or raised, but a nonzero value already present is never reset to 0:
    // existing "1" with lossy 0 warns and stays "1", existing "0" with lossy 1 becomes "1".
    std::optional<std::string> old_lossy;
    const bool has_lossy = lookupfet(old_lossy, "LOSSY", fet) == 1;
    // An entry without a value counts as unset, so it may be set to 0.
    if (has_lossy && old_lossy && *old_lossy != "0" && lossy == 0)
        report("WARNING : combine_nistcom : request to unset lossy flag ignored\n");
    else
        set(fet, "LOSSY", decimal(lossy));
    // For a fresh list this writes "6": NIST_COM, PIX_WIDTH, PIX_HEIGHT, PIX_DEPTH, PPI and LOSSY.
    return set_count(fet);
}

std::int32_t combine_wsq_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                                 std::int32_t ppi, std::int32_t lossy, float bitrate)
{
    // Base attributes first; a failure stops before any WSQ entry is added.
    if (auto status = combine_nistcom(list, width, height, depth, ppi, lossy))
        return status;
    set(*list, "COLORSPACE", "GRAY");
    set(*list, "COMPRESSION", "WSQ");
    set(*list, "WSQ_BITRATE", fixed_six(static_cast<double>(bitrate)));
    // A fresh list ends with 9 entries, so NIST_COM becomes "9".
    return set_count(*list);
}

std::int32_t combine_jpegl_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                                   std::int32_t ppi, std::int32_t lossy, std::int32_t components,
                                   const std::int32_t* horizontal, const std::int32_t* vertical,
                                   std::int32_t interleave, std::int32_t predictor)
{
    if (auto status = combine_nistcom(list, width, height, depth, ppi, lossy))
        return status;
    Fet& fet = *list;
    // One component records only a gray colorspace; more record count, sampling factors and
    // interleave.
    if (components <= 1) {
        set(fet, "COLORSPACE", "GRAY");
    } else {
        set(fet, "NUM_COMPONENTS", decimal(components));
        std::string factors;
        // horizontal and vertical are read for each component; factors (2,2),(1,1),(1,1) give
        // "2,2:1,1:1,1".
        for (std::int32_t i = 0; i < components; ++i)
            factors += (i ? ":" : "") + decimal(horizontal[i]) + "," + decimal(vertical[i]);
        set(fet, "HV_FACTORS", factors);
        set(fet, "INTERLEAVE", decimal(interleave));
    }
    set(fet, "COMPRESSION", "JPEGL");
    set(fet, "JPEGL_PREDICT", decimal(predictor));
    return set_count(fet);
}

std::int32_t combine_jpegb_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                                   std::int32_t ppi, std::int32_t lossy, const char* colorspace,
                                   std::int32_t components, std::int32_t interleave, std::int32_t quality)
{
    // Recorded before combine_nistcom may create the list, so the error path drops only a list
    // made by this call; a caller's list keeps the entries already written.
    const bool made_here = !list;
    if (auto status = combine_nistcom(list, width, height, depth, ppi, lossy))
        return status;
    Fet& fet = *list;
    set(fet, "COLORSPACE", colorspace ? colorspace : "");
    if (components > 1) {
        const char* factors = nullptr;
        // Only RGB and YCbCr have known sampling factors; any other colorspace with several
        // components is refused.
        if (colorspace && std::strcmp(colorspace, "RGB") == 0)
            factors = "1,1:1,1:1,1";
        else if (colorspace && std::strcmp(colorspace, "YCbCr") == 0)
            factors = "2,2:1,1:1,1";
        if (!factors) {
            report("ERROR : combine_jpegb_nistcom : unknown/unsupported colorspace = %s\n",
                         colorspace ? colorspace : "");
            if (made_here)
                list.reset();
            return -2;
        }
        set(fet, "NUM_COMPONENTS", decimal(components));
        set(fet, "HV_FACTORS", factors);
        set(fet, "INTERLEAVE", decimal(interleave));
    }
    set(fet, "COMPRESSION", "JPEGB");
    set(fet, "JPEGB_QUALITY", decimal(quality));
    return set_count(fet);
}

namespace {

// Stops at the first absent name with -2; if only the second is absent, the first deletion stays
// and NIST_COM is not recounted.
std::int32_t delete_and_count(Fet& list, const char* first, const char* second)
{
    if (auto status = deletefet_ret(first, list))
        return status;
    if (auto status = deletefet_ret(second, list))
        return status;
    return set_count(list);
}

}  // namespace

std::int32_t del_jpegl_nistcom(Fet& list) { return delete_and_count(list, "COMPRESSION", "JPEGL_PREDICT"); }
std::int32_t del_wsq_nistcom(Fet& list) { return delete_and_count(list, "COMPRESSION", "WSQ_BITRATE"); }
std::int32_t del_jpegb_nistcom(Fet& list) { return delete_and_count(list, "COMPRESSION", "JPEGB_QUALITY"); }

// Lines are joined by a line feed with none after the last: NIST_COM 2 and PPI 500 give "NIST_COM
// 2\nPPI 500".
std::int32_t fet2string(std::string& out_text, const Fet& list)
{
    std::string text;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        if (i)
            text += '\n';
        // A blank always follows a name, because string2fet ends a name only at a blank or tab,
        // not at a line feed.
        text += list.names[i];
        text += ' ';
        // A value-less entry is written as its name and a blank; it reads back without a value.
        if (list.values[i])
            text += *list.values[i];
    }
    out_text = std::move(text);
    // Always succeeds.
    return 0;
}

// On any error out is left as it was; a later duplicate name replaces the earlier value in place.
std::int32_t string2fet(FetList& out, const char* text)
{
    FetList list;
    // Capacity 100 reserves 100 slots; update_list grows the list past that as lines arrive.
    allocfet_ret(list, 100);
    const char* p = text ? text : "";
    while (*p) {
        const char* name_start = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        const std::string name(name_start, p);
        while (*p == ' ' || *p == '\t')
            ++p;
        const char* value_start = p;
        // The value runs to the line feed, keeping any inner or trailing blanks on that line.
        while (*p && *p != '\n')
            ++p;
        const std::string value(value_start, p);
        // Skipping line feeds too means blank lines between entries are passed over.
        while (*p == ' ' || *p == '\t' || *p == '\n')
            ++p;
        if (name.empty()) {
            report("ERROR : string2fet : empty name string found\n");
            return -2;
        }
        // 511 characters are accepted, 512 refused.
        if (name.size() > kMaxItemLength || value.size() > kMaxItemLength) {
            report("ERROR : string2fet : name or value longer than %zu characters\n", kMaxItemLength);
            return -2;
        }
        // An empty value is stored as an entry without a value, matching what fet2string writes
        // for one.
        updatefet_ret(name.c_str(), value.empty() ? nullptr : value.c_str(), *list);
    }
    out = std::move(list);
    return 0;
}

}  // namespace codec

namespace codec {

namespace {

// A fixed-size header field as text, stopping at its terminator or its end.
template <std::size_t N>
std::string field_text(const char (&field)[N])
{
    // strnlen bounds the read to N, so a full field with no terminator yields all N characters.
    return std::string(field, strnlen(field, N));
}

// The character at a 0-based place, or none past the end of the text.
std::optional<std::string> char_at(const std::string& text, std::size_t index)
{
    if (index >= text.size())
        return std::nullopt;
    return std::string(1, text[index]);
}

// The text from a place up to the next blank; none past the end of the text.
std::optional<std::string> word_at(const std::string& text, std::size_t index)
{
    if (index >= text.size())
        return std::nullopt;
    const auto end = text.find(' ', index);
    return text.substr(index, end == std::string::npos ? std::string::npos : end - index);
}

// Splits on runs of blanks and tabs, so no word is ever empty.
std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t')
            ++at;
        if (at > start)
            words.emplace_back(text.substr(start, at - start));
    }
    return words;
}

// An identifier too short to hold an attribute is refused rather than read past its end.
std::int32_t short_identifier(const char* function)
{
    report("ERROR : %s : identifier too short\n", function);
    return -2;
}

// Builds a list from name/value pairs in order; a missing value refuses the whole header.
std::int32_t make_list(FetList& out, std::int32_t capacity, const char* function,
                       const std::vector<std::pair<const char*, std::optional<std::string>>>& entries)
{
    // out is cleared first, so every failure leaves no list; all values are checked before any
    // allocation.
    out.reset();
    for (const auto& entry : entries)
        if (!entry.second)
            return short_identifier(function);
    FetList list;
    if (auto status = allocfet_ret(list, capacity))
        return status;
    // Every value is present here because of the check above.
    for (const auto& [name, value] : entries)
        if (auto status = updatefet_ret(name, value->c_str(), *list))
            return status;
    out = std::move(list);
    return 0;
}

}  // namespace

std::int32_t get_class_from_ncic_class_string(const char* text, std::int32_t sequence, char& out_class)
{
    std::string ncic = text ? text : "";
    // An "ac" prefix drops its first three characters before the class is read from what follows.
    if (ncic.compare(0, 2, "ac") == 0)
        ncic.erase(0, std::min<std::size_t>(3, ncic.size()));
    if (ncic.compare(0, 2, "aa") == 0) {
        out_class = 'A';
        return 0;
    }
    if (ncic.compare(0, 2, "sr") == 0) {
        out_class = 'S';
        return 0;
    }
    if (ncic.compare(0, 2, "tt") == 0) {
        out_class = 'T';
        return 0;
    }
    if (!ncic.empty() && std::strchr("cdpx", ncic[0])) {
        out_class = 'W';
        return 0;
    }
    // A ridge count: a loop, its side depending on the hand (fingers 1 to 5 are the right hand).
    std::int32_t count = 0;
    std::size_t at = 0;
    // At most three leading digits are read, so "100" gives 100 and is refused as over 99.
    while (at < ncic.size() && at < 3 && ncic[at] >= '0' && ncic[at] <= '9')
        count = count * 10 + (ncic[at++] - '0');
    if (at == 0 || count < 1 || count > 99) {
        report("ERROR : get_class_from_ncic_class_string : invalid ridge count (%d) from ncic string\n",
                     count);
        return -2;
    }
    // Only the last digit of the sequence number picks the finger.
    const std::int32_t finger = sequence % 10;
    const bool right_hand = finger >= 1 && finger <= 5;
    // Counts below 50 are R on the right hand and L on the left; count 12 gives R for sequence 3
    // and L for sequence 7, count 60 gives L for sequence 3.
    out_class = (count < 50) == right_hand ? 'R' : 'L';
    return 0;
}

std::int32_t get_sd_class(const char* id, std::int32_t database, char& out_class)
{
    const std::vector<std::string> words = words_of(id ? id : "");
    switch (database) {
    case 4:
        // SD 4's class is the first letter of the second word.
        if (words.size() < 2)
            return -2;
        out_class = words[1][0];
        return 0;
    case 9:
    case 10:
    case 14: {
        // file name, sex, scan type, sequence number, NCIC class
        const std::int32_t unreadable = database == 10 ? -3 : -4;
        if (words.size() < 5)
            return unreadable;
        const std::string& number = words[3];
        // At most nine digits, so std::stoi always fits an int32 and never throws here.
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            return unreadable;
        return get_class_from_ncic_class_string(words[4].c_str(), std::stoi(number), out_class);
    }
    default:
        report("ERROR : get_sd_class : Invaliddatabase id number (%d)\n", database);
        return -5;
    }
}

std::int32_t sd4_ihead_to_nistcom(FetList& out, const IHead& head)
{
    out.reset();
    const std::string id = field_text(head.id);
    char fing_class = 0;
    if (auto status = get_sd_class(id.c_str(), 4, fing_class))
        return status;
    // The class word starts at index 13, and the sex letter is at index 16.
    const auto class_text = word_at(id, 13);
    std::optional<std::string> history;
    // An identifier under 12 characters or without a word at 13 leaves HISTORY empty, and
    // make_list refuses the header with -2.
    if (id.size() >= 12 && class_text)
        history = id.substr(0, 12) + " " + *class_text + " " + field_text(head.parent);
    return make_list(out, 5, "sd4_ihead_to_nistcom",
                     {{"NIST_COM", "5"},
                      {"SD_ID", "4"},
                      {"HISTORY", history},
                      {"FING_CLASS", std::string(1, fing_class)},
                      {"SEX", char_at(id, 16)}});
}

std::int32_t sd_ihead_to_nistcom_scan(FetList& out, const IHead& head, std::int32_t database)
{
    out.reset();
    const std::string id = field_text(head.id);
    char fing_class = 0;
    if (auto status = get_sd_class(id.c_str(), database, fing_class))
        return status;
    const auto name_end = id.find(' ');
    // Without a blank the identifier is all file name and the rest is empty.
    std::string rest = name_end == std::string::npos ? std::string() : id.substr(name_end + 1);
    // Blanks become underscores so the rest stays a single word in HISTORY.
    for (char& c : rest)
        if (c == ' ')
            c = '_';
    const std::string history = id.substr(0, name_end) + " " + rest + " " + field_text(head.parent);
    std::vector<std::pair<const char*, std::optional<std::string>>> entries;
    // SD 14 adds PPI from the density field, so it has 7 entries against 6.
    entries.push_back({"NIST_COM", database == 14 ? "7" : "6"});
    if (database == 14)
        entries.push_back({"PPI", field_text(head.density)});
    entries.push_back({"SD_ID", decimal(database)});
    entries.push_back({"HISTORY", history});
    entries.push_back({"FING_CLASS", std::string(1, fing_class)});
    entries.push_back({"SEX", char_at(id, 13)});
    entries.push_back({"SCAN_TYPE", char_at(id, 15)});
    return make_list(out, 7, "sd4_ihead_to_nistcom", entries);
}

// No class is read; out is cleared by make_list.
std::int32_t sd18_ihead_to_nistcom(FetList& out, const IHead& head)
{
    const std::string id = field_text(head.id);
    return make_list(out, 6, "sd18_ihead_to_nistcom",
                     {{"NIST_COM", "6"},
                      {"SD_ID", "18"},
                      {"HISTORY", id.substr(0, id.find(' '))},
                      {"SEX", char_at(id, 13)},
                      {"AGE", word_at(id, 15)},
                      {"FACE_POS", char_at(id, 0)}});
}

// Dispatches by database number; every path clears out first, so a failure leaves no list.
std::int32_t sd_ihead_to_nistcom(FetList& out, const IHead& head, std::int32_t database)
{
    switch (database) {
    case 4:
        return sd4_ihead_to_nistcom(out, head);
    case 9:
    case 10:
    case 14:
        return sd_ihead_to_nistcom_scan(out, head, database);
    case 18:
        return sd18_ihead_to_nistcom(out, head);
    default:
        report("ERROR : sd_ihead_to_nistcom : invalid database id = %d\n", database);
        report("        expecting SD 4,9,10,14, or 18\n");
        out.reset();
        return -2;
    }
}

}  // namespace codec
