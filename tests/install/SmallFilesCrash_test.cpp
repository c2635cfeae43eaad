// The small files that an installation keeps (INI files such as settings.dat, the registry hives,
// the install record) survive a writer that is killed (SIGKILL) in the middle of a write: the
// file holds the old or the new content, never a part of it, and the next writer carries on.
// Writers are real processes: this test program started again as a worker, which writes in a
// loop until it is killed at a random moment.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "install/InstallRecord.h"
#include "platform/RegistryStore.h"
#include "support/FileContent.h"
#include "support/TempDir.h"
#include "util/IniFile.h"
#include "util/Registry.h"

using platform::RegistryHive;
using platform::RegistryStore;

namespace {

const char* kKindEnv = "KORV_CRASH_WORKER";
const char* kTargetEnv = "KORV_CRASH_TARGET";
const char* kStartEnv = "KORV_CRASH_START";
const QString kCrashKey = QStringLiteral("Software\\Korvana\\Crash");

// How many values the steady registry writer writes.
constexpr int kSteadyValues = 100;

// The value the registry worker writes under the name V<i>.
QString RegistryValue(int i) {
    return QStringLiteral("Wert %1 ").arg(i) + QString(200, QLatin1Char('x'));
}

// The path the install record worker writes as FILE_<i>.
QString RecordedFile(int i) {
    return QStringLiteral("/opt/Korvana/programm/datei_%1.dll").arg(i);
}

// Tells the test that the first write is done, so that the kill lands in the writing loop.
void SayReady() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

// The worker: writes without end from the number in KORV_CRASH_START on, until it is killed.
//   ini       GEN of section STAND of the INI file KORV_CRASH_TARGET = 1, 2, 3, ...
//   registry  value V<i> of HKEY_LOCAL_MACHINE\Software\Korvana\Crash, hives in the folder
//             KORV_CRASH_TARGET
//   steady    values S0..S99 beside them, then ends
//   record    FILE_1, FILE_2, ... of the install record of the folder KORV_CRASH_TARGET
[[noreturn]] void RunWorker(const QString& kind) {
    const QString target = qEnvironmentVariable(kTargetEnv);
    int i = qEnvironmentVariableIntValue(kStartEnv);
    if (kind == QLatin1String("ini")) {
        for (bool first = true;; ++i, first = false) {
            if (!WriteIniValue(target, "STAND", "GEN", QString::number(i))) std::_Exit(3);
            if (first) SayReady();
        }
    } else if (kind == QLatin1String("registry")) {
        RegistryStore::setDirectory(target);
        for (bool first = true;; ++i, first = false) {
            if (RegistryAccess("WRITE", platform::HKEY_LOCAL_MACHINE, kCrashKey,
                               QStringLiteral("V%1").arg(i), RegistryValue(i)) != RegistryValue(i))
                std::_Exit(3);
            if (first) SayReady();
        }
    } else if (kind == QLatin1String("steady")) {
        // A second setup at the same time: writes S0..S<n-1> and ends.
        RegistryStore::setDirectory(target);
        for (int k = 0; k < kSteadyValues; ++k)
            if (RegistryAccess("WRITE", platform::HKEY_LOCAL_MACHINE, kCrashKey,
                               QStringLiteral("S%1").arg(k), RegistryValue(k)) != RegistryValue(k))
                std::_Exit(3);
        std::_Exit(0);
    } else if (kind == QLatin1String("record")) {
        InstallRecord record(target);
        for (i = 1;; ++i) {
            if (!record.addFile(RecordedFile(i))) std::_Exit(3);
            if (i == 1) SayReady();
        }
    }
    std::_Exit(4);
}

// Turns this program into a worker before any test runs when the environment asks for one.
class WorkerEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsSet(kKindEnv)) RunWorker(qEnvironmentVariable(kKindEnv));
    }
};
const auto* const kWorkerEnvironment = ::testing::AddGlobalTestEnvironment(new WorkerEnvironment);

