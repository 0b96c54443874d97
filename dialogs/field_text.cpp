/*
 * Holds the insert-text dialog's rules that need no widget: a codec fixed from a field's original
 * bytes, RS splitting and joining of subfields, the eight-digit date form and the locked fields.
 * The codec decides once, at construction, so text must be encoded by the same codec that decoded
 * it for its bytes to come back unchanged.
 */
#include "dialogs/field_text.h"

#include <QStringDecoder>

namespace dialogs {

namespace {

bool isValidUtf8(const QByteArray& bytes)
{
    // Stateless, so an incomplete sequence at the end of the bytes counts as an error instead of
    // being held for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = decoder.decode(bytes);
    return !decoder.hasError();
}

bool fitsLatin1(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

}  // namespace

FieldTextCodec::FieldTextCodec(const QByteArray& fieldValue) : latin1_(!isValidUtf8(fieldValue)) {}

QString FieldTextCodec::decode(const QByteArray& bytes) const
{
    return latin1_ ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

QByteArray FieldTextCodec::encode(const QString& text) const
{
    // Example: a Latin-1 field edited to hold 'é' stays Latin-1 as the single byte 0xE9, but
    // adding '€' (U+20AC, above 0xFF) makes the whole text UTF-8.
    return latin1_ && fitsLatin1(text) ? text.toLatin1() : text.toUtf8();
}

QList<QByteArray> splitSubfields(const QByteArray& value)
{
    // A value without RS gives an empty list, not one subfield, so callers can tell a plain value
    // from one made of subfields.
    if (!value.contains(kRecordSeparator))
        return {};
    return value.split(kRecordSeparator);
}

QByteArray joinSubfields(const QList<QByteArray>& subfields)
{
    return subfields.join(kRecordSeparator);
}

QString subfieldLine(qsizetype number, const QString& value)
{
    return QStringLiteral("Subfield #%1: %2").arg(number).arg(value);
}

std::optional<QDate> fieldDate(const QByteArray& value)
{
    if (value.size() != 8)
        return std::nullopt;
    for (const char c : value)
        if (c < '0' || c > '9')
            return std::nullopt;
    // A month of 13, or day 31 in a 30-day month, gives an invalid QDate and so nullopt, as does a
    // valid date outside the picker's range.
    const QDate date(value.left(4).toInt(), value.mid(4, 2).toInt(), value.mid(6, 2).toInt());
    if (!date.isValid() || date < earliestPickerDate() || date > latestPickerDate())
        return std::nullopt;
    return date;
}

QByteArray dateFieldValue(const QDate& date)
{
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

QDate earliestPickerDate() { return {1752, 10, 1}; }
QDate latestPickerDate() { return {9999, 12, 31}; }

bool isLockedField(int recordType, int fieldNumber)
{
    if (fieldNumber == 1)
        return true;
    // Type-1 locks fields 1 and 3, every other type fields 1 and 2: (1, 2) is editable, (4, 2) is
    // not.
    return recordType == 1 ? fieldNumber == 3 : fieldNumber == 2;
}

}  // namespace dialogs
