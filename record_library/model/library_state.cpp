/*
 * Holds the one process-wide RecordLibrary and error sink as function-local statics, and the
 * functions that set up, swap and use them. initRecordLibrary runs once per state: it registers
 * the pictures, picks the settings paths, reads the library settings and only then builds the
 * empty grids and flags that depend on them. siblingLibraryState builds a second state with the
 * same settings, and ScopedLibraryState swaps it in, so that every function here acts on it for
 * that scope. The buffer functions replace the file bytes and add a spare zero byte; record
 * lookups go through visitRecordList.
 */
#include "record_library/model/library_state.h"

#include "codec/codec_settings.h"
#include "record_library/model/library_pictures.h"

#include "record_library/model/grid_labels.h"
#include "record_library/model/ini_file.h"
#include "record_library/model/record_lists.h"
#include "record_library/model/type2_field_names.h"

#include "record_library/model/parser.h"
#include "record_library/model/transaction_format.h"

#include <QStandardPaths>


namespace record_library {
namespace {

// Made on first use, so that it goes before the toolkit's own statics at exit (its record
// pictures may come from image plug-ins).
RecordLibrary& state()
{
    static RecordLibrary instance;
    return instance;
}

LibraryErrorSink& errorSink()
{
    // Kept apart from the state, so swapping states with ScopedLibraryState leaves the sink in
    // place.
    static LibraryErrorSink sink;
    return sink;
}

void readLibrarySettings(RecordLibrary& lib)
{
    // Defaults come first, so an empty path or missing keys leave them, and a re-read drops an old
    // notice.
    lib.type1_record_number_of_fields = kDefaultType1FieldCount;
    lib.type1_record_1_01 = 0;
    lib.type1_record_1_01_IDC_double_digit = 0;
    lib.library_settings_notice.clear();
    if (lib.library_ini_path.isEmpty())
        return;
    // Read afresh each time (QSettings keeps a per-process cache that can miss a rewrite within the
    // same second).
    const IniFile ini(lib.library_ini_path);
    lib.library_settings_notice = ini.unusedNotice();
    const QString section = QStringLiteral("Tessarine");
    lib.type1_record_number_of_fields =
        ini.readInteger(section, QStringLiteral("type1_record_number_of_fields"), kDefaultType1FieldCount);
    lib.type1_record_1_01 = ini.readInteger(section, QStringLiteral("type1_record_1_01"), 0);
    lib.type1_record_1_01_IDC_double_digit =
        ini.readInteger(section, QStringLiteral("type1_record_1_01_IDC_double_digit"), 0);
    // Field positions are kept for field numbers 0 to 1024, so the grid can have at most 1025 rows;
    // fewer than 2 rows would leave no room for LEN.
    if (lib.type1_record_number_of_fields < 2 || lib.type1_record_number_of_fields > kType1PositionCount)
        lib.type1_record_number_of_fields = kDefaultType1FieldCount;
}

}  // namespace

RecordLibrary& library() { return state(); }

void resetRecordLibrary()
{
    // A default state has library_initialised false, so the next initRecordLibrary sets everything
    // up again.
    state() = RecordLibrary();
    codec::reset_codec_state();
}

namespace {

// What a state holds before its first file: the error text, the grids, the export flags and the
// object flags (the settings are the caller's).
void prepareEmptyState(RecordLibrary& lib)
{
    lib.show_error_messages = 1;
    lib.last_library_error = QString::fromLatin1(kNoError);
    lib.buffer.clear();
    lib.buffer_length = 0;

    // The row count comes from the settings, so readLibrarySettings must run before this.
    lib.type1_field_grid = FieldGrid(type1GridLabels(lib.type1_record_number_of_fields));
    for (const RecordTypeFacts& facts : allRecordTypes())
        lib.export_record_type.set(facts.type, facts.exported_by_default);

    lib.type2_field_names_grid = FieldGrid(type2FieldLabels(1));
    lib.type2_field_names_mode = 1;

    // Every object-creation flag starts at 1; setCreateObjectsFlags changes them all at once.
    lib.create_record_objects.fill(1);
    lib.library_initialised = true;
}

}  // namespace

void initRecordLibrary()
{
    RecordLibrary& lib = state();
    // A second call does nothing until resetRecordLibrary clears the flag.
    if (lib.library_initialised)
        return;
    registerLibraryPictures();

    // This may be empty; then both INI paths stay empty and readLibrarySettings keeps its
    // defaults.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    lib.settings_folder = base + QStringLiteral("/Marlivox/Quorstel/");
    lib.library_ini_path.clear();
    lib.viewer_ini_path.clear();
    // The INI paths are set only when the folder exists after makeSettingsFolder.
    if (!base.isEmpty() && makeSettingsFolder(lib.settings_folder)) {
        lib.library_ini_path = lib.settings_folder + QStringLiteral("Tessarine.ini");
        lib.viewer_ini_path = lib.settings_folder + QStringLiteral("Quorstel.ini");
    }
    readLibrarySettings(lib);
    prepareEmptyState(lib);
}

RecordLibrary siblingLibraryState()
{
    initRecordLibrary();
    const RecordLibrary& current = state();
    // The settings are copied from the current state rather than read again, so the sibling
    // matches it even if the file has changed since.
    RecordLibrary sibling;
    sibling.settings_folder = current.settings_folder;
    sibling.library_ini_path = current.library_ini_path;
    sibling.viewer_ini_path = current.viewer_ini_path;
    sibling.type1_record_number_of_fields = current.type1_record_number_of_fields;
    sibling.type1_record_1_01 = current.type1_record_1_01;
    sibling.type1_record_1_01_IDC_double_digit = current.type1_record_1_01_IDC_double_digit;
    prepareEmptyState(sibling);
    // Type-2 listings carry the codes of the naming in force.
    sibling.type2_field_names_mode = current.type2_field_names_mode;
    sibling.type2_field_names_grid = FieldGrid(type2FieldLabels(current.type2_field_names_mode));
    return sibling;
}

// The caller's state and the global one trade places; the destructor trades them back, so changes
// made inside the scope end up in `other`.
ScopedLibraryState::ScopedLibraryState(RecordLibrary& other) : other_(other) { std::swap(state(), other_); }

ScopedLibraryState::~ScopedLibraryState() { std::swap(state(), other_); }

// The installed sink is moved into previous_ before the new one replaces it; the destructor
// restores it.
ScopedLibraryErrorSink::ScopedLibraryErrorSink(LibraryErrorSink sink) : previous_(std::move(errorSink()))
{
    errorSink() = std::move(sink);
}

ScopedLibraryErrorSink::~ScopedLibraryErrorSink() { errorSink() = std::move(previous_); }

void freeRecordLibrary()
{
    RecordLibrary& lib = state();
    // Only the records, current records and grids are freed; the buffer, flags and settings stay.
    for (std::int32_t type : kRecordTypes)
        visitRecordList(lib, type, [](auto& list) { list.clear(); });
    lib.current_record = CurrentRecords{};
    lib.type2_field_names_grid = FieldGrid();
    lib.type1_field_grid = FieldGrid();
}

void setCreateObjectsFlags(std::int32_t value) { state().create_record_objects.fill(value); }

void setLibraryErrorSink(LibraryErrorSink sink) { errorSink() = std::move(sink); }

void showLibraryError(const QString& text)
{
    RecordLibrary& lib = state();
    lib.last_library_error = text;
    // The text is always stored; the sink is called only when messages are on and a sink is set.
    if (lib.show_error_messages == 1 && errorSink())
        errorSink()(text);
}

void clearLibraryError() { state().last_library_error = QString::fromLatin1(kNoError); }

bool replaceBuffer(ByteBlock data)
{
    // The old buffer is received here and dropped on return.
    ByteBlock replaced;
    return replaceBuffer(std::move(data), replaced);
}

bool replaceBuffer(const std::vector<std::uint8_t>& data)
{
    ByteBlock copy;
    copy.reserve(data.size() + 1);  // the spare byte goes on without a second block
    copy.resize(data.size());
    std::copy(data.begin(), data.end(), copy.begin());
    return replaceBuffer(std::move(copy));
}

// 100 bytes of data leave a 101-byte buffer with buffer_length 100, and `replaced` gets the old
// buffer. On a file that is too large, the buffer stays as it was.
bool replaceBuffer(ByteBlock data, ByteBlock& replaced)
{
    RecordLibrary& lib = state();
    const auto length = static_cast<std::int64_t>(data.size());
    if (length > kMaxTransactionFileLength) {
        showLibraryError(QStringLiteral("Error: NIST file is too large (%1 bytes); at most %2 bytes can be read.")
                             .arg(length)
                             .arg(kMaxTransactionFileLength));
        return false;
    }
    data.push_back(0);  // the spare byte
    lib.buffer.swap(data);
    lib.buffer_length = length;
    replaced.swap(data);
    return true;
}

std::int32_t recordListCount(std::int32_t record_type)
{
    std::int32_t count = 0;
    // The count stays 0 when the visitor is not called.
    visitRecordList(state(), record_type, [&count](auto& list) { count = static_cast<std::int32_t>(list.size()); });
    return count;
}

Record* recordAt(std::int32_t record_type, std::int32_t index)
{
    Record* found = nullptr;
    // An index outside the list gives nullptr; the pointer is taken from the list's element, and
    // freeRecordLibrary clears the lists.
    visitRecordList(state(), record_type, [&](auto& list) {
        if (index >= 0 && static_cast<std::size_t>(index) < list.size())
            found = list[static_cast<std::size_t>(index)].get();
    });
    return found;
}

}  // namespace record_library
