/*
 * Parses the command line of korvana.exe into options and runs the text check. Parsing stops at
 * the first argument that is not --check, --help or -h, sets error and returns at once, so the
 * password is then left empty and later arguments are not read. The check reads the settings file
 * beside the program, opens a session and prints its facts as "caption: value" lines on out. It
 * ends with one line for the login of kKorvanaUser; messages of a failure before the facts go to
 * err through PrintLines.
 */
#include "tools/korvana/KorvanaCheck.h"

#include "db/ConnectionSettingsFile.h"
#include "tools/korvana/KorvanaSession.h"
#include "ui/PageControls.h"
#include "util/Messages.h"

namespace {

// The initial password of ADMIN in a new database.
const QString kInitialPassword = QStringLiteral("kelpo");
const char* kPasswordEnv = "KORVANA_PASSWORD";

// Splits a message in line form into its plain lines and flushes at once, so the text appears
// before the process exits.
void PrintLines(QTextStream& stream, const QString& lineForm) {
    for (const QString& line : MessageLines(lineForm)) stream << line << '\n';
    stream.flush();
}

}  // namespace

TKorvanaOptions ParseKorvanaArguments(const QStringList& arguments) {
    TKorvanaOptions options;
    for (const QString& a : arguments) {
        if (a == QLatin1String("--check")) {
            options.check = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            options.help = true;
        } else {
            options.error = Caption(Messages::format("KORVANA_BAD_ARGUMENT", a));
            return options;
        }
    }
    // Never from the command line: every account of the machine sees it in the process list.
    options.password = qEnvironmentVariableIsSet(kPasswordEnv) ? qEnvironmentVariable(kPasswordEnv)
                                                               : kInitialPassword;
    return options;
}

QStringList KorvanaUsage() {
    return MessageLines(Messages::text("KORVANA_USAGE"));
}

int RunKorvanaCheck(const QString& programDir, const QString& password, QTextStream& out,
                    QTextStream& err) {
    TKorvanaSettings settings;
    QString error;
    if (!ReadKorvanaSettings(ConnectionSettingsPath(programDir), settings, error)) {
        PrintLines(err, error);
        return keFailure;
    }
    TKorvanaSession session;
    if (!session.Open(settings, error)) {
        PrintLines(err, error);
        return keFailure;
    }
    // Facts that could not be read still print here, with the unreadable marker as their value;
    // they do not change the exit code.
    for (const TKorvanaFact& fact : session.Facts())
        out << fact.caption << ": " << fact.value << '\n';
    const TKorvanaLogin login = session.Login(kKorvanaUser, password, error);
    const QString caption = Caption(Messages::format("KORVANA_LOGIN_CAPTION", kKorvanaUser));
    // Login fills error for every outcome but Ok, so the caption of error is what is shown on
    // failure.
    const QString outcome =
        login == TKorvanaLogin::Ok ? KorvanaText("KORVANA_LOGIN_OK") : Caption(error);
    // A login message may span several lines; line feeds become spaces so the outcome stays on the
    // one login line.
    out << caption << ": " << QString(outcome).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    out.flush();
    // The exit code depends only on the login once the connection is open.
    return login == TKorvanaLogin::Ok ? keSuccess : keFailure;
}
