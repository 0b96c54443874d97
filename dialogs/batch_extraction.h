#pragma once
// What the batch extractor window does without widgets: the extension list, the rules of its
// record-type check list, its [Directories] settings, the summary of a run, and the extraction of
// one file into its folder on a record library state of its own.

#include "record_library/model/library_state.h"
#include "window_support/batch_runner.h"
#include "window_support/settings_table.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace dialogs {

// The extension list as typed: ";" separates items, so do blanks; an item in double quotes is
// kept whole (a doubled quote inside stands for one). Empty items are dropped.
QStringList splitExtensionList(const QString& text);

// --- the record-type check list --------------------------------------------------------------

inline constexpr int kExportItemCount = 25;

struct ExportItem {
    const char* text;
    std::int32_t recordType;  // 0 for "All Types (1-99)"
    bool enabled;
};

// The 25 items in list order.
const std::array<ExportItem, kExportItemCount>& exportItems();

using ExportChecks = std::array<bool, kExportItemCount>;

// The list at creation: item 0 and every enabled item checked.
ExportChecks initialExportChecks();
// After a click on item `clickedIndex`: a change of item 0's own check gives every enabled item
// its state (a click on item 0's text changes nothing); a click on any other item unchecks item 0
// and leaves the rest as they are. Disabled items keep theirs.
void applyAllTypesRule(ExportChecks& checks, int clickedIndex, bool boxChanged);
// The export flags of the enabled items follow their checks; the others stay as they are.
void copyChecksToFlags(const ExportChecks& checks, record_library::PerType<bool>& flags);

// --- settings ----------------------------------------------------------------------------------

struct BatchExtractorSettings {
    QString inputDirectory;
    QString outputDirectory;
    QString fileExtensions = QStringLiteral("nist");
    QString unusedNotice;  // not empty: the file was not used (record_library::IniFile::unusedNotice)
};

// Section "Directories" of the settings file; missing keys give the defaults above.
BatchExtractorSettings readBatchExtractorSettings(const QString& iniPath);
// Sets all three keys.
void applyBatchExtractorSettings(record_library::IniFile& ini, const BatchExtractorSettings& settings);
// Writes them (window_support::rewriteSettingsFile); not written when the file could not be written
// or was left alone.
window_support::SettingsWrite writeBatchExtractorSettings(const QString& iniPath, const BatchExtractorSettings& settings);

// --- the run -------------------------------------------------------------------------------------

// The once-per-run report of the files that failed, with the library's own messages.
QString batchSummaryText(const window_support::BatchSummary& summary);

// Reads each input file into a record library state of its own and exports it, so the main
// window's transaction and the pages that show it are never touched. Library errors of a file are
// collected instead of shown.
class BatchExtraction {
public:
    BatchExtraction();

    // The flags the next files are exported with (the check list's selection).
    record_library::PerType<bool>& exportFlags() { return exportFlags_; }

    // Takes the library's settings and Type-2 naming for the files that follow.
    void beginRun();
    // Reads the item's input file and exports its records into the folder of its output path,
    // made beneath the run's output folder without following links; the library's messages for
    // it (none when it was read and written whole).
    QStringList extractFile(const window_support::BatchItem& item);
    // Lets go of the last file read.
    void endRun();

private:
    record_library::RecordLibrary state_;
    record_library::PerType<bool> exportFlags_;
};

}  // namespace dialogs
