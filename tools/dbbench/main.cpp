// Measures the database layer on both test servers: rows per second for appending and posting
// rows (one transaction) and for reading them back through a uni-directional select.
//
//   dbbench [rows]      (default 20000; server settings from run/servers.env)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "sql/ZQuery.h"
#include "util/Errors.h"

namespace {

// One server to measure: its display name, the protocol string given to the connection, and the
// prefix of its environment variables.
struct Server {
    const char* name;
    const char* protocol;
    const char* prefix;  // environment prefix of servers.env
};

// "KORV_MYSQL_" with "HOST" reads KORV_MYSQL_HOST, and the result is empty when it is unset.
QString env(const char* prefix, const char* name) {
    return qEnvironmentVariable((QByteArray(prefix) + name).constData());
}

void configure(TZConnection& c, const Server& s) {
    c.HostName = env(s.prefix, "HOST");
    // An unset or non-numeric port becomes 0.
    c.Port = env(s.prefix, "PORT").toInt();
    c.User = env(s.prefix, "USER");
    c.Password = env(s.prefix, "PASSWORD");
    c.Protocol = QString::fromLatin1(s.protocol);
}

const char* kCreate =
    "CREATE TABLE KRVBENCH (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), VORNAME "
    "VARCHAR(40), "
    "AKTIV CHAR(1), BETRAG NUMERIC(15,2), GEBURT DATE, FIRST_TIME TIME, LAST_DATE DATE, NR BIGINT)";

// Each call works in a new database, times appending and posting rows in one transaction, then
// times reading them back, and drops the database on success and on an exception. For MySQL, the
// admin connection stays open for the final DROP. For Firebird, the database is a file that is
// removed at the end.
void run(const Server& s, int rows, QTextStream& out) {
    const bool mysql = QByteArray(s.protocol) == "mysql";
    TMoxZConnection admin;
    configure(admin, s);
    QString database;
    if (mysql) {
        // The process id keeps concurrent runs apart.
        database = QStringLiteral("korv_bench_%1").arg(QCoreApplication::applicationPid());
        admin.Connect();
        admin.ExecuteDirect(
            QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(database));
    } else {
        database = env("KORV_FB_", "DIR") +
                   QStringLiteral("/bench_%1.fdb").arg(QCoreApplication::applicationPid());
        admin.Database = database;
        // The admin connection opens once with the line from CreateNewDatabaseLine and then
        // closes. The later cleanup only removes the file.
        admin.Properties.add(CreateNewDatabaseLine(admin));
        admin.Connect();
        admin.Disconnect();
        admin.Properties.clear();
    }
    try {
        TMoxZConnection c;
        configure(c, s);
        c.Database = database;
        // With AutoCommit off, the table is committed on its own, and all appended rows are
        // committed together in the timed part.
        c.AutoCommit = false;
        c.TransactIsolationLevel = TZTransactIsolationLevel::tiReadCommitted;
        c.Connect();
        c.ExecuteDirect(QString::fromLatin1(kCreate));
        c.Commit();

        QElapsedTimer timer;
        timer.start();
        {
            TZQuery q(&c);
            q.SetUniDirectional(true);
            q.SQL.add(QStringLiteral("select * from KRVBENCH"));
            // The append query opens on the empty table only to obtain its fields.
            q.Open();
            for (int i = 1; i <= rows; ++i) {
                q.Append();
                q.FieldByName(QStringLiteral("ID")).SetAsInteger(i);
                q.FieldByName(QStringLiteral("NAME"))
                    .SetAsString(QStringLiteral("Müller-Lüdenscheidt %1").arg(i));
                q.FieldByName(QStringLiteral("VORNAME")).SetAsString(QStringLiteral("Jürgen"));
                q.FieldByName(QStringLiteral("AKTIV")).SetAsBoolean(i % 2 == 0);
                // The amount goes in as text: row 7 stores "7.25".
                q.FieldByName(QStringLiteral("BETRAG")).SetAsString(QStringLiteral("%1.25").arg(i));
                q.FieldByName(QStringLiteral("GEBURT"))
                    .SetAsDate(QDate(1970, 1, 1).addDays(i % 10000));
                q.FieldByName(QStringLiteral("FIRST_TIME")).SetAsTime(QTime(12, 0, 0));
                q.FieldByName(QStringLiteral("LAST_DATE")).SetAsDate(QDate(2012, 12, 9));
                // Row 1 gets 201212090000001.
                q.FieldByName(QStringLiteral("NR")).SetAsLargeInt(201212090000000LL + i);
                q.Post();
            }
            c.Commit();
        }
        // The append time includes the commit.
        const double appendSeconds = timer.nsecsElapsed() / 1e9;

        timer.restart();
        // Converting every field to text makes the read do real work; the checksum itself is never
        // printed.
        qint64 checksum = 0;
        int read = 0;
        {
            TZQuery q(&c);
            q.SetUniDirectional(true);
            q.SQL.add(QStringLiteral("select * from KRVBENCH"));
            q.Open();
            // Rates use the rows actually read, not the rows requested.
            for (; !q.Eof(); q.Next()) {
                for (int f = 0; f < q.FieldCount(); ++f) checksum += q.Fields(f).AsString().size();
                ++read;
            }
        }
        const double readSeconds = timer.nsecsElapsed() / 1e9;
        c.Commit();
        out << QStringLiteral(
                   "%1: append+post %2 rows/s (%3 rows in %4 s); read %5 rows/s (%6 rows in %7 "
                   "s)\n")
                   .arg(QLatin1String(s.name))
                   .arg(rows / appendSeconds, 0, 'f', 0)
                   .arg(rows)
                   .arg(appendSeconds, 0, 'f', 2)
                   .arg(read / readSeconds, 0, 'f', 0)
                   .arg(read)
                   .arg(readSeconds, 0, 'f', 2);
        out.flush();
        (void)checksum;
    } catch (...) {
        // After cleanup the exception is rethrown so main reports it.
        if (mysql)
            admin.ExecuteDirect(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
        else
            QFile::remove(database);
        throw;
    }
    if (mysql)
        admin.ExecuteDirect(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
    else
        QFile::remove(database);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives 0 and ends in the usage message with exit code 2.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    QTextStream out(stdout);
    if (rows <= 0) {
        std::fprintf(stderr, "usage: dbbench [rows]\n");
        return 2;
    }
    const Server servers[] = {{"MariaDB", "mysql", "KORV_MYSQL_"},
                              {"Firebird", "firebird-1.5", "KORV_FB_"}};
    int result = 0;
    for (const Server& s : servers) {
        // An unconfigured server is skipped and marks the run as failed, but the other server is
        // still measured.
        if (env(s.prefix, "HOST").isEmpty()) {
            std::fprintf(stderr, "%s: no settings (source run/servers.env)\n", s.name);
            result = 1;
            continue;
        }
        try {
            run(s, rows, out);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", s.name, e.what());
            result = 1;
        }
    }
    // 0 only when every server was configured and measured without an Exception.
    return result;
}