// Starts a worker, waits for its first write, lets it write for a random 0 to 30 ms more, kills
// it with SIGKILL and answers whether it was still writing then (it never ends by itself).
bool KillWorkerMidWrite(const QString& kind, const QString& target, int start) {
    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKindEnv, kind);
    env.insert(kTargetEnv, target);
    env.insert(kStartEnv, QString::number(start));
    worker.setProcessEnvironment(env);
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(QCoreApplication::applicationFilePath(), {});
    // The test framework prints its banner first; the worker's own line comes after it.
    bool ready = false;
    const QDeadlineTimer deadline(30000);
    while (!ready && !deadline.hasExpired()) {
        if (!worker.canReadLine() && !worker.waitForReadyRead(deadline.remainingTime())) break;
        while (worker.canReadLine())
            if (worker.readLine().trimmed() == "ready") ready = true;
    }
    if (!ready) {
        worker.kill();
        worker.waitForFinished(10000);
        return false;
    }
    QThread::msleep(QRandomGenerator::global()->bounded(31));
    const bool running = worker.state() == QProcess::Running;
    ::kill(static_cast<pid_t>(worker.processId()), SIGKILL);
    worker.waitForFinished(10000);
    return running;
}

constexpr int kRounds = 12;

// A large INI file (settings and 3000 filler keys) rewritten by a worker that is killed again
// and again: every time the file is byte for byte the original with some GEN the worker wrote,
// and GEN never goes back.
TEST(SmallFilesCrash, IniFileIsOldOrNewNeverPartly) {
    TempDir dir;
    const QString file = dir.file("etc/settings.dat");
    QByteArray original =
        "[DBLOGIN]\r\nDBSERVER=127.0.0.1\r\nDBNAME=KORVANA\r\n[STAND]\r\nGEN=0\r\n"
        "[FUELLUNG]\r\n";
    for (int i = 0; i < 3000; ++i)
        original += "SCHLUESSEL_" + QByteArray::number(i) + "=Wert " + QByteArray::number(i) +
                    " mit etwas Text\r\n";
    original += "[ENDE]\r\nOK=1\r\n";
    ASSERT_TRUE(writeFile(file, original));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);

    int generation = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(KillWorkerMidWrite("ini", file, generation + 1)) << "round " << round;
        const QString gen = ReadIniValue(file, "STAND", "GEN", "?");
        bool number = false;
        const int now = gen.toInt(&number);
        ASSERT_TRUE(number) << "round " << round << ": GEN=" << gen.toStdString();
        ASSERT_GT(now, generation) << "round " << round;  // the first write was done
        QByteArray expected = original;
        expected.replace("GEN=0\r\n", "GEN=" + gen.toLatin1() + "\r\n");
        ASSERT_EQ(readFile(file), expected) << "round " << round;
        generation = now;
    }
    // The settings keep being readable by their owner alone.
    EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    // The replacement is written unnamed until it is complete: a killed writer leaves no
    // half-written temporary file beside the settings.
    EXPECT_EQ(QDir(dir.file("etc")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"settings.dat"});
    ASSERT_TRUE(WriteIniValue(file, "STAND", "GEN", "fertig"));
    EXPECT_EQ(ReadIniValue(file, "ENDE", "OK", ""), "1");
}

