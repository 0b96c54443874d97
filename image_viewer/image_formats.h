#pragma once
// The file formats of the image viewer: what it opens, the fourteen save codes, the texts of the
// open and save filters, and which names the toolkit's picture classes read and write rather than
// the codec library. Extensions are compared without regard to case everywhere.

#include <QString>
#include <QStringList>

namespace image_viewer {

// Save format codes: the number of the save filter entry, and the converter's output item + 1.
enum SaveFormatCode : int {
    kSaveWsq = 1,
    kSaveBmp = 2,
    kSaveTiff = 3,
    kSavePng = 4,
    kSaveJpeg = 5,
    kSaveSgiRgb = 6,
    kSaveTga = 7,
    kSaveJp2 = 8,
    kSaveJpc = 9,
    kSavePbm = 10,
    kSavePgm = 11,
    kSavePpm = 12,
    kSaveType8Packed = 13,
    kSaveType8Group4 = 14,
};
inline constexpr int kSaveFormatCount = 14;

// 20 entries, one per openable format, "jpg;jpeg" and "tif;tiff" holding two: the order of the
// converter's format list after its "All" item.
const QStringList& InputExtensionList();
// 14 entries, index = save code - 1: ".wsq" ... ".ppm", ".bin", ".bin".
const QStringList& OutputExtensionList();
// The 20 format lines ("WSQ - FBI's Wavelet Scalar Quantization", ...), InputExtensionList's order.
const QStringList& inputFormatLines();
// The Open dialog's filters: "All (...)" then one per format.
QStringList openDialogFilters();
// The Save dialog's 14 filters, index = code - 1.
QStringList saveDialogFilters();
// The Type-8 compression names, index = compression code (0 packed, 1 Group 4).
QString type8CompressionName(int compression);

// The extension of a file name: from the last "." of the name part, with the dot; empty when the
// name part has none.
QString fileExtension(const QString& fileName);
// The name with its extension replaced by `extension` (which carries its dot); appended when the
// name part has none.
QString changeFileExtension(const QString& fileName, const QString& extension);

// ".png", ".jpg", ".jpeg", ".pnm", ".bmp", ".ico", ".tif", ".tiff", in any case: read and written by
// the toolkit in the format the extension names.
bool isToolkitExtension(const QString& extension);
// The Qt format name for a toolkit extension ("png", "jpeg", "ppm", "bmp", "ico", "tiff"); the
// codes 2 to 5 name their own format whatever the name says.
QByteArray toolkitFormatOfExtension(const QString& extension);
QByteArray toolkitFormatOfCode(int code);

// Whether the viewer opens files of this name (any extension of InputExtensionList, any case):
// the program hands such a command-line file to the viewer rather than the main window.
bool isViewerFileName(const QString& fileName);

// The 21 masks of the folder list: every format but Type-8 ".bin", "jpg;jpeg" split in two.
const QStringList& folderListMasks();

}  // namespace image_viewer
