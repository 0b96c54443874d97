#pragma once
// Writing the viewer's picture under one of the fourteen save codes, without a window. The final
// name is known before anything is written, so the caller asks its overwrite question for the
// names that will really be written; every file goes to disk atomically.

#include <QImage>
#include <QString>
#include <QStringList>

namespace image_viewer {

struct SavePlan {
    enum class Route {
        Toolkit,  // QImageWriter in `toolkitFormat`: a toolkit extension, or codes 2 to 5
        Codec,    // the codec library: codes 1 and 6 to 12
        Type8,    // packed or Group 4 Type-8 data and its side file: codes 13 and 14
        Refused,  // an unknown code, or a Type-8 data file that would be its own side file
    };
    Route route = Route::Refused;
    QString finalName;     // the data file as written, with the extension the codec appends
    QString sideFileName;  // Type-8 only
    QByteArray toolkitFormat;
    int code = 0;

    // Every file the save writes (for the overwrite question).
    QStringList writtenFiles() const;
};

// What the save's writer makes of a symbolic link at the data file's name: by path it writes the
// file the link names and puts the side file beside that file; into an open folder it replaces the
// link itself and puts the side file beside the name.
enum class LinkAtName { Followed, Replaced };

// A name with a toolkit extension (any case) is written by the toolkit in that extension's format
// whatever the code; otherwise the code decides, and the name gets the code's extension when the
// first three letters of its own differ (as the codec library appends it).
SavePlan planSave(const QString& fileName, int code, LinkAtName link = LinkAtName::Followed);

struct Type8SaveValues {
    int compression = 0;
    int width = 0;
    int height = 0;
};

struct SaveOutcome {
    bool written = false;
    QString failedFile;  // the file that could not be written (empty when none was tried)
    QString reason;      // why, in the system's words (a pipe, socket or device at the name, too)
    SavePlan plan;
    Type8SaveValues type8;  // Type-8 only: what the side file holds
};

// Writes `picture` as planned; `invertType8` inverts the grey picture before Type-8 packing.
SaveOutcome saveImageFile(const QImage& picture, const QString& fileName, int code, bool invertType8);

// What saveImageFile writes, as bytes: every file of the plan with its name (the data file first),
// for a caller that writes them itself. Empty when the picture cannot be encoded so.
struct EncodedFile {
    QString name;
    QByteArray bytes;
};
struct EncodedSave {
    SavePlan plan;
    Type8SaveValues type8;
    std::vector<EncodedFile> files;
    QString refusal;  // why nothing was encoded, when it is the picture's fault (a Type-8 size)
};
EncodedSave encodeImageFile(const QImage& picture, const QString& fileName, int code, bool invertType8,
                            LinkAtName link = LinkAtName::Followed);

// The grey picture of a Type-8 save: (red + green + blue) / 3 per pixel, rounded down; inverted
// when asked (0 becomes 255, everything else 0).
std::vector<std::uint8_t> type8GreyPixels(const QImage& picture, bool invert);

// Three planes of width x height bytes (red, green, blue), rows from the top.
std::vector<std::uint8_t> planesFromPicture(const QImage& picture);

}  // namespace image_viewer
