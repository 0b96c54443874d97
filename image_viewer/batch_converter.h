#pragma once
// The format converter without its page: which files a run takes (the ticked formats of an input
// folder, optionally with its subfolders), where each one goes (the same relative path under the
// output folder, with the output format's extension), converting one file, and the texts the page
// shows. The work list is complete, and of two inputs that would write one output the later is
// taken out and reported, before the first file is written.

#include "image_viewer/wsq_options.h"
#include "window_support/batch_runner.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace image_viewer {

// "All" and the 20 format lines.
inline constexpr int kConverterFormatItems = 21;
// The item of "BIN - ANSI/NIST-ITL 1-2000 Type-8 signature": ticked only one by one.
inline constexpr int kConverterType8Item = 20;

// The 21 item texts of the input format list.
QStringList converterInputItems();
// The 14 output format texts, index = save code - 1.
QStringList converterOutputItems();

// The ticks after "All" was clicked: items 1 to 19 take the tick of "All", the Type-8 item is
// unticked (its files need side files).
QList<bool> ticksAfterAllClicked(QList<bool> ticks);

// The masks of the ticked items 1 to 20 in list order, two for "jpg;jpeg" and "tif;tiff".
QStringList converterMasks(const QList<bool>& ticks);

// The output name of a relative input path: its extension replaced by the code's.
QString converterOutputName(const QString& relativeInputPath, int code);

// The run's output folder before anything is written: there, missing (to be made, which the page
// tells first), or something else at the name (a file, a link to one or to nothing, a pipe), which
// is refused.
enum class OutputFolderState { Folder, Missing, NotFolder };
OutputFolderState outputFolderState(const QString& path);
// "Error: output directory\r\n<path>\r\nis not a folder; nothing is written."
QString outputNotFolderText(const QString& path);
// Makes the folder with every missing level; empty when it is there, else
// "Error: failed to create\r\n<path>\r\ndirectory." and the system's reason on a line of its own.
QString makeOutputFolder(const QString& path);

// The whole work list. Of the inputs that would be written to one output the first in path order
// stays; the others, and items whose output would replace an input of the run, are taken out of the
// groups and listed among `refused`, one failure per input with its reason; the collisions stay in
// the plan, their inputs in path order, for the report. Errors as planBatch.
window_support::BatchPlanResult planConversion(const QString& inputFolder, const QString& outputFolder,
                                               bool includeSubdirectories, const QStringList& masks, int code);

struct ConversionOptions {
    int code = 1;  // save format code, 1 to 14
    // Stored into the codec settings before every WSQ save: reading a WSQ file puts its own
    // resolution and comment there.
    WsqOptions wsq;
    bool invertType8 = false;  // "Invert colors of saved image"
};

// Opens the input, makes the output's folder and saves. The failure messages; none when the file
// was converted. A file that does not open is never saved.
QStringList convertImageFile(const window_support::BatchItem& item, const ConversionOptions& options);

// "Conversion progress: 50 % of "jpg" extension files".
QString conversionProgressText(const window_support::BatchProgress& progress);
// "Conversion completed.\r\nNumber of converted files: N, failed: M".
QString conversionCompletedText(const window_support::BatchSummary& summary);
// The files that were not converted, each with its reason; empty when every file was.
QString conversionFailuresText(const window_support::BatchSummary& summary);
// The inputs that would have shared an output, told before anything is written; empty when none.
QString conversionCollisionsText(const std::vector<window_support::BatchCollision>& collisions);

}  // namespace image_viewer
