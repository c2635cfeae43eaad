// The setup program: creates the data modules and the wizard form, then runs until the wizard
// closes. The program's own file name chooses the job (see Tfrmmain).
#include <QApplication>

#include "app/Tfrmmain.h"
#include "db/DataModules.h"
#include "install/TframeInstallKorvana.h"
#include "uninstall/TframeUninstallKorvana.h"
#include "update/TframeUpdateKorvana.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The two data modules first, then the wizard form, which becomes the main form.
    TgDatamodul datamodul;
    TgDBModul dbModul;

    TWizardPages pages;
    pages.CreateInstallPage = [](QWidget* owner) { return new TframeInstallKorvana(owner); };
    pages.CreateUpdatePage = [](QWidget* owner) { return new TframeUpdateKorvana(owner); };
    pages.CreateUninstallPage = [](QWidget* owner) { return new TframeUninstallKorvana(owner); };

    Tfrmmain frmmain(pages, QCoreApplication::applicationFilePath());
    if (!frmmain.Started()) return 0;
    frmmain.show();
    return app.exec();
}
