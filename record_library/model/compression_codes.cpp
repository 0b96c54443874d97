/*
 * Finds the grey compression code that a file name declares by its last extension, ignoring case.
 */
#include "record_library/model/compression_codes.h"

#include <QFileInfo>
#include <QString>

namespace record_library {

const CompressionCode* compressionCodeOfFile(const QString& file_name)
{
    const QString base_name = QFileInfo(file_name).fileName();
    const qsizetype dot = base_name.lastIndexOf(u'.');
    if (dot < 0)
        return nullptr;
    // mid keeps the full stop, so "Scan.JPG" gives ".jpg", the JPEGB row.
    return compressionCodeOfExtension(base_name.mid(dot).toLower().toStdString());
}

}  // namespace record_library
