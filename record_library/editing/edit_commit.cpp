/*
 * Turns a finished BufferSplice into the loaded file. It checks the splice's new length, builds
 * the new bytes, swaps them in with replaceBuffer and parses every record again. When the edit
 * changed one record type's set of records, a KeptPictures for that type is made before the swap,
 * the type is flagged in create_record_objects, and giveBack runs only after the parse.
 */
#include "record_library/editing/edit_commit.h"

#include "record_library/editing/kept_pictures.h"

#include "record_library/model/library_state.h"
#include "record_library/model/parser.h"

namespace record_library {

namespace {

// too_large and none share the size message, so a fault of none that reaches here is reported as
// too large.
QString spliceFaultMessage(SpliceFault fault)
{
    switch (fault) {
    case SpliceFault::range_outside_file:
        return QStringLiteral("Error: the changed NIST file cannot be built: a change lies outside the loaded file.");
    case SpliceFault::ranges_overlap:
        return QStringLiteral("Error: the changed NIST file cannot be built: two changes overlap.");
    case SpliceFault::too_large:
    case SpliceFault::none:
        break;
    }
    return QStringLiteral("Error: the changed NIST file would exceed the largest file size (2 GB).");
}

}  // namespace

bool commitEdit(const BufferSplice& splice, std::int32_t new_record_type)
{
    RecordLibrary& lib = library();
    const auto length = splice.newLength();
    // An empty length means the splice's ranges could not be combined, and fault() tells which
    // check failed; nothing has been swapped yet.
    if (!length) {
        showLibraryError(spliceFaultMessage(splice.fault()));
        return false;
    }
    auto bytes = splice.build();
    if (!bytes) {
        showLibraryError(QStringLiteral("Error: malloc for buffer_new failed"));
        return false;
    }
    // The replaced bytes stay until the pictures kept are matched with the new records.
    ByteBlock replaced;
    if (!replaceBuffer(std::move(*bytes), replaced))
        return false;
    // 0 means no type's set of records changed, so a plain reparse is enough.
    if (new_record_type == 0) {
        parseAllRecords();
        return true;
    }
    KeptPictures kept(new_record_type);
    // The flag is set before parseAllRecords so that the parse sees it for this type; kept gives
    // back only after the new objects exist.
    lib.create_record_objects.set(new_record_type, 1);
    parseAllRecords();
    kept.giveBack();
    return true;
}

}  // namespace record_library
