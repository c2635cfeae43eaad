// Times the data migration of an update on one of the private test servers: makes a database of
// the current schema, fills `tables` product tables with `rows` rows in all, then runs the
// migration export, the schema step and the migration import on it, and prints
//   DATABASE=<schema or database file>   ROWS=<rows>   EXPORT=<s>   SCHEMA=<s>   IMPORT=<s>
//   OURS=<s>   PEAK_RSS_KB=<kB of the migration>   CHECK=<rows found after the import>
// and for each phase <PHASE>_CPU=<s of our processor time> and <PHASE>_SERVER_CPU=<s of the
// server's, when KORV_BENCH_SERVER_PID names the server process; 0 otherwise>.
// The database stays (the caller runs the servers' own tools on it and drops it).
//
//   migbench mysql|firebird ROWS TABLES WORKDIR      (settings from run/servers.env)

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "db/DataModules.h"
#include "db/DefaultValues.h"
#include "sql/TableInfo.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/RunProgress.h"
#include "update/BatchInsertTable.h"
#include "update/DataMigration.h"
#include "util/Errors.h"

namespace {

QString env(const char* name) {
    return qEnvironmentVariable(name);
}

// CPU seconds (user + system) this process has used so far.
double ownCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the server process of KORV_BENCH_SERVER_PID has used so far; 0 when unknown.
double serverCpuSeconds() {
    const QString pid = env("KORV_BENCH_SERVER_PID");
    if (pid.isEmpty()) return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QString text = QString::fromLatin1(stat.readAll());
    // The fields after the command name in parentheses; utime and stime are the 14th and 15th.
    const QStringList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

// Wall, own CPU and server CPU seconds of one phase.
struct PhaseClock {
    QElapsedTimer wall;
    double own = ownCpuSeconds();
    double server = serverCpuSeconds();
    PhaseClock() { wall.start(); }
    // Prints NAME=<wall>, NAME_CPU=<own CPU>, NAME_SERVER_CPU=<server CPU> and restarts.
    double lap(const char* name) {
        const double seconds = wall.nsecsElapsed() / 1e9;
        const double nowOwn = ownCpuSeconds(), nowServer = serverCpuSeconds();
        std::printf("%s=%.2f\n%s_CPU=%.2f\n%s_SERVER_CPU=%.2f\n", name, seconds, name, nowOwn - own,
                    name, nowServer - server);
        own = nowOwn;
        server = nowServer;
        wall.restart();
        return seconds;
    }
};

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A value of column c for row r; keys are the row number.
QVariant value(const TField& f, qint64 r) {
    const int i = f.Index();
    switch (f.DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
            if (f.Size() == 1) return r % 2 ? QStringLiteral("T") : QStringLiteral("F");
            return (f.IsKey() ? QString::number(r)
                              : QStringLiteral("Wert %1 der Spalte %2 äöü").arg(r).arg(i))
                .left(f.Size());
        case TFieldType::ftSmallint:
            return int(r % 30000);
        case TFieldType::ftInteger:
            return f.IsKey() ? r : r % 100000 + i;
        case TFieldType::ftLargeint:
            return f.IsKey() ? r : 10000000000LL + r;
        case TFieldType::ftFloat:
            return double(r) / 4;
        case TFieldType::ftBCD:
            return QString::number(r % 1000) + (f.Scale() > 0 ? QStringLiteral(".5") : QString());
        case TFieldType::ftDate:
            return QDate(2000, 1, 1).addDays(r % 9000);
        case TFieldType::ftTime:
            return QTime(0, 0).addSecs(int(r % 86400));
        case TFieldType::ftDateTime:
            return QDateTime(QDate(2000, 1, 1).addDays(r % 9000), QTime(12, 0));
        case TFieldType::ftMemo:
            return QStringLiteral("Bemerkung zu Zeile %1\r\nmit zweiter Zeile").arg(r);
        default:
            return QVariant();
    }
}

// Product tables whose new rows need no look-up of their own (no counter, no parameter) and
// that have no binary columns, in the server's order.
QStringList benchTables(TZConnection& c, int count) {
    StringList all;
    c.GetTableNames(QString(), all);
    QStringList tables;
    for (int i = 0; i < all.count() && tables.size() < count; ++i) {
        const QString name = all[i].toUpper();
        if (!name.startsWith("KRV") || name.startsWith("VIEW")) continue;
        bool plain = true;
        for (const DefaultValue& d : TableDefaults(name)) {
            if (d.kind == DefaultKind::Counter || d.kind == DefaultKind::InvoicingOffice)
                plain = false;
        }
        for (const TColumnInfo& col : c.TableInfo(name)->columns) {
            if (col.type == TFieldType::ftBlob) plain = false;
        }
        if (plain && c.TableInfo(name)->columns.size() >= 6) tables.append(all[i]);
    }
    return tables;
}

void fill(TZConnection& c, const QStringList& tables, qint64 rows) {
    for (int t = 0; t < tables.size(); ++t) {
        const qint64 n = rows / tables.size() + (t < rows % tables.size() ? 1 : 0);
        BatchInsertTable table(c, tables.at(t));
        table.Open();
        for (qint64 r = 1; r <= n; ++r) {
            table.Append();
            for (int i = 0; i < table.FieldCount(); ++i)
                table.Fields(i).SetValue(value(table.Fields(i), r));
            table.Post();
        }
        table.Flush();
    }
    c.Commit();
}

qint64 countRows(TZConnection& c, const QStringList& tables) {
    qint64 n = 0;
    for (const QString& t : tables) {
        TZQuery q(&c);
        q.SQL.add(QStringLiteral("select count(*) from ") + t);
        q.Open();
        n += q.Fields(0).AsLargeInt();
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: migbench mysql|firebird ROWS TABLES WORKDIR\n");
        return 2;
    }
    const bool mysql = args.at(1) == QLatin1String("mysql");
    const qint64 rows = args.at(2).toLongLong();
    const int tableCount = args.at(3).toInt();
    const QString work = QDir(args.at(4)).absolutePath() + '/';
    TgDatamodul datamodul;
    TgDBModul dbmodul;
    // Messages are printed, never waited for.
    SetMessageAnswerer([](TMoxMessageDlg&) { return 0; });
    ScriptedMessageAnswers answers;
    SetServerPorts(env("KORV_MYSQL_PORT").toInt(), env("KORV_FB_PORT").toInt());

    TConnectionParams params;
    params.mySql = mysql;
    params.hostName = env(mysql ? "KORV_MYSQL_HOST" : "KORV_FB_HOST");
    params.user = env(mysql ? "KORV_MYSQL_USER" : "KORV_FB_USER");
    params.password = env(mysql ? "KORV_MYSQL_PASSWORD" : "KORV_FB_PASSWORD");
    params.database =
        mysql ? QStringLiteral("korv_migbench_%1").arg(app.applicationPid())
              : env("KORV_FB_DIR") + QStringLiteral("/migbench_%1.fdb").arg(app.applicationPid());
    QDir().mkpath(work + "Datenbank");
    const QString source = QStringLiteral(KORV_SOURCE_DIR) + "/data/";
    for (const char* name : {"FB_KORVANA.SQL", "MYSQL_KORVANA.SQL"})
        QFile::copy(source + name, work + "Datenbank/" + name);

    TMoxZConnection shared;
    NoRunProgress overall, current;
    MigrationContext context{params, work, &shared, &overall, &current};
    try {
        if (mysql) {
            TMoxZConnection admin;
            admin.HostName = params.hostName;
            admin.Port = ServerPort(QStringLiteral("mysql"));
            admin.User = params.user;
            admin.Password = params.password;
            admin.Protocol = QStringLiteral("mysql");
            admin.Connect();
            admin.ExecuteDirect(
                QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(params.database));
        }
        std::printf("DATABASE=%s\n", qPrintable(params.database));
        std::fflush(stdout);
        if (!RunSchemaStep(context)) throw Exception(answers.texts().join('\n'));
        shared.Disconnect();
        QStringList tables;
        {
            TMoxZConnection c;
            ConfigureWorkingConnection(c, params);
            c.Connect();
            tables = benchTables(c, tableCount);
            fill(c, tables, rows);
        }
        std::printf("TABLES=%s\nROWS=%lld\n", qPrintable(tables.join(',')), rows);
        std::fflush(stdout);
        const long rssBefore = peakRssKb();
        PhaseClock clock;
        if (!ExportMigrationData(context)) throw Exception(answers.texts().join('\n'));
        const double exportSeconds = clock.lap("EXPORT");
        if (!RunSchemaStep(context)) throw Exception(answers.texts().join('\n'));
        const double schemaSeconds = clock.lap("SCHEMA");
        if (!ImportMigrationData(context)) throw Exception(answers.texts().join('\n'));
        const double importSeconds = clock.lap("IMPORT");
        TMoxZConnection c;
        ConfigureWorkingConnection(c, params);
        c.Connect();
        std::printf("OURS=%.2f\n", exportSeconds + schemaSeconds + importSeconds);
        std::printf("PEAK_RSS_KB=%ld\nRSS_BEFORE_KB=%ld\nCHECK=%lld\n", peakRssKb(), rssBefore,
                    countRows(c, tables));
        QDir(work + "SetupImpExp").removeRecursively();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "migbench: %s\n", e.what());
        return 1;
    }
}
