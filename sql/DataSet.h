#pragma once
// Datasets: rows of a query with fields, navigation and editing (states browse, insert, edit).
//
// Values are exact: texts as stored (CHAR padding removed), 64-bit integers, decimals as decimal
// text of their scale, dates, times and date-times without a time zone, NULL as NULL.
// Text forms used by AsString and accepted by SetAsString:
//   decimals and floats: '.' as the decimal separator (',' is accepted on input)
//   date "dd.MM.yyyy" (input also "yyyy-MM-dd" and "yyyyMMdd"); time "hh:mm:ss" (input also
//   "hh:mm" and ".zzz" milliseconds); date-time "dd.MM.yyyy hh:mm:ss" (".zzz" added when the
//   milliseconds are not 0; input also ISO "yyyy-MM-ddThh:mm:ss" and "yyyy-MM-dd hh:mm:ss")
//   booleans of text columns: 'T' and 'F' written; read true for T, Y, TRUE, YES, ON or a number
//   other than 0
// An empty text assigned to a numeric, date, time or boolean column makes it NULL.
// Every error raises Exception with a readable message.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>
#include <memory>
#include <vector>

// The data types of fields and parameters.
enum class TFieldType {
    ftUnknown,
    ftString,     // variable-length text (VARCHAR)
    ftFixedChar,  // fixed-length text (CHAR), trailing blanks removed
    ftSmallint,   // 16-bit (and 8-bit) integer
    ftInteger,    // 32-bit integer
    ftLargeint,   // 64-bit integer
    ftFloat,      // floating point
    ftBCD,        // exact decimal NUMERIC/DECIMAL(p,s), carried as decimal text
    ftBoolean,    // boolean column type of the server
    ftDate,       // date without time
    ftTime,       // time of day without date
    ftDateTime,   // date and time
    ftMemo,       // text of any length (TEXT, BLOB SUB_TYPE TEXT)
    ftBlob,       // bytes
};

// The name of a field type ("ftString"...), for messages and tests.
QString FieldTypeName(TFieldType type);

// The field type of a value, or of a result column, of Qt type type; scale: the digits after the
// point that the driver reports for a column (a double with them is an exact decimal).
TFieldType FieldTypeOf(QMetaType type, int scale = 0);

// One column of a table or of an opened result.
struct TColumnInfo {
    // The name as the server stores it.
    QString name;
    // The field type it is read as.
    TFieldType type = TFieldType::ftUnknown;
    // Declared length in characters of a text column; 0 otherwise.
    int size = 0;
    // Digits of an exact decimal.
    int precision = 0;
    // Digits after the decimal point of an exact decimal.
    int scale = 0;
    // Part of the primary key.
    bool key = false;
};

// The states of a dataset.
enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet;

// Converts values between the field types; the rules of the file comment.
namespace SqlValue {
// The canonical value of type for v (NULL stays NULL). Raises Exception when it does not convert.
QVariant Convert(const QVariant& v, TFieldType type, int scale, const QString& fieldName);
// The text form of a canonical value; empty for NULL.
QString ToText(const QVariant& v, TFieldType type);
// The date of a text, invalid when it is none.
QDate ParseDate(const QString& text);
// The time of a text, invalid when it is none.
QTime ParseTime(const QString& text);
// The date-time of a text (a date alone is midnight), invalid when it is none.
QDateTime ParseDateTime(const QString& text);
}  // namespace SqlValue

// A value with the typed accessors that fields and parameters share.
class TValueAccess {
  public:
    virtual ~TValueAccess() = default;
    // True when the value is NULL.
    [[nodiscard]] bool IsNull() const { return value().isNull(); }
    // The value as text (empty for NULL).
    QString AsString() const;
    // The value as a 32-bit integer (0 for NULL). Raises Exception when it is not one.
    int AsInteger() const;
    // The value as a 64-bit integer (0 for NULL). Raises Exception when it is not one.
    qint64 AsLargeInt() const;
    // The value as a floating-point number (0 for NULL). Raises Exception when it is not one.
    double AsFloat() const;
    // The value as a boolean (false for NULL); text: see the file comment.
    [[nodiscard]] bool AsBoolean() const;
    // The value as a date (invalid for NULL).
    QDate AsDate() const;
    // The value as a time of day (invalid for NULL).
    QTime AsTime() const;
    // The value as a date-time (invalid for NULL).
    QDateTime AsDateTime() const;
    // The canonical value (NULL as a null QVariant).
    QVariant Value() const { return value(); }

