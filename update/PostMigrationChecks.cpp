#include "update/PostMigrationChecks.h"

#include <functional>

#include "app/PageControls.h"
#include "app/ReportException.h"
#include "app/RunProgress.h"
#include "db/DataModules.h"
#include "db/InitialData.h"
#include "db/SystemVar.h"
#include "platform/sql/ZQuery.h"
#include "util/Errors.h"
#include "util/Messages.h"

namespace {

void SetCheckStatus(RunProgress& progress, const char* key) {
    progress.setStatus(Caption(Messages::text(key)));
    progress.processMessages();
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
// whether all went well; commit when it did, else roll back. A connection error or an exception
// is reported and makes the check fail. With swallowErrors an exception other than the
// connection's is not shown: the check ends without commit and answers the result it held.
[[nodiscard]] bool RunCheck(const TConnectionParams& params,
              const std::function<bool(TZConnection&, bool&)>& body, bool swallowErrors = false) {
    TMoxZConnection connection;
    if (!OpenWorkingConnection(connection, params)) return false;
    bool ok = true;
    try {
        ok = body(connection, ok);
    } catch (const std::exception& e) {
        if (!swallowErrors) {
            ReportException(e);
            ok = false;
        }
        gDBModul->RollbackConnection(connection);
        return swallowErrors && ok;
    }
    if (ok)
        gDBModul->CommitConnection(connection);
    else
        gDBModul->RollbackConnection(connection);
    return ok;
}

}  // namespace

bool SetFeuerwehrDienstgrade(const TConnectionParams& params) {
    TMoxZConnection connection;
    if (!OpenWorkingConnection(connection, params)) return false;
    try {
        const bool all = ForEachRow(connection, QStringLiteral("KRVFEUERWEHREN"), [&](TDataSet& r) {
            return SetDienstgradeFeuerwehr(QStringLiteral("ADD"), connection,
                                           r.FieldByName(QStringLiteral("ID")).AsString());
        });
        if (!all) {
            gDBModul->RollbackConnection(connection);
            return false;
        }
        return gDBModul->CommitConnection(connection);
    } catch (const std::exception&) {
        gDBModul->RollbackConnection(connection);
        return false;
    }
}

bool CheckLagerbestaende(const TConnectionParams& params, RunProgress& progress) {
    SetCheckStatus(progress, "CHECK_STOCK");
    return RunCheck(params, [](TZConnection& c, bool&) {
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
        return ForEachRow(c, QStringLiteral("KRVLAGERORTEBESTAND_ZUTEIL"), [&](TDataSet& a) {
            // An allocation that cannot be applied is left out; the others still count.
            try {
                stock.Close();
                stock.ParamByName(QStringLiteral("ID"))
                    .SetAsInteger(a.FieldByName(QStringLiteral("ID")).AsInteger());
                stock.ParamByName(QStringLiteral("LAGERORT"))
                    .SetAsInteger(a.FieldByName(QStringLiteral("LAGERORT")).AsInteger());
                stock.ParamByName(QStringLiteral("BESTANDSSATZ"))
                    .SetAsFloat(a.FieldByName(QStringLiteral("BESTANDSSATZ")).AsFloat());
                const int bestand = a.FieldByName(QStringLiteral("BESTAND")).AsInteger();
                stock.Open();
                if (stock.RecordCount() != 1) return true;
                stock.First();
                gDBModul->EditRecord(stock);
                TField& akt = stock.FieldByName(QStringLiteral("AKTBESTAND"));
                TField& zugeteilt = stock.FieldByName(QStringLiteral("BESTANDZUGETEILT"));
                akt.SetAsInteger(akt.AsInteger() + bestand);
                zugeteilt.SetAsInteger(zugeteilt.AsInteger() + bestand);
                stock.FieldByName(QStringLiteral("VERFUEGBARBESTAND"))
                    .SetAsInteger(akt.AsInteger() - zugeteilt.AsInteger());
                gDBModul->PostRecord(stock);
            } catch (const std::exception&) {
                stock.Cancel();
            }
            return true;
        });
    });
}

bool CheckKostenabrechnung(const TConnectionParams& params, RunProgress& progress) {
    SetCheckStatus(progress, "CHECK_COSTS");
    return RunCheck(
        params,
        [](TZConnection& c, bool& held) {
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
                            r.FieldByName(QStringLiteral("RECHNUNGSSTELLE"))
                                .SetAsInteger(feuerwehr);
                        }))
                        return false;
                }
                return true;
            };
            return ForEachRow(c, QStringLiteral("KRVKOSTENABRECH_KOPF"), [&](TDataSet& head) {
                const QString id = head.FieldByName(QStringLiteral("ID")).AsString();
                const int feuerwehr =
                    head.FieldByName(QStringLiteral("FEUERWEHRNUMMER")).AsInteger();
                held = setOffice(QStringLiteral("KRVKOSTENABRECH_POS"), id, feuerwehr) &&
                       setOffice(QStringLiteral("KRVKOSTENABRECH_RECHTEXT"), id, feuerwehr);
                return held;
            });
        },
        true);
}

bool CheckHydranten(const TConnectionParams& params, RunProgress& progress) {
    SetCheckStatus(progress, "CHECK_HYDRANTS");
    return RunCheck(params, [](TZConnection& c, bool&) {
        return ForEachRow(c, QStringLiteral("KRVHYDRANTEN"), [](TDataSet& r) {
            return ChangeRow(r, [](TDataSet& row) {
                row.FieldByName(QStringLiteral("EIGENE_HYDRANR"))
                    .SetAsString(row.FieldByName(QStringLiteral("HYDRANT_NR")).AsString());
            });
        });
    });
}

bool CheckDigitalAkten(const TConnectionParams& params, RunProgress& progress) {
    return RunCheck(params, [&](TZConnection& c, bool&) {
        // Every row of table gets the next number of counter; a counter that cannot deliver one
        // stops the check (no key is better than a wrong one).
        auto newKeys = [&](const QString& table, const QString& counter) {
            return ForEachRow(c, table, [&](TDataSet& r) {
                const double key = gDBModul->DrawCounterOnConnection(counter, c);
                if (key < 0) return false;
                return ChangeRow(r, [&](TDataSet& row) {
                    row.FieldByName(QStringLiteral("DIGIAKTE_KEY")).SetAsFloat(key);
                });
            });
        };
        SetCheckStatus(progress, "CHECK_OPERATIONS");
        if (!newKeys(QStringLiteral("KRVEINSAETZE"), QStringLiteral("KRVEINSAETZE_DIGIAKTE")))
            return false;
        SetCheckStatus(progress, "CHECK_DUTY_PLANS");
        if (!newKeys(QStringLiteral("KRVDIENSTPLAN"), QStringLiteral("KRVDIENSTPLAN_DIGIAKTE")))
            return false;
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
                           RunProgress& progress) {
    switch (check) {
        case PostMigrationCheck::StockRecount:
            return CheckLagerbestaende(params, progress);
        case PostMigrationCheck::InvoicingOffice:
            return CheckKostenabrechnung(params, progress);
        case PostMigrationCheck::OwnHydrantNumbers:
            return CheckHydranten(params, progress);
        case PostMigrationCheck::DigitalFileKeys:
            return CheckDigitalAkten(params, progress);
    }
    return false;
}

bool RunGatedChecks(const TConnectionParams& params, const QString& previousBuildNr,
                    RunProgress& progress) {
    bool ok = true;
    for (PostMigrationCheck check : ChecksForBuild(previousBuildNr)) {
        if (!RunPostMigrationCheck(check, params, progress)) ok = false;
    }
    return ok;
}
