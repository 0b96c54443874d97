#pragma once
// NIST_COM attribute lists: an ordered name/value list (`fet`) and its comment text, one
// "NAME value" line per entry, lines joined by a line feed, NIST_COM (the entry count) first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace codec {

struct Fet {
    std::int32_t capacity = 0;  // slots allocated; grows by the larger of 10 and capacity / 10
    std::vector<std::string> names;
    std::vector<std::optional<std::string>> values;  // nullopt: an attribute without a value

    std::int32_t count() const { return static_cast<std::int32_t>(names.size()); }
};
using FetList = std::optional<Fet>;  // nullopt: no list

// True when the text starts with "NIST_COM".
bool is_nistcom_text(const char* text, std::size_t length);

std::int32_t allocfet_ret(FetList& out, std::int32_t capacity);
std::int32_t reallocfet_ret(FetList& list, std::int32_t capacity);
std::int32_t updatefet_ret(const char* name, const char* value, Fet& list);
std::int32_t deletefet_ret(const char* name, Fet& list);                      // -2 absent
std::int32_t lookupfet(std::optional<std::string>& out_value, const char* name, const Fet& list);  // 1 found, 0 not
std::int32_t extractfet_ret(std::optional<std::string>& out_value, const char* name, const Fet& list);  // -2 absent
void freefet(FetList& list);

// The same operations without a status: a failure writes the short error line of
// write_error_line (diagnostics.h) and the operation gives no result: allocfet no list,
// extractfet no value (an absent name: "ERROR: extractfet: NAME: not found"), the others leave
// the list as it was (deletefet of an absent name: "ERROR: deletefet: NAME: Feature not found").
FetList allocfet(std::int32_t capacity);
void reallocfet(FetList& list, std::int32_t capacity);
void updatefet(const char* name, const char* value, Fet& list);
void deletefet(const char* name, Fet& list);
std::optional<std::string> extractfet(const char* name, const Fet& list);  // nullopt also for no value

std::int32_t combine_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                             std::int32_t ppi, std::int32_t lossy);
std::int32_t combine_wsq_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                                 std::int32_t ppi, std::int32_t lossy, float bitrate);
std::int32_t combine_jpegl_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                                   std::int32_t ppi, std::int32_t lossy, std::int32_t components,
                                   const std::int32_t* horizontal, const std::int32_t* vertical,
                                   std::int32_t interleave, std::int32_t predictor);
std::int32_t combine_jpegb_nistcom(FetList& list, std::int32_t width, std::int32_t height, std::int32_t depth,
                                   std::int32_t ppi, std::int32_t lossy, const char* colorspace,
                                   std::int32_t components, std::int32_t interleave, std::int32_t quality);
std::int32_t del_jpegl_nistcom(Fet& list);
std::int32_t del_wsq_nistcom(Fet& list);
std::int32_t del_jpegb_nistcom(Fet& list);

// The fields of a NIST special-database image header that its attribute list is made from. Each is a
// fixed-size text field, NUL-padded; a full field has no terminator.
struct IHead {
    char id[80] = {};       // "<file name> <rest>": class, sex, scan type... at fixed places per database
    char density[8] = {};   // scan resolution in pixels per inch
    char parent[80] = {};   // the image this one was made from
};

// Attribute lists for images of special databases 4, 9, 10, 14 and 18; -2 on an unknown database.
std::int32_t sd_ihead_to_nistcom(FetList& out, const IHead& head, std::int32_t database);
std::int32_t sd4_ihead_to_nistcom(FetList& out, const IHead& head);
std::int32_t sd_ihead_to_nistcom_scan(FetList& out, const IHead& head, std::int32_t database);  // 9, 10, 14
std::int32_t sd18_ihead_to_nistcom(FetList& out, const IHead& head);
// The pattern class letter (A, L, R, S, T or W) of a header identifier: -2 SD 4 unreadable, -3 SD 10,
// -4 SD 9 or 14, -5 another database.
std::int32_t get_sd_class(const char* id, std::int32_t database, char& out_class);
// NCIC class text ("aa", "sr", "tt", a whorl letter or a ridge count) to a class letter; -2 on a bad count.
std::int32_t get_class_from_ncic_class_string(const char* text, std::int32_t sequence, char& out_class);

std::int32_t fet2string(std::string& out_text, const Fet& list);
std::int32_t string2fet(FetList& out, const char* text);  // -2 empty name or a name/value too long

}  // namespace codec
