#pragma once
// A transaction of many record types, made in the test from the shared reference files: the first
// file's Type-1 record (its content field written anew) followed by the chosen records of each file,
// byte for byte.

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace merged_transaction {

struct Record {
    int type = 0;
    QByteArray idc;
    QByteArray bytes;
};

inline constexpr char kGroupSeparator = '\x1D';
inline constexpr char kRecordSeparator = '\x1E';
inline constexpr char kUnitSeparator = '\x1F';

inline bool isBinaryType(int type) { return type >= 3 && type <= 8; }

// The byte length a record declares: the big-endian first four bytes of a binary record, the value
// of field N.001 of a tagged one.
inline qsizetype declaredLength(const QByteArray& file, qsizetype start, int type)
{
    if (isBinaryType(type)) {
        const auto byte = [&](qsizetype at) { return static_cast<quint32>(static_cast<quint8>(file.at(start + at))); };
        return static_cast<qsizetype>(byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3));
    }
    const qsizetype colon = file.indexOf(':', start);
    const qsizetype end = file.indexOf(kGroupSeparator, colon);
    return file.mid(colon + 1, end - colon - 1).toLongLong();
}

// The records of a transaction file in file order, Type-1 first, typed by its content field.
inline std::vector<Record> recordsOf(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    const QByteArray bytes = file.readAll();
    const qsizetype contentStart = bytes.indexOf("1.003:") + 6;
    const QByteArray content = bytes.mid(contentStart, bytes.indexOf(kGroupSeparator, contentStart) - contentStart);
    std::vector<Record> records{{1, "0", {}}};
    const QByteArrayList subfields = content.split(kRecordSeparator);
    for (qsizetype index = 1; index < subfields.size(); ++index) {
        const QByteArrayList items = subfields[index].split(kUnitSeparator);
        records.push_back({items.at(0).toInt(), items.at(1), {}});
    }
    qsizetype at = 0;
    for (Record& record : records) {
        const qsizetype length = declaredLength(bytes, at, record.type);
        record.bytes = bytes.mid(at, length);
        at += length;
    }
    return records;
}

// The first source's Type-1 record with the content field listing `records`, and N.001 right.
inline QByteArray type1With(const QByteArray& type1, const std::vector<Record>& records)
{
    QByteArray content = "1" + QByteArray(1, kUnitSeparator) + QByteArray::number(records.size());
    for (const Record& record : records)
        content += kRecordSeparator + QByteArray::number(record.type) + kUnitSeparator + record.idc;
    QByteArrayList fields = type1.chopped(1).split(kGroupSeparator);
    for (QByteArray& field : fields)
        if (field.startsWith("1.003:"))
            field = "1.003:" + content;
    fields.removeFirst();
    const QByteArray rest = kGroupSeparator + fields.join(kGroupSeparator) + '\x1C';
    QByteArray length = QByteArray::number(rest.size() + 6);
    while (QByteArray::number(rest.size() + 6 + length.size()) != length)
        length = QByteArray::number(rest.size() + 6 + length.size());
    return "1.001:" + length + rest;
}

// Pairs of a file and the record types taken from it (every record of those types, in file order).
inline QByteArray merge(const std::vector<std::pair<QString, std::vector<int>>>& sources)
{
    QByteArray type1;
    std::vector<Record> taken;
    for (const auto& [fileName, types] : sources) {
        const std::vector<Record> records = recordsOf(fileName);
        if (type1.isEmpty())
            type1 = records.front().bytes;
        for (const Record& record : records)
            for (const int type : types)
                if (record.type == type)
                    taken.push_back(record);
    }
    QByteArray out = type1With(type1, taken);
    for (const Record& record : taken)
        out += record.bytes;
    return out;
}

}  // namespace merged_transaction
