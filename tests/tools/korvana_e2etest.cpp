// korvana.exe with its window under a private X server, played with xdotool as a user would: the
// login of ADMIN (a wrong password is refused with a message and may be typed again), the window
// with the facts, and the start without settings. The messages shown are read from the log
// category korvana.messages.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "support/ProductSchema.h"
#include "support/TempDir.h"
#include "support/XServer.h"
#include "util/IniFile.h"
#include "util/Scramble.h"

namespace {

// The keys that type text (letters and digits only).
QStringList Typed(const QString& text) {
    QStringList keys;
    for (QChar c : text) keys.append(QString(c));
    return keys;
}

class KorvanaWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x_.running()) << "no X server (Xvfb, xdotool)";
        const QString program = dir_.file(QStringLiteral("korvana.exe"));
        ASSERT_TRUE(QFile::copy(
            qEnvironmentVariable("KORV_BINARY_DIR") + QStringLiteral("/tools/korvana/korvana"),
            program));
    }

    // Writes settings.dat for the schema (MySQL, the server's administrator).
    void WriteSettings(const ProductSchema& schema) {
        const DbServerSettings s = DbSettings(DbServer::MySql);
        const QString file = dir_.file(QStringLiteral("etc/settings.dat"));
        QDir().mkpath(dir_.file(QStringLiteral("etc")));
        const QString section = QStringLiteral("DBLOGIN");
        ASSERT_TRUE(WriteIniValue(file, section, "DBSERVER", s.host));
        ASSERT_TRUE(WriteIniValue(file, section, "DBNAME", schema.connect()->Database));
        ASSERT_TRUE(WriteIniValue(file, section, "USERNAME", s.user));
        ASSERT_TRUE(WriteIniValue(file, section, "PASSWORT", ScrambleValue(s.password)));
        ASSERT_TRUE(WriteIniValue(file, section, "DB_PROTOKOLL", "mysql"));
        if (s.port != 3306) {
            ASSERT_TRUE(WriteIniValue(file, section, "DBPORT", QString::number(s.port)));
        }
    }

    // Starts the program with its window and the message log on standard error.
    void Start() {
        QProcessEnvironment env = x_.environment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("korvana.messages.info=true"));
        program_.setProcessEnvironment(env);
        program_.start(dir_.file(QStringLiteral("korvana.exe")), {});
        ASSERT_TRUE(program_.waitForStarted(10000));
    }

    // Waits for the program's end; its exit code, -1 when it had to be stopped.
    int Finish() {
        if (!program_.waitForFinished(20000)) {
            program_.kill();
            program_.waitForFinished();
            return -1;
        }
        log_ += QString::fromUtf8(program_.readAllStandardError());
        return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1;
    }

    // The message log of the program's runs that have ended.
    const QString& Log() const { return log_; }

    XServer x_;
    TempDir dir_;
    QProcess program_;
    QString log_;
};

TEST_F(KorvanaWindow, WrongPasswordIsRefusedThenTheRightOneShowsTheFacts) {
    ProductSchema schema(DbServer::MySql);
    ASSERT_EQ(schema.error(), QString());
    auto c = schema.connect();
    c->ExecuteDirect(
        QStringLiteral("insert into KRVFEUERWEHREN (ID, BEZEICHNUNG) values (10000000, 'Wache')"));
    c->ExecuteDirect(QStringLiteral("insert into KRVBENUTZER (ID, PASSWORD) values ('ADMIN', '") +
                     ScrambleValue(QStringLiteral("kelpo")) + QStringLiteral("')"));
    WriteSettings(schema);
    Start();

    QString login = x_.waitForWindow(QStringLiteral("Korvana - Anmeldung"));
    ASSERT_FALSE(login.isEmpty());
    ASSERT_TRUE(x_.keys(login, Typed(QStringLiteral("kelp")) + QStringList{"Return"}));
    const QString message = x_.waitForWindow(QStringLiteral("Systemmeldung"));
    ASSERT_FALSE(message.isEmpty());
    ASSERT_TRUE(x_.keys(message, {"Return"}));

    login = x_.waitForWindow(QStringLiteral("Korvana - Anmeldung"));
    ASSERT_FALSE(login.isEmpty());
    ASSERT_TRUE(x_.keys(login, Typed(QStringLiteral("kelpo")) + QStringList{"Return"}));
    const QString window = x_.waitForWindow(QStringLiteral("Korvana"));
    ASSERT_FALSE(window.isEmpty()) << Log().toStdString();
    ASSERT_TRUE(x_.keys(window, {"Escape"}));
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(Log().count(QStringLiteral("MELDUNG=")), 1) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Das Passwort des Benutzers ADMIN ist falsch.")))
        << Log().toStdString();
}

TEST_F(KorvanaWindow, CancelledLoginAndMissingSettingsEndWithFailure) {
    Start();  // no settings file yet
    const QString message = x_.waitForWindow(QStringLiteral("Systemmeldung"));
    ASSERT_FALSE(message.isEmpty());
    ASSERT_TRUE(x_.keys(message, {"Return"}));
    EXPECT_EQ(Finish(), 1);
    EXPECT_TRUE(Log().contains(QStringLiteral("sind nicht vorhanden."))) << Log().toStdString();

    ProductSchema schema(DbServer::MySql);
    ASSERT_EQ(schema.error(), QString());
    WriteSettings(schema);
    Start();
    const QString login = x_.waitForWindow(QStringLiteral("Korvana - Anmeldung"));
    ASSERT_FALSE(login.isEmpty());
    ASSERT_TRUE(x_.keys(login, {"Escape"}));
    EXPECT_EQ(Finish(), 1);
}

}  // namespace
