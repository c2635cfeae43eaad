// Record operations with audit stamps, and the lookups of the data modules.

#include "db/Clock.h"
#include "db/DataModules.h"
#include "ui/ReportException.h"
#include "util/Errors.h"

// An empty dataset at Eof gets Insert, and any other gets Append. A failure is reported through
// ReportException and answers false.
bool TgDBModul::AppendRecord(TDataSet& dataSet) {
    try {
        if (dataSet.Eof() && dataSet.IsEmpty())
            dataSet.Insert();
        else
            dataSet.Append();
        return true;
    } catch (const std::exception& e) {
        ::ReportException(e);
        return false;
    }
}

bool TgDBModul::EditRecord(TDataSet& dataSet) {
    try {
        // A dataset already in insert or edit state is left as it is and counts as success.
        if (dataSet.State() != TDataSetState::dsBrowse) return true;
        if (!dataSet.Eof()) {
            dataSet.Edit();
            return true;
        }
        // Eof on an empty dataset means there is no row to edit, so a new row is inserted instead.
        if (dataSet.IsEmpty()) {
            dataSet.Insert();
            return true;
        }
        // At Eof with rows present, the last row is edited. The answer is whether the dataset
        // really reached dsEdit.
        dataSet.Last();
        dataSet.Edit();
        return dataSet.State() == TDataSetState::dsEdit;
    } catch (const std::exception& e) {
        ::ReportException(e);
        return false;
    }
}

bool TgDBModul::DeleteRecord(TZQuery& query) {
    try {
        // An empty query has nothing to delete and still answers true.
        if (!query.IsEmpty()) query.Delete();
        return true;
    } catch (const std::exception& e) {
        ::ReportException(e);
        return false;
    }
}

bool TgDBModul::PostRecord(TDataSet& dataSet) {
    try {
        // Outside insert and edit there is nothing to post: no stamps are written and the answer
        // is true.
        if (dataSet.State() != TDataSetState::dsInsert && dataSet.State() != TDataSetState::dsEdit)
            return true;
        // One timestamp serves all four columns, so the date and time stamps always agree.
        const QDateTime now = CurrentDateTime();
        TField& firstTime = dataSet.FieldByName(QStringLiteral("FIRST_TIME"));
        // The FIRST_ stamps are filled only when empty, so a record keeps its creation time. The
        // LAST_ stamps below are overwritten on every post.
        if (firstTime.AsString().isEmpty()) firstTime.SetAsTime(now.time());
        TField& firstDate = dataSet.FieldByName(QStringLiteral("FIRST_DATE"));
        if (firstDate.AsString().isEmpty()) firstDate.SetAsDate(now.date());
        dataSet.FieldByName(QStringLiteral("LAST_TIME")).SetAsTime(now.time());
        dataSet.FieldByName(QStringLiteral("LAST_DATE")).SetAsDate(now.date());
        dataSet.Post();
        return true;
    } catch (const std::exception& e) {
        ::ReportException(e);
        return false;
    }
}

bool TgDBModul::CommitConnection(TZConnection& connection) {
    // With AutoCommit on there is no pending transaction, so success is answered without calling
    // Commit.
    if (connection.AutoCommit) return true;
    try {
        connection.Commit();
        return true;
    } catch (const std::exception& e) {
        ::ReportException(e);
        return false;
    }
}

bool TgDBModul::RollbackConnection(TZConnection& connection) {
    if (connection.AutoCommit) return true;
    try {
        connection.Rollback();
        return true;
    } catch (const std::exception& e) {
        ::ReportException(e);
        return false;
    }
}

