#pragma once
// A database of its own for migration tests: the test's schema or database file on the server of
// the test parameter, an installation directory whose Datenbank folder holds the current scripts,
// the data modules, and the context the migration steps run with.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <map>

#include "db/ConnectionSetup.h"
#include "db/DataModules.h"
#include "install/DatabaseCreation.h"
#include "sql/TableInfo.h"
#include "support/ProductSchema.h"
#include "support/TempDir.h"
#include "ui/RunProgress.h"
#include "update/DataMigration.h"

// The path of a script of the older database version kept in data/older.
inline QString OlderScriptPath(bool mysql) {
    return qEnvironmentVariable("KORV_SOURCE_DIR") +
           (mysql ? QStringLiteral("/data/older/MYSQL_KORVANA.SQL")
                  : QStringLiteral("/data/older/FB_KORVANA.SQL"));
}

// The product tables of the connection's database (views left out), upper case.
inline QStringList ProductTableNames(TZConnection& c) {
    StringList all;
    c.GetTableNames(QString(), all);
    QStringList tables;
    for (int i = 0; i < all.count(); ++i) {
        if (IsProductObjectName(all[i]) && !all[i].toUpper().startsWith(QLatin1String("VIEW_")))
            tables.append(all[i]);
    }
    return tables;
}

// The value a filled row holds in column c of row r (1-based); keys differ from row to row.
inline QVariant FillValue(const TColumnInfo& c, int r, int column) {
    switch (c.type) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar: {
            if (c.size == 1) return r % 2 ? QStringLiteral("T") : QStringLiteral("F");
            const QString text = QStringLiteral("%1-%2 äöüß \"'<&>").arg(r).arg(column);
            return text.left(c.size);
        }
        case TFieldType::ftSmallint:
            return r * 10 + column % 10;
        case TFieldType::ftInteger:
            return c.key ? r : r * 1000 + column;
        case TFieldType::ftLargeint:
            return c.key ? qint64(r) : 10000000000LL + r * 1000 + column;
        case TFieldType::ftFloat:
            return r + 0.25;
        case TFieldType::ftBCD: {
            QString v = QString::number(r % 9 + 1);
            if (c.scale > 0) v += '.' + QString(c.scale, QLatin1Char('5'));
            return v;
        }
        case TFieldType::ftBoolean:
            return r % 2 == 1;
        case TFieldType::ftDate:
            return QDate(2019, 3, 1).addDays(r * 31 + column);
        case TFieldType::ftTime:
            return QTime(7, 30 + r, column % 60);
        case TFieldType::ftDateTime:
            return QDateTime(QDate(2021, 12, 24).addDays(r), QTime(18, r, column % 60));
        case TFieldType::ftMemo:
            return QStringLiteral("Zeile %1\r\nzweite Zeile\tmit Tab, äöü und \x01 Steuerzeichen")
                .arg(r);
        case TFieldType::ftBlob: {
            QByteArray bytes;
            for (int i = 0; i < 300; ++i) bytes.append(char((i * 7 + r) & 0xff));
            return bytes;
        }
        default:
            return QVariant();
    }
}

// Fills every product table of c with rows rows and commits.
inline void FillProductTables(TZConnection& c, int rows) {
    for (const QString& table : ProductTableNames(c)) {
        TZQuery q(&c);
        q.SQL.add(QStringLiteral("select * from ") + table);
        q.Open();
        const auto info = c.TableInfo(table);
        for (int r = 1; r <= rows; ++r) {
            q.Append();
            for (int i = 0; i < q.FieldCount(); ++i) {
                const int col = info->indexOf(q.Fields(i).FieldName());
                q.Fields(i).SetValue(FillValue(info->columns.at(col), r, i));
            }
            q.Post();
        }
        q.Close();
    }
    c.Commit();
}

// Gives the database of c the version record "DEF" of build (empty: a record without build
// numbers, as installations left it before they recorded their build) and commits.
inline void InsertVersionRecord(TZConnection& c, const QString& build) {
    const QString number = build.isEmpty() ? QStringLiteral("null") : build;
    c.ExecuteDirect(QStringLiteral("insert into SYS_PRG_DB_VERSION (ID, PRG_VERSION, DB_VERSION, "
                                   "PRG_BUILD_NR, DB_BUILD_NR) values ('DEF', '2.3.4', '2.3.4', ") +
                    number + QStringLiteral(", ") + number + QStringLiteral(")"));
    c.Commit();
}

// The rows of a table as texts of the given columns, sorted: a checksum that does not depend on
// the order in which the server returns the rows.
inline QStringList RowTexts(TZConnection& c, const QString& table, const QStringList& columns) {
    TZQuery q(&c);
    q.SQL.add(QStringLiteral("select * from ") + table);
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList values;
        for (const QString& col : columns) {
            const TField& f = q.FieldByName(col);
            values.append(f.IsNull() ? QStringLiteral("<NULL>")
                          : f.DataType() == TFieldType::ftBlob
                              ? QString::fromLatin1(f.Value().toByteArray().toHex())
                              : f.AsString());
        }
        rows.append(values.join(QStringLiteral("|")));
    }
    rows.sort();
    return rows;
}

// The column names of a table, upper case.
inline QStringList ColumnNames(TZConnection& c, const QString& table) {
    QStringList names;
    for (const TColumnInfo& col : c.TableInfo(table, true)->columns)
        names.append(col.name.toUpper());
    return names;
}

// The fixture: the test's database, an installation directory and the migration context.
class MigrationTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        if (HasFatalFailure()) return;
        SetServerPorts(DbEnv("KORV_MYSQL_PORT").toInt(), DbEnv("KORV_FB_PORT").toInt());
        installDir_ = dir_.path() + QLatin1Char('/');
        QDir().mkpath(installDir_ + QStringLiteral("Datenbank"));
        for (const char* name : {"FB_KORVANA.SQL", "MYSQL_KORVANA.SQL"}) {
            const QString n = QString::fromLatin1(name);
            QFile::copy(qEnvironmentVariable("KORV_SOURCE_DIR") + QStringLiteral("/data/") + n,
                        installDir_ + QStringLiteral("Datenbank/") + n);
        }
        gSystemVar.FeuerwehrNummer = 10000000;
    }

    void TearDown() override {
        connection_.Disconnect();
        if (!IsMySql()) {
            // The schema step may have moved the old database file aside.
            const QFileInfo db(Database());
            for (const QString& f : db.dir().entryList({db.fileName() + QStringLiteral(".*")}))
                DropFirebirdDatabase(db.dir().filePath(f));
        }
        DbTest::TearDown();
    }

    // Builds the schema of the given script (empty: the current one) in the test's database.
    void MakeSchema(const QString& script = QString()) {
        TMoxZConnection c;
        Configure(c);
        RunSchemaScript(c, IsMySql(), Database(), true, script);
    }

    // The connection fields of the update page for the test's database.
    TConnectionParams Params() const {
        return ConnectionParamsFor(Settings(), Database(), IsMySql());
    }

    // The context of the migration steps.
    MigrationContext Context() {
        MigrationContext c;
        c.params = Params();
        c.installDir = installDir_;
        c.connection = &connection_;
        c.overall = &overall_;
        c.current = &current_;
        return c;
    }

    TgDatamodul datamodul_;
    TgDBModul dbmodul_;
    TempDir dir_;
    QString installDir_;
    TMoxZConnection connection_;
    NoRunProgress overall_;
    NoRunProgress current_;
};