// A hive rewritten by a worker that is killed again and again while a second writer works at the
// same time: it always loads completely, holds the values V0..Vk-1 without a gap, never fewer
// than before, the next writer gets the lock of the killed one, and the second writer's values
// are all there.
TEST(SmallFilesCrash, RegistryHiveKeepsEveryValueWrittenBefore) {
    TempDir dir;
    const QString hives = dir.file("registry");
    RegistryStore::setDirectory(hives);
    ASSERT_EQ(RegistryAccess("WRITE", platform::HKEY_LOCAL_MACHINE, "Software\\Korvana",
                             "InstallExe", "/opt/Korvana/"),
              "/opt/Korvana/");
    // A second writer works through all rounds; it must neither lose a value nor be blocked by
    // the lock of a writer that was killed holding it.
    QProcess steady;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kKindEnv, "steady");
    env.insert(kTargetEnv, hives);
    steady.setProcessEnvironment(env);
    steady.start(QCoreApplication::applicationFilePath(), {});
    int count = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(KillWorkerMidWrite("registry", hives, count)) << "round " << round;
        RegistryHive hive(QStringLiteral("HKEY_LOCAL_MACHINE"));
        ASSERT_TRUE(RegistryStore::load(platform::HKEY_LOCAL_MACHINE, hive))
            << "round " << round << ": " << hive.error().toStdString();
        int now = 0;
        while (!RegistryAccess("READ", platform::HKEY_LOCAL_MACHINE, kCrashKey,
                               QStringLiteral("V%1").arg(now))
                    .isEmpty())
            ++now;
        ASSERT_GT(now, count) << "round " << round;  // the first write was done
        for (int i = 0; i < now; ++i)
            ASSERT_EQ(RegistryAccess("READ", platform::HKEY_LOCAL_MACHINE, kCrashKey,
                                     QStringLiteral("V%1").arg(i)),
                      RegistryValue(i));
        // No value beyond the first gap: the worker writes them in order.
        EXPECT_TRUE(RegistryAccess("READ", platform::HKEY_LOCAL_MACHINE, kCrashKey,
                                   QStringLiteral("V%1").arg(now + 1))
                        .isEmpty());
        count = now;
    }
    ASSERT_TRUE(steady.waitForFinished(60000));
    EXPECT_EQ(steady.exitCode(), 0);
    for (int k = 0; k < kSteadyValues; ++k)
        EXPECT_EQ(RegistryAccess("READ", platform::HKEY_LOCAL_MACHINE, kCrashKey,
                                 QStringLiteral("S%1").arg(k)),
                  RegistryValue(k))
            << k;
    EXPECT_EQ(
        RegistryAccess("READ", platform::HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe"),
        "/opt/Korvana/");
    EXPECT_EQ(RegistryAccess("WRITE", platform::HKEY_LOCAL_MACHINE, kCrashKey, "Danach", "ja"),
              "ja");
    EXPECT_EQ(QDir(hives).entryList(QDir::Files | QDir::Hidden),
              QStringList({"HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"}));
    RegistryStore::setDirectory(QString());
}

// An install record that a killed run was filling: its first line stays, and it lists the files
// FILE_1..FILE_k in order without a gap or a cut entry.
TEST(SmallFilesCrash, InstallRecordListsTheFilesWrittenBeforeTheKill) {
    for (int round = 0; round < kRounds / 2; ++round) {
        TempDir dir;
        InstallRecord record(dir.path());
        ASSERT_TRUE(record.writeInstallDb(true));
        ASSERT_TRUE(KillWorkerMidWrite("record", dir.path(), 0)) << "round " << round;
        const QString path = InstallRecord::pathFor(dir.path());
        EXPECT_TRUE(readFile(path).startsWith("[DB]\r\nINSTALLDB=True\r\n[INSTALL]\r\n"));
        int k = 0;
        while (!ReadIniValue(path, "INSTALL", QStringLiteral("FILE_%1").arg(k + 1), "").isEmpty())
            ++k;
        ASSERT_GT(k, 0) << "round " << round << ": nothing was written before the kill";
        for (int i = 1; i <= k; ++i)
            ASSERT_EQ(ReadIniValue(path, "INSTALL", QStringLiteral("FILE_%1").arg(i), ""),
                      RecordedFile(i));
        EXPECT_TRUE(
            ReadIniValue(path, "INSTALL", QStringLiteral("FILE_%1").arg(k + 2), "").isEmpty());
        QByteArray expected = "[DB]\r\nINSTALLDB=True\r\n[INSTALL]\r\n";
        for (int i = 1; i <= k; ++i)
            expected += "FILE_" + QByteArray::number(i) + '=' + RecordedFile(i).toLatin1() + "\r\n";
        EXPECT_EQ(readFile(path), expected) << "round " << round;
    }
}

}  // namespace
