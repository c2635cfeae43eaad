/*
 * Tests BrowseForFolder by answering its folder chooser the way a user would. ChooserDriver polls
 * every 10 ms for a visible modal QFileDialog, records its title and start folder, and then runs
 * the given action, which accepts or rejects it. The path argument is checked after each scope
 * ends: it changes only when a folder was accepted, and it stays as it was after a cancel or for
 * an unknown root, where no chooser appears.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <functional>

#include "support/TempDir.h"
#include "ui/FolderChooser.h"
#include "util/Files.h"

namespace {

// Runs act on the folder chooser as soon as it is shown; counts how often one was shown.
class ChooserDriver {
  public:
    // The timer has to fire while BrowseForFolder is still blocked in the dialog. Ticks with no
    // visible modal file dialog are skipped, so only a chooser on screen counts, and after the
    // action closes it the later ticks do nothing.
    explicit ChooserDriver(std::function<void(QFileDialog*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++shown;
            title = dialog->windowTitle();
            start = dialog->directory().absolutePath();
            act_(dialog);
        });
        // The timer belongs to the driver, so polling ends when the driver's scope ends.
        timer_.start(10);
    }

    int shown = 0;
    QString title;
    QString start;

  private:
    std::function<void(QFileDialog*)> act_;
    QTimer timer_;
};

TEST(BrowseForFolder, ReplacesThePathOnlyWhenTheUserChoseAFolder) {
    TempDir dir;
    QDir().mkpath(dir.file("Ziel"));
    QString path = "/bisher/Korvana/";
    {
        ChooserDriver driver([&](QFileDialog* dialog) {
            dialog->setDirectory(dir.path());
            dialog->selectFile(dir.file("Ziel"));
            static_cast<QDialog*>(dialog)->accept();  // as the OK button does
        });
        // CSIDL_DRIVES opens the chooser at the root folder "/".
        BrowseForFolder(CSIDL_DRIVES, "Installationsverzeichnis", path);
        EXPECT_EQ(driver.shown, 1);
        EXPECT_EQ(driver.title, "Installationsverzeichnis");
        EXPECT_EQ(driver.start, "/") << "the drives folder is the file system root";
    }
    // The old path, with its trailing slash, is replaced by exactly the chosen folder.
    EXPECT_EQ(path, dir.file("Ziel"));
    {
        ChooserDriver driver([](QFileDialog* dialog) { dialog->reject(); });
        BrowseForFolder(CSIDL_DRIVES, "Installationsverzeichnis", path);
        EXPECT_EQ(driver.shown, 1);
    }
    EXPECT_EQ(path, dir.file("Ziel")) << "cancelling keeps the path";
    {
        ChooserDriver driver([](QFileDialog* dialog) { dialog->reject(); });
        BrowseForFolder(4711, "Unbekannt", path);
        // Lets any pending tick run, so shown == 0 means no chooser appeared, not that the timer
        // never got a chance.
        QApplication::processEvents();
        EXPECT_EQ(driver.shown, 0) << "an unknown root folder shows nothing";
    }
    EXPECT_EQ(path, dir.file("Ziel"));
}

}  // namespace
