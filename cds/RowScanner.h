#pragma once
// The quick way of reading the rows of a data packet file: the ROW elements of its ROWDATA are
// read straight from the UTF-8 bytes, without an XML reader. It reads the forms writers use (ROW
// elements with the columns' attributes, escapes and character references in the values, blanks
// between rows) and nothing else: at anything else it stops before the row it stands on and
// leaves the rest of the file to the XML reader, which gives the same rows or the error. Internal
// to cds.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

#include "cds/ClientDataSet.h"
#include "cds/PacketXml.h"

namespace cds::detail {

// Bytes read from the file at a time; a row longer than that makes the buffer grow.
constexpr qsizetype kScanBufferSize = 256 * 1024;

// Tells in utf8 whether the whole file path is valid UTF-8; false when it cannot be read.
[[nodiscard]] bool isUtf8File(const QString& path, bool& utf8);

// Reads the head of a packet up to the start of its ROWDATA: its columns into fields. Answers
// true when the reader stands on ROWDATA, false when the packet has none; plain tells whether
// the document declares neither a DTD nor an encoding other than UTF-8. Raises the detail of
// what is wrong as `Exception`.
[[nodiscard]] bool readPacketHead(QXmlStreamReader& xml, QList<ParsedField>& fields, bool& plain);

// Reads the ROW elements of a packet file, see above.
class RowScanner {
  public:
    // What next found.
    enum class Step {
        Row,       // a row was read
        End,       // the rows and the packet ended
        HandOver,  // the rest, from the row after the last one given, is for the XML reader
    };

    // Opens the packet file path and reads its head; nullptr when the file cannot be read this
    // way (the XML reader then reads all of it). Never throws.
    static std::unique_ptr<RowScanner> open(const QString& path);
    // The columns with their row attributes.
    const QList<ParsedField>& fields() const { return fields_; }
    // Reads the next row into row (one value per column, invalid for NULL). Never throws.
    Step next(QList<QVariant>& row);
    // ROW elements read completely so far.
    qint64 rowsRead() const { return rowsRead_; }

  private:
    // Outcome of reading a piece of the buffer.
    enum class Scan { Ok, More, Bad };

    RowScanner() = default;
    // Reads the columns from the head of the file; false when the rows are not for this way.
    [[nodiscard]] bool readHead();
    // Reads more of the file, keeping the bytes from keep on; false at the end of the file.
    [[nodiscard]] bool fill(const char*& keep);
    // Reads the ROW element at p (before end) into row; p ends after it.
    Scan scanRow(const char*& p, const char* end, QList<QVariant>& row);
    // Reads the attribute at p into its column of row.
    Scan scanAttribute(const char*& p, const char* end, QList<QVariant>& row);
    // Reads the value after its opening quote: value and size get its decoded UTF-8 bytes.
    Scan scanValue(const char*& p, const char* end, char quote, const char*& value,
                   qsizetype& size);
    // Appends the character of the entity or character reference at p to decoded_.
    Scan scanReference(const char*& p, const char* end);
    // Reads the end of the ROWDATA and of the root at p.
    Scan scanEnd(const char*& p, const char* end);
    // The column whose row attribute is the size bytes at name; -1 when none.
    int columnOf(const char* name, qsizetype size);

    QFile file_;
    std::vector<char> buffer_;
    qsizetype begin_ = 0;  // the first byte not yet read in buffer_
    qsizetype end_ = 0;    // the end of the bytes in buffer_
    bool eof_ = false;
    QList<ParsedField> fields_;
    QList<QByteArray> names_;  // the row attribute of each column as UTF-8; empty when the
                               // quick way cannot take it
    std::vector<char> seen_;   // the columns the row being read has an attribute for
    int expected_ = 0;         // the column that usually comes next
    QByteArray decoded_;       // a value with escapes, decoded
    qint64 rowsRead_ = 0;
};

}  // namespace cds::detail
