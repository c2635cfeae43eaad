// The update through the setup program itself, under a private X server, on both servers: an
// installation with its database, a package of a new version beside the program, and the user
// played with xdotool. Three updates one after the other on the same installation: with the
// database, with "Nur Datenbank aktualisieren", and without the database.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include "app/support/XServer.h"
#include "support/TempDir.h"
#include "support/UpdateScene.h"

namespace {

// Points of the wizard window (client coordinates) that the user clicks.
constexpr int kNextX = 120 + 328 + 37, kButtonY = 360 + 8 + 12;
constexpr int kLicenceBoxX = 120 + 8 + 7, kLicenceBoxY = 336 + 8;
// "Datenbank aktualisieren" and "Nur Datenbank aktualisieren" on the update page.
constexpr int kBoxX = 120 + 8 + 190 + 6, kDatabaseBoxY = 52 + 16 + 8,
              kOnlyDatabaseBoxY = 52 + 34 + 8;

enum class Variant { Database, OnlyDatabase, FilesOnly };

class Update : public ::testing::TestWithParam<DbServer> {
  protected:
    static void SetUpTestSuite() { x_ = new XServer; }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(x_->running()) << "Xvfb and xdotool are needed";
        ASSERT_TRUE(schema_.error().isEmpty()) << schema_.error().toStdString();
        auto c = schema_.connect();
        for (const QString& statement : BrigadeRows()) c->ExecuteDirect(statement);
        installDir_ = dir_.file("Korvana") + '/';
        SceneDatabase db{DbSettings(GetParam()), schema_.database(), GetParam() == DbServer::MySql};
        MakeInstallation(installDir_, db, dir_.file("config/korvana-registry"));
        MakePackage(dir_.file("new"), dir_.file("package"));
        const QString built = qEnvironmentVariable("KORV_BINARY_DIR") + "/app/";
        ASSERT_TRUE(QFile::copy(built + "setup", dir_.file("package/setup")));
        QFile::setPermissions(dir_.file("package/setup"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Plays one update through the program; its exit code.
    int RunUpdate(Variant variant) {
        QProcess setup;
        QProcessEnvironment env = x_->environment();
        env.insert("XDG_CONFIG_HOME", dir_.file("config"));
        env.insert("XDG_DATA_HOME", dir_.file("data"));
        env.insert("HOME", dir_.file("home"));
        env.insert("QT_LOGGING_RULES", "korvana.*.info=true");
        env.insert("LC_ALL", "C.UTF-8");
        setup.setProcessEnvironment(env);
        setup.setWorkingDirectory(dir_.file("package"));
        log_ = dir_.file("setup.log");
        QFile::remove(log_);
        setup.setStandardOutputFile(QProcess::nullDevice());
        setup.setStandardErrorFile(log_);
        setup.start(dir_.file("package/setup"), QStringList());
        if (!setup.waitForStarted(10000)) return -3;
        const QString wizard = x_->waitForWindow("Installtion Korvana 2.3.4");
        EXPECT_FALSE(wizard.isEmpty()) << Log().toStdString();
        x_->click(wizard, kLicenceBoxX, kLicenceBoxY);
        x_->click(wizard, kNextX, kButtonY);
        EXPECT_TRUE(WaitForLog("PageState=UPDATEKORVANA")) << Log().toStdString();
        if (variant == Variant::FilesOnly) x_->click(wizard, kBoxX, kDatabaseBoxY);
        if (variant == Variant::OnlyDatabase) x_->click(wizard, kBoxX, kOnlyDatabaseBoxY);
        x_->click(wizard, kNextX, kButtonY);
        Answer("Korvana jetzt aktualisieren?", {"Return"});
        if (variant != Variant::FilesOnly) {
            Answer("Es wurde folgende Standardfeuerwehr ermittelt:", {"Return"});
            Answer("Möchten sie vor der Aktualisierung eine Sicherung", {"Tab", "Return"});
        }
        Answer("Aktualisierung erfolgreich beendet.", {"Return"});
        if (!setup.waitForFinished(120000)) {
            setup.kill();
            setup.waitForFinished();
            ADD_FAILURE() << Log().toStdString();
            return -1;
        }
        return setup.exitCode();
    }
    QString Log() const {
        QFile file(log_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool WaitForLog(const QString& text, int ms = 120000) const {
        QElapsedTimer t;
        t.start();
        while (!Log().contains(text) && t.elapsed() < ms) QThread::msleep(100);
        return Log().contains(text);
    }
    void Answer(const QString& text, const QStringList& keys) {
        ASSERT_TRUE(WaitForLog(text)) << Log().toStdString();
        const QString dialog = x_->waitForWindow("Systemmeldung");
        ASSERT_FALSE(dialog.isEmpty());
        ASSERT_TRUE(x_->keys(dialog, keys));
        QThread::msleep(300);  // the next dialog of the same title is a new window
    }
    // The rows of the brigade's fire brigades and ranks.
    QStringList Rows() const {
        auto c = schema_.connect();
        QStringList rows = ProductRows(*c);
        return rows.filter(QRegularExpression("^(KRVFEUERWEHREN|KRVDIENSTGRADE):"));
    }

    static XServer* x_;
    TempDir dir_;
    ProductSchema schema_{GetParam()};
    QString installDir_;
    QString log_;
};

XServer* Update::x_ = nullptr;

TEST_P(Update, ThreeUpdatesOfOneInstallation) {
    const QStringList before = Rows();

    // With the database: new program files, the desktop link made again, every row still there.
    ASSERT_EQ(RunUpdate(Variant::Database), 0) << Log().toStdString();
    EXPECT_EQ(readFile(installDir_ + "korvana.exe"), "new program");
    EXPECT_EQ(readFile(installDir_ + "hilfe/neu.chm"), QByteArray(50000, 'h'));
    EXPECT_EQ(readFile(installDir_ + "uninstall.exe"), readFile(dir_.file("package/setup")));
    EXPECT_TRUE(QFile::exists(dir_.file("home/Desktop/Korvana.lnk")));
    EXPECT_FALSE(QFile::exists(dir_.file("Korvana.$$$")));
    EXPECT_FALSE(QFile::exists(installDir_ + "SetupImpExp"));
    const QStringList after = Rows();
    for (const QString& row : before) EXPECT_TRUE(after.contains(row)) << row.toStdString();

    // Only the database: a program file changed since stays as it is.
    ASSERT_TRUE(writeFile(installDir_ + "korvana.exe", "patched program"));
    ASSERT_EQ(RunUpdate(Variant::OnlyDatabase), 0) << Log().toStdString();
    EXPECT_EQ(readFile(installDir_ + "korvana.exe"), "patched program");
    EXPECT_EQ(Rows(), after);

    // Without the database: the files are replaced and the rows are not touched.
    ASSERT_EQ(RunUpdate(Variant::FilesOnly), 0) << Log().toStdString();
    EXPECT_EQ(readFile(installDir_ + "korvana.exe"), "new program");
    EXPECT_EQ(Rows(), after);
}

INSTANTIATE_TEST_SUITE_P(Servers, Update, KORV_DB_SERVERS);

}  // namespace
