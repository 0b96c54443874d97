/*
 * Builds, edits and converts a list of name/value text entries describing a compressed picture:
 * its size, depth, PPI, lossy flag and codec settings. The combine_* functions create the list if
 * it is absent and set the common entries through combine_nistcom. They then add their codec's
 * entries and end by writing the entry count into NIST_COM. Entries are found by a linear scan for
 * an exact name. fet2string and string2fet turn the list into lines of "name value" and back.
 */
#include "codec/nist_com.h"

#include <cstdio>
#include <cstring>

namespace codec {

namespace {

// Longest name or value a comment may hold.
constexpr std::size_t kMaxItemLength = 511;

// Numbers are written the same in every locale.
std::string decimal(std::int64_t value) { return std::to_string(value); }

// Six decimals, rounded half up on the magnitude: 2.25 gives scaled 2250000 and "2.250000". A tiny
// negative such as -0.0000001 rounds to 0 and prints without a sign. NaN fails value == value and
// gives "nan".
std::string fixed_six(double value)
{
    if (!(value == value))
        return "nan";
    const bool negative = value < 0;
    double magnitude = negative ? -value : value;
    if (magnitude > 1e15)
        magnitude = 1e15;
    const auto scaled = static_cast<long long>(magnitude * 1000000.0 + 0.5);
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%06lld", negative && scaled ? "-" : "", scaled / 1000000,
                  scaled % 1000000);
    return text;
}

// Index of the first entry whose name equals `name`, or -1 when there is none.
std::int32_t find(const Fet& list, const char* name)
{
    for (std::int32_t i = 0; i < list.count(); ++i)
        if (list.names[i] == name)
            return i;
    return -1;
}

std::int32_t set(Fet& list, const char* name, const std::string& value)
{
    return updatefet_ret(name, value.c_str(), list);
}

// The count is taken before the update, so it is the number of entries already in the list.
std::int32_t set_count(Fet& list) { return set(list, "NIST_COM", decimal(list.count())); }

}  // namespace

// A null pointer or fewer than 8 bytes is never taken as a comment.
bool is_nistcom_text(const char* text, std::size_t length)
{
    return text && length >= 8 && std::memcmp(text, "NIST_COM", 8) == 0;
}

std::int32_t allocfet_ret(FetList& out, std::int32_t capacity)
{
    Fet list;
    // A negative capacity is stored as 0; the call always returns 0.
    list.capacity = capacity < 0 ? 0 : capacity;
    list.names.reserve(static_cast<std::size_t>(list.capacity));
    list.values.reserve(static_cast<std::size_t>(list.capacity));
    out = std::move(list);
    return 0;
}

std::int32_t reallocfet_ret(FetList& list, std::int32_t capacity)
{
    // With no list, or a capacity of 0, an empty list of the new capacity takes its place.
    if (!list || list->capacity == 0)
        return allocfet_ret(list, capacity);
    list->capacity = capacity;
    list->names.reserve(static_cast<std::size_t>(capacity));
    list->values.reserve(static_cast<std::size_t>(capacity));
    return 0;
}

// A null value stores an entry without a value. An existing name is overwritten in place and keeps
// its position. A new name is appended, and a full list first grows by the larger of a tenth of
// its capacity and 10: 6 becomes 16, and 200 becomes 220.
std::int32_t updatefet_ret(const char* name, const char* value, Fet& list)
{
    const std::int32_t index = find(list, name);
    std::optional<std::string> stored;
    if (value)
        stored = value;
    if (index >= 0) {
        list.values[index] = std::move(stored);
        return 0;
    }
    if (list.count() >= list.capacity) {
        const std::int32_t growth = list.capacity / 10 > 10 ? list.capacity / 10 : 10;
        list.capacity += growth;
    }
    list.names.emplace_back(name);
    list.values.push_back(std::move(stored));
    return 0;
}

// Missing names print an error and give -2; otherwise the other entries keep their order.
std::int32_t deletefet_ret(const char* name, Fet& list)
{
    const std::int32_t index = find(list, name);
    if (index < 0) {
        std::fprintf(stderr, "ERROR : deletefet_ret : feature %s not found\n", name);
        return -2;
    }
    list.names.erase(list.names.begin() + index);
    list.values.erase(list.values.begin() + index);
    return 0;
}

// Returns 1 when found, 0 when not; out_value is left as it was when the name is absent.
std::int32_t lookupfet(std::optional<std::string>& out_value, const char* name, const Fet& list)
{
    const std::int32_t index = find(list, name);
    if (index < 0)
        return 0;
    out_value = list.values[index];
    return 1;
}

