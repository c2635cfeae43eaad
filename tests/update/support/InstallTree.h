#pragma once
// An installation directory for tests of the update's file steps: files in nested folders,
// hidden ones among them, and a way to read the whole tree back for byte-for-byte comparisons.

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QString>

#include "support/FileContent.h"

// Every file below dir (no trailing '/') with its content, keyed by its path relative to dir.
inline QMap<QString, QByteArray> ReadTree(const QString& dir) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        tree.insert(file.mid(dir.size() + 1), readFile(file));
    }
    return tree;
}

// Writes every file of tree below dir; false when one could not be written.
inline bool WriteTree(const QString& dir, const QMap<QString, QByteArray>& tree) {
    for (auto it = tree.begin(); it != tree.end(); ++it)
        if (!writeFile(dir + QLatin1Char('/') + it.key(), it.value())) return false;
    return true;
}

// The files of an installed old version.
inline QMap<QString, QByteArray> OldInstallation() {
    return {{"korvana.exe", "old program"},
            {"FBCLIENT15.DLL", "old client library"},
            {"setup.inf", "[DB]\nINSTALLDB=True\n"},
            {"VERSION.TXT", "old version"},
            {".hidden", "hidden settings"},
            {"etc/settings.dat", "[DBLOGIN]\nDBSERVER=localhost\n"},
            {"Datenbank/MYSQL_KORVANA.SQL", "old mysql script"},
            {"Datenbank/FB_KORVANA.SQL", "old firebird script"},
            {"reports/deep/er/liste.rpt", QByteArray(70000, 'r')}};
}
