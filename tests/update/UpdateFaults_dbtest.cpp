// The update under faults: a populated installation on each server is updated by the setup's
// update run in a child process (tests/update/faults/UpdateFaultDriver.cpp), and one fault is
// injected at a known step, found by following the run's status texts: the database server
// stopped or killed in the middle of the export, the schema step or the import; the disk full
// while the export or the program backup is written; a program file held open by another
// process; the setup itself killed at a step, and then started again for the same update.
//
// The scene's version record holds the current build, or (in a run without a fault and in every
// other round of the long form) none, on a database that has every column: no check that fills a
// column applies, so every value of every row is compared (the rows of the tables an update
// refreshes may also be as a complete update leaves them).
//
// Afterwards: the database holds every row it held before, or the rows are complete in the
// migration export (or the old Firebird database file) that a message named; the program files
// are the old ones or the new ones byte for byte, or the old ones are complete in the program
// backup that a message named; no run reported success it did not have.
//
// The harness runs its own MariaDB and Firebird servers (scripts/servers.sh with the run
// directory <build>/fault-run), which it stops and kills: the shared test servers are never
// touched. Without settings it runs the short form (a handful of faults per server, for CI).
// KORV_FAULT_RUNS=n runs n faults per server over every kind and step with random positions
// (scripts/fault-update.sh), KORV_FAULT_SEED repeats a sequence, KORV_FAULT_REPORT names a file
// that gets one line per fault, and KORV_FAULT_DISK=tmpfs makes the disk full with a real small
// tmpfs instead of the preloaded library (as root where mounting is allowed); with
// KORV_FAULT_VERBOSE every run's log is printed; with KORV_FAULT_KEEP_SERVERS the servers keep
// running at the end (several harness processes at once); KORV_FAULT_ONLY="setup killed at import"
// (for example) runs only the faults of that kind and step.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <functional>
#include <optional>

#include "cds/PacketStream.h"
#include "db/DataModules.h"
#include "db/TableBundle.h"
#include "support/HeldFile.h"
#include "support/MigrationFixture.h"
#include "support/UpdateScene.h"
#include "update/DataMigration.h"
#include "update/ProgramBackup.h"

namespace {

constexpr int kRowsPerTable = 12;        // rows in every product table
constexpr int kExtraProgramFiles = 120;  // program files that the update replaces
constexpr int kDriverTimeoutMs = 600000;

// ---------------------------------------------------------------------------------------------
// The harness's own servers.

QString FaultRunDir() {
    return qEnvironmentVariable("KORV_BINARY_DIR") + QStringLiteral("/fault-run");
}

// Runs scripts/servers.sh with the harness's run directory; its output, and whether it succeeded.
bool ServersScript(const QString& command, QString* output = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KORV_RUN_DIR", FaultRunDir());
    env.insert("KORV_MYSQL_PORT_BASE", "13306");
    env.insert("KORV_FB_PORT_BASE", "13050");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", {SourceFile("scripts/servers.sh"), command});
    const bool ok =
        p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return ok;
}

// Starts what is not running of the pair and points this process's server settings at it.
bool StartFaultServers(QString& error) {
    if (!ServersScript("start", &error)) return false;
    QFile env(FaultRunDir() + "/servers.env");
    if (!env.open(QIODevice::ReadOnly)) {
        error = "no " + env.fileName();
        return false;
    }
    for (const QByteArray& line : env.readAll().split('\n')) {
        if (!line.startsWith("export ")) continue;
        const qsizetype eq = line.indexOf('=');
        qputenv(line.mid(7, eq - 7).constData(), line.mid(eq + 1));
    }
    return true;
}

// Stops the harness's servers at the end of the test program when it started them.
class FaultServersEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        if (started && !qEnvironmentVariableIsSet("KORV_FAULT_KEEP_SERVERS")) ServersScript("stop");
    }
    static inline bool started = false;
};
[[maybe_unused]] auto* const gFaultServers =
    ::testing::AddGlobalTestEnvironment(new FaultServersEnvironment);

