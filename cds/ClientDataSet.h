#pragma once
// The client data set: one table's columns and rows held in memory, saved to and loaded from a
// file in the XML data packet layout (root DATAPACKET Version="2.0", METADATA with FIELDS and
// PARAMS, ROWDATA with one ROW per row; a NULL is an absent attribute). Table snapshots and
// table bundles are made of such files.
//
// Values are typed. Every value can be set and read as text (`setText` / `text`), which is how
// rows travel between the database and a snapshot: the column converts the text to its own type.
// Errors are raised as `Exception` with a message from the string table.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace cds {

// The largest data packet that is read into memory whole (256 MiB): a larger file, or a packed
// snapshot that unpacks into more, is refused, whatever it declares, so that no file can make the
// setup take all the memory of the machine. The setup's own snapshots are read row by row
// (PacketStream) and meet no such limit.
inline constexpr qint64 kMaxPacketInMemory = qint64(256) * 1024 * 1024;

// Data types of a column, as the data packet names them (fieldtype and SUBTYPE).
enum class FieldType {
    String,        // string; WIDTH = size
    WideString,    // string.uni
    Guid,          // string, SUBTYPE Guid
    Int8,          // i1
    Int16,         // i2
    Int32,         // i4
    Int64,         // i8
    UInt8,         // ui1
    UInt16,        // ui2
    UInt32,        // ui4
    AutoInc,       // i4, SUBTYPE Autoinc
    Single,        // r4
    Float,         // r8
    Extended,      // r10
    Currency,      // r8, SUBTYPE Money
    Bcd,           // fixed; WIDTH = precision, DECIMALS = scale
    FmtBcd,        // fixedFMT
    Date,          // date
    Time,          // time
    DateTime,      // dateTime
    SqlTimeStamp,  // SQLdateTime
    Boolean,       // boolean
    Bytes,         // bin.hex without SUBTYPE
    Blob,          // bin.hex, SUBTYPE Binary
    Memo,          // bin.hex, SUBTYPE Text
    WideMemo,      // bin.hex, SUBTYPE WideText
    FmtMemo,       // bin.hex, SUBTYPE Formatted
    Graphic,       // bin.hex, SUBTYPE Graphics
    OleObject,     // bin.hex, SUBTYPE Ole
};

// One column of a data set.
struct FieldDef {
    // Column name.
    QString name;
    // Data type.
    FieldType type = FieldType::String;
    // WIDTH: characters of a text column, precision of a fixed-point column; 0 when not given.
    int size = 0;
    // DECIMALS: scale of a fixed-point column; 0 when not given.
    int decimals = 0;
    // True when the column must hold a value (required="true").
    bool required = false;
};

// The data packet names of a type: fieldtype and SUBTYPE (empty when none).
struct TypeName {
    // The fieldtype attribute.
    QString fieldType;
    // The SUBTYPE attribute; empty when the type has none.
    QString subType;
};

// The data packet names of type.
TypeName typeName(FieldType type);
// The type of the data packet names; false when the pair names no supported type.
[[nodiscard]] bool typeFromName(const QString& fieldType, const QString& subType, FieldType& type);
// True for the integer types (i1 to i8, ui1 to ui4, Autoinc).
[[nodiscard]] bool isIntegerType(FieldType type);
// True for the bin.hex types whose value is binary data (carried as Base64).
[[nodiscard]] bool isBinaryType(FieldType type);
// True for the text types (string, string.uni, Guid and the text memos).
[[nodiscard]] bool isTextType(FieldType type);

// One table's columns and rows in memory.
class ClientDataSet {
  public:
    // Adds a column. Columns can only be added while the set holds no row.
    void addField(const FieldDef& def);
    // Adds a column of the given name, type and size.
    void addField(const QString& name, FieldType type, int size = 0) {
        addField(FieldDef{name, type, size, 0, false});
    }
    // The columns in order.
    const QList<FieldDef>& fields() const { return fields_; }
    // Number of columns.
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    // Index of the first column whose name equals name without regard to case; -1 when none.
    int fieldIndex(const QString& name) const;

    // Number of rows.
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // Appends a row in which every value is NULL; answers its index.
    int appendRow();
    // Removes every row and keeps the columns.
    void emptyRows() { rows_.clear(); }
    // Removes every row and every column.
    void clear();

    // True when the value is NULL.
    [[nodiscard]] bool isNull(int row, int field) const {
        return !rows_.at(row).at(field).isValid();
    }
    // The typed value: QString, qint64, double, QDate, QTime, QDateTime, bool or QByteArray
    // (fixed-point values are kept as their exact decimal text); invalid for NULL.
    QVariant value(int row, int field) const { return rows_.at(row).at(field); }
    // Sets the typed value; the value is converted to the column's type. An invalid variant
    // sets NULL. Raises `Exception` when the value does not fit the column.
    void setValue(int row, int field, const QVariant& value);
    // Sets NULL.
    void setNull(int row, int field) { rows_[row][field] = QVariant(); }

    // The value as text: empty for NULL; integers and fixed-point numbers in decimal, floats in
    // their shortest exact form with '.', dates yyyy-MM-dd, times hh:mm:ss(.zzz), date-times
    // "yyyy-MM-dd hh:mm:ss(.zzz)", booleans "True"/"False", binary data as Base64.
    QString text(int row, int field) const;
    // Sets the value from text, converted to the column's type. An empty text makes a text
    // column empty and any other column NULL. Besides the forms of `text`, numbers and dates are
    // read in the data packet forms and in German forms (dd.MM.yyyy, decimal comma), booleans
    // as True/False/T/F/1/0 in any case. Raises `Exception` when the text does not convert.
    void setText(int row, int field, const QString& text);

    // The data packet in its XML form (UTF-8).
    QByteArray toXml() const;
    // Replaces columns and rows by those of the data packet xml. source names the data in
    // error messages. Raises `Exception` when xml is not a data packet; the set is unchanged then.
    void fromXml(const QByteArray& xml, const QString& source);
    // Saves the set to the file path as an XML data packet, replacing any file of that name.
    // Raises `Exception` when the file cannot be written.
    void saveToFile(const QString& path) const;
    // Loads the file path. Raises `Exception` when the file cannot be read, is longer than
    // kMaxPacketInMemory or is not a data packet; the set is unchanged then.
    void loadFromFile(const QString& path);

  private:
    QList<FieldDef> fields_;
    QList<QList<QVariant>> rows_;
};

}  // namespace cds
