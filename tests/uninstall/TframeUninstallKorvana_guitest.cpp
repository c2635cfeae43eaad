// The uninstall page's answers to its commands: ERROR, REMOVED, NOTREMOVED and TRASHED after a
// run, its status panel, and errors of any kind that escape the run.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <stdexcept>

#include "support/Installation.h"
#include "ui/FMoxMessageDlg.h"
#include "uninstall/TframeUninstallKorvana.h"
#include "util/Errors.h"

namespace {

// The page with a run that throws what it is given.
class ThrowingPage : public TframeUninstallKorvana {
  public:
    std::function<void()> error;
    bool RunUninstall() override {
        error();
        return true;
    }
};

class UninstallPage : public ::testing::Test {
  protected:
    StringList start(TframeUninstallKorvana& page, const QString& setupArt = "KORVANA") {
        page.InstallDir = inst.dir;
        page.SendParams(StringList{"SETUPART=" + setupArt, "MODUS=STARTUNINSTALL"});
        return page.MoxAdvSet().OutParams;
    }

    Installation inst;
    ScriptedMessageAnswers answers;
};

TEST_F(UninstallPage, AnswersTheOutcomeOfTheRun) {
    inst.makeComplete();
    TframeUninstallKorvana page;
    // The Datenbank folder held a file: it went to the Trash, and the answer says where.
    EXPECT_EQ(start(page), StringList({"ERROR=True", "REMOVED=True",
                                       "NOTREMOVED=", "TRASHED=" + inst.trashed("Datenbank")}));
    EXPECT_FALSE(page.pan_install->isHidden());
    EXPECT_EQ(page.lbInstallStatus->text(), "Lösche Datei (setup.inf)...");
    EXPECT_EQ(page.pgbinstallStatus->maximum(), 3);
    EXPECT_EQ(page.pgbinstallStatus->value(), 1);
    // Any other command answers only ERROR=False.
    page.SendParams(StringList{"SETUPART=KORVANA", "MODUS=ANDERS"});
    EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=False"});
}

TEST_F(UninstallPage, AnswersWhatStays) {
    inst.addFile("korvana.exe");
    writeFile(inst.dir + "etc/settings.dat", "s");
    writeFile(inst.dir + "etc/eigene, Datei.ini", "u");
    inst.finish();
    TframeUninstallKorvana page;
    const StringList out = start(page);
    EXPECT_EQ(out.value("ERROR"), "False");
    EXPECT_EQ(out.value("REMOVED"), "True");
    EXPECT_EQ(StringList::fromCommaText(out.value("NOTREMOVED")).lines(),
              QStringList({inst.dir + "etc/"}));
}

TEST_F(UninstallPage, AForeignRecordKeepsThePageAsItWas) {
    inst.makeComplete();
    TframeUninstallKorvana page;
    EXPECT_EQ(start(page, "ANDERS"),
              StringList({"ERROR=False", "REMOVED=False", "NOTREMOVED=", "TRASHED="}));
    EXPECT_TRUE(page.pan_install->isHidden());
    EXPECT_EQ(page.SetupArt, "ANDERS");
    EXPECT_TRUE(QFileInfo::exists(inst.record.path()));
}

TEST_F(UninstallPage, AnErrorOfAnyKindIsReportedAndAnsweredFalse) {
    for (const auto& error : std::initializer_list<std::function<void()>>{
             [] { throw Exception("eigener Fehler"); },
             [] { throw std::runtime_error("anderer Fehler"); }, [] { throw 7; }}) {
        ThrowingPage page;
        page.error = error;
        answers.clearShown();
        EXPECT_EQ(start(page), StringList{"ERROR=False"});
        EXPECT_EQ(answers.shown().size(), 1);
    }
}

}  // namespace
