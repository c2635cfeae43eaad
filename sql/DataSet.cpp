/*
 * Maps Qt value types to the dataset's field types and gives fields and parameters one typed read
 * and write interface. TDataSet caches rows as QVariant lists fetched one at a time through
 * DoFetch, and moves a current-row index over that cache. Each TField reads the current row, or
 * the edit buffer, through its owning dataset. Writes go only to the buffer, which Insert, Append
 * or Edit must open first; Post hands it to DoInsert or DoUpdate, and Cancel discards it. In
 * uni-directional mode rows before the current one are dropped from the cache as fetching goes on.
 */
#include "sql/DataSet.h"

#include <algorithm>
#include <limits>

#include "sql/SqlMessages.h"
#include "util/Errors.h"
#include "util/Messages.h"
#include "util/StringList.h"

// The table is indexed by the enum's numeric value, so its order must follow the declaration order
// of TFieldType.
QString FieldTypeName(TFieldType type) {
    static const char* const names[] = {"ftUnknown", "ftString",   "ftFixedChar", "ftSmallint",
                                        "ftInteger", "ftLargeint", "ftFloat",     "ftBCD",
                                        "ftBoolean", "ftDate",     "ftTime",      "ftDateTime",
                                        "ftMemo",    "ftBlob"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

namespace {
// MySQL's scale of a FLOAT or DOUBLE column: no fixed digits after the point.
constexpr int kMySqlFloatingScale = 31;
}  // namespace

// Only a floating type is decided by scale: scale 2 gives ftBCD, while 0 or MySQL's floating
// marker 31 gives ftFloat. Strings and every unlisted type fall back to ftString.
TFieldType FieldTypeOf(QMetaType type, int scale) {
    switch (type.id()) {
        case QMetaType::Bool:
            return TFieldType::ftBoolean;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return TFieldType::ftSmallint;
        case QMetaType::Int:
        case QMetaType::UInt:
            return TFieldType::ftInteger;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return TFieldType::ftLargeint;
        case QMetaType::Double:
        case QMetaType::Float:
            return scale > 0 && scale != kMySqlFloatingScale ? TFieldType::ftBCD
                                                             : TFieldType::ftFloat;
        case QMetaType::QDate:
            return TFieldType::ftDate;
        case QMetaType::QTime:
            return TFieldType::ftTime;
        case QMetaType::QDateTime:
            return TFieldType::ftDateTime;
        case QMetaType::QByteArray:
            return TFieldType::ftBlob;
        default:
            return TFieldType::ftString;
    }
}

// ---------------------------------------------------------------------------------------------
// Typed access shared by fields and parameters

QString TValueAccess::AsString() const {
    // A value with no declared type of its own is formatted by the type of the value it holds.
    const TFieldType t =
        DataType() == TFieldType::ftUnknown ? FieldTypeOf(value().metaType()) : DataType();
    return SqlValue::ToText(value(), t);
}

// This goes through AsLargeInt so that out-of-range values can be detected: 3000000000 throws
// DB_NOT_AN_INTEGER, naming the value text and the field.
int TValueAccess::AsInteger() const {
    const qint64 n = AsLargeInt();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw Exception(SqlMessage(Messages::text("DB_NOT_AN_INTEGER"), {AsString(), Name()}));
    return static_cast<int>(n);
}

qint64 TValueAccess::AsLargeInt() const {
    const QVariant v = value();
    if (v.isNull()) return 0;
    // Decimal text is cut at the point before conversion, so "12.75" gives 12 and "-3.9" gives -3.
    if (DataType() == TFieldType::ftBCD) {
        const QString t = v.toString();
        const qsizetype dot = t.indexOf('.');
        return SqlValue::Convert(dot < 0 ? t : t.left(dot), TFieldType::ftLargeint, 0, Name())
            .toLongLong();
    }
    return SqlValue::Convert(v, TFieldType::ftLargeint, 0, Name()).toLongLong();
}

double TValueAccess::AsFloat() const {
    return SqlValue::Convert(value(), TFieldType::ftFloat, 0, Name()).toDouble();
}

bool TValueAccess::AsBoolean() const {
    const QVariant v = value();
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString t = SqlValue::ToText(v, TFieldType::ftString).trimmed();
        if (t.isEmpty()) return false;
        // A flag column: T is true, anything else that reads as no boolean is false.
        bool ok = false;
        // The lambda turns a failed conversion into an invalid QVariant, so text that is no
        // boolean reads as false instead of throwing. Values that are not text still throw on
        // failure.
        const QVariant b = [&]() {
            try {
                return SqlValue::Convert(t, TFieldType::ftBoolean, 0, Name());
            } catch (const Exception&) {
                return QVariant();
            }
        }();
        ok = b.isValid();
        return ok && b.toBool();
    }
    return SqlValue::Convert(v, TFieldType::ftBoolean, 0, Name()).toBool();
}

QDate TValueAccess::AsDate() const {
    return SqlValue::Convert(value(), TFieldType::ftDate, 0, Name()).toDate();
}

QTime TValueAccess::AsTime() const {
    return SqlValue::Convert(value(), TFieldType::ftTime, 0, Name()).toTime();
}

QDateTime TValueAccess::AsDateTime() const {
    return SqlValue::Convert(value(), TFieldType::ftDateTime, 0, Name()).toDateTime();
}

void TValueAccess::SetAsString(const QString& v) {
    set(v, TFieldType::ftString);
}
void TValueAccess::SetAsInteger(int v) {
    set(qlonglong(v), TFieldType::ftInteger);
}
void TValueAccess::SetAsLargeInt(qint64 v) {
    set(qlonglong(v), TFieldType::ftLargeint);
}
void TValueAccess::SetAsFloat(double v) {
    set(v, TFieldType::ftFloat);
}
void TValueAccess::SetAsBoolean(bool v) {
    set(v, TFieldType::ftBoolean);
}
// An invalid date is stored as null rather than as an invalid QDate.
void TValueAccess::SetAsDate(const QDate& v) {
    set(v.isValid() ? QVariant(v) : QVariant(), TFieldType::ftDate);
}
void TValueAccess::SetAsTime(const QTime& v) {
    set(v.isValid() ? QVariant(v) : QVariant(), TFieldType::ftTime);
}
// The value is rebuilt from its date and time, so any zone or offset it carried is replaced by
// local time.
void TValueAccess::SetAsDateTime(const QDateTime& v) {
    set(v.isValid() ? QVariant(QDateTime(v.date(), v.time())) : QVariant(), TFieldType::ftDateTime);
}
// The value's own type is only a hint: a field that has a declared type still converts the value
// to that type in set.
void TValueAccess::SetValue(const QVariant& v) {
    set(v, FieldTypeOf(v.metaType()));
}
// The value becomes null while the declared type is kept.
void TValueAccess::Clear() {
    set(QVariant(), DataType());
}

// A field with a declared type converts every value to that type at its own scale, and an untyped
// field uses asType. A parameter always converts to asType at scale 0 and keeps null as null. It
// bypasses assign, so this is the only place that changes its type.
void TValueAccess::set(const QVariant& v, TFieldType asType) {
    const TFieldType target = DataType() == TFieldType::ftUnknown ? asType : DataType();
    if (auto* param = dynamic_cast<TParam*>(this)) {
        // A parameter takes the type of the value assigned last.
        param->value_ = v.isNull() ? QVariant() : SqlValue::Convert(v, asType, 0, Name());
        param->type_ = asType;
        param->bound_ = true;
        return;
    }
    assign(SqlValue::Convert(v, target, scale(), Name()));
}

// ---------------------------------------------------------------------------------------------
// Fields and parameters

TField::TField(TDataSet& owner, int index, QString name, TFieldType type, int size, int precision,
               int scale, bool key)
    : owner_(owner),
      index_(index),
      name_(std::move(name)),
      type_(type),
      size_(size),
      precision_(precision),
      scale_(scale),
      key_(key) {}

// The value comes from the owner's current row, or from its buffer while editing.
QVariant TField::value() const {
    return owner_.fieldValue(index_);
}

// This writes through setFieldValue, which throws unless the dataset is inserting or editing.
void TField::assign(const QVariant& canonical) {
    owner_.setFieldValue(index_, canonical);
}

void TParam::assign(const QVariant& canonical) {
    value_ = canonical;
    bound_ = true;
}

// A missing parameter is created on first use. Names match case-insensitively, so "id" and "ID"
// refer to the same parameter. Each one is held by a unique_ptr, so a returned reference stays
// valid as the list grows.
TParam& TParams::ParamByName(const QString& name) {
    if (TParam* p = FindParam(name)) return *p;
    params_.push_back(std::make_unique<TParam>(name));
    return *params_.back();
}

TParam* TParams::FindParam(const QString& name) {
    for (auto& p : params_)
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Dataset

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() = default;  // derived classes close their source

// Fields are rebuilt from the columns that DoOpen returns, so TField references from an earlier
// open are destroyed. The first row is fetched right away so that Eof is correct at once. The
// state is already browse when that fetch runs, and a failure closes the dataset before the
// exception is passed on.
void TDataSet::Open() {
    if (Active()) return;
    const QList<ColumnDef> columns = DoOpen();
    fields_.clear();
    fieldIndex_.clear();
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnDef& c = columns.at(i);
        fields_.push_back(std::unique_ptr<TField>(
            new TField(*this, i, c.name, c.type, c.size, c.precision, c.scale, c.key)));
        // Of two names that differ only in letter case the first one is found.
        const QString key = c.name.toUpper();
        if (!fieldIndex_.contains(key)) fieldIndex_.insert(key, i);
    }
    rows_.clear();
    dropped_ = 0;
    exhausted_ = false;
    state_ = TDataSetState::dsBrowse;
    try {
        current_ = fetchOne() ? 0 : -1;
    } catch (...) {
        Close();
        throw;
    }
    bof_ = true;
    eof_ = current_ < 0;
}

// Clears the cache, the buffer and all TField objects; callers must not keep field references
// across Close.
void TDataSet::Close() {
    if (!Active()) return;
    DoClose();
    state_ = TDataSetState::dsInactive;
    rows_.clear();
    buffer_.clear();
    assigned_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    fields_.clear();
    fieldIndex_.clear();
}

void TDataSet::checkActive() const {
    if (!Active()) throw Exception(SqlMessage(Messages::text("DB_DATASET_CLOSED")));
}

// Navigation and starting an insert both need the browse state; they throw while the dataset is
// closed, inserting or editing.
void TDataSet::checkBrowse(const char*) const {
    checkActive();
    if (state_ != TDataSetState::dsBrowse)
        throw Exception(SqlMessage(Messages::text("DB_NOT_BROWSING")));
}

// Once DoFetch reports no row, exhausted_ stops any further calls to it.
bool TDataSet::fetchOne() {
    if (exhausted_) return false;
    QList<QVariant> values;
    if (!DoFetch(values)) {
        exhausted_ = true;
        return false;
    }
    rows_.append(std::move(values));
    return true;
}

void TDataSet::fetchAll() {
    while (fetchOne()) dropKeptRows();
}

// Worked case: with 5 cached rows and current_ 3, the first 3 rows are removed, so dropped_ grows
// by 3 and current_ becomes 0. With no current row and 4 cached rows, only the last row is kept.
// dropped_ keeps RecNo counting from the start of the result.
void TDataSet::dropKeptRows() {
    // A uni-directional dataset keeps the current row (and the one just fetched) only.
    if (!uniDirectional_) return;
    const qsizetype keep = current_ < 0 ? 0 : current_;
    if (keep > 0) {
        rows_.remove(0, keep);
        dropped_ += keep;
        current_ -= keep;
    } else if (current_ < 0 && rows_.size() > 1) {
        dropped_ += rows_.size() - 1;
        rows_.remove(0, rows_.size() - 1);
    }
}

// After a uni-directional dataset has dropped rows, the first row cannot be reached again.
void TDataSet::First() {
    checkBrowse("First");
    if (uniDirectional_ && dropped_ > 0)
        throw Exception(SqlMessage(Messages::text("DB_UNIDIRECTIONAL")));
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = current_ < 0;
}

// The next row is taken from the cache if present, otherwise fetched. At the end the last row
// stays current and only eof_ is set.
void TDataSet::Next() {
    checkBrowse("Next");
    if (current_ < 0) {
        eof_ = true;
        return;
    }
    if (current_ + 1 < rows_.size() || fetchOne()) {
        ++current_;
        bof_ = false;
        eof_ = false;
        dropKeptRows();
    } else {
        eof_ = true;
    }
}

// Prior never fetches. At row 0 it only sets bof_.
void TDataSet::Prior() {
    checkBrowse("Prior");
    if (current_ > 0) {
        --current_;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

// Fetches the rest of the result. Unlike Next, this leaves Eof true while the last row is current,
// and Bof is true when there is at most one row.
void TDataSet::Last() {
    checkBrowse("Last");
    fetchAll();
    current_ = rows_.size() - 1;
    eof_ = true;
    bof_ = current_ <= 0;
}

bool TDataSet::Eof() const {
    return !Active() || eof_ || current_ < 0;
}

bool TDataSet::Bof() const {
    return !Active() || bof_ || current_ < 0;
}

// A pending insert counts as a row even when nothing has been fetched.
bool TDataSet::IsEmpty() {
    checkActive();
    return rows_.isEmpty() && state_ != TDataSetState::dsInsert;
}

// A uni-directional dataset asks DoCountRows, so no rows need to be cached. Otherwise every
// remaining row is fetched and kept.
int TDataSet::RecordCount() {
    checkActive();
    if (uniDirectional_) return DoCountRows();
    fetchAll();
    return static_cast<int>(rows_.size());
}

// One-based position within the whole result: with dropped_ 3 and current_ 1 this gives 5. It is 0
// when there is no current row.
int TDataSet::RecNo() const {
    return current_ < 0 ? 0 : static_cast<int>(dropped_ + current_ + 1);
}

// Fetching everything first makes the insert position the true end of the result. A
// uni-directional dataset appends after its cached rows instead. The buffer starts as all nulls,
// with no field marked as assigned.
void TDataSet::Append() {
    checkBrowse("Append");
    if (!uniDirectional_) fetchAll();
    buffer_ = QList<QVariant>(fields_.size());
    assigned_ = QList<bool>(fields_.size(), false);
    insertAt_ = rows_.size();
    state_ = TDataSetState::dsInsert;
}

// The new row goes before the current row, or at the end when there is no current row.
void TDataSet::Insert() {
    checkBrowse("Insert");
    buffer_ = QList<QVariant>(fields_.size());
    assigned_ = QList<bool>(fields_.size(), false);
    insertAt_ = current_ < 0 ? rows_.size() : current_;
    state_ = TDataSetState::dsInsert;
}

// The buffer starts as a copy of the current row, and assigned_ records which fields the caller
// changes. Calling Edit again, or while inserting, does nothing.
void TDataSet::Edit() {
    checkActive();
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
    if (current_ < 0) throw Exception(SqlMessage(Messages::text("DB_NO_CURRENT_ROW")));
    buffer_ = rows_.at(current_);
    assigned_ = QList<bool>(fields_.size(), false);
    state_ = TDataSetState::dsEdit;
}

// DoInsert or DoUpdate runs before the cache is touched, so if it throws, the state and buffer
// stay as they were and Post can be retried or cancelled. An edit with no assigned field skips
// DoUpdate but still rewrites the cached row.
void TDataSet::Post() {
    checkActive();
    if (state_ == TDataSetState::dsInsert) {
        QList<QVariant> values = buffer_;
        DoInsert(values, assigned_);
        rows_.insert(insertAt_, std::move(values));
        current_ = insertAt_;
        if (uniDirectional_) dropKeptRows();
    } else if (state_ == TDataSetState::dsEdit) {
        if (assigned_.contains(true)) DoUpdate(rows_.at(current_), buffer_, assigned_);
        rows_[current_] = buffer_;
    } else {
        return;
    }
    state_ = TDataSetState::dsBrowse;
    buffer_.clear();
    assigned_.clear();
    eof_ = bof_ = false;
}

// The cached row and the current position are left unchanged.
void TDataSet::Cancel() {
    if (state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsEdit) return;
    state_ = TDataSetState::dsBrowse;
    buffer_.clear();
    assigned_.clear();
}

// Pending edits are discarded, so DoDelete receives the row as it was fetched. Worked case: with 3
// rows and current_ 2, deleting leaves 2 rows; if no further row can be fetched, current_ becomes
// 1. Deleting the only row leaves current_ at -1 and sets eof_.
void TDataSet::Delete() {
    checkActive();
    if (state_ == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    if (current_ < 0) throw Exception(SqlMessage(Messages::text("DB_NO_CURRENT_ROW")));
    if (state_ == TDataSetState::dsEdit) Cancel();
    DoDelete(rows_.at(current_));
    rows_.remove(current_);
    if (current_ >= rows_.size() && !fetchOne()) current_ = rows_.size() - 1;
    eof_ = current_ < 0;
}

TField& TDataSet::FieldByName(const QString& name) {
    if (TField* f = FindField(name)) return *f;
    throw Exception(SqlMessage(Messages::text("DB_FIELD_NOT_FOUND"), {name}));
}

// fieldIndex_ holds names in upper case, as Open stored them.
TField* TDataSet::FindField(const QString& name) {
    // Names are mostly asked for in upper case already: the text itself is tried first.
    auto it = fieldIndex_.constFind(name);
    if (it == fieldIndex_.cend()) it = fieldIndex_.constFind(name.toUpper());
    if (it != fieldIndex_.cend()) return fields_.at(static_cast<size_t>(*it)).get();
    // Letters whose upper case is no single letter compare only folded.
    for (auto& f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

// While inserting or editing this returns the buffer, including changes not yet posted.
QList<QVariant> TDataSet::RowValues() const {
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit) return buffer_;
    if (current_ < 0) return {};
    return rows_.at(current_);
}

QVariant TDataSet::fieldValue(int index) const {
    if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsEdit)
        return buffer_.at(index);
    if (current_ < 0) return QVariant();
    return rows_.at(current_).at(index);
}

// Marking the field as assigned makes Post pass it to DoInsert or DoUpdate.
void TDataSet::setFieldValue(int index, const QVariant& v) {
    checkActive();
    if (state_ != TDataSetState::dsInsert && state_ != TDataSetState::dsEdit)
        throw Exception(SqlMessage(Messages::text("DB_NOT_EDITING")));
    buffer_[index] = v;
    assigned_[index] = true;
}
