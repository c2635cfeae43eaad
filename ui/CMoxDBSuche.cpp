/*
 * Implements the search form. A page command checks and stores the table, the key fields, the
 * order and the extra condition, lays out the grid's columns, then runs the first search. Each
 * search builds a select from the grid's column fields plus the key fields and binds the search
 * text once per shown column. It then fills the grid together with a parallel list of key lines,
 * one per row. Taking a row over copies that row's key lines into OutParams and accepts the
 * dialog. Failures are reported and leave the grid empty.
 */
#include "ui/CMoxDBSuche.h"

#include <QApplication>
#include <QHeaderView>
#include <QRegularExpression>

#include "sql/ZConnection.h"
#include "sql/ZQuery.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

// Shows the hourglass for the life of the object.
class BusyCursor {
  public:
    // Restoring in the destructor also undoes the cursor when a step throws; copying is barred so
    // each set is undone exactly once.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// A table or column name as it may stand in a statement; anything else is refused.
QString CheckedName(const QString& name) {
    // Example: CUST_NO and A$1 pass; "CUST NO", "1A", "X;Y" and an empty name throw.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    if (!plain.match(name).hasMatch()) throw Exception(Messages::format("DBSUCHE_BAD_NAME", name));
    return name;
}

// A sort order: names, each optionally followed by ASC or DESC, separated by commas.
QString CheckedOrder(const QString& order) {
    QStringList parts;
    // Example: " name  desc ,ID" gives "name desc, ID"; "A B C" or "A DOWN" throw. A part of only
    // spaces simplifies to an empty name and throws.
    for (const QString& part : order.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        if (words.isEmpty() || words.size() > 2)
            throw Exception(Messages::format("DBSUCHE_BAD_NAME", order));
        CheckedName(words.first());
        if (words.size() == 2 && words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0 &&
            words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) != 0)
            throw Exception(Messages::format("DBSUCHE_BAD_NAME", order));
        parts.append(words.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(", "));
}

// The search text as a LIKE pattern that matches it anywhere, with '!' as escape character.
QString ContainsPattern(const QString& text) {
    QString escaped;
    // Example: 50%_off becomes %50!%!_OFF%. Upper-casing pairs with the UPPER() applied to the
    // column.
    for (QChar c : text.toUpper()) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('!');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

}  // namespace

TMoxDBSuche::TMoxDBSuche(QWidget* owner) : TMoxForm(owner) {
    setObjectName(QStringLiteral("MoxDBSuche"));
    setWindowTitle(Caption(Messages::text("DBSUCHE_CAPTION")));
    resize(560, 380);
    lbSuche = new QLabel(Caption(Messages::text("DBSUCHE_TEXT_LABEL")), this);
    lbSuche->setGeometry(8, 12, 90, 17);
    edSuche = new QLineEdit(this);
    edSuche->setObjectName(QStringLiteral("edSuche"));
    edSuche->setGeometry(100, 9, 340, 21);
    btSuchen = new TMoxBitBtn(Caption(Messages::text("DBSUCHE_SEARCH")), this);
    btSuchen->setObjectName(QStringLiteral("btSuchen"));
    btSuchen->setGeometry(448, 8, 104, 23);
    dbgSuche = new QTableWidget(this);
    dbgSuche->setObjectName(QStringLiteral("dbgSuche"));
    dbgSuche->setGeometry(8, 38, 544, 298);
    dbgSuche->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgSuche->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgSuche->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgSuche->verticalHeader()->hide();
    btUebernehmen = new TMoxBitBtn(Caption(Messages::text("DBSUCHE_TAKE")), this);
    btUebernehmen->setObjectName(QStringLiteral("btUebernehmen"));
    btUebernehmen->SetKind(TBitBtnKind::bkOK);
    btUebernehmen->setGeometry(340, 346, 104, 25);
    btAbbrechen = new TMoxBitBtn(Caption(Messages::text("BTN_ABORT")), this);
    btAbbrechen->setObjectName(QStringLiteral("btAbbrechen"));
    btAbbrechen->SetKind(TBitBtnKind::bkCancel);
    btAbbrechen->setGeometry(448, 346, 104, 25);

    connect(btSuchen, &QPushButton::clicked, this, &TMoxDBSuche::btSuchenClick);
    connect(edSuche, &QLineEdit::returnPressed, this, &TMoxDBSuche::btSuchenClick);
    connect(btUebernehmen, &QPushButton::clicked, this, &TMoxDBSuche::btUebernehmenClick);
    connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(dbgSuche, &QTableWidget::cellDoubleClicked, this, &TMoxDBSuche::btUebernehmenClick);
    connect(dbgSuche, &QTableWidget::itemSelectionChanged, this, &TMoxDBSuche::UpdateButtons);
    OnGetFormParam = [this](QObject* s, const StringList* p) { MoxFormGetFormParam(s, p); };
    UpdateButtons();
}

void TMoxDBSuche::MoxFormGetFormParam(QObject*, const StringList* params) {
    // A null list is treated as an empty one.
    const StringList none;
    const StringList& in = params ? *params : none;
    BusyCursor busy;
    try {
        // If anything below throws, the catch clears the table name, so btSuchenClick then returns
        // without querying.
        tableName_ = CheckedName(in.value(QStringLiteral("TABNAME")));
        keyFields_.clear();
        // Only the NAME part of each NAME= line counts; lines with an empty name are skipped.
        for (const QString& line : StringList::fromCommaText(in.value(QStringLiteral("KEYFIELDS"))))
            if (!StringList::nameOf(line).isEmpty())
                keyFields_.append(CheckedName(StringList::nameOf(line)));
        orderBy_ = CheckedOrder(in.value(QStringLiteral("ORDERBY_WHERE")));
        where_ = in.value(QStringLiteral("WHERE")).trimmed();
        const bool useFilter = in.boolValue(QStringLiteral("USEFILTER"), true);
        for (QWidget* w : {static_cast<QWidget*>(lbSuche), static_cast<QWidget*>(edSuche),
                           static_cast<QWidget*>(btSuchen)})
            w->setVisible(useFilter);

        // Clearing the columns first lets the check below see whether LoadColumns produced any.
        dbgSuche->setRowCount(0);
        dbgSuche->setColumnCount(0);
        const QString gridDef = in.value(QStringLiteral("GRIDDEF"));
        if (LoadColumns && !gridDef.isEmpty())
            LoadColumns(dbgSuche, gridDef, in.value(QStringLiteral("UserDefGridAnzeige")), this);
        if (dbgSuche->columnCount() == 0) {
            dbgSuche->setColumnCount(int(keyFields_.size()));
            for (int i = 0; i < keyFields_.size(); ++i) {
                // The header shows the field with a leading space; UserRole keeps the bare name
                // that ShownFields reads.
                auto* header = new QTableWidgetItem(QLatin1Char(' ') + keyFields_[i]);
                header->setData(Qt::UserRole, keyFields_[i]);
                dbgSuche->setHorizontalHeaderItem(i, header);
            }
        }
    } catch (const std::exception& e) {
        tableName_.clear();
        ReportException(e);
        return;
    }
    // The first search runs only when the whole setup succeeded.
    btSuchenClick();
}

QStringList TMoxDBSuche::ShownFields() const {
    QStringList fields;
    for (int i = 0; i < dbgSuche->columnCount(); ++i) {
        const QTableWidgetItem* header = dbgSuche->horizontalHeaderItem(i);
        // A column without a header item gives an empty field, which CheckedName in
        // SelectStatement rejects.
        fields.append(header ? header->data(Qt::UserRole).toString() : QString());
    }
    return fields;
}

QString TMoxDBSuche::SelectStatement(const QStringList& fields, bool filtered) const {
    QStringList columns;
    // Shown fields first, then key fields not already present (ignoring case). Example: fields
    // NAME, Id with key ID select "NAME, Id".
    for (const QString& f : fields + keyFields_)
        if (!columns.contains(f, Qt::CaseInsensitive)) columns.append(CheckedName(f));
    QStringList conditions;
    // The parentheses keep an OR inside the condition from escaping the "and" with the search
    // filter.
    if (!where_.isEmpty()) conditions.append(QLatin1Char('(') + where_ + QLatin1Char(')'));
    if (filtered) {
        QStringList matches;
        for (int i = 0; i < fields.size(); ++i)
            matches.append(QStringLiteral("UPPER(CAST(%1 AS CHAR(255))) LIKE :SUCHE%2 ESCAPE '!'")
                               .arg(fields[i])
                               .arg(i));
        conditions.append(QLatin1Char('(') + matches.join(QStringLiteral(" OR ")) +
                          QLatin1Char(')'));
    }
    QString sql = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" from ") + tableName_;
    if (!conditions.isEmpty()) sql += QStringLiteral(" where ") + conditions.join(" and ");
    if (!orderBy_.isEmpty()) sql += QStringLiteral(" order by ") + orderBy_;
    return sql;
}