std::int32_t extractfet_ret(std::optional<std::string>& out_value, const char* name, const Fet& list)
{
    const std::int32_t index = find(list, name);
    if (index < 0) {
        std::fprintf(stderr, "ERROR : extractfet_ret : feature %s not found\n", name);
        return -2;
    }
    out_value = list.values[index];
    return 0;
}

void freefet(FetList& list) { list.reset(); }

std::int32_t combine_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                             std::int32_t ppi, std::int32_t lossy)
{
    // A new list starts with NIST_COM already set, so the final count includes it.
    if (!list) {
        allocfet_ret(list, 6);
        set(*list, "NIST_COM", "6");
    }
    Fet& fet = *list;
    set(fet, "PIX_WIDTH", decimal(width));
    set(fet, "PIX_HEIGHT", decimal(height));
    set(fet, "PIX_DEPTH", decimal(depth));
    set(fet, "PPI", decimal(ppi));
    std::optional<std::string> old_lossy;
    const bool has_lossy = lookupfet(old_lossy, "LOSSY", fet) == 1;
    // An entry without a value counts as unset, so it may be set to 0.
    if (has_lossy && old_lossy && *old_lossy != "0" && lossy == 0)
        std::fprintf(stderr, "WARNING : combine_nistcom : request to unset lossy flag ignored\n");
    else
        set(fet, "LOSSY", decimal(lossy));
    return set_count(fet);
}

std::int32_t combine_wsq_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                                 std::int32_t ppi, std::int32_t lossy, float bitrate)
{
    if (auto status = combine_nistcom(list, width, height, depth, ppi, lossy))
        return status;
    set(*list, "COLORSPACE", "GRAY");
    set(*list, "COMPRESSION", "WSQ");
    set(*list, "WSQ_BITRATE", fixed_six(static_cast<double>(bitrate)));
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
    if (components <= 1) {
        set(fet, "COLORSPACE", "GRAY");
    } else {
        set(fet, "NUM_COMPONENTS", decimal(components));
        std::string factors;
        // horizontal and vertical must hold `components` entries each; three components with
        // factors {2,1,1} and {2,1,1} give "2,2:1,1:1,1".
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
    const bool made_here = !list;
    if (auto status = combine_nistcom(list, width, height, depth, ppi, lossy))
        return status;
    Fet& fet = *list;
    set(fet, "COLORSPACE", colorspace ? colorspace : "");
    if (components > 1) {
        const char* factors = nullptr;
        if (colorspace && std::strcmp(colorspace, "RGB") == 0)
            factors = "1,1:1,1:1,1";
        else if (colorspace && std::strcmp(colorspace, "YCbCr") == 0)
            factors = "2,2:1,1:1,1";
        if (!factors) {
            std::fprintf(stderr, "ERROR : combine_jpegb_nistcom : unknown/unsupported colorspace = %s\n",
                         colorspace ? colorspace : "");
            // Only a list created by this call is released; a caller's list keeps the common
            // entries and COLORSPACE already written.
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

std::int32_t delete_and_count(Fet& list, const char* first, const char* second)
{
    // Stops at the first missing name with -2; when only the second is missing, the first stays
    // deleted and NIST_COM is not rewritten.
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

std::int32_t fet2string(std::string& out_text, const Fet& list)
{
    std::string text;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        // Entries are joined by newlines with none after the last, e.g. "NIST_COM 2\nPPI 500".
        if (i)
            text += '\n';
        text += list.names[i];
        text += ' ';
        // A value-less entry is written as its name and a blank; it reads back without a value.
        if (list.values[i])
            text += *list.values[i];
    }
    out_text = std::move(text);
    return 0;
}

// Each line gives a name up to the first blank or tab, then a value running to the end of the
// line. Blank lines and leading blanks of the next line are skipped. A repeated name overwrites
// the earlier value. On any error the partly built list is dropped and `out` is left untouched.
std::int32_t string2fet(FetList& out, const char* text)
{
    FetList list;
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
        while (*p && *p != '\n')
            ++p;
        const std::string value(value_start, p);
        while (*p == ' ' || *p == '\t' || *p == '\n')
            ++p;
        if (name.empty()) {
            std::fprintf(stderr, "ERROR : string2fet : empty name string found\n");
            return -2;
        }
        if (name.size() > kMaxItemLength || value.size() > kMaxItemLength) {
            std::fprintf(stderr, "ERROR : string2fet : name or value longer than %zu characters\n", kMaxItemLength);
            return -2;
        }
        // An empty value becomes an entry without a value, matching what fet2string writes for
        // one.
        updatefet_ret(name.c_str(), value.empty() ? nullptr : value.c_str(), *list);
    }
    out = std::move(list);
    return 0;
}

}  // namespace codec
