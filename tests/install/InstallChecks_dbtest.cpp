// The checks of the install page against the real MySQL server: a login that the server refuses,
// and a schema that exists already, which is replaced only when the user agrees.
#include <gtest/gtest.h>

#include "db/DataModules.h"
#include "install/TframeInstallKorvana.h"
#include "support/DbServers.h"
#include "support/TempDir.h"
#include "ui/FMoxMessageDlg.h"

namespace {

// Each test sends STARTINSTALL against the server that DbTest provides, with the page filled from
// that server's settings and an empty package folder, so a run that passes the checks stops at
// once.
class InstallChecks : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // After a fatal failure in DbTest::SetUp the rest of this setup is skipped, so the page is
        // not filled from settings that were never prepared.
        if (HasFatalFailure()) return;
        SetServerPorts(Settings().port, 0);
        page_.PackageDir = dir_.file("leer") + "/";  // no package: a run stops at once
        page_.rb_InstArbeitsplatzAndDB->setChecked(true);
        page_.db_server->setText(Settings().host);
        page_.db_Shema->setText(Database());
        page_.DB_user->setText(Settings().user);
        page_.DB_Passwort->setText(Settings().password);
    }
    void TearDown() override {
        // The ports set in SetUp are reset to 0 before the base teardown, so they do not carry
        // over into the next test.
        SetServerPorts(0, 0);
        DbTest::TearDown();
    }
    // The answers are fed to the dialogs in order; each shown message comes back as its lines
    // joined by '|' followed by its focused button in brackets, and result receives the out params
    // joined by ',', for example "ERROR=False".
    QStringList startAndShow(const QStringList& answers, QString& result) {
        ScriptedMessageAnswers scripted(answers);
        page_.SendParams(StringList{"SETUPART=KORVANA", "MODUS=STARTINSTALL"});
        result = page_.MoxAdvSet().OutParams.lines().join(',');
        QStringList shown;
        for (const ShownMessage& m : scripted.shown())
            shown << m.lines.join('|') + " [" + m.params.value("FOCUSBUTTON") + "]";
        return shown;
    }

    TempDir dir_;
    TgDBModul module_;
    TframeInstallKorvana page_;
};

// YES to the question and NO to the warning abandons the run: DatabaseExists stays false and the
// status panel stays hidden, and the warning's focus is on NO.
TEST_P(InstallChecks, AnExistingSchemaIsReplacedOnlyWhenTheUserAgrees) {
    const QString warning = "!!! Achtung !!!||Die Datenbank (" + Database() +
                            ") existiert bereits auf ihrem MySQL-Server!|Die dort enthaltenen "
                            "Daten werden durch das Setupprogramm gelöscht!||Mit dem Setup "
                            "fortfahren? [NO]";
    QString result;
    QStringList shown = startAndShow({"YES", "NO"}, result);
    EXPECT_EQ(result, "ERROR=False");
    EXPECT_EQ(shown, (QStringList{"Korvana jetzt installieren? [YES]", warning}));
    EXPECT_FALSE(page_.DatabaseExists);
    EXPECT_TRUE(page_.pan_install->isHidden());

    // "Ja": the run starts (and stops at the missing package).
    shown = startAndShow({"YES", "YES"}, result);
    EXPECT_EQ(result, "ERROR=False");
    // Three messages are expected: the question, the warning and the message about the missing
    // setup file.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[2].contains("Die Setupdatei")) << shown[2].toStdString();
    EXPECT_TRUE(page_.DatabaseExists);
    EXPECT_FALSE(page_.pan_install->isHidden());
}

// The third message is the failed connection; the one before it carries the server's own refusal
// text, which is not compared.
TEST_P(InstallChecks, ARefusedLoginShowsTheServersMessageAndNoConnection) {
    page_.DB_Passwort->setText("falsch");
    QString result;
    const QStringList shown = startAndShow({}, result);
    EXPECT_EQ(result, "ERROR=False");
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2], "Es konnte keine Verbindung zur Datenbank aufgebaut werden [CLOSE]");
}

// The suite runs for MySQL only, and each test's name carries the server's name.
INSTANTIATE_TEST_SUITE_P(Servers, InstallChecks, ::testing::Values(DbServer::MySql),
                         [](const auto& info) { return std::string(DbServerName(info.param)); });

}  // namespace
