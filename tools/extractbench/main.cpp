// extractbench: measures the extraction of an installation package (scripts/bench-extract.sh).
//   extractbench make DIR              builds a package of a real package's shape in DIR
//   extractbench make-large DIR        builds a package with two very large files in DIR
//   extractbench inflate DIR [KB]      inflates every stream of DIR/setup.dat into memory (an
//                                      output buffer of KB KiB, default 1024)
//   extractbench phase DIR TARGET      the installation's file phase into TARGET, with its
//                                      status label and progress bar on a shown window
//   extractbench run CMD ARGS...       runs a command and measures it from outside
// Each measuring command prints one line of NAME=VALUE fields: seconds, plain (bytes written),
// rss_kb (peak resident memory of the process), and for the file phase the frames in which label
// or bar were painted and the resident memory before the phase began.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <cstdio>
#include <random>
#include <vector>

#include "install/InstallRecord.h"
#include "install/Package.h"
#include "ui/RunProgress.h"
#include "util/Errors.h"
#include "util/Files.h"

#if __has_include("install/FilePhase.h")
#include "install/FilePhase.h"
#define KORV_HAVE_FILE_PHASE 1
#endif

namespace {

// Peak resident memory of this process, in KiB.
long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time (user and system) in seconds that usage reports.
double cpuSeconds(const rusage& usage) {
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor time this process has used so far, in seconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// Current resident memory of this process, in KiB.
long currentRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// ---- make: the package ----------------------------------------------------------------------

// Words of the text files: help pages, reports, scripts.
const char* const kWords[] = {
    "Feuerwehr", "Einsatz", "Mitglied", "Fahrzeug",    "Hydrant",     "Dienstplan",  "Kasse",
    "select",    "from",    "where",    "insert",      "values",      "<td>",        "</td>",
    "<tr>",      "</tr>",   "Bericht",  "Seite",       "Datum",       "Uhrzeit",     "Ort",
    "Name",      "Vorname", "Strasse",  "Nummer",      "Geraet",      "Pruefung",    "Lager",
    "the",       "and",     "of",       "to",          "Wehrfuehrer", "Atemschutz",  "Leiter",
    "begin",     "end;",    "integer",  "varchar(40)", "not null",    "primary key", "\r\n"};

// Text: words drawn with a skew, as in real documents.
QByteArray textContent(std::mt19937_64& rng, qint64 size) {
    QByteArray out;
    out.reserve(size + 32);
    std::geometric_distribution<int> pick(0.12);
    constexpr int words = sizeof(kWords) / sizeof(kWords[0]);
    while (out.size() < size) {
        out += kWords[pick(rng) % words];
        out += (rng() % 9 == 0) ? "\r\n" : " ";
        if (rng() % 23 == 0) out += QByteArray::number(static_cast<qulonglong>(rng() % 100000));
    }
    out.truncate(size);
    return out;
}

// Machine code and libraries: skewed bytes, repeated pieces and some random data.
QByteArray binaryContent(std::mt19937_64& rng, qint64 size) {
    QByteArray out;
    out.reserve(size + 4096);
    std::geometric_distribution<int> skew(0.06);
    while (out.size() < size) {
        const int kind = static_cast<int>(rng() % 10);
        const int len = 64 + static_cast<int>(rng() % 1024);
        if (kind < 6) {
            for (int i = 0; i < len; ++i) out += static_cast<char>(skew(rng) & 0xff);
        } else if (kind < 9 && out.size() > 4096) {
            const qint64 from = static_cast<qint64>(rng() % (out.size() - len));
            out += out.mid(from, len);
        } else {
            for (int i = 0; i < len; ++i) out += static_cast<char>(rng() & 0xff);
        }
    }
    out.truncate(size);
    return out;
}

QByteArray deflated(const QByteArray& plain) {
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(plain.constData()),
                  static_cast<uLong>(plain.size()), 9) != Z_OK)
        throw Exception(QStringLiteral("compress2 failed"));
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// One file of a package to make: its name and size, negative for binary content.
struct Entry {
    QString name;
    qint64 size;
};

// Writes setup.dat and setup.inf of the entries into dir, each file compressed at level 9.
void writePackage(const QString& dir, const std::vector<Entry>& entries, std::mt19937_64& rng) {
    QDir().mkpath(dir);
    QFile dat(dir + QStringLiteral("/setup.dat"));
    if (!dat.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("cannot write %1").arg(dat.fileName()));
    QByteArray names = "[FILENAME]\r\n", sizes = "[DATA]\r\n";
    qint64 plainTotal = 0, storedTotal = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const QByteArray plain =
            e.size > 0 ? textContent(rng, e.size) : binaryContent(rng, -e.size);
        const QByteArray stored = deflated(plain);
        if (dat.write(stored) != stored.size())
            throw Exception(QStringLiteral("cannot write %1").arg(dat.fileName()));
        const QByteArray number = QByteArray::number(static_cast<qulonglong>(i + 1));
        names += number + '=' + e.name.toLatin1() + "\r\n";
        sizes += number + '=' + QByteArray::number(stored.size()) + "\r\n";
        plainTotal += plain.size();
        storedTotal += stored.size();
    }
    dat.close();
    QFile inf(dir + QStringLiteral("/setup.inf"));
    if (!inf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("cannot write %1").arg(inf.fileName()));
    inf.write("[SYSTEM]\r\nINSTALLART=KORVANA\r\nFILECOUNT=" +
              QByteArray::number(static_cast<qulonglong>(entries.size())) + "\r\n\r\n" + names +
              "\r\n" + sizes);
    std::printf("make files=%zu stored=%lld plain=%lld\n", entries.size(),
                static_cast<long long>(storedTotal), static_cast<long long>(plainTotal));
}

