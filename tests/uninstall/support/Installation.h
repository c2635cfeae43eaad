#pragma once
// An installation as the installation run leaves it, made inside one temporary folder that also
// holds the user's home, XDG folders (desktop, applications, Trash) and the registry: program
// files, uninstall.exe, the install record, real shell links on the desktop and in the program
// group, a Datenbank folder with content, etc/settings.dat, InstallExe and the removal entry.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

#include "install/InstallRecord.h"
#include "platform/RegistryStore.h"
#include "support/FileContent.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "util/Registry.h"
#include "util/ShellLink.h"

class Installation {
  public:
    // The home and XDG folders of a fresh user in a temporary folder, and its registry.
    Installation()
        : home_("HOME", QFile::encodeName(root_.file("home"))),
          config_("XDG_CONFIG_HOME", QFile::encodeName(root_.file("config"))),
          data_("XDG_DATA_HOME", QFile::encodeName(root_.file("data"))),
          dir(root_.file("Korvana") + '/'),
          desktop(root_.file("home/Desktop")),
          group(root_.file("data/applications/Korvana")),
          record(dir) {
        QDir().mkpath(dir);
        QDir().mkpath(desktop);
        QDir().mkpath(root_.file("data"));
        // Where the programs find it by themselves: $XDG_CONFIG_HOME/korvana-registry.
        platform::RegistryStore::setDirectory(root_.file("config/korvana-registry"));
    }
    ~Installation() { platform::RegistryStore::setDirectory(QString()); }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    // The temporary folder that holds everything.
    QString root() const { return root_.path(); }
    // A path inside the temporary folder (outside the installation).
    QString outside(const QString& name) const { return root_.file(name); }
    // Where the home Trash keeps the trashed entry name.
    QString trashed(const QString& name) const { return root_.file("data/Trash/files/" + name); }

    // Writes a file of the installation (path relative to it) and lists it in the record.
    void addFile(const QString& relative, const QByteArray& content = "x") {
        EXPECT_TRUE(writeFile(dir + relative, content));
        EXPECT_TRUE(record.addFile(dir + relative));
    }
    // Lists a path in the record as it is.
    void listPath(const QString& path) { EXPECT_TRUE(record.addFile(path)); }

    // The usual installation: korvana.exe, uninstall.exe as the second of three files,
    // VERSION.TXT, the database folder with a file, the connection settings, all three links.
    void makeComplete() {
        EXPECT_TRUE(record.writeInstallDb(true));
        addFile("korvana.exe");
        addFile("uninstall.exe");
        addFile("VERSION.TXT");
        writeFile(dir + "Datenbank/KORVANA.FDB", "db");
        writeFile(dir + "etc/settings.dat", "[DB]\r\n");
        makeLinks();
        finish();
    }

    // The three links, as real shell links, and their record keys.
    void makeLinks() { makeLinksOf(dir, record); }

    // The three links of the installation in installDir at the fixed places, and their keys in
    // its record (the links of an earlier installation there are replaced).
    void makeLinksOf(const QString& installDir, InstallRecord& r) {
        EXPECT_TRUE(r.writeInstallDesktop(true));
        EXPECT_TRUE(
            r.writeDesktopLink(makeLink(desktop + "/Korvana.lnk", installDir + "korvana.exe")));
        EXPECT_TRUE(r.writeInstallProgramGroup(true));
        EXPECT_TRUE(
            r.writeStartMenuLink(makeLink(group + "/Korvana.lnk", installDir + "korvana.exe")));
        EXPECT_TRUE(
            r.writeUninstallLink(makeLink(group + "/Uninstall.lnk", installDir + "uninstall.exe")));
    }

    // A shell link at path pointing to target; answers path.
    static QString makeLink(const QString& path, const QString& target) {
        QDir().mkpath(QFileInfo(path).path());
        ShellLink link;
        EXPECT_TRUE(link.SetPath(target));
        EXPECT_TRUE(link.Save(path));
        return path;
    }

    // FILECOUNT and INSTALLART, then the registry value and the removal entry.
    void finish(const QString& setupArt = "KORVANA") {
        EXPECT_TRUE(record.writeFileCountAndInstallArt(setupArt));
        registerInstallation(dir);
    }

    // InstallExe and the removal entry name the installation in installDir.
    static void registerInstallation(const QString& installDir) {
        EXPECT_EQ(RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe",
                                 installDir),
                  installDir);
        EXPECT_TRUE(RegisterUninstall("KORVANA", "Korvana", "", "1.0", "Korvana",
                                      installDir + "uninstall.exe"));
    }

    // A second installation of the same user in the folder other (trailing '/'), made later
    // with "Neuinstallation": its files, record and links at the same places as this one's,
    // and InstallExe and the removal entry name it.
    void makeLaterInstallation(const QString& other) {
        InstallRecord r(other);
        for (const char* name : {"korvana.exe", "uninstall.exe"}) {
            EXPECT_TRUE(writeFile(other + name, "b"));
            EXPECT_TRUE(r.addFile(other + name));
        }
        makeLinksOf(other, r);
        EXPECT_TRUE(r.writeFileCountAndInstallArt("KORVANA"));
        registerInstallation(other);
    }

    // The content of the three links at their fixed places ("<missing>" where there is none).
    QList<QByteArray> linkFiles() const {
        return {readFile(desktop + "/Korvana.lnk"), readFile(group + "/Korvana.lnk"),
                readFile(group + "/Uninstall.lnk")};
    }
    // InstallExe and the removal entry name the installation in installDir.
    static void expectRegistered(const QString& installDir) {
        EXPECT_EQ(installExe(), installDir);
        EXPECT_EQ(RegistryAccess("READ", HKEY_LOCAL_MACHINE, QString(UNINSTALL_KEY) + "KORVANA",
                                 "UninstallString"),
                  installDir + "uninstall.exe");
    }

    // The registered installation directory; empty when none.
    static QString installExe() {
        return RegistryAccess("READ", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe");
    }
    // The display name of the removal entry; empty when there is none.
    static QString removalEntry() {
        return RegistryAccess("READ", HKEY_LOCAL_MACHINE, QString(UNINSTALL_KEY) + "KORVANA",
                              "DisplayName");
    }
    // Every entry left in the installation directory, relative, sorted.
    QStringList remaining() const {
        QStringList names;
        QDir d(dir);
        for (const QString& n :
             d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
            names.append(n);
        return names;
    }

  private:
    TempDir root_;
    ScopedEnv home_;
    ScopedEnv config_;
    ScopedEnv data_;

  public:
    // The installation directory, with its trailing '/'.
    const QString dir;
    // The user's desktop folder.
    const QString desktop;
    // The program group "Korvana" in the user's applications folder.
    const QString group;
    // The install record.
    InstallRecord record;
};
