#pragma once
// Pieces the installation tests share: a demo-like package built from a source tree, a progress
// display that records what a run showed, and a private registry.

#include <QDir>
#include <QMap>
#include <QStringList>

#include "platform/RegistryStore.h"
#include "support/FileContent.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "tools/korvpack/PackageTool.h"
#include "ui/RunProgress.h"

// Records the status texts and the bar's last range and position.
class RecordingProgress : public RunProgress {
  public:
    void setStatus(const QString& text) override { statuses.append(text); }
    void setRange(int minimum, int maximum) override { range = {minimum, maximum}; }
    void setPosition(int position) override { this->position = position; }
    void processMessages() override { ++messageRuns; }

    QStringList statuses;
    std::pair<int, int> range{-1, -1};
    int position = -1;
    int messageRuns = 0;
};

// A package in pkg built from the files of src (relative path -> content). The packaging tool
// orders the files by their paths.
struct TestPackage {
    TempDir src, pkg;
    QMap<QString, QByteArray> files;
    explicit TestPackage(QMap<QString, QByteArray> content) : files(std::move(content)) {
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            writeFile(src.file(it.key()), it.value());
        korvpack::BuildPackage(src.path(), pkg.path(), QString());
    }
    // The package folder with a trailing '/'.
    QString dir() const { return pkg.path() + QLatin1Char('/'); }
};

// The files of a small package: program files, database files (one in a sub-folder, in lower
// case), the version file and a program file in sub-folders.
inline QMap<QString, QByteArray> SmallPackageFiles() {
    return {{"korvana.exe", "PROGRAM"},
            {"MYSQL_KORVANA.SQL", "create table T (ID integer);\n"},
            {"SYSSUCHE.DAT", QByteArray(5000, 'x')},
            {"SYSSUCHE.EXP", "[INDEX]\r\n"},
            {"VERSION.TXT", "[VERSION]\r\nPRGVERSION=2.3.4\r\n"},
            {"etc/hilfe/liesmich.txt", "Hallo"},
            {"sql/fb_korvana.sql", "CREATE TABLE T (ID INTEGER);\n"}};
}

// Uses a registry of the test's own for its life.
class ScopedRegistry {
  public:
    explicit ScopedRegistry(const QString& dir) { platform::RegistryStore::setDirectory(dir); }
    ~ScopedRegistry() { platform::RegistryStore::setDirectory(QString()); }
};

// A home of the test's own in dir (desktop, applications, configuration) and a registry there.
class ScopedHome {
  public:
    explicit ScopedHome(const TempDir& dir)
        : home_("HOME", dir.path().toUtf8()),
          config_("XDG_CONFIG_HOME", dir.file("config").toUtf8()),
          data_("XDG_DATA_HOME", dir.file("data").toUtf8()),
          registry_(dir.file("registry")) {}

  private:
    ScopedEnv home_, config_, data_;
    ScopedRegistry registry_;
};
