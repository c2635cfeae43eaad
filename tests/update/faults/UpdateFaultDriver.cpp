// The setup's update as a child process of the update fault harness: the update page's whole run
// on the installation registered in a registry folder, offscreen, every dialog answered with its
// default button (update: yes; default fire brigade: keep; database backup: yes, with the save
// dialog cancelled), as a user pressing Enter would.
//
//   update_fault_driver <setup program of the package> <registry folder> <MySQL port> <FB port>
//                       [files]
//
// With "files" the update leaves the database alone ("Datenbank aktualisieren" unchecked).
// Every message and every status text goes to stderr (categories korvana.messages and
// korvana.status), so that the harness can follow the run's steps and inject its fault. The last
// line is "UPDATE RESULT ok" or "UPDATE RESULT failed"; the exit code is 0 for ok.
#include <QApplication>
#include <QLoggingCategory>
#include <cstdio>

#include "db/ConnectionSetup.h"
#include "db/DataModules.h"
#include "platform/RegistryStore.h"
#include "tests/update/support/ScriptedUpdateAsk.h"
#include "ui/FMoxMessageDlg.h"
#include "update/TframeUpdateKorvana.h"

int main(int argc, char** argv) {
    const bool filesOnly = argc == 6 && QByteArray(argv[5]) == "files";
    if (argc != 5 && !filesOnly) {
        std::fprintf(stderr, "usage: %s <setup> <registry folder> <mysql port> <fb port> [files]\n",
                     argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(
        QStringLiteral("korvana.messages.info=true\nkorvana.status.info=true"));
    qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
    QApplication app(argc, argv);
    SetServerPorts(QString::fromLocal8Bit(argv[3]).toInt(),
                   QString::fromLocal8Bit(argv[4]).toInt());
    platform::RegistryStore::setDirectory(QString::fromLocal8Bit(argv[2]));
    TgDatamodul datamodul;
    TgDBModul dbmodul;
    ScriptedMessageAnswers answers;
    bool ok = false;
    {
        TframeUpdateKorvana page;
        page.SetupExecutable = QString::fromLocal8Bit(argv[1]);
        ScriptedUpdateAsk ask;  // the save dialog of the database backup is cancelled
        page.RunAsk = &ask;
        page.chk_instaldb->setChecked(!filesOnly);
        page.SendParams(StringList{"MODUS=STARTUPDATE", "SETUPART=KORVANA"});
        ok = page.MoxAdvSet().OutParams.value("ERROR") == "True";
    }
    std::fprintf(stderr, "UPDATE RESULT %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
