// korvana.exe: the stand-in of the installed application, placed by the setup at the top of the
// installation directory. See KorvanaCheck.h for its command line.
#include <QApplication>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>

#include "tools/korvana/KorvanaCheck.h"
#include "tools/korvana/KorvanaWindow.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    const TKorvanaOptions options = ParseKorvanaArguments(arguments);
    // Only the window needs a display; the check, the usage and a wrong command line do not.
    const bool window = options.error.isEmpty() && !options.help && !options.check;
    std::unique_ptr<QCoreApplication> app;
    if (window)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    QTextStream out(stdout), err(stderr);
    if (!options.error.isEmpty() || options.help) {
        QTextStream& stream = options.error.isEmpty() ? out : err;
        if (!options.error.isEmpty()) stream << options.error << '\n';
        for (const QString& line : KorvanaUsage()) stream << line << '\n';
        return options.error.isEmpty() ? keSuccess : keUsage;
    }
    const QString programDir = QCoreApplication::applicationDirPath();
    if (options.check) return RunKorvanaCheck(programDir, options.password, out, err);
    return RunKorvanaWindow(programDir);
}