// The pid of the harness's server of the given kind; 0 when there is none.
pid_t ServerPid(bool mySql) {
    const QString file =
        FaultRunDir() + (mySql ? "/mariadb/mariadbd.pid" : "/firebird/firebird.pid");
    return pid_t(readFile(file).trimmed().toInt());
}

// Ends the server: SIGKILL, or SIGTERM for an orderly stop; waits until it is gone.
void EndServer(bool mySql, bool kill) {
    const pid_t pid = ServerPid(mySql);
    if (pid <= 0) return;
    ::kill(pid, kill ? SIGKILL : SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (::kill(pid, 0) == 0 && waited.elapsed() < 60000) QThread::msleep(20);
}

// ---------------------------------------------------------------------------------------------
// Faults.

enum class Fault { ServerStop, ServerKill, DiskFull, HeldFile, SetupKill };

const char* FaultName(Fault f) {
    switch (f) {
        case Fault::ServerStop:
            return "server stopped";
        case Fault::ServerKill:
            return "server killed";
        case Fault::DiskFull:
            return "disk full";
        case Fault::HeldFile:
            return "file held open";
        case Fault::SetupKill:
            return "setup killed";
    }
    return "";
}

// A step of the update run as its status texts show it: the fault hits at the n-th status text
// that begins with status, n chosen at random up to occurrences.
struct Step {
    const char* name;
    const char* status;
    int occurrences;
};

const Step kConnection{"connection check", "Datenbankverbindung wird überprüft", 1};
const Step kExport{"export", "Exportiere Tabelle (", 90};
const Step kBackup{"program backup", "Aktuelle Programmversion wird gesichert", 1};
const Step kFiles{"program files", "Kopiere Datei (", kExtraProgramFiles};
const Step kSchema{"schema step", "Erstelle Datenbank", 1};
const Step kImport{"import", "Importiere Tabelle (", 90};
const Step kSearches{"system searches", "Aktiviere Systemsuche", 1};
const Step kLayouts{"print layouts", "Aktiviere System-Drucklayouts", 1};
const Step kInitialData{"initial data", "Setze Standardwerte", 1};
const Step kRemove{"removing the backup", "Sicherungsdateien werden entfernt", 1};

// True when a line of the driver's log is a status text that begins with status (some status
// texts come in quotes).
bool IsStatus(QString line, const char* status) {
    const QString prefix = QStringLiteral("korvana.status: ");
    if (!line.startsWith(prefix)) return false;
    line.remove(0, prefix.size());
    if (line.startsWith('"')) line.remove(0, 1);
    return line.startsWith(QString::fromUtf8(status));
}

// The build number of the scene's version record: the current package's, or none (as an
// installation left it that did not record its build) on a database that has every column.
enum class SceneBuild { Current, Empty };

struct FaultCase {
    Fault fault;
    Step step;
    SceneBuild build = SceneBuild::Current;
};

// Every fault at every step it applies to.
QList<FaultCase> AllFaults() {
    QList<FaultCase> all;
    for (Fault f : {Fault::ServerStop, Fault::ServerKill})
        for (const Step& s : {kExport, kSchema, kImport}) all.append({f, s});
    all.append({Fault::DiskFull, kExport});
    all.append({Fault::DiskFull, kBackup});
    all.append({Fault::HeldFile, kBackup});
    for (const Step& s : {kConnection, kExport, kBackup, kFiles, kSchema, kImport, kSearches,
                          kLayouts, kInitialData, kRemove})
        all.append({Fault::SetupKill, s});
    return all;
}

// The short form for CI: a handful of faults per server, the ones most likely to lose data (the
// held file is the update run test's own case).
QList<FaultCase> ShortFaults() {
    return {{Fault::ServerKill, kImport},
            {Fault::DiskFull, kExport},
            {Fault::SetupKill, kImport},
            {Fault::SetupKill, kFiles}};
}

// ---------------------------------------------------------------------------------------------
// Rows: every value of every row of every product table, and the same read from a bundle.

using Row = QMap<QString, QString>;  // column -> value as text; NULL columns are left out
using Tables = QMap<QString, QList<Row>>;

QString ValueText(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray) return QString::fromLatin1(v.toByteArray().toHex());
    return v.toString();
}

