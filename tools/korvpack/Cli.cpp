/*
 * Parses korvpack's command line, dispatches to the package and bundle commands and turns their
 * outcome into an exit code. --help, -h or a leading "help" wins over everything else. --setup and
 * its value are removed before the remaining words are matched, and any other word starting with
 * "--" is refused. Build commands verify what they have just written; list prints a header and one
 * line per entry, and verify prints OK when nothing was found. Exceptions become one error line
 * with kExitFailed, and a wrong word or argument count falls through to the usage error.
 */
#include "tools/korvpack/Cli.h"

#include "db/TableBundle.h"
#include "tools/korvpack/BundleTool.h"
#include "tools/korvpack/PackageTool.h"
#include "util/Errors.h"
#include "util/StringList.h"

namespace korvpack {

namespace {

const char kUsage[] =
    "korvpack - builds and checks installation packages and table bundles\n"
    "\n"
    "Usage:\n"
    "  korvpack package build SOURCE-DIR TARGET-DIR [--setup EXECUTABLE]\n"
    "      Packs every file below SOURCE-DIR into TARGET-DIR/setup.inf + setup.dat\n"
    "      (INSTALLART=KORVANA, files in the byte order of their paths, zlib level 9, each\n"
    "      file's unpacked length in FILESIZE) and copies the setup executable beside them.\n"
    "      Same input, same bytes.\n"
    "  korvpack package list DIR       Lists the files of the package in DIR.\n"
    "  korvpack package verify DIR     Checks the package in DIR: names, lengths, streams,\n"
    "                                  unpacked lengths.\n"
    "  korvpack package extract DIR TARGET-DIR\n"
    "      Unpacks every file of the package in DIR below TARGET-DIR.\n"
    "  korvpack bundle build NAME.exp INPUT...\n"
    "      Makes the packed bundle NAME.exp + NAME.dat from snapshot files (*.xml) and\n"
    "      readable table sources (any other file), one entry each, in the given order.\n"
    "  korvpack bundle list NAME.exp   Lists the entries of a packed bundle.\n"
    "  korvpack bundle verify NAME.exp Checks every entry of a packed bundle.\n"
    "  korvpack bundle extract NAME.exp TARGET-DIR\n"
    "      Restores the snapshot files of a packed bundle into TARGET-DIR.\n"
    "  korvpack --help                 Shows this text.\n"
    "\n"
    "Exit codes: 0 success, 1 failure or damage found, 2 wrong command line.\n";

// An error text for the console: a message of the setup's string table (line form) becomes
// its lines, any other text stays as it is.
QString consoleText(const QString& message) {
    // Messages in line form start with a quote; example: "\"a\",\"b\"" prints as two lines, "a"
    // and "b".
    if (!message.startsWith('"')) return message;
    return StringList::fromCommaText(message).lines().join('\n');
}

int usageError(QTextStream& err, const QString& what) {
    err << "korvpack: " << what << "\n(korvpack --help shows the usage)\n";
    return kExitUsage;
}

int report(const QStringList& problems, const QStringList& lines, bool listOnly, QTextStream& out,
           QTextStream& err) {
    for (const QString& line : lines) out << line << '\n';
    for (const QString& p : problems) err << "korvpack: " << consoleText(p) << '\n';
    // listOnly suppresses "OK", so list and build print only their lines or problems.
    if (!listOnly && problems.isEmpty()) out << "OK\n";
    return problems.isEmpty() ? kExitOk : kExitFailed;
}

}  // namespace

int RunCommandLine(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
    QStringList args = argsIn;
    if (args.isEmpty()) return usageError(err, QStringLiteral("no command given"));
    // Help is honoured anywhere on the line, even after an otherwise wrong command.
    if (args.contains("--help") || args.contains("-h") || args.first() == "help") {
        out << kUsage;
        return kExitOk;
    }
    QString setupExe;
    // Only the first --setup is taken out; a second one then fails the unknown-option check below.
    const qsizetype setupAt = args.indexOf("--setup");
    if (setupAt >= 0) {
        // Example: "package build SRC DST --setup" has no value after --setup and is a usage
        // error.
        if (setupAt + 1 >= args.size()) return usageError(err, "--setup needs a file");
        setupExe = args.at(setupAt + 1);
        args.remove(setupAt, 2);
    }
    for (const QString& a : args) {
        if (a.startsWith("--")) return usageError(err, QStringLiteral("unknown option %1").arg(a));
    }
    if (args.size() < 2) return usageError(err, QStringLiteral("incomplete command"));
    const QString what = args.at(0), verb = args.at(1);
    const QStringList rest = args.mid(2);
    // --setup with any other command is refused rather than ignored.
    if (!setupExe.isEmpty() && !(what == "package" && verb == "build"))
        return usageError(err, "--setup belongs to package build");
    try {
        if (what == "package") {
            if (verb == "build" && rest.size() == 2) {
                BuildPackage(rest[0], rest[1], setupExe);
                const QStringList problems = VerifyPackage(rest[1]);
                // Reported as list only, so a sound build prints nothing and exits with kExitOk.
                return report(problems, {}, true, out, err);
            }
            if ((verb == "list" || verb == "verify") && rest.size() == 1) {
                QStringList lines;
                const QStringList problems = VerifyPackage(rest[0], &lines);
                // The header comes first, followed by one line per file from VerifyPackage.
                if (verb == "list") lines.prepend("#\tstored\tsize\tFILENAME");
                return report(problems, verb == "list" ? lines : QStringList(), verb == "list", out,
                              err);
            }
            if (verb == "extract" && rest.size() == 2) {
                ExtractPackage(rest[0], rest[1]);
                // Extraction is not verified afterwards; its failures arrive only as exceptions.
                return kExitOk;
            }
        } else if (what == "bundle") {
            // At least the index and one input, so an empty bundle cannot be built from the
            // command line.
            if (verb == "build" && rest.size() >= 2) {
                BuildBundle(rest[0], rest.mid(1));
                return report(VerifyBundle(rest[0]), {}, true, out, err);
            }
            if ((verb == "list" || verb == "verify") && rest.size() == 1) {
                QStringList lines;
                const QStringList problems = VerifyBundle(rest[0], &lines);
                if (verb == "list") lines.prepend("#\tstored\ttable\tcolumns\trows");
                return report(problems, verb == "list" ? lines : QStringList(), verb == "list", out,
                              err);
            }
            if (verb == "extract" && rest.size() == 2) {
                ExtractBundle(rest[0], rest[1]);
                return kExitOk;
            }
        }
    } catch (const Exception& e) {
        err << "korvpack: " << consoleText(e.message()) << '\n';
        return kExitFailed;
    }
    // Reached for an unknown group or verb and for a wrong number of arguments, such as "bundle
    // list a b".
    return usageError(err, QStringLiteral("unknown command: %1").arg(args.join(' ')));
}

}  // namespace korvpack
