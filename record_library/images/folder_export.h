#pragma once
// Export of the loaded transaction file into one folder:
//   "type1.txt"             the Type-1 field listing
//   "typeN_IDC.txt"         the field listing of each record of Types 2 to 10, 13 to 17 and 99
//   "typeN_IDC" + extension the stored image bytes of each image record, unchanged; the extension
//                           follows the compression code (".wsq", ".jpg", ".jp2", ".png", else ".bin")
// for the types whose export_record_type flag is set and which the file holds. Records are taken by
// their position in the type's list; IDC is the record's IDC as an integer (-1 when it is no
// number), and a name already used in this export gets "_2", "_3", ... appended, so every record
// is written and nothing can name a file outside the folder. A record that the file does not hold
// to its end (a file cut off) gets neither file; a message names it and the files left out.

#include "codec/files/descriptor.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace record_library {

struct Record;

// Into `folder`, made with its missing parents where needed: a single export, whose folder the user
// chose (a link there is followed).
void exportAllRecordsToFolder(const QString& folder);

// A folder inside an output tree: `relative_folder` ("/"-separated) beneath the folder open as
// `root`, each missing level made, none followed when it is a link. A link or a non-folder at any
// level is refused (nothing there is replaced) and `message` names its path, `folder_path` being
// the path of the whole folder.
struct OutputFolder {
    codec::Descriptor folder;
    bool made = false;  // its last level was made now (so it holds nothing yet)
    QString message;    // why it is not open
    bool isOpen() const { return folder.isOpen(); }
};
OutputFolder openOutputFolder(int root, const QString& relative_folder, const QString& folder_path);

// Into `relative_folder` beneath the folder open as `root` (a batch's output folder), opened as
// openOutputFolder does; a refused folder is reported and nothing is exported.
void exportAllRecordsToFolder(int root, const QString& relative_folder, const QString& folder_path);

// The file extension for a record type and its compression code (binary Types 5, 6 and 8 always
// give ".bin").
QString exportExtension(std::int32_t record_type, const QByteArray& compression_code);

// A record the loaded file does not hold to its end (the file is cut off inside it) is exported by
// no route, with the others or alone: a cut image would pass for a whole one. The message that says
// so, naming the record, how much of it is there and the files left out (none named when empty);
// nothing when the record is whole.
std::optional<QString> cutOffRecordMessage(const Record& record, const QString& left_out = {});

}  // namespace record_library