bool TgDBModul::LookupRecord(const QString& tableName, const StringList& keyLines,
                             StringList& fields) {
    StringList collected;
    bool result = false;
    try {
        TZQuery query(KRVDatabase);
        QStringList conditions;
        // Each key line is comma text such as ID=7,TYP=INTEGER. It becomes the bound parameter ID
        // with value 7 and the condition ID=:ID. All conditions are joined with "and".
        for (const QString& line : keyLines) {
            const StringList items = StringList::fromCommaText(line);
            // Empty lines add neither a parameter nor a condition.
            if (items.isEmpty()) continue;
            const QString name = StringList::nameOf(items.at(0)).trimmed();
            const QString value = StringList::valueOf(items.at(0));
            // The type is the second item, also for a key column that is itself named TYP.
            const QString type = items.count() > 1
                                     ? StringList::valueOf(items.at(1)).trimmed().toUpper()
                                     : QString();
            TParam& param = query.Params.CreateParam(name);
            if (type == QLatin1String("INTEGER")) {
                bool ok = false;
                const int number = value.trimmed().toInt(&ok);
                if (!ok) throw Exception(value);
                param.SetAsInteger(number);
            } else if (type == QLatin1String("FLOAT")) {
                QString text = value.trimmed();
                // A decimal comma is accepted only when no point is present: "3,5" becomes 3.5,
                // while "1.234,5" keeps its comma and fails to convert.
                if (!text.contains('.')) text.replace(',', '.');
                bool ok = false;
                const double number = text.toDouble(&ok);
                if (!ok) throw Exception(value);
                param.SetAsFloat(number);
            } else {
                param.SetAsString(value);
            }
            // Key names and tableName are written into the statement text, and only the values are
            // bound.
            conditions << name + QStringLiteral("=:") + name;
        }
        query.SQL.add(QStringLiteral("select * from ") + tableName + QStringLiteral(" where ") +
                      conditions.join(QStringLiteral(" and ")));
        query.Open();
        // Exactly one row must match; no row or several rows answer false.
        if (query.RecordCount() == 1) {
            query.First();
            for (const QString& column : fields) {
                const QString name = column.trimmed();
                // Each requested column becomes a line "NAME=value" in collected.
                collected.add(name + QLatin1Char('=') + query.FieldByName(name).AsString());
            }
            result = true;
        }
    } catch (const std::exception&) {
        result = false;
    }
    // fields becomes either every requested value or nothing, never a partial set.
    fields = result ? collected : StringList();
    return result;
}

namespace {
// Opens the fire brigade's row of KRVFEUERWEHREN on KRVDatabase.
void openFeuerwehr(TZQuery& query, int number) {
    query.SQL.add(QStringLiteral("select * from KRVFEUERWEHREN where ID=:ID"));
    query.ParamByName(QStringLiteral("ID")).SetAsInteger(number);
    query.Open();
}
}  // namespace

bool TgDatamodul::ReadFeuerwehr(int number, QString& dienststelle, QString& feuerwehr,
                                QString& feuerwehrArt) {
    // Cleared first, so a missing row answers false with three empty strings.
    dienststelle.clear();
    feuerwehr.clear();
    feuerwehrArt.clear();
    try {
        TZQuery query(gDBModul ? gDBModul->KRVDatabase : nullptr);
        openFeuerwehr(query, number);
        if (query.IsEmpty()) return false;
        dienststelle = query.FieldByName(QStringLiteral("DIENSTSTELLE")).AsString();
        feuerwehr = query.FieldByName(QStringLiteral("FEUERWEHR")).AsString();
        feuerwehrArt = query.FieldByName(QStringLiteral("FEUERWEHRART")).AsString();
        return true;
    } catch (const std::exception&) {
        // Cleared again, because some outputs may have been filled before the exception.
        dienststelle.clear();
        feuerwehr.clear();
        feuerwehrArt.clear();
        return false;
    }
}

QString TgDatamodul::FeuerwehrBezeichnung(int number) {
    try {
        TZQuery query(gDBModul ? gDBModul->KRVDatabase : nullptr);
        openFeuerwehr(query, number);
        if (query.IsEmpty()) return QString();
        // The three columns are joined by single blanks, for example "A B C". A missing row or an
        // error gives an empty string.
        return query.FieldByName(QStringLiteral("BEZEICHNUNG")).AsString() + QLatin1Char(' ') +
               query.FieldByName(QStringLiteral("DIENSTSTELLE")).AsString() + QLatin1Char(' ') +
               query.FieldByName(QStringLiteral("FEUERWEHR")).AsString();
    } catch (const std::exception&) {
        return QString();
    }
}