    // Assigns a text, converted to the type (empty text: NULL for non-text types).
    void SetAsString(const QString& v);
    // Assigns an integer.
    void SetAsInteger(int v);
    // Assigns a 64-bit integer.
    void SetAsLargeInt(qint64 v);
    // Assigns a floating-point number.
    void SetAsFloat(double v);
    // Assigns a boolean ('T'/'F' for text columns, 1/0 for numbers).
    void SetAsBoolean(bool v);
    // Assigns a date.
    void SetAsDate(const QDate& v);
    // Assigns a time of day.
    void SetAsTime(const QTime& v);
    // Assigns a date-time.
    void SetAsDateTime(const QDateTime& v);
    // Assigns any value (converted to the type).
    void SetValue(const QVariant& v);
    // Sets NULL.
    void Clear();

    // The data type.
    virtual TFieldType DataType() const = 0;
    // The name.
    virtual const QString& Name() const = 0;

  protected:
    virtual QVariant value() const = 0;
    virtual void assign(const QVariant& canonical) = 0;
    virtual int scale() const { return 0; }

  private:
    void set(const QVariant& v, TFieldType asType);
};

// A column of a dataset; its value is the one of the current row.
class TField : public TValueAccess {
  public:
    // The column name as the server reports it.
    const QString& FieldName() const { return name_; }
    // The column name.
    const QString& Name() const override { return name_; }
    // The data type.
    TFieldType DataType() const override { return type_; }
    // Declared length in characters of a text column (CHAR/VARCHAR); 0 for other types.
    int Size() const { return size_; }
    // Data size as the client data set counts it: the declared length plus one for text columns.
    int DataSize() const { return size_ > 0 ? size_ + 1 : 0; }
    // Total digits of an ftBCD column.
    int Precision() const { return precision_; }
    // Digits after the decimal point of an ftBCD column.
    int Scale() const { return scale_; }
    // True for a column of the table's primary key.
    [[nodiscard]] bool IsKey() const { return key_; }
    // Position in the dataset (0-based).
    int Index() const { return index_; }

  private:
    friend class TDataSet;
    TField(TDataSet& owner, int index, QString name, TFieldType type, int size, int precision,
           int scale, bool key);
    QVariant value() const override;
    void assign(const QVariant& canonical) override;
    int scale() const override { return scale_; }
    TDataSet& owner_;
    int index_;
    QString name_;
    TFieldType type_;
    int size_;
    int precision_;
    int scale_;
    bool key_;
};

// A named parameter (":NAME") of a query with its typed value.
class TParam : public TValueAccess {
  public:
    // A parameter without value (NULL).
    explicit TParam(QString name) : name_(std::move(name)) {}
    // The name without the colon.
    const QString& Name() const override { return name_; }
    // The type of the value last assigned (ftUnknown while NULL was never replaced).
    TFieldType DataType() const override { return type_; }
    // True when a value was assigned.
    [[nodiscard]] bool Bound() const { return bound_; }

  private:
    QVariant value() const override { return value_; }
    void assign(const QVariant& canonical) override;
    QString name_;
    QVariant value_;
    TFieldType type_ = TFieldType::ftUnknown;
    bool bound_ = false;
    friend class TValueAccess;
    friend class TParams;
};

// The parameters of a query.
class TParams {
  public:
    // The parameter of that name (letter case ignored); created when missing.
    TParam& ParamByName(const QString& name);
    // The parameter of that name, or null.
    TParam* FindParam(const QString& name);
    // Adds a parameter of that name (or returns the existing one).
    TParam& CreateParam(const QString& name) { return ParamByName(name); }
    // Number of parameters.
    int Count() const { return static_cast<int>(params_.size()); }
    // Parameter i.
    TParam& operator[](int i) { return *params_.at(i); }
    // Removes every parameter.
    void Clear() { params_.clear(); }

  private:
    std::vector<std::unique_ptr<TParam>> params_;
};

