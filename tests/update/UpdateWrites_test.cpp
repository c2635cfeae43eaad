// The writes of the program files step after the files themselves, each on a disk that is full
// (the preloaded FullDisk library, tests/update/faults/FullDisk.cpp): the uninstaller's copy and
// the product key's InstallExe stop the update with a message and put the old program files
// back; a link that cannot be saved is named and the update goes on, since links hold no data.
// The update runs in the fault harness's child process, without the database.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/UpdateScene.h"

namespace {

struct WriteCase {
    const char* name;
    // The file or folder whose writes fail, below the test's folder.
    const char* full;
    // Whether the update still succeeds.
    bool succeeds;
    // A line of the message the run shows; %1 stands for the test's folder.
    const char* line;
};

class UpdateWrites : public ::testing::TestWithParam<WriteCase> {
  protected:
    void SetUp() override {
        base = QFileInfo(root.path()).canonicalFilePath();
        installDir = base + "/Korvana/";
        MakeInstallation(installDir, SceneDatabase{DbServerSettings(), "KORVANA", true},
                         base + "/config/korvana-registry");
        // The product key lost the directory's separator, which the update writes back.
        platform::RegistryStore::setDirectory(base + "/config/korvana-registry");
        ASSERT_EQ(RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe",
                                 installDir.chopped(1)),
                  installDir.chopped(1));
        platform::RegistryStore::setDirectory(QString());
        MakePackage(base + "/new", base + "/package");
        ASSERT_TRUE(writeFile(base + "/package/setup", "the setup program"));
        ASSERT_TRUE(QDir().mkpath(base + "/home/Desktop"));
        filesBefore = ReadTree(installDir.chopped(1));
    }

    // Runs the update with the disk full for full; the run's log.
    QStringList RunDriver(const QString& full, bool& succeeded) {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", base + "/home");
        e.insert("XDG_DATA_HOME", base + "/data");
        e.insert("XDG_CONFIG_HOME", base + "/config");
        const QString built = qEnvironmentVariable("KORV_BINARY_DIR") + "/tests/update/";
        e.insert("LD_PRELOAD", built + "libkorv_fulldisk.so");
        e.insert("KORV_FULL_DIR", full);
        e.insert("KORV_FULL_BYTES", "0");
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(built + "update_fault_driver",
                {base + "/package/setup", base + "/config/korvana-registry", "0", "0", "files"});
        EXPECT_TRUE(p.waitForFinished(120000));
        const QStringList lines = QString::fromUtf8(p.readAll()).split('\n');
        succeeded = lines.contains("UPDATE RESULT ok");
        return lines;
    }

    TempDir root;
    QString base, installDir;
    QMap<QString, QByteArray> filesBefore;
};

TEST_P(UpdateWrites, AFullDiskIsToldAndNoSuccessClaimed) {
    const WriteCase& c = GetParam();
    bool succeeded = false;
    const QStringList log = RunDriver(base + '/' + c.full, succeeded);
    const QString said = log.filter("korvana.messages: ").join('\n');
    EXPECT_EQ(succeeded, c.succeeds) << log.join('\n').toStdString();
    const QString line = QString::fromUtf8(c.line).replace("%1", base);
    EXPECT_TRUE(said.contains(line)) << log.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(base + "/Korvana.$$$"));
    if (c.succeeds) {
        EXPECT_EQ(readFile(installDir + "korvana.exe"), "new program");
        EXPECT_EQ(readFile(installDir + "uninstall.exe"), "the setup program");
    } else {
        EXPECT_EQ(ReadTree(installDir.chopped(1)), filesBefore);
        EXPECT_TRUE(
            said.contains("Die gesicherte Version von Korvana wird jetzt wieder hergestellt"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, UpdateWrites,
    ::testing::Values(WriteCase{"uninstaller", "Korvana/uninstall.exe", false,
                                "Datei ( uninstall.exe ) kann nicht kopiert werden"},
                      WriteCase{"productKey", "config/korvana-registry", false,
                                "konnte nicht in die Registrierung eingetragen werden."},
                      WriteCase{"desktopLink", "home/Desktop", true,
                                "( %1/home/Desktop/Korvana.lnk )"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

}  // namespace