// A few thousand files: many small ones, a few hundred of some hundred KB, a dozen of several
// MB; about two thirds text, one third binary.
int make(const QString& dir) {
    std::mt19937_64 rng(16);
    std::vector<Entry> entries;
    const char* const folders[] = {"",         "bin\\", "help\\",  "reports\\", "reports\\listen\\",
                                   "client\\", "sql\\", "bilder\\"};
    for (int i = 0; i < 3352; ++i) {
        qint64 size = 0;
        if (i % 280 == 7)
            size = 3'000'000 + static_cast<qint64>(rng() % 9'000'000);
        else if (i % 12 == 3)
            size = 60'000 + static_cast<qint64>(rng() % 500'000);
        else
            size = 200 + static_cast<qint64>(rng() % 20'000);
        const QString folder = QLatin1String(folders[rng() % 8]);
        const bool text = rng() % 3 != 0;
        entries.push_back({folder + QStringLiteral("datei%1.%2").arg(i).arg(text ? "txt" : "dll"),
                           text ? size : -size});
    }
    writePackage(dir, entries, rng);
    return 0;
}

// A few small files and two very large ones (160 MB of text, 48 MB binary).
int makeLarge(const QString& dir) {
    std::mt19937_64 rng(17);
    std::vector<Entry> entries;
    for (int i = 0; i < 20; ++i)
        entries.push_back({QStringLiteral("klein%1.txt").arg(i), 1000 + i * 700});
    entries.push_back({QStringLiteral("hilfe\\gross.txt"), 160'000'000});
    entries.push_back({QStringLiteral("bin\\gross.dll"), -48'000'000});
    writePackage(dir, entries, rng);
    return 0;
}

// ---- inflate: the streams into memory --------------------------------------------------------

// The DATA lengths of the package's index, in file order (read before the clock starts).
std::vector<qint64> streamLengths(const QString& dir) {
    Package package(Package::indexPath(dir), Package::dataPath(dir));
    const int count = package.fileCount();
    std::vector<qint64> lengths;
    for (int i = 1; i <= count; ++i) {
        PackageFile f;
        if (!package.file(i, f))
            throw Exception(QStringLiteral("setup.inf: file %1 is damaged").arg(i));
        lengths.push_back(f.size);
    }
    return lengths;
}

// Each stream read whole into memory and inflated into one output buffer that is used again:
// the work of zlib alone, no file written.
int inflateAll(const QString& dir, qint64 blockSize) {
    const std::vector<qint64> lengths = streamLengths(dir);
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuSeconds();
    QFile dat(Package::dataPath(dir));
    if (!dat.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("no setup.dat"));
    QByteArray stored;
    std::vector<unsigned char> out(static_cast<size_t>(blockSize));
    qint64 plain = 0;
    for (const qint64 length : lengths) {
        stored.resize(length);
        if (dat.read(stored.data(), length) != length) throw Exception(QStringLiteral("short"));
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = reinterpret_cast<Bytef*>(stored.data());
        zs.avail_in = static_cast<uInt>(length);
        int rc = Z_OK;
        while (rc == Z_OK) {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&zs, Z_NO_FLUSH);
            plain += static_cast<qint64>(out.size() - zs.avail_out);
        }
        inflateEnd(&zs);
        if (rc != Z_STREAM_END) throw Exception(QStringLiteral("damaged stream"));
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("inflate seconds=%.3f cpu=%.3f plain=%lld rss_kb=%ld\n", seconds,
                cpuSeconds() - cpuStart, static_cast<long long>(plain), peakRssKb());
    return 0;
}

// ---- phase: the installation's file phase ----------------------------------------------------

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

qint64 treeSize(const QString& dir) {
    qint64 total = 0;
    for (const QFileInfo& info :
         QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        total += info.isDir() ? treeSize(info.filePath()) : info.size();
    }
    return total;
}