void TMoxDBSuche::btSuchenClick() {
    // Cleared before the table check, so a failed setup still leaves an empty grid and a disabled
    // take-over button.
    dbgSuche->setRowCount(0);
    rowKeys_.clear();
    UpdateButtons();
    if (tableName_.isEmpty()) return;
    BusyCursor busy;
    try {
        if (!Connection) throw Exception(Messages::text("DB_NO_CONNECTION_SET"));
        const QStringList fields = ShownFields();
        // A hidden text box (USEFILTER false) means the search is unfiltered.
        const QString text = edSuche->isHidden() ? QString() : edSuche->text();
        // Blank text or no columns reads every row matching the WHERE condition.
        const bool filtered = !text.trimmed().isEmpty() && !fields.isEmpty();
        TZQuery query(Connection);
        query.SQL.add(SelectStatement(fields, filtered));
        if (filtered)
            for (int i = 0; i < fields.size(); ++i)
                query.ParamByName(QStringLiteral("SUCHE%1").arg(i))
                    .SetAsString(ContainsPattern(text.trimmed()));
        query.Open();
        for (; !query.Eof(); query.Next()) {
            const int row = dbgSuche->rowCount();
            dbgSuche->insertRow(row);
            for (int c = 0; c < fields.size(); ++c) {
                auto* item = new QTableWidgetItem(query.FieldByName(fields[c]).AsString());
                if (const QTableWidgetItem* header = dbgSuche->horizontalHeaderItem(c))
                    item->setTextAlignment(Qt::Alignment(header->textAlignment()));
                dbgSuche->setItem(row, c, item);
            }
            StringList keys;
            // rowKeys_ grows in step with the grid rows, so a row's index finds its key lines.
            for (const QString& key : keyFields_) keys.add(key, query.FieldByName(key).AsString());
            rowKeys_.append(keys);
        }
        query.Close();
        // Selecting the first row fires itemSelectionChanged, which enables the take-over button.
        if (dbgSuche->rowCount() > 0) dbgSuche->selectRow(0);
    } catch (const std::exception& e) {
        // Drops rows already inserted before the failure.
        dbgSuche->setRowCount(0);
        rowKeys_.clear();
        ReportException(e);
    }
    UpdateButtons();
}

void TMoxDBSuche::btUebernehmenClick() {
    const QList<QTableWidgetItem*> selected = dbgSuche->selectedItems();
    // The first selected cell gives the row; single-row selection makes it the selected row.
    const int row = selected.isEmpty() ? -1 : selected.first()->row();
    if (row < 0 || row >= rowKeys_.size()) return;
    // Replaces the answers, not merged with earlier ones.
    MoxAdvSet().OutParams = rowKeys_.at(row);
    accept();
}

void TMoxDBSuche::UpdateButtons() {
    btUebernehmen->setEnabled(!dbgSuche->selectedItems().isEmpty());
}
