#pragma once
// Text forms of column values: the plain text form (`ClientDataSet::text` / `setText`) and the
// forms inside a data packet. Parsers answer false when the text does not convert.
//
// Data packet forms, as written by the original writers of the format and by us:
//   date      yyyyMMdd                       20121209
//   time      hh:mm:ss followed by 3 digits of milliseconds     14:30:05000
//   dateTime  date, 'T', time as above       20171001T00:00:00000
//   boolean   TRUE / FALSE
//   floats    shortest exact form with '.'   23.89, 7500, 1e+20
//   fixed     decimal text with '.'          12.50
//   binary    Base64 (bin.hex with SUBTYPE Binary, Graphics, Ole or none)
//   memo      the text itself (bin.hex with SUBTYPE Text, WideText, Formatted)
// No real file of the original shows a time value; we write it like the time part of a
// dateTime. Readers of the format differ (no milliseconds, ".mmm", a blank instead of 'T',
// ISO dates with '-'), so every parser also takes those variants.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include "cds/ClientDataSet.h"

namespace cds {

// A decimal integer, optionally signed.
[[nodiscard]] bool parseInteger(const QString& text, qint64& value);
// A floating-point number with '.' or a decimal comma, optionally with an exponent.
[[nodiscard]] bool parseFloat(const QString& text, double& value);
// A fixed-point number; value gets its exact decimal text with '.' (no exponent, no '+').
[[nodiscard]] bool parseFixed(const QString& text, QString& value);
// A date: yyyyMMdd, yyyy-MM-dd, yyyy/MM/dd or dd.MM.yyyy.
[[nodiscard]] bool parseDate(const QString& text, QDate& value);
// A time: hh:mm, hh:mm:ss, hh:mm:ss.zzz, hh:mm:ss,zzz or hh:mm:sszzz (data packet form).
[[nodiscard]] bool parseTime(const QString& text, QTime& value);
// A date, optionally followed by 'T' or blanks and a time.
[[nodiscard]] bool parseDateTime(const QString& text, QDateTime& value);
// True/False in any case, T/F, Yes/No, or a number (true when not zero).
[[nodiscard]] bool parseBoolean(const QString& text, bool& value);
// Base64 text; blanks and line ends are ignored.
[[nodiscard]] bool parseBase64(const QString& text, QByteArray& value);

// The typed value of text for a column of def, as `ClientDataSet::setText` stores it (an
// invalid variant for NULL). Raises `Exception` when the text does not convert.
QVariant valueFromText(const FieldDef& def, const QString& text);
// The typed value of a row attribute's text in a data packet: as valueFromText, except that an
// empty binary value is a value (only a missing attribute is NULL). Raises `Exception`.
QVariant packetTextValue(const FieldDef& def, const QString& text);
// packetTextValue of the text given as size bytes of UTF-8, with the forms writers use read
// without building a text first. Raises `Exception`.
QVariant packetBytesValue(const FieldDef& def, const char* utf8, qsizetype size);

// The plain text form of a typed value (see `ClientDataSet::text`).
QString variantText(const QVariant& value);
// The data packet form of a typed value held by a column of the given type.
QString packetText(const FieldDef& def, const QVariant& value);

}  // namespace cds
