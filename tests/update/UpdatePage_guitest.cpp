// The update page around its run: what the page does with what the run answers.
#include <gtest/gtest.h>

#include <QDir>

#include "platform/RegistryStore.h"
#include "support/TempDir.h"
#include "ui/FMoxMessageDlg.h"
#include "update/TframeUpdateKorvana.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

// A connection field left empty stops a database update before anything is touched; the page
// names it and, unlocked again, puts the focus into it.
TEST(UpdatePage, AnEmptyConnectionFieldTakesTheFocus) {
    TempDir dir;
    platform::RegistryStore::setDirectory(dir.file("registry"));
    const QString inst = dir.file("inst") + "/";
    ASSERT_TRUE(QDir().mkpath(inst + "etc"));
    ASSERT_TRUE(WriteIniValue(inst + "setup.inf", "DB", "INSTALLDB", "True"));
    ASSERT_EQ(RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", inst),
              inst);
    struct Case {
        QLineEdit* TframeUpdateKorvana::*field;
        const char* what;
    };
    for (const Case& c : {Case{&TframeUpdateKorvana::edDBServer, "server"},
                          Case{&TframeUpdateKorvana::edDBFile, "database"},
                          Case{&TframeUpdateKorvana::edDBUser, "user"}}) {
        TframeUpdateKorvana page;
        page.show();
        ASSERT_TRUE(page.chk_instaldb->isChecked());
        page.rb_mysqlserver->setChecked(true);
        for (QLineEdit* field : {page.edDBServer, page.edDBFile, page.edDBUser})
            field->setText(field == page.*(c.field) ? QString() : QStringLiteral("x"));
        page.rbUpdate->setFocus();
        ScriptedMessageAnswers answers({"YES"});
        page.SendParams(StringList{"MODUS=STARTUPDATE", "SETUPART=KORVANA"});
        EXPECT_EQ(page.MoxAdvSet().OutParams, StringList{"ERROR=False"}) << c.what;
        ASSERT_EQ(answers.shown().size(), 2) << c.what;
        EXPECT_EQ(answers.shown()[1].lines,
                  QStringList{"Für dieses Feld ist eine Eingabe erforderlich"})
            << c.what;
        EXPECT_TRUE(page.gb_DBOptions->isEnabled()) << c.what;
        EXPECT_EQ(page.focusWidget(), page.*(c.field)) << c.what;
    }
    platform::RegistryStore::setDirectory(QString());
}

}  // namespace
