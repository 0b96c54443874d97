#pragma once
// How the viewer names a picture the main window handed over: in its caption, and in the file name
// its Save proposes. The picture is a record's, not the file last opened here, so neither may name
// that file: a Save that proposed it would write the record over it. Plain functions.

#include "main_window/window_links.h"

#include <QString>

namespace image_viewer {

// What a handed-over picture is.
struct HandedOverRecord {
    int recordType = 0;
    int idc = -1;             // -1: no number
    QString transactionFile;  // empty: a transaction not saved yet
};
HandedOverRecord handedOverRecord(const main_window::ViewerHandOver& handOver);

// "Type-14 record, IDC = 3, of a.an2" (the transaction file without its folder).
QString handedOverCaption(const HandedOverRecord& record);

// The name of a save of the picture: in `folder`, the transaction file's name without its
// extension, "_typeN_IDC" as the batch export names the record's files, and the extension of the
// save code; made new with "_2", "_3", ... while a file the save would write is there.
QString newSaveName(const HandedOverRecord& record, const QString& folder, int code);

}  // namespace image_viewer
