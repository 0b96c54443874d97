#pragma once
// What the insert-text dialog does with a field's bytes, without a widget: showing them as text
// and writing them back, subfields, the date form of field 5 and which fields may be edited.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace dialogs {

// The dialog's subfield buffer: a longer subfield is refused.
inline constexpr qsizetype kMaxSubfieldBytes = 1048576;
inline constexpr char kRecordSeparator = 0x1E;

// Field values are bytes. Valid UTF-8 is shown decoded as UTF-8; anything else as Latin-1, which
// maps every byte to one character, so that no byte is lost. Text goes back the way it came.
class FieldTextCodec {
public:
    explicit FieldTextCodec(const QByteArray& fieldValue = {});
    QString decode(const QByteArray& bytes) const;
    // Latin-1 text that gained a character outside Latin-1 is written as UTF-8 as a whole.
    QByteArray encode(const QString& text) const;
    bool isLatin1() const { return latin1_; }

private:
    bool latin1_ = false;
};

// The subfields of a value made of subfields (RS between them), empty ones included; a value
// without RS has none.
QList<QByteArray> splitSubfields(const QByteArray& value);
QByteArray joinSubfields(const QList<QByteArray>& subfields);
// "Subfield #3: value"
QString subfieldLine(qsizetype number, const QString& value);

// The date of a field 5 value: exactly eight digits YYYYMMDD forming a valid date.
std::optional<QDate> fieldDate(const QByteArray& value);
// YYYYMMDD, month and day with a leading zero.
QByteArray dateFieldValue(const QDate& date);
// The dates the date picker takes.
QDate earliestPickerDate();
QDate latestPickerDate();

// Field 1 (LEN) never; field 2 (IDC) in every type but Type-1; in Type-1 field 3 (CNT).
bool isLockedField(int recordType, int fieldNumber);

}  // namespace dialogs