#ifndef KORV_HAVE_FILE_PHASE
// Until the run's own file phase is available: its steps with the package, the record and the
// display, as the run takes them (status, range, record, every file, bar and message queue).
[[nodiscard]] bool filePhase(const QString& packageDir, const QString& installDir,
                             InstallRecord& record, RunProgress& progress) {
    progress.setStatus(QStringLiteral("Installation wird vorbereitet..."));
    progress.processMessages();
    Package package(Package::indexPath(packageDir), Package::dataPath(packageDir));
    const int count = package.fileCount();
    progress.setRange(0, count);
    progress.setPosition(0);
    if (!EnsureFileDirectory(record.path()) || !record.writeInstallDb(true)) return false;
    package.open();
    for (int i = 1; i <= count; ++i) {
        PackageFile f;
        if (!package.file(i, f)) return false;
        const QString relative = IsPackageDatabaseFile(f.relativePath)
                                     ? DatabaseFilePath(f.relativePath)
                                     : f.relativePath;
        progress.setStatus(QStringLiteral("Kopiere Datei (%1)").arg(relative.section('/', -1)));
        const QString target = installDir + relative;
        if (!EnsureFileDirectory(target)) return false;
        package.extract(f, target);
        if (!record.addFile(target)) return false;
        progress.setPosition(i);
        progress.processMessages();
    }
    const QString uninstaller = installDir + QStringLiteral("uninstall.exe");
    CopyFileShared(QCoreApplication::applicationFilePath(), uninstaller);
    return record.addFile(uninstaller);
}
#endif

int phase(const QString& packageDir, const QString& target, int argc, char** argv) {
    QApplication app(argc, argv);
    // Label and bar placed as on the install page's status panel.
    QWidget window;
    auto* label = new QLabel(&window);
    label->setGeometry(8, 6, 393, 17);
    label->setAlignment(Qt::AlignCenter);
    auto* bar = new QProgressBar(&window);
    bar->setGeometry(8, 28, 393, 17);
    window.resize(417, 52);
    window.show();
    QApplication::processEvents();
    // Label and bar are painted together when the queue runs: the frames are the larger count.
    PaintCounter labelPaints, barPaints;
    label->installEventFilter(&labelPaints);
    bar->installEventFilter(&barPaints);
    // KORV_BENCH_NO_DISPLAY=1 runs the phase without label and bar: what the display costs.
    LabelBarProgress labelBar(label, bar);
    NoRunProgress noDisplay;
    const bool display = qEnvironmentVariableIntValue("KORV_BENCH_NO_DISPLAY") == 0;
    RunProgress& progress = display ? static_cast<RunProgress&>(labelBar) : noDisplay;
    const QString installDir = QDir(target).absolutePath() + QLatin1Char('/');
    const long rssBefore = currentRssKb();

    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuSeconds();
    InstallRecord record(installDir);
#ifdef KORV_HAVE_FILE_PHASE
    FilePhaseSettings settings;
    settings.packageDir = QDir(packageDir).absolutePath() + QLatin1Char('/');
    settings.installDir = installDir;
    settings.setupExecutable = QCoreApplication::applicationFilePath();
    const bool ok = RunFilePhase(settings, record, progress);
    const char* const code = "RunFilePhase";
#else
    const bool ok =
        filePhase(QDir(packageDir).absolutePath() + QLatin1Char('/'), installDir, record, progress);
    const char* const code = "Package::extract";
#endif
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    std::printf(
        "phase seconds=%.3f cpu=%.3f plain=%lld rss_kb=%ld rss_before_kb=%ld paints=%d ok=%d "
        "code=%s display=%d\n",
        seconds, cpu, static_cast<long long>(treeSize(installDir)), peakRssKb(), rssBefore,
        qMax(labelPaints.paints, barPaints.paints), ok ? 1 : 0, code, display ? 1 : 0);
    return ok ? 0 : 1;
}

// ---- run: another program, measured from outside ---------------------------------------------

int run(char** command) {
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) < 0) return 1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::printf("run seconds=%.3f cpu=%.3f rss_kb=%ld exit=%d\n", seconds, cpuSeconds(usage),
                usage.ru_maxrss, code);
    return code;
}

int usage() {
    std::fprintf(stderr,
                 "usage: extractbench make DIR | make-large DIR | inflate DIR [KB] | phase DIR "
                 "TARGET | run CMD...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const QByteArray verb = argv[1];
    try {
        if (verb == "make" && argc == 3) return make(QString::fromLocal8Bit(argv[2]));
        if (verb == "make-large" && argc == 3) return makeLarge(QString::fromLocal8Bit(argv[2]));
        if (verb == "inflate" && (argc == 3 || argc == 4))
            return inflateAll(QString::fromLocal8Bit(argv[2]),
                              argc == 4 ? QByteArray(argv[3]).toLongLong() * 1024 : 1 << 20);
        if (verb == "phase" && argc == 4)
            return phase(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), argc,
                         argv);
        if (verb == "run") return run(argv + 2);
    } catch (const Exception& e) {
        std::fprintf(stderr, "extractbench: %s\n", e.what());
        return 1;
    }
    return usage();
}
