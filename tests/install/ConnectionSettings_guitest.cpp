// The connection settings file: what the installation writes, read back by the update page as
// the next update reads it, and kept from other users' eyes.
#include <gtest/gtest.h>

#include <QFile>

#include "install/ConnectionSettings.h"
#include "support/InstallFixture.h"
#include "ui/FMoxMessageDlg.h"
#include "update/TframeUpdateKorvana.h"
#include "util/IniFile.h"
#include "util/Registry.h"

namespace {

// Read and write for the owner only, the mode every written settings file must end with.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The file's rights for owner, group and others (without what they mean for this process).
QFileDevice::Permissions modeOf(const QString& file) {
    // The mask keeps owner (0x7000), group (0x0070) and other (0x0007) bits and drops the user
    // bits (0x0700); an owner-only file reporting 0x6600 yields 0x6000, equal to kOwnerOnly.
    return QFile::permissions(file) & QFileDevice::Permissions(0x7077);
}

// what labels the case in failure output; params is both what is written and what the page must
// show.
struct SettingsCase {
    const char* what;
    TConnectionParams params;
};

class SettingsRoundTrip : public ::testing::TestWithParam<SettingsCase> {};

// Each case writes the file, checks its mode, key order and scrambled password, then has the
// update page read it back field by field.
TEST_P(SettingsRoundTrip, TheUpdatePageReadsWhatTheInstallationWrote) {
    const SettingsCase& c = GetParam();
    TempDir dir;
    ScopedRegistry registry(dir.file("registry"));
    const QString installDir = dir.file("Korvana") + "/";
    // Catches any message box; its empty list proves the write raised none.
    ScriptedMessageAnswers answers;
    ASSERT_TRUE(WriteConnectionSettings(installDir, c.params)) << c.what;
    EXPECT_TRUE(answers.shown().isEmpty());
    const QString file = installDir + "etc/settings.dat";
    EXPECT_EQ(modeOf(file), kOwnerOnly) << c.what;

    // The keys in their order; the password only scrambled.
    const QByteArray text = readFile(file);
    QStringList keys;
    // Each line holding '=' contributes the text before its first '=', so section headers are
    // skipped and a trailing '\r' after the value does not touch the key.
    for (const QByteArray& line : text.split('\n'))
        if (line.contains('=')) keys << QString::fromLatin1(line.left(line.indexOf('=')));
    EXPECT_EQ(keys, (QStringList{"DBSERVER", "DBNAME", "USERNAME", "PASSWORT", "UseStandardVerb",
                                 "UseSSL", "SSL_ClientKey", "SSL_ClientCert", "SSL_ClientCA",
                                 "DB_PROTOKOLL"}));
    // Written as "False" in every case, whatever the parameters.
    EXPECT_EQ(ReadIniValue(file, "DBLOGIN", "UseStandardVerb", ""), "False");
    // An empty password is skipped because an empty byte array is found in any text.
    if (!c.params.password.isEmpty()) {
        EXPECT_FALSE(text.contains(c.params.password.toUtf8()));
    }

    // Set before the page is constructed; the checks below read its fields with no further call,
    // so the page finds the file through this registry value while it is built.
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", installDir);
    TframeUpdateKorvana page;
    EXPECT_EQ(page.edDBServer->text(), c.params.hostName);
    EXPECT_EQ(page.edDBFile->text(), c.params.database);
    EXPECT_EQ(page.edDBUser->text(), c.params.user);
    EXPECT_EQ(page.edDBPasswort->text(), c.params.password);
    // Exactly one server button is checked: MySQL when mySql is set, Firebird otherwise.
    EXPECT_EQ(page.rb_mysqlserver->isChecked(), c.params.mySql);
    EXPECT_EQ(page.rb_firebirdserver->isChecked(), !c.params.mySql);
    EXPECT_EQ(page.cbUseSSL->isChecked(), c.params.useSSL);
    EXPECT_EQ(page.edClientKey->text(), c.params.sslKey);
    EXPECT_EQ(page.edClientCert->text(), c.params.sslCert);
    EXPECT_EQ(page.edClientCa->text(), c.params.sslCa);
}

// The fields run host, user, password, database, mySql, useSSL, key, cert, CA; the first password
// holds umlauts, blanks and an '=', the last case stores a file path as database.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRoundTrip,
    ::testing::Values(SettingsCase{"MySQL with SSL and a password with umlauts and blanks",
                                   {"db.feuerwehr.local", "root", "Gr\u00fc\u00dfe an alle=1",
                                    "KORVANA", true, true, "/etc/korvana/client-key.pem",
                                    "/etc/korvana/client-cert.pem", "/etc/korvana/ca.pem"}},
                      SettingsCase{"MySQL defaults with an empty password",
                                   {"127.0.0.1", "root", "", "KORVANA", true, false, "", "", ""}},
                      SettingsCase{
                          "Firebird with the database file's path",
                          {"127.0.0.1", "sysdba", "plumbgate", "/opt/Korvana/Datenbank/KORVANA.gdb",
                           false, false, "", "", ""}}));

// A file already there with a key of its own and read rights for group and others: the write
// updates DBSERVER, keeps EIGENER and narrows the mode to the owner.
TEST(ConnectionSettings, AnExistingFileIsUpdatedAndClosedToOthers) {
    TempDir dir;
    const QString installDir = dir.file("Korvana") + "/";
    const QString file = installDir + "etc/settings.dat";
    ASSERT_TRUE(writeFile(file, "[DBLOGIN]\r\nDBSERVER=alt\r\nEIGENER=bleibt\r\n"));
    ASSERT_TRUE(
        QFile::setPermissions(file, kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(
        WriteConnectionSettings(installDir, {"neu", "u", "p", "K", true, false, "", "", ""}));
    EXPECT_EQ(modeOf(file), kOwnerOnly);
    EXPECT_EQ(ReadIniValue(file, "DBLOGIN", "DBSERVER", ""), "neu");
    EXPECT_EQ(ReadIniValue(file, "DBLOGIN", "EIGENER", ""), "bleibt");
}

// Two refused writes, each shown once: a file standing where the folder "etc" must go, and a
// password the scrambled form cannot hold.
TEST(ConnectionSettings, FailuresAreShownAndWriteNothing) {
    TempDir dir;
    ASSERT_TRUE(writeFile(dir.file("Korvana/etc"), "im Weg"));
    ScriptedMessageAnswers answers;
    // The folder "etc" cannot be created where a file stands.
    EXPECT_FALSE(WriteConnectionSettings(dir.file("Korvana") + "/",
                                         {"h", "u", "p", "K", true, false, "", "", ""}));
    // A password the scrambled form cannot hold would be stored as none.
    EXPECT_FALSE(WriteConnectionSettings(dir.file("Andere") + "/",
                                         {"h", "u", "\u263a", "K", true, false, "", "", ""}));
    // One message per failing call, in the order of the calls.
    ASSERT_EQ(answers.shown().size(), 2);
    EXPECT_EQ(answers.shown()[0].lines,
              (QStringList{"Das Verzeichnis", "", "( " + dir.file("Korvana/etc") + " )", "",
                           "konnte nicht erstellt werden!"}));
    EXPECT_TRUE(answers.shown()[1].lines.first().startsWith("Das Passwort der Datenbank"));
    // The refused password leaves no settings file behind.
    EXPECT_FALSE(QFile::exists(dir.file("Andere/etc/settings.dat")));
}

}  // namespace
