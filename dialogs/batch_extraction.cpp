/*
 * Supports the batch extraction dialog. It splits a typed list of file extensions, keeps the table
 * of record-type check boxes and the rules that tie the All Types box to the rest, and loads and
 * saves the dialog's directories. It also formats the end-of-run summary and extracts one NIST
 * file at a time. A run is beginRun, then extractFile per item, then endRun; extractFile calls
 * beginRun itself when no run state exists yet.
 */
#include "dialogs/batch_extraction.h"

#include "record_library/images/folder_export.h"
#include "record_library/model/ini_file.h"
#include "record_library/model/native_file_names.h"
#include "record_library/model/parser.h"

namespace dialogs {

namespace {

const QString kSection = QStringLiteral("Directories");
const QString kInputKey = QStringLiteral("input_directory");
const QString kOutputKey = QStringLiteral("output_directory");
const QString kExtensionsKey = QStringLiteral("nist_file_extensions_string");

// A summary lists this many failing files; the rest are counted.
constexpr std::size_t kListedFailures = 20;

// Every code unit at or below a space counts as a blank, so tabs, newlines and other control
// characters separate items too.
bool isSeparatorBlank(QChar c) { return c.unicode() <= ' '; }

}  // namespace

// Items are separated by blanks or semicolons. A quoted item may hold both, and a doubled quote
// inside it gives one quote; an unclosed quote runs to the end. For example, wsq; "a b";"x""y"
// gives wsq, a b and x"y.
QStringList splitExtensionList(const QString& text)
{
    QStringList items;
    qsizetype at = 0;
    const qsizetype length = text.size();
    while (at < length) {
        while (at < length && isSeparatorBlank(text[at]))
            ++at;
        if (at >= length)
            break;
        QString item;
        if (text[at] == QLatin1Char('"')) {
            ++at;
            while (at < length) {
                if (text[at] == QLatin1Char('"')) {
                    if (at + 1 < length && text[at + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                item += text[at++];
            }
        } else {
            // An unquoted item ends at a semicolon or a blank.
            while (at < length && text[at] != QLatin1Char(';') && !isSeparatorBlank(text[at]))
                item += text[at++];
        }
        // Empty items, as from "" or from a stray semicolon, are dropped.
        if (!item.isEmpty())
            items.append(item);
        while (at < length && isSeparatorBlank(text[at]))
            ++at;
        // Only one semicolon is consumed after each item. A second one then starts an empty
        // unquoted item, which is dropped.
        if (at < length && text[at] == QLatin1Char(';'))
            ++at;
    }
    return items;
}

// Built once. Each row's index is its check-box index, and row 0 is All Types rather than a record
// type. Types 11 and 12 are the only rows marked not enabled.
const std::array<ExportItem, kExportItemCount>& exportItems()
{
    static const std::array<ExportItem, kExportItemCount> items{{
        {"All Types (1-99)", 0, true},
        {"Type 1 - Transaction Information", 1, true},
        {"Type 2 - Descriptive Text (User-defined)", 2, true},
        {"Type 3 - Fingerprint Image Data (Low-resolution grayscale)", 3, true},
        {"Type 4 - Fingerprint Image Data (High-resolution grayscale)", 4, true},
        {"Type 5 - Fingerprint Image Data (Low-resolution binary)", 5, true},
        {"Type 6 - Fingerprint Image Data (High-resolution binary)", 6, true},
        {"Type 7 - Image Data (User-defined)", 7, true},
        {"Type 8 - Signature Image Data", 8, true},
        {"Type 9 - Minutiae Data", 9, true},
        {"Type 10 - Facial  and  SMT Image Data", 10, true},
        {"Type 11 - Reserved for Future Use", 11, false},
        {"Type 12 - Reserved for Future Use", 12, false},
        {"Type 13 - Latent Image Data (Variable-resolution)", 13, true},
        {"Type 14 - Tenprint Fingerprint Impressions (Variable-resolution)", 14, true},
        {"Type 15 - Palmprint Image Data (Variable-resolution)", 15, true},
        {"Type 16 - User-defined Testing Image Data (Variable-resolution)", 16, true},
        {"Type-17 - Iris Data (ANSI/NIST-ITL 1-2007)", 17, true},
        {"Type-18 - DNA record", 18, true},
        {"Type-19 - Plantar image", 19, true},
        {"Type-20 - Source representation", 20, true},
        {"Type-21 - Associated context", 21, true},
        {"Type-22 - Non-photographic imagery data", 22, true},
        {"Type-98 - Information assurance", 98, true},
        {"Type-99 - CBEFF Biometric Data (ANSI/NIST-ITL 1-2007)", 99, true},
    }};
    return items;
}

ExportChecks initialExportChecks()
{
    // A box starts checked exactly when its row is enabled, so the two reserved rows start
    // unchecked.
    ExportChecks checks{};
    for (int index = 0; index < kExportItemCount; ++index)
        checks[static_cast<std::size_t>(index)] = exportItems()[static_cast<std::size_t>(index)].enabled;
    return checks;
}

// Clicking any row other than 0 clears All Types. Clicking All Types copies its new state to every
// enabled row, but only when the box itself changed. For example, checking it sets rows 1–10 and
// 13–24 and leaves 11 and 12 as they were.
void applyAllTypesRule(ExportChecks& checks, int clickedIndex, bool boxChanged)
{
    if (clickedIndex != 0) {
        checks[0] = false;
        return;
    }
    if (!boxChanged)
        return;
    for (std::size_t index = 1; index < checks.size(); ++index)
        if (exportItems()[index].enabled)
            checks[index] = checks[0];
}

// Row 0 is skipped because it names no type. The flags of disabled rows are left as they were.
void copyChecksToFlags(const ExportChecks& checks, record_library::PerType<bool>& flags)
{
    for (std::size_t index = 1; index < checks.size(); ++index)
        if (exportItems()[index].enabled)
            flags.set(exportItems()[index].recordType, checks[index]);
}

BatchExtractorSettings readBatchExtractorSettings(const QString& iniPath)
{
    const record_library::IniFile ini(iniPath);
    BatchExtractorSettings settings;
    // Each key that is absent from the file keeps the default already held in settings.
    settings.inputDirectory = ini.readString(kSection, kInputKey, settings.inputDirectory);
    settings.outputDirectory = ini.readString(kSection, kOutputKey, settings.outputDirectory);
    settings.fileExtensions = ini.readString(kSection, kExtensionsKey, settings.fileExtensions);
    settings.unusedNotice = ini.unusedNotice();
    return settings;
}

void applyBatchExtractorSettings(record_library::IniFile& ini, const BatchExtractorSettings& settings)
{
    ini.writeString(kSection, kInputKey, settings.inputDirectory);
    ini.writeString(kSection, kOutputKey, settings.outputDirectory);
    ini.writeString(kSection, kExtensionsKey, settings.fileExtensions);
}

window_support::SettingsWrite writeBatchExtractorSettings(const QString& iniPath, const BatchExtractorSettings& settings)
{
    // With no settings file path, nothing is written and an empty result is returned.
    if (iniPath.isEmpty())
        return {};
    return window_support::rewriteSettingsFile(
        iniPath, [&settings](record_library::IniFile& ini) { applyBatchExtractorSettings(ini, settings); });
}

QString batchSummaryText(const window_support::BatchSummary& summary)
{
    // The summary uses CRLF line breaks throughout.
    const QString newline = QStringLiteral("\r\n");
    QString text = summary.stopped ? QStringLiteral("Extraction stopped.") : QStringLiteral("Extraction finished.");
    text += newline + QStringLiteral("Files found: %1").arg(summary.total);
    text += newline + QStringLiteral("Files extracted: %1").arg(summary.succeeded);
    text += newline + QStringLiteral("Files with errors: %1").arg(summary.failures.size());
    if (summary.stopped)
        text += newline + QStringLiteral("Files left when stopped: %1").arg(summary.total - summary.refused - summary.processed);
    // Only the first kListedFailures failing files are listed with their messages; any beyond that
    // are only counted below.
    for (std::size_t index = 0; index < summary.failures.size() && index < kListedFailures; ++index) {
        const window_support::BatchFailure& failure = summary.failures[index];
        text += newline + newline + record_library::distinctFileName(failure.inputPath);
        for (const QString& message : failure.messages)
            text += newline + message;
    }
    if (summary.failures.size() > kListedFailures)
        text += newline + newline +
                QStringLiteral("... and %1 more files with errors.").arg(summary.failures.size() - kListedFailures);
    return text;
}

BatchExtraction::BatchExtraction()
{
    // Export flags start from each record type's exported_by_default value.
    for (const record_library::RecordTypeFacts& facts : record_library::allRecordTypes())
        exportFlags_.set(facts.type, facts.exported_by_default);
}

void BatchExtraction::beginRun() { state_ = record_library::siblingLibraryState(); }

QStringList BatchExtraction::extractFile(const window_support::BatchItem& item)
{
    // Lets a file be extracted without an explicit beginRun.
    if (!state_.library_initialised)
        beginRun();
    QStringList messages;
    // Every text given to the error sink while collect is alive is appended to messages, which the
    // call returns.
    const record_library::ScopedLibraryState own(state_);
    const record_library::ScopedLibraryErrorSink collect([&messages](const QString& text) { messages.append(text); });
    // The flags are set for every file, inside the scoped state, so each extraction uses the
    // dialog's current choices.
    record_library::library().export_record_type = exportFlags_;
    if (!item.outputFolder) {
        // Items come from a plan, which opens the output folder; nothing is written by path.
        record_library::showLibraryError(QStringLiteral("Error: cannot create \r\n") + item.outputPath +
                                         QStringLiteral("\r\n directory."));
    } else if (record_library::readNistFile(item.inputPath) == 1) {
        record_library::exportAllRecordsToFolder(item.outputFolder->get(), item.outputRelativePath, item.outputPath);
        record_library::releaseLoadedFile();  // the next file is read into its block
    }
    return messages;
}

// Ends the run by replacing the run's state with a default-constructed RecordLibrary.
void BatchExtraction::endRun() { state_ = record_library::RecordLibrary(); }

}  // namespace dialogs
