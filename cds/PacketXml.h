#pragma once
// The pieces of the data packet format shared by the whole-packet and the row-by-row reader and
// writer. Internal to cds.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamReader>
#include <functional>

#include "cds/ClientDataSet.h"

namespace cds::detail {

// Row states of a change log.
constexpr int kRowOriginal = 1;
constexpr int kRowDeleted = 2;

// A column of a packet being read: its definition and its row attribute.
struct ParsedField {
    FieldDef def;
    QString attribute;
};

// A plain text as a message in line form: one quoted item, its quotes doubled.
QString quoted(const QString& text);
// Appends ` name="value"` with value escaped for a double-quoted attribute.
void appendAttribute(QString& out, const QString& name, const QString& value);
// The row attribute names of the columns (unique XML names).
QStringList attributeNames(const QList<FieldDef>& fields);
// The bytes with references to control characters that XML 1.0 cannot carry masked.
QByteArray maskControlReferences(const QByteArray& xml);
// The text with masked control characters turned back.
QString unmaskControls(QString text);
// Raises the detail (a message in line form) with the line xml stands at.
[[noreturn]] void failAt(const QXmlStreamReader& xml, const QString& detail);
// Reads the METADATA element (the reader stands on it) into fields.
void readMetadata(QXmlStreamReader& xml, QList<ParsedField>& fields);
// Writes the packet of fields and rows piece by piece (UTF-8) to sink; false as soon as sink is.
[[nodiscard]] bool writePacket(const QList<FieldDef>& fields, const QList<QList<QVariant>>& rows,
                               const std::function<bool(const QByteArray&)>& sink);

}  // namespace cds::detail
