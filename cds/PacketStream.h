#pragma once
// Data packet files written and read row by row, for tables too large to hold in memory. The
// files are those of ClientDataSet::saveToFile / loadFromFile (the same layout, forms and
// escapes); only one row is held at a time. Errors are raised as `Exception` with a message
// from the string table that names the file.

#include <QFile>
#include <QList>
#include <QString>
#include <QVariant>
#include <QXmlStreamReader>
#include <memory>

#include "cds/ClientDataSet.h"

namespace cds {

namespace detail {
class RowScanner;
class PacketWriterThread;
}  // namespace detail

// Writes a data packet file: the columns first, then one row after the other. The rows are
// formatted and written by a thread of the writer's own, so that appendRow costs the caller only
// the hand-over. The file grows under a work name beside path and takes the place of any file of
// that name only on commit; a writer destroyed before leaves no file and path as it was. The
// rows are the brigade's: the file is its owner's alone (mode 0600) from its first byte.
class PacketFileWriter {
  public:
    // Whether commit waits until the file is on the disk.
    enum class Sync { Now, Later };
    // Starts the file path with the columns fields. Raises `Exception` when it cannot be written.
    PacketFileWriter(const QString& path, const QList<FieldDef>& fields);
    // Stops the thread and discards an uncommitted file; never throws.
    ~PacketFileWriter();
    PacketFileWriter(const PacketFileWriter&) = delete;
    PacketFileWriter& operator=(const PacketFileWriter&) = delete;
    // Appends a row: one value per column, converted to the column's type as
    // ClientDataSet::setValue does (an invalid variant is NULL). The row is shared, not copied
    // (the values' texts and bytes are implicitly shared). Raises `Exception`, also for an error
    // of an earlier row that the thread met.
    void appendRow(const QList<QVariant>& values);
    // Ends the packet and puts the file in place; with Sync::Later without waiting for the disk
    // (the caller syncs the file and its folder before it relies on them). Raises `Exception`.
    void commit(Sync sync = Sync::Now);
    // Rows appended so far.
    qint64 rowCount() const { return rows_; }

  private:
    void discard() noexcept;

    QString path_;
    QFile file_;  // the work file
    std::unique_ptr<detail::PacketWriterThread> thread_;
    qint64 rows_ = 0;
};

// Reads a data packet file row by row, giving the rows and values ClientDataSet::loadFromFile
// gives. Rows of a change log that are superseded or deleted are passed over, as loadFromFile
// does. The rows are read straight from the bytes where they have the forms writers use, and
// with an XML reader from the first row on that has not; a packet not in UTF-8 is loaded whole.
class PacketFileReader {
  public:
    // Opens path and reads its columns. Raises `Exception` when it cannot be read or holds no
    // data packet.
    explicit PacketFileReader(const QString& path);
    ~PacketFileReader();
    PacketFileReader(const PacketFileReader&) = delete;
    PacketFileReader& operator=(const PacketFileReader&) = delete;
    // The columns in order.
    const QList<FieldDef>& fields() const { return fields_; }
    // Reads the next row into row: one typed value per column (invalid for NULL), the values
    // ClientDataSet::value gives. False after the last row. Raises `Exception`.
    [[nodiscard]] bool next(QList<QVariant>& row);

  private:
    // Raises the detail with the line the XML reader stands at.
    [[noreturn]] void fail(const QString& detail);
    // Starts the XML reader on the file and passes over the first skip ROW elements.
    void openXml(qint64 skip);
    // next, read by the XML reader.
    [[nodiscard]] bool nextXml(QList<QVariant>& row);
    // Moves the XML reader to the next ROW element of a ROWDATA; false at the end of the root.
    [[nodiscard]] bool nextRowElement();
    // Reads the text of column into the current row.
    void setColumnText(int column, QStringView text);
    // Reads the current row's attributes into the current row, column by column (when columns
    // share an attribute name) or in one pass over the attributes; answers its RowState.
    int readRowByColumn(const QXmlStreamAttributes& a);
    int readRowByAttribute(const QXmlStreamAttributes& a);

    QString path_;
    std::unique_ptr<detail::RowScanner> scanner_;  // reads the rows while their forms allow
    std::unique_ptr<ClientDataSet> whole_;         // the packet loaded whole, when not in UTF-8
    int wholeRow_ = 0;                             // the next row of whole_
    std::unique_ptr<QIODevice> source_;
    QXmlStreamReader xml_;
    QList<FieldDef> fields_;
    QStringList attributes_;
    QList<QVariant> current_;       // the row being read by the XML reader
    QList<bool> seen_;              // the columns the current row has an attribute for
    bool uniqueAttributes_ = true;  // no two columns share an attribute name
    bool inRows_ = false;           // the XML reader stands inside a ROWDATA
    bool done_ = false;
};

// The number of ROW elements of the data packet file path, counted without parsing it (rows of a
// change log included); -1 when the file cannot be read.
qint64 CountPacketRows(const QString& path);

}  // namespace cds
