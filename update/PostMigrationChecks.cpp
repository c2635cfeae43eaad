#include "update/PostMigrationChecks.h"

#include <functional>
#include <limits>
#include <optional>

#include "db/DataModules.h"
#include "db/InitialData.h"
#include "db/SystemVar.h"
#include "sql/ZQuery.h"
#include "ui/Ask.h"
#include "ui/PageControls.h"
#include "ui/ReportException.h"
#include "ui/RunProgress.h"
#include "update/DataMigration.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

void SetCheckStatus(RunProgress& progress, const char* key) {
    progress.setStatus(Caption(Messages::text(key)));
    progress.processMessages();
}

// A column that a check fills and that older versions of the schema lacked.
struct FilledColumn {
    const char* table;
    const char* column;
};
constexpr FilledColumn kStockAllocated{"KRVLAGERORTEBESTAND", "BESTANDZUGETEILT"};
constexpr FilledColumn kOwnHydrantNumber{"KRVHYDRANTEN", "EIGENE_HYDRANR"};
constexpr FilledColumn kOperationKey{"KRVEINSAETZE", "DIGIAKTE_KEY"};
constexpr FilledColumn kDutyPlanKey{"KRVDIENSTPLAN", "DIGIAKTE_KEY"};
constexpr FilledColumn kPoolCategory{"KRVDOKUPOOLSERIENBRIEF", "KATEGORIE_KRVNR"};
constexpr FilledColumn kFilledColumns[] = {kStockAllocated, kOwnHydrantNumber, kOperationKey,
                                           kDutyPlanKey, kPoolCategory};

// True when the old database had the column: the check leaves it to the brigade.
[[nodiscard]] bool HadColumn(const ColumnsBefore& before, const FilledColumn& filled) {
    return before.value(QLatin1String(filled.table)).contains(QLatin1String(filled.column));
}

// A select on connection, opened.
struct Rows {
    TZQuery query;
    Rows(TZConnection& connection, const QString& sql) : query(&connection) {
        query.SQL.add(sql);
        query.Open();
    }
};

// Changes the current row of rows: EditRecord, change, PostRecord. False when one of them failed
// (the record operations show their own errors).
[[nodiscard]] bool ChangeRow(TDataSet& rows, const std::function<void(TDataSet&)>& change) {
    if (!gDBModul->EditRecord(rows)) return false;
    change(rows);
    return gDBModul->PostRecord(rows);
}

// Runs body on every row of "select * from <table>"; stops at the first row it answers false.
[[nodiscard]] bool ForEachRow(TZConnection& connection, const QString& table,
                              const std::function<bool(TDataSet&)>& body) {
    Rows rows(connection, QStringLiteral("select * from ") + table);
    for (rows.query.First(); !rows.query.Eof(); rows.query.Next()) {
        if (!body(rows.query)) return false;
    }
    return true;
}

// The common frame of a check: a working connection of its own; body changes rows and answers
// whether all went well; commit when it did, else roll back. A connection error, an exception or
// a commit that fails is reported and makes the check fail.
[[nodiscard]] bool RunCheck(const TConnectionParams& params,
                            const std::function<bool(TZConnection&)>& body) {
    TMoxZConnection connection;
    if (!OpenWorkingConnection(connection, params)) return false;
    bool ok = false;
    try {
        ok = body(connection);
    } catch (const std::exception& e) {
        ReportException(e);
        ok = false;
    }
    if (ok && gDBModul->CommitConnection(connection)) return true;
    // The check has failed and said why; a roll-back that fails is reported by
    // RollbackConnection, and the server discards the transaction with the connection.
    (void)gDBModul->RollbackConnection(connection);
    return false;
}

// An allocation of stock as KRVLAGERORTEBESTAND_ZUTEIL holds it: the stock row it points to and
// the quantity.
struct Allocation {
    int id = 0;
    int lagerort = 0;
    double bestandssatz = 0;
    int bestand = 0;
};