Tables DatabaseRows(TZConnection& c) {
    Tables tables;
    for (const QString& table : ProductTableNames(c)) {
        TZQuery q(&c);
        q.SQL.add("select * from " + table);
        q.Open();
        QList<Row>& rows = tables[table.toUpper()];
        for (q.First(); !q.Eof(); q.Next()) {
            Row row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const TField& f = q.Fields(i);
                if (f.IsNull()) continue;
                row.insert(f.FieldName().toUpper(), f.DataType() == TFieldType::ftBlob
                                                        ? ValueText(f.Value().toByteArray())
                                                        : f.AsString());
            }
            rows.append(row);
        }
    }
    return tables;
}

// The rows of a loose bundle; nullopt when its index or a snapshot cannot be read.
std::optional<Tables> BundleRows(const QString& index) {
    if (!QFileInfo::exists(index)) return std::nullopt;
    try {
        Tables tables;
        LooseBundleReader bundle(index);
        BundleEntry entry;
        while (bundle.nextEntry(entry)) {
            cds::PacketFileReader snapshot(bundle.snapshotPath(entry));
            QList<Row>& rows = tables[entry.table.toUpper()];
            QList<QVariant> values;
            while (snapshot.next(values)) {
                Row row;
                for (int i = 0; i < values.size(); ++i)
                    if (values.at(i).isValid() && !values.at(i).isNull())
                        row.insert(snapshot.fields().at(i).name.toUpper(), ValueText(values.at(i)));
                rows.append(row);
            }
        }
        return tables;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Columns that the update fills with the moment it runs (a row's first and last change) or at
// random (the password of a user the initial data adds). Every other column is compared: the
// scene's version record selects no check that fills a column (it holds the current build, or no
// build on a database that has the columns already), so the stock, the hydrants' own numbers and
// the keys of the digital files must stay as the brigade left them.
const QStringList kStampedColumns{"FIRST_DATE", "FIRST_TIME", "LAST_DATE", "LAST_TIME", "PASSWORD"};

// The tables whose rows the update refreshes: the shipped system search definitions and print
// layouts, and the names of the system rows of contact types and print areas (initial data).
// Their rows are as they were, or as a complete update makes them.
const QStringList kRefreshedTables{"SYSSUCHEK", "SYSSUCHEP", "LGRDRUCKLAYOUT", "KRVVERBTYPEN",
                                   "LGRDRUCKBEREICHE"};

// The tables of tables that are (keep true) or are not in names.
Tables Select(const Tables& tables, const QStringList& names, bool keep) {
    Tables selected;
    for (auto it = tables.begin(); it != tables.end(); ++it)
        if (names.contains(it.key()) == keep) selected.insert(it.key(), it.value());
    return selected;
}

// True when after holds every value of before; an empty value may have become the column's
// default (the import gives empty values their defaults).
bool Holds(const Row& after, const Row& before) {
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!it.value().isEmpty() && after.value(it.key()) != it.value() &&
            !kStampedColumns.contains(it.key()))
            return false;
    return true;
}

// The values of row that the closest of rows does not hold, with what it holds instead.
QString Difference(const Row& row, const QList<Row>& rows) {
    QStringList best{"no row left"};
    for (const Row& candidate : rows) {
        QStringList differences;
        for (auto v = row.begin(); v != row.end(); ++v)
            if (!v.value().isEmpty() && candidate.value(v.key()) != v.value())
                differences << v.key() + "=" + v.value().toUtf8().toPercentEncoding(" =-") +
                                   " now " +
                                   candidate.value(v.key()).toUtf8().toPercentEncoding(" =-");
        if (differences.size() < best.size() || best.first() == "no row left") best = differences;
    }
    return best.join("; ");
}

// The rows of before that after does not hold (each row of after stands for one row of before);
// where names the first of them.
int LostRows(const Tables& before, const Tables& after, QString* where = nullptr) {
    int lost = 0;
    for (auto table = before.begin(); table != before.end(); ++table) {
        QList<Row> left = after.value(table.key());
        for (const Row& row : table.value()) {
            const auto found =
                std::find_if(left.begin(), left.end(), [&](const Row& a) { return Holds(a, row); });
            if (found != left.end()) {
                left.erase(found);
                continue;
            }
            if (where && !lost) *where = table.key() + ": " + Difference(row, left);
            ++lost;
        }
    }
    return lost;
}

int RowCount(const Tables& tables) {
    int n = 0;
    for (const QList<Row>& rows : tables) n += int(rows.size());
    return n;
}

// ---------------------------------------------------------------------------------------------
// A run of the driver.

struct DriverRun {
    bool finished = false;   // ended by itself (not killed, not hung)
    bool succeeded = false;  // "UPDATE RESULT ok"
    bool injected = false;   // the fault's moment came
    QStringList lines;       // everything the driver logged
    QStringList messages() const { return lines.filter(QRegularExpression("^korvana.messages: ")); }
};

// ---------------------------------------------------------------------------------------------
// The scene: a populated installation with its database, and a package of the new version.

class UpdateFaults : public ::testing::TestWithParam<DbServer> {
  protected:
    void SetUp() override {
        if (!FaultServersEnvironment::started) {
            QString error;
            ASSERT_TRUE(StartFaultServers(error)) << error.toStdString();
            FaultServersEnvironment::started = true;
        }
        settings = DbSettings(GetParam());
        ASSERT_FALSE(HasFailure());
        SetServerPorts(IsMySql() ? settings.port : 0, IsMySql() ? 0 : settings.port);
        const QByteArray seed = qgetenv("KORV_FAULT_SEED");
        random.seed(seed.isEmpty() ? QRandomGenerator::global()->generate() : seed.toUInt());
    }
    void TearDown() override { SetServerPorts(0, 0); }
    bool IsMySql() const { return GetParam() == DbServer::MySql; }

    // Builds the scene in a fresh folder: installation, package, database with its rows and its
    // version record of build, and the reference export of those rows.
    void MakeScene(SceneBuild build = SceneBuild::Current) {
        root = std::make_unique<TempDir>();
        base = QFileInfo(root->path()).canonicalFilePath() + "/disk";
        QDir().mkpath(base);
        if (qEnvironmentVariable("KORV_FAULT_DISK") == "tmpfs") {
            ASSERT_EQ(
                ::mount("tmpfs", QFile::encodeName(base).constData(), "tmpfs", 0, "size=256m"), 0)
                << "mount -t tmpfs failed: " << strerror(errno);
        }
        installDir = base + "/Korvana/";
        schema = std::make_unique<ProductSchema>(GetParam());
        ASSERT_TRUE(schema->error().isEmpty()) << schema->error().toStdString();
        {
            auto c = schema->connect(false);
            FillProductTables(*c, kRowsPerTable);
            c->ExecuteDirect("insert into SYSUSERPARAMS (ID, FEUERWEHRNUMMER) values ('ADMIN', 1)");
            c->Commit();
            InsertVersionRecord(*c, build == SceneBuild::Current
                                        ? ReadIniValue(SourceFile("data/VERSION.TXT"), "VERSION",
                                                       "PRG_BUILD_NR", "")
                                        : QString());
            rowsBefore = DatabaseRows(*c);
        }
        MakeInstallation(installDir, SceneDatabase{settings, schema->database(), IsMySql()},
                         root->file("config/korvana-registry"));
        for (int i = 0; i < kExtraProgramFiles; ++i) {
            const QString name = QString("reports/r%1.rpt").arg(i, 3, 10, QChar('0'));
            ASSERT_TRUE(writeFile(installDir + name, QByteArray(20000, char('a' + i % 26))));
            ASSERT_TRUE(writeFile(root->file("new/") + name, NewContent(i)));
        }
        MakePackage(root->file("new"), root->file("package"));
        ASSERT_TRUE(writeFile(root->file("package/setup"), "the setup program"));
        filesBefore = ReadTree(installDir.chopped(1));
        // What a complete export of these rows holds.
        MigrationContext context;
        context.params.hostName = settings.host;
        context.params.user = settings.user;
        context.params.password = settings.password;
        context.params.database = schema->database();
        context.params.mySql = IsMySql();
        context.installDir = root->file("reference/");
        TMoxZConnection connection;
        NoRunProgress none;
        context.connection = &connection;
        context.overall = &none;
        context.current = &none;
        ASSERT_TRUE(ExportMigrationData(context));
        reference = BundleRows(MigrationIndexPath(context.installDir));
        ASSERT_TRUE(reference && RowCount(*reference) == RowCount(rowsBefore));
    }
    void DropScene() {
        if (root && qEnvironmentVariable("KORV_FAULT_DISK") == "tmpfs")
            ::umount2(QFile::encodeName(base).constData(), MNT_DETACH);
        if (schema && !IsMySql()) {
            const QFileInfo db(schema->database());
            for (const QString& f : db.dir().entryList({db.fileName() + ".*"}))
                QFile::remove(db.dir().filePath(f));
        }
        schema.reset();
        root.reset();
    }
    static QByteArray NewContent(int i) { return QByteArray(20000, char('A' + i % 26)); }

    // Runs the driver; at the fault's moment (if any) calls inject. env: extra variables.
    DriverRun RunDriver(const std::optional<Step>& at, const std::function<void(QProcess&)>& inject,
                        const QStringList& env = {}) {
        DriverRun run;
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", root->file("home"));
        e.insert("XDG_DATA_HOME", root->file("data"));
        for (const QString& v : env) e.insert(v.section('=', 0, 0), v.section('=', 1));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(qEnvironmentVariable("KORV_BINARY_DIR") + "/tests/update/update_fault_driver",
                {root->file("package/setup"), root->file("config/korvana-registry"),
                 QString::number(IsMySql() ? settings.port : 0),
                 QString::number(IsMySql() ? 0 : settings.port)});
        if (!p.waitForStarted(10000)) return run;
        const int wanted = at ? 1 + int(random.bounded(at->occurrences)) : 0;
        int seen = 0;
        QElapsedTimer clock;
        clock.start();
        QByteArray pending;
        const auto takeLines = [&] {
            pending += p.readAll();
            qsizetype nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(pending.left(nl));
                pending.remove(0, nl + 1);
                run.lines.append(line);
                if (at && !run.injected && IsStatus(line, at->status) && ++seen == wanted) {
                    QThread::usleep(random.bounded(20000));  // somewhere within the step
                    run.injected = true;
                    inject(p);
                }
            }
        };
        while (p.state() != QProcess::NotRunning && clock.elapsed() < kDriverTimeoutMs) {
            p.waitForReadyRead(200);
            takeLines();
        }
        // A status text the run showed fewer times than chosen: the fault at its last one.
        if (at && !run.injected && seen > 0 && p.state() != QProcess::NotRunning) {
            run.injected = true;
            inject(p);
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
            run.lines.append("HUNG");
            return run;
        }
        takeLines();
        run.finished = p.exitStatus() == QProcess::NormalExit;
        run.succeeded = run.finished && run.lines.contains("UPDATE RESULT ok");
        return run;
    }

    // The rows a complete update without a fault leaves (once per server, when needed), made on
    // a scene of its own while the fault's scene is kept; only its refreshed tables are compared.
    void MakeUpdatedRows() {
        if (rowsUpdated.contains(GetParam())) return;
        auto keptRoot = std::move(root);
        auto keptSchema = std::move(schema);
        const QString keptBase = base, keptInstallDir = installDir;
        const Tables keptRows = rowsBefore;
        const auto keptReference = reference;
        const auto keptFiles = filesBefore;
        const auto restore = qScopeGuard([&] {
            root = std::move(keptRoot);
            schema = std::move(keptSchema);
            base = keptBase;
            installDir = keptInstallDir;
            rowsBefore = keptRows;
            reference = keptReference;
            filesBefore = keptFiles;
        });
        MakeScene();
        if (HasFatalFailure()) return DropScene();
        const DriverRun run = RunDriver(std::nullopt, [](QProcess&) {});
        EXPECT_TRUE(run.succeeded) << run.lines.join('\n').toStdString();
        if (run.succeeded) {
            auto c = schema->connect();
            rowsUpdated[GetParam()] = DatabaseRows(*c);
        }
        DropScene();
    }

    // Runs one fault on a fresh scene and checks what it left. Appends a line to the report.
    void RunFault(const FaultCase& fc) {
        MakeScene(fc.build);
        if (HasFatalFailure()) return DropScene();
        const bool mySql = IsMySql();
        QStringList env;
        std::optional<HeldFile> held;
        std::optional<Step> at = fc.step;
        bool serverEnded = false;
        std::function<void(QProcess&)> inject = [](QProcess&) {};
        QString detail = fc.build == SceneBuild::Empty ? "no build" : "";
        switch (fc.fault) {
            case Fault::ServerStop:
            case Fault::ServerKill:
                inject = [&](QProcess&) {
                    EndServer(mySql, fc.fault == Fault::ServerKill);
                    serverEnded = true;
                };
                break;
            case Fault::SetupKill:
                inject = [](QProcess& p) {
                    ::kill(pid_t(p.processId()), SIGKILL);
                    p.waitForFinished(10000);
                };
                break;
            case Fault::DiskFull: {
                // The budget: somewhere within what the step writes.
                const bool exportStep = QByteArray(fc.step.name) == kExport.name;
                const QString folder = exportStep ? MigrationDirectory(installDir).chopped(1)
                                                  : ProgramBackupDirectory(installDir).chopped(1);
                const qint64 total = exportStep ? TreeSize(root->file("reference/SetupImpExp"))
                                                : TreeSize(installDir.chopped(1));
                const qint64 budget = qint64(random.bounded(quint32(total)));
                detail =
                    (detail + QString(" budget %1 of %2 bytes").arg(budget).arg(total)).trimmed();
                if (qEnvironmentVariable("KORV_FAULT_DISK") == "tmpfs") {
                    // What is there now, what the export writes before the backup, and the budget.
                    const qint64 used = DiskUsed();
                    const qint64 size =
                        used + (exportStep ? 0 : Footprint(root->file("reference/SetupImpExp"))) +
                        budget;
                    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(base).constData(), "tmpfs",
                                      MS_REMOUNT, ("size=" + QByteArray::number(size)).constData()),
                              0)
                        << strerror(errno);
                    detail += " (tmpfs)";
                } else {
                    env << "LD_PRELOAD=" + qEnvironmentVariable("KORV_BINARY_DIR") +
                               "/tests/update/libkorv_fulldisk.so"
                        << "KORV_FULL_DIR=" + folder
                        << "KORV_FULL_BYTES=" + QString::number(budget);
                }
                at.reset();
                break;
            }
            case Fault::HeldFile: {
                const QStringList files = filesBefore.keys();
                const QString file = files.at(random.bounded(int(files.size())));
                detail = (detail + " " + file).trimmed();
                held.emplace(installDir + file);
                ASSERT_TRUE(held->held());
                at.reset();
                break;
            }
        }
        DriverRun first = RunDriver(at, inject, env);
        const bool injected = at ? first.injected : true;
        if (serverEnded) {
            QString error;
            EXPECT_TRUE(StartFaultServers(error)) << error.toStdString();
        }
        held.reset();
        if (fc.fault == Fault::DiskFull && qEnvironmentVariable("KORV_FAULT_DISK") == "tmpfs")
            ::mount("tmpfs", QFile::encodeName(base).constData(), "tmpfs", MS_REMOUNT, "size=256m");
        QList<DriverRun> runs{first};
        // Started again where it was killed: the same update.
        if (fc.fault == Fault::SetupKill && first.injected)
            runs.append(RunDriver(std::nullopt, [](QProcess&) {}));
        Check(fc, runs, injected, detail);
        DropScene();
    }

    static qint64 TreeSize(const QString& dir) {
        qint64 size = 0;
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) size += QFileInfo(it.next()).size();
        return size;
    }
    // What a tree takes on a tmpfs: whole pages per file and a page per folder.
    static qint64 Footprint(const QString& dir) {
        qint64 size = 4096;
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) size += (QFileInfo(it.next()).size() + 4095) / 4096 * 4096 + 4096;
        return size;
    }
    // What the tmpfs holds now.
    qint64 DiskUsed() const {
        struct statvfs s {};
        if (statvfs(QFile::encodeName(base).constData(), &s) != 0) return 0;
        return qint64(s.f_blocks - s.f_bfree) * qint64(s.f_frsize);
    }

    // The checks after a fault (and the restart).
    void Check(const FaultCase& fc, const QList<DriverRun>& runs, bool injected,
               const QString& detail) {
        QStringList messages;
        for (const DriverRun& r : runs) messages += r.messages();
        const QString said = messages.join('\n');
        const bool hung = std::any_of(runs.begin(), runs.end(),
                                      [](const DriverRun& r) { return r.lines.contains("HUNG"); });
        const DriverRun& last = runs.last();
        // Rows: in the database, or complete where a message says they are.
        Tables after;
        try {
            auto c = schema->connect();
            after = DatabaseRows(*c);
        } catch (const std::exception&) {
        }
        // The rows as they were, every column compared; the rows of the refreshed tables may also
        // be as a complete update makes them: whichever the database is closer to.
        QString firstLost, firstLostRefreshed, firstLostUpdated;
        int lost = LostRows(Select(rowsBefore, kRefreshedTables, false), after, &firstLost);
        int lostRefreshed =
            LostRows(Select(rowsBefore, kRefreshedTables, true), after, &firstLostRefreshed);
        if (lostRefreshed > 0) MakeUpdatedRows();
        const int lostUpdated =
            rowsUpdated.contains(GetParam())
                ? LostRows(Select(rowsUpdated.value(GetParam()), kRefreshedTables, true), after,
                           &firstLostUpdated)
                : INT_MAX;
        if (lostUpdated < lostRefreshed) {
            lostRefreshed = lostUpdated;
            firstLostRefreshed = firstLostUpdated + " (against the updated rows)";
        } else if (lostRefreshed > 0) {
            firstLostRefreshed += " (against the updated rows: " + firstLostUpdated + ")";
        }
        if (lost == 0) firstLost = firstLostRefreshed;
        lost += lostRefreshed;
        QString keptIn;
        if (lost > 0) {
            const QString exportDir = MigrationDirectory(installDir).chopped(1);
            const auto bundle = BundleRows(MigrationIndexPath(installDir));
            if (said.contains(exportDir) && bundle && LostRows(*reference, *bundle) == 0) {
                keptIn = "export";
                lost = 0;
            }
        }
        // Program files: old, new, or the old ones complete in the backup a message names.
        QMap<QString, QByteArray> tree = ReadTree(installDir.chopped(1));
        for (const QString& key : tree.keys())
            if (key.startsWith("SetupImpExp/")) tree.remove(key);
        const bool old = tree == filesBefore;
        bool isNew = tree.value("korvana.exe") == "new program" && tree.contains("hilfe/neu.chm");
        for (int i = 0; i < kExtraProgramFiles; ++i)
            isNew = isNew && tree.value(QString("reports/r%1.rpt").arg(i, 3, 10, QChar('0'))) ==
                                 NewContent(i);
        bool mixture = !old && !isNew;
        if (mixture) {
            const QString backup = ProgramBackupDirectory(installDir).chopped(1);
            const auto saved = ReadTree(backup);
            bool complete = said.contains(backup);
            for (auto it = filesBefore.begin(); it != filesBefore.end(); ++it)
                complete = complete && saved.value(it.key()) == it.value();
            if (complete) {
                keptIn += keptIn.isEmpty() ? "backup" : "+backup";
                mixture = false;
            }
        }
        // Success only where the update is complete; no success message after a failure.
        bool falseSuccess = last.succeeded && (lost > 0 || !isNew || !keptIn.isEmpty());
        for (const DriverRun& r : runs)
            if (!r.succeeded && r.messages().join('\n').contains("Aktualisierung erfolgreich"))
                falseSuccess = true;
        const QString outcome = hung ? "hung" : last.succeeded ? "updated" : "refused/failed";
        const QString line = QString(
                                 "%1\t%2\t%3\tinjected=%4\trows=%5\tlost=%6\tmixture=%7\tfalse_"
                                 "success=%8\t%9\tkept=%10\t%11")
                                 .arg(DbServerName(GetParam()), FaultName(fc.fault), fc.step.name)
                                 .arg(injected ? 1 : 0)
                                 .arg(RowCount(rowsBefore))
                                 .arg(lost)
                                 .arg(mixture ? 1 : 0)
                                 .arg(falseSuccess ? 1 : 0)
                                 .arg(outcome, keptIn.isEmpty() ? "-" : keptIn, detail);
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
        if (const QString report = qEnvironmentVariable("KORV_FAULT_REPORT"); !report.isEmpty()) {
            QFile f(report);
            if (f.open(QIODevice::Append)) f.write(line.toUtf8() + '\n');
        }
        const std::string context =
            (line + "\nfirst row lost: " + firstLost + "\n" + runs.first().lines.join('\n') +
             (runs.size() > 1 ? "\n--- started again ---\n" + last.lines.join('\n') : QString()))
                .toStdString();
        if (qEnvironmentVariableIsSet("KORV_FAULT_VERBOSE")) std::printf("%s\n", context.c_str());
        EXPECT_FALSE(hung) << context;
        EXPECT_EQ(lost, 0) << context;
        EXPECT_FALSE(mixture) << context;
        EXPECT_FALSE(falseSuccess) << context;
        // A fault that hit a step fails the run; a killed setup leaves a run that either
        // completes the update or refuses.
        if (fc.fault != Fault::SetupKill && injected) {
            EXPECT_FALSE(runs.first().succeeded) << context;
        }
    }

    DbServerSettings settings;
    QRandomGenerator random;
    TgDatamodul datamodul_;
    TgDBModul dbmodul_;
    std::unique_ptr<TempDir> root;
    QString base;
    QString installDir;
    std::unique_ptr<ProductSchema> schema;
    Tables rowsBefore;
    static inline QMap<DbServer, Tables> rowsUpdated;
    std::optional<Tables> reference;
    QMap<QString, QByteArray> filesBefore;
};

