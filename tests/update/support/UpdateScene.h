#pragma once
// The scene of an update test: an installation of the product as the installation leaves it
// (program files, install record, connection settings, registry entry), a package of a newer
// version beside a setup program, and the rows of a brigade in the product schema. The database
// itself is the test's (ProductSchema or ProductSchemaTest).

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>

#include "InstallTree.h"
#include "platform/RegistryStore.h"
#include "support/FeuerwehrRows.h"
#include "support/FileContent.h"
#include "support/ProductSchema.h"
#include "tools/korvpack/BundleTool.h"
#include "tools/korvpack/PackageTool.h"
#include "util/IniFile.h"
#include "util/Registry.h"
#include "util/Scramble.h"

// A file of the source tree.
inline QString SourceFile(const QString& relative) {
    return qEnvironmentVariable("KORV_SOURCE_DIR") + QLatin1Char('/') + relative;
}

// The database an installation uses.
struct SceneDatabase {
    DbServerSettings server;
    QString database;  // schema name or Firebird file
    bool mySql = true;
};

// Writes the installation below installDir (trailing '/') and registers it in the registry
// folder registryDir. The install record asks for database updates and a desktop link.
inline void MakeInstallation(const QString& installDir, const SceneDatabase& db,
                             const QString& registryDir) {
    auto files = OldInstallation();
    files.insert("Datenbank/MYSQL_KORVANA.SQL", readFile(SourceFile("data/MYSQL_KORVANA.SQL")));
    files.insert("Datenbank/FB_KORVANA.SQL", readFile(SourceFile("data/FB_KORVANA.SQL")));
    files.insert("VERSION.TXT", readFile(SourceFile("data/VERSION.TXT")));
    files.remove("setup.inf");
    files.remove("etc/settings.dat");
    WriteTree(installDir.left(installDir.size() - 1), files);
    const QString record = installDir + "setup.inf";
    EXPECT_TRUE(WriteIniValue(record, "DB", "INSTALLDB", "True"));
    EXPECT_TRUE(WriteIniValue(record, "INSTALL", "INSTALLART", "KORVANA"));
    EXPECT_TRUE(WriteIniValue(record, "SHORTCUT", "InstallDesktop", "True"));
    EXPECT_TRUE(WriteIniValue(record, "SHORTCUT", "InstallPrgGruppe", "False"));
    EXPECT_TRUE(WriteIniValue(record, "SHORTCUT", "InstallAllVisible", "False"));
    QDir().mkpath(installDir + "etc");
    const QString settings = installDir + "etc/settings.dat";
    EXPECT_TRUE(WriteIniValue(settings, "DBLOGIN", "DBSERVER", db.server.host));
    EXPECT_TRUE(WriteIniValue(settings, "DBLOGIN", "DBNAME", db.database));
    EXPECT_TRUE(WriteIniValue(settings, "DBLOGIN", "USERNAME", db.server.user));
    EXPECT_TRUE(WriteIniValue(settings, "DBLOGIN", "PASSWORT", ScrambleValue(db.server.password)));
    EXPECT_TRUE(
        WriteIniValue(settings, "DBLOGIN", "DB_PROTOKOLL", db.mySql ? "mysql" : "firebird-1.5"));
    EXPECT_TRUE(WriteIniValue(settings, "DBLOGIN", "DBPORT", QString::number(db.server.port)));
    platform::RegistryStore::setDirectory(registryDir);
    RegistryAccess("WRITE", HKEY_LOCAL_MACHINE, "Software\\Korvana", "InstallExe", installDir);
    platform::RegistryStore::setDirectory(QString());
}

// Builds the package of the new version into packageDir from the content folder contentDir;
// scriptTail is appended to both schema scripts (a test's way to make the schema step fail).
inline void MakePackage(const QString& contentDir, const QString& packageDir,
                        const QByteArray& scriptTail = QByteArray()) {
    writeFile(contentDir + "/korvana.exe", "new program");
    writeFile(contentDir + "/hilfe/neu.chm", QByteArray(50000, 'h'));
    writeFile(contentDir + "/VERSION.TXT", readFile(SourceFile("data/VERSION.TXT")));
    for (const char* script : {"MYSQL_KORVANA.SQL", "FB_KORVANA.SQL"})
        writeFile(contentDir + '/' + script,
                  readFile(SourceFile(QStringLiteral("data/") + script)) + scriptTail);
    korvpack::BuildBundle(
        contentDir + "/SYSSUCHE.EXP",
        {SourceFile("data/systemdata/SYSSUCHEK.tab"), SourceFile("data/systemdata/SYSSUCHEP.tab")});
    korvpack::BuildBundle(contentDir + "/LGRDRUCKLAYOUT.EXP",
                          {SourceFile("data/systemdata/LGRDRUCKLAYOUT.tab")});
    korvpack::BuildPackage(contentDir, packageDir, QString());
}

// The rows of a brigade: the fire brigades with the search definition, ADMIN's default fire
// brigade 4711 and a service rank.
inline QStringList BrigadeRows() {
    return FeuerwehrRows() +
           QStringList{"insert into SYSUSERPARAMS (ID, FEUERWEHRNUMMER) values ('ADMIN', 4711)",
                       "insert into KRVDIENSTGRADE (ID, BEZEICHNUNG) values (1, 'Feuerwehrmann')"};
}

// Every row of every product table of the open connection, as text, sorted within each table.
inline QStringList ProductRows(TZConnection& c) {
    QStringList rows;
    StringList tables;
    c.GetTableNames(QString(), tables);
    QStringList names = tables.lines();
    names.sort(Qt::CaseInsensitive);
    for (const QString& table : names) {
        const QString upper = table.toUpper();
        if (!upper.startsWith("KRV") && !upper.startsWith("SYS") && !upper.startsWith("LGR"))
            continue;
        TZQuery q(&c);
        q.SQL.add("select * from " + table);
        q.Open();
        QStringList tableRows;
        for (; !q.Eof(); q.Next()) {
            QStringList values;
            for (int i = 0; i < q.FieldCount(); ++i) values << q.Fields(i).AsString();
            tableRows << upper + ':' + values.join('|');
        }
        tableRows.sort();
        rows << tableRows;
    }
    return rows;
}