// A dataset: the rows of an open query, a current row, fields and the editing states.
// Rows are fetched from the server as they are reached (RecordCount and Last fetch all); a
// uni-directional dataset keeps only the current row, so a table of any size is read in bounded
// memory. Two limits lie below the dataset: Qt's MySQL driver receives a whole result into the
// client library (compact raw rows), and a Firebird select on an auto-commit connection is read
// completely when it opens, because its cursor ends with the statement's transaction. Large
// tables are therefore read on a working connection (auto-commit off).
class TDataSet {
  public:
    TDataSet();
    // Closes the dataset; never throws.
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // Opens the dataset (runs its select). Raises Exception.
    void Open();
    // Closes it: rows and fields are dropped; an unposted row is discarded. Never throws.
    void Close();
    // True while open.
    [[nodiscard]] bool Active() const { return state_ != TDataSetState::dsInactive; }
    // The current state.
    TDataSetState State() const { return state_; }

    // Moves to the first row.
    void First();
    // Moves to the next row; at the last row sets Eof instead.
    void Next();
    // Moves to the previous row; at the first row sets Bof instead.
    void Prior();
    // Moves to the last row and sets Eof.
    void Last();
    // True when a move went past the last row, or there is no row.
    [[nodiscard]] bool Eof() const;
    // True at the first row before any move, or when there is no row.
    [[nodiscard]] bool Bof() const;
    // True when the dataset holds no row.
    [[nodiscard]] bool IsEmpty();
    // Number of rows (fetches every row; a uni-directional dataset counts on the server).
    int RecordCount();
    // Number of the current row, from 1; 0 when there is none.
    int RecNo() const;

    // Starts a new row after the last one (state insert).
    void Append();
    // Starts a new row before the current one (state insert).
    void Insert();
    // Starts changing the current row (state edit). Raises Exception when there is none.
    void Edit();
    // Writes the new or changed row to the database. Raises Exception; the row then stays in
    // its state.
    void Post();
    // Discards the new or changed row.
    void Cancel();
    // Deletes the current row from the database. Raises Exception.
    void Delete();

    // Number of fields.
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    // Field i (0-based).
    TField& Fields(int i) { return *fields_.at(i); }
    // The field of that name (letter case ignored). Raises Exception when there is none.
    TField& FieldByName(const QString& name);
    // The field of that name (letter case ignored), or null.
    TField* FindField(const QString& name);
    // The values of the current row, one per field, as the fields give them (the buffer of a row
    // being edited); shared, not copied. Empty when there is no current row.
    QList<QVariant> RowValues() const;

    // Keeps only the current row in memory (set before Open).
    void SetUniDirectional(bool on) { uniDirectional_ = on; }
    // True when only the current row is kept.
    [[nodiscard]] bool UniDirectional() const { return uniDirectional_; }

  protected:
    // A column as the opened source describes it.
    using ColumnDef = TColumnInfo;
    // Runs the select and answers the columns.
    virtual QList<ColumnDef> DoOpen() = 0;
    // Fetches the next row from the source into values (canonical values); false at the end.
    [[nodiscard]] virtual bool DoFetch(QList<QVariant>& values) = 0;
    // Releases the source; never throws.
    virtual void DoClose() = 0;
    // Writes a new row: values, and which columns were assigned. May update values (keys).
    virtual void DoInsert(QList<QVariant>& values, const QList<bool>& assigned) = 0;
    // Writes a changed row located by its original values.
    virtual void DoUpdate(const QList<QVariant>& original, const QList<QVariant>& values,
                          const QList<bool>& assigned) = 0;
    // Deletes the row located by its values.
    virtual void DoDelete(const QList<QVariant>& original) = 0;
    // Number of rows of the source counted on the server (for uni-directional datasets).
    virtual int DoCountRows() = 0;

  private:
    friend class TField;
    QVariant fieldValue(int index) const;
    void setFieldValue(int index, const QVariant& v);
    [[nodiscard]] bool fetchOne();
    void fetchAll();
    void checkActive() const;
    void checkBrowse(const char* what) const;
    void dropKeptRows();

    std::vector<std::unique_ptr<TField>> fields_;
    QHash<QString, int> fieldIndex_;  // field of each name in upper case
    QList<QList<QVariant>> rows_;     // fetched rows (uni-directional: the current one only)
    qsizetype current_ = -1;          // index into rows_, -1 when there is none
    qsizetype dropped_ = 0;           // rows dropped before rows_[0] (uni-directional)
    bool exhausted_ = false;          // the source has no more rows
    bool eof_ = true;
    bool bof_ = true;
    TDataSetState state_ = TDataSetState::dsInactive;
    QList<QVariant> buffer_;   // the row being inserted or edited
    QList<bool> assigned_;     // columns assigned in buffer_
    qsizetype insertAt_ = -1;  // where a new row goes in rows_
    bool uniDirectional_ = false;
};
