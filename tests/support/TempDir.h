#pragma once
// A temporary directory for one test, removed with everything in it at the end.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

class TempDir {
public:
    // A new empty directory below the system's temp directory.
    TempDir() : dir_(QDir::tempPath() + QStringLiteral("/korv-test-XXXXXX")) {}
    // The directory's path, without a trailing slash.
    QString path() const { return dir_.path(); }
    // The path of name inside the directory.
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};