// A complete update keeps every value of every row (but the refreshed tables), with the current
// build in the version record and with none: a column that the checks of older builds fill
// holds the brigade's values when the old database had it.
TEST_P(UpdateFaults, WithoutAFaultEveryValueStays) {
    for (SceneBuild build : {SceneBuild::Current, SceneBuild::Empty}) {
        SCOPED_TRACE(build == SceneBuild::Current ? "current build" : "no build");
        MakeScene(build);
        if (HasFatalFailure()) return DropScene();
        const DriverRun run = RunDriver(std::nullopt, [](QProcess&) {});
        EXPECT_TRUE(run.succeeded) << run.lines.join('\n').toStdString();
        Tables after;
        {
            auto c = schema->connect();
            after = DatabaseRows(*c);
        }
        QString where;
        EXPECT_EQ(LostRows(Select(rowsBefore, kRefreshedTables, false), after, &where), 0)
            << where.toStdString();
        if (run.succeeded) rowsUpdated[GetParam()] = after;
        DropScene();
    }
}

TEST_P(UpdateFaults, NoFaultLosesDataOrLeavesAMixture) {
    const int runs = qEnvironmentVariableIntValue("KORV_FAULT_RUNS");
    const QList<FaultCase> all = AllFaults();
    QList<FaultCase> plan = runs > 0 ? QList<FaultCase>() : ShortFaults();
    // Every kind and step in turn, each with its own random position; in every other round over
    // them the scene's version record has no build.
    for (int i = 0; i < runs; ++i) {
        FaultCase fc = all.at(i % all.size());
        fc.build = (i / all.size()) % 2 ? SceneBuild::Empty : SceneBuild::Current;
        plan.append(fc);
    }
    const QString only = qEnvironmentVariable("KORV_FAULT_ONLY");
    for (const FaultCase& fc : plan) {
        if (!only.isEmpty() && QString("%1 at %2").arg(FaultName(fc.fault), fc.step.name) != only)
            continue;
        SCOPED_TRACE(std::string(FaultName(fc.fault)) + " at " + fc.step.name);
        RunFault(fc);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdateFaults, KORV_DB_SERVERS);

}  // namespace