// The allocation of the current row; none when one of its values does not read as a number.
std::optional<Allocation> ReadAllocation(TDataSet& row) {
    try {
        Allocation a;
        a.id = row.FieldByName(QStringLiteral("ID")).AsInteger();
        a.lagerort = row.FieldByName(QStringLiteral("LAGERORT")).AsInteger();
        a.bestandssatz = row.FieldByName(QStringLiteral("BESTANDSSATZ")).AsFloat();
        a.bestand = row.FieldByName(QStringLiteral("BESTAND")).AsInteger();
        return a;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The three quantities of a stock row once an allocation is added.
struct StockSums {
    int akt = 0;
    int zugeteilt = 0;
    int verfuegbar = 0;
};

// The quantities of the current stock row with bestand added to its stock and its allocated
// stock; none when they do not read as whole numbers or the sums do not fit into the columns.
std::optional<StockSums> SumsWith(TDataSet& stock, int bestand) {
    qint64 akt = 0, zugeteilt = 0;
    try {
        akt = qint64(stock.FieldByName(QStringLiteral("AKTBESTAND")).AsInteger()) + bestand;
        zugeteilt =
            qint64(stock.FieldByName(QStringLiteral("BESTANDZUGETEILT")).AsInteger()) + bestand;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const qint64 verfuegbar = akt - zugeteilt;
    for (qint64 v : {akt, zugeteilt, verfuegbar}) {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return StockSums{int(akt), int(zugeteilt), int(verfuegbar)};
}

// Adds allocation a to the stock row it points to, found with the prepared query stock. False
// only when a statement failed (reported); a stock row that is missing or not unique, and sums
// that cannot be made, pass the allocation over.
[[nodiscard]] bool ApplyAllocation(TZQuery& stock, const Allocation& a) {
    stock.Close();
    stock.ParamByName(QStringLiteral("ID")).SetAsInteger(a.id);
    stock.ParamByName(QStringLiteral("LAGERORT")).SetAsInteger(a.lagerort);
    stock.ParamByName(QStringLiteral("BESTANDSSATZ")).SetAsFloat(a.bestandssatz);
    stock.Open();
    if (stock.RecordCount() != 1) return true;
    stock.First();
    const std::optional<StockSums> sums = SumsWith(stock, a.bestand);
    if (!sums) return true;
    return ChangeRow(stock, [&](TDataSet& row) {
        row.FieldByName(QStringLiteral("AKTBESTAND")).SetAsInteger(sums->akt);
        row.FieldByName(QStringLiteral("BESTANDZUGETEILT")).SetAsInteger(sums->zugeteilt);
        row.FieldByName(QStringLiteral("VERFUEGBARBESTAND")).SetAsInteger(sums->verfuegbar);
    });
}

}  // namespace

bool SetFeuerwehrDienstgrade(const TConnectionParams& params) {
    TMoxZConnection connection;
    if (!OpenWorkingConnection(connection, params)) return false;
    bool all = false;
    try {
        all = ForEachRow(connection, QStringLiteral("KRVFEUERWEHREN"), [&](TDataSet& r) {
            return SetDienstgradeFeuerwehr(QStringLiteral("ADD"), connection,
                                           r.FieldByName(QStringLiteral("ID")).AsString());
        });
    } catch (const std::exception&) {
        all = false;
    }
    if (all && gDBModul->CommitConnection(connection)) return true;
    // The step has failed; a roll-back that fails is reported by RollbackConnection, and the
    // server discards the transaction with the connection.
    (void)gDBModul->RollbackConnection(connection);
    return false;
}

bool CheckLagerbestaende(const TConnectionParams& params, RunProgress& progress,
                         const ColumnsBefore& before) {
    if (HadColumn(before, kStockAllocated)) return true;
    SetCheckStatus(progress, "CHECK_STOCK");
    return RunCheck(params, [](TZConnection& c) {
        const bool reset = ForEachRow(c, QStringLiteral("KRVLAGERORTEBESTAND"), [](TDataSet& r) {
            return ChangeRow(r, [](TDataSet& row) {
                row.FieldByName(QStringLiteral("VERFUEGBARBESTAND"))
                    .SetAsString(row.FieldByName(QStringLiteral("AKTBESTAND")).AsString());
                row.FieldByName(QStringLiteral("BESTANDZUGETEILT")).SetAsInteger(0);
            });
        });
        if (!reset) return false;
        TZQuery stock(&c);
        stock.SQL.add(QStringLiteral(
            "select * from KRVLAGERORTEBESTAND where ID=:ID and LAGERORT=:LAGERORT and "
            "BESTANDSSATZ=:BESTANDSSATZ"));
        return ForEachRow(c, QStringLiteral("KRVLAGERORTEBESTAND_ZUTEIL"), [&](TDataSet& row) {
            // An allocation whose values cannot be read is left out; the others still count.
            const std::optional<Allocation> allocation = ReadAllocation(row);
            return !allocation || ApplyAllocation(stock, *allocation);
        });
    });
}

bool CheckKostenabrechnung(const TConnectionParams& params, RunProgress& progress) {
    SetCheckStatus(progress, "CHECK_COSTS");
    return RunCheck(params, [](TZConnection& c) {
        // Gives every row of table of the head with RECHNUNGSSTELLE -1 the head's brigade.
        auto setOffice = [&](const QString& table, const QString& head, int feuerwehr) {
            TZQuery rows(&c);
            rows.SQL.add(QStringLiteral("select * from ") + table +
                         QStringLiteral(" where ID=:ID and RECHNUNGSSTELLE=:RECHNUNGSSTELLE"));
            rows.ParamByName(QStringLiteral("ID")).SetAsString(head);
            rows.ParamByName(QStringLiteral("RECHNUNGSSTELLE")).SetAsInteger(-1);
            rows.Open();
            for (rows.First(); !rows.Eof(); rows.Next()) {
                if (!ChangeRow(rows, [&](TDataSet& r) {
                        r.FieldByName(QStringLiteral("RECHNUNGSSTELLE")).SetAsInteger(feuerwehr);
                    }))
                    return false;
            }
            return true;
        };
        return ForEachRow(c, QStringLiteral("KRVKOSTENABRECH_KOPF"), [&](TDataSet& head) {
            const QString id = head.FieldByName(QStringLiteral("ID")).AsString();
            const int feuerwehr = head.FieldByName(QStringLiteral("FEUERWEHRNUMMER")).AsInteger();
            return setOffice(QStringLiteral("KRVKOSTENABRECH_POS"), id, feuerwehr) &&
                   setOffice(QStringLiteral("KRVKOSTENABRECH_RECHTEXT"), id, feuerwehr);
        });
    });
}

bool CheckHydranten(const TConnectionParams& params, RunProgress& progress,
                    const ColumnsBefore& before) {
    if (HadColumn(before, kOwnHydrantNumber)) return true;
    SetCheckStatus(progress, "CHECK_HYDRANTS");
    return RunCheck(params, [](TZConnection& c) {
        return ForEachRow(c, QStringLiteral("KRVHYDRANTEN"), [](TDataSet& r) {
            return ChangeRow(r, [](TDataSet& row) {
                row.FieldByName(QStringLiteral("EIGENE_HYDRANR"))
                    .SetAsString(row.FieldByName(QStringLiteral("HYDRANT_NR")).AsString());
            });
        });
    });
}

bool CheckDigitalAkten(const TConnectionParams& params, RunProgress& progress,
                       const ColumnsBefore& before) {
    const bool operations = !HadColumn(before, kOperationKey);
    const bool dutyPlans = !HadColumn(before, kDutyPlanKey);
    const bool pool = !HadColumn(before, kPoolCategory);
    if (!operations && !dutyPlans && !pool) return true;
    return RunCheck(params, [&](TZConnection& c) {
        // Every row of table gets the next number of counter; a counter that cannot deliver one
        // stops the check (no key is better than a wrong one).
        auto newKeys = [&](const QString& table, const QString& counter) {
            return ForEachRow(c, table, [&](TDataSet& r) {
                const double key = gDBModul->DrawCounterOnConnection(counter, c);
                if (key < 0) {
                    ShowKeyedError("CHECK_COUNTER_FAILED", {counter});
                    return false;
                }
                return ChangeRow(r, [&](TDataSet& row) {
                    row.FieldByName(QStringLiteral("DIGIAKTE_KEY")).SetAsFloat(key);
                });
            });
        };
        if (operations) {
            SetCheckStatus(progress, "CHECK_OPERATIONS");
            if (!newKeys(QStringLiteral("KRVEINSAETZE"), QStringLiteral("KRVEINSAETZE_DIGIAKTE")))
                return false;
        }
        if (dutyPlans) {
            SetCheckStatus(progress, "CHECK_DUTY_PLANS");
            if (!newKeys(QStringLiteral("KRVDIENSTPLAN"), QStringLiteral("KRVDIENSTPLAN_DIGIAKTE")))
                return false;
        }
        if (!pool) return true;
        SetCheckStatus(progress, "CHECK_DOCUMENT_POOL");
        return ForEachRow(c, QStringLiteral("KRVDOKUPOOLSERIENBRIEF"), [](TDataSet& r) {
            if (r.FieldByName(QStringLiteral("KATEGORIE")).AsString().isEmpty() ||
                !r.FieldByName(QStringLiteral("KATEGORIE_KRVNR")).AsString().isEmpty())
                return true;
            return ChangeRow(r, [](TDataSet& row) {
                row.FieldByName(QStringLiteral("KATEGORIE_KRVNR"))
                    .SetAsInteger(gSystemVar.FeuerwehrNummer);
            });
        });
    });
}

bool RunPostMigrationCheck(PostMigrationCheck check, const TConnectionParams& params,
                           RunProgress& progress, const ColumnsBefore& before) {
    switch (check) {
        case PostMigrationCheck::StockRecount:
            return CheckLagerbestaende(params, progress, before);
        case PostMigrationCheck::InvoicingOffice:
            return CheckKostenabrechnung(params, progress);
        case PostMigrationCheck::OwnHydrantNumbers:
            return CheckHydranten(params, progress, before);
        case PostMigrationCheck::DigitalFileKeys:
            return CheckDigitalAkten(params, progress, before);
    }
    return false;
}

bool RunGatedChecks(const TConnectionParams& params, const QString& previousBuildNr,
                    const QString& installDir, RunProgress& progress) {
    const QList<PostMigrationCheck> checks = ChecksForBuild(previousBuildNr);
    ColumnsBefore before;
    // No build number: an older version's database, or one that an installation left without
    // one. The columns the old database had tell them apart.
    if (previousBuildNr.trimmed().isEmpty() && !checks.isEmpty()) {
        QStringList tables;
        for (const FilledColumn& filled : kFilledColumns)
            tables.append(QLatin1String(filled.table));
        try {
            before = MigrationExportColumns(installDir, tables);
        } catch (const std::exception& e) {
            ReportException(e);
            return false;
        }
    }
    bool ok = true;
    for (PostMigrationCheck check : checks) {
        if (!RunPostMigrationCheck(check, params, progress, before)) ok = false;
    }
    return ok;
}
