#pragma once
// Tests of the database steps of an installation (schema, system data, initial data, version
// record) on both servers. StepsFixture<Base> adds to a database fixture (DbTest: an empty
// database; ProductSchemaTest: the product schema) what the steps need: the data modules, the
// connection parameters of the test's database, an installation directory whose folder
// "Datenbank" holds the shipped scripts, bundles and version file under the package's names, and
// scripted answers to every message.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "db/ConnectionSetup.h"
#include "db/DataModules.h"
#include "support/ProductSchema.h"
#include "support/TempDir.h"
#include "ui/Ask.h"
#include "ui/FMoxMessageDlg.h"
#include "ui/RunProgress.h"

// A fixture for the database steps on top of Base.
template <class Base>
class StepsFixture : public Base {
  protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        SetServerPorts(this->IsMySql() ? this->Settings().port : 0,
                       this->IsMySql() ? 0 : this->Settings().port);
        QDir().mkpath(dir_.file(QStringLiteral("Datenbank")));
        const QString source = qEnvironmentVariable("KORV_SOURCE_DIR") + QStringLiteral("/data/");
        const QString built =
            qEnvironmentVariable("KORV_BINARY_DIR") + QStringLiteral("/data/systemdata/");
        for (const char* name : {"MYSQL_KORVANA.SQL", "FB_KORVANA.SQL"})
            ASSERT_TRUE(QFile::copy(source + name, DbFile(name))) << name;
        for (const char* name :
             {"SYSSUCHE.EXP", "SYSSUCHE.DAT", "LGRDRUCKLAYOUT.EXP", "LGRDRUCKLAYOUT.DAT"})
            ASSERT_TRUE(QFile::copy(built + name, DbFile(name))) << name << " (build the data)";
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("VERSION.TXT"),
                                dir_.file(QStringLiteral("VERSION.TXT"))));
    }
    void TearDown() override {
        // Old Firebird files that a creation moved aside.
        if (!this->IsMySql()) {
            const QFileInfo file(this->Database());
            for (const QString& name :
                 QDir(file.path()).entryList({file.fileName() + ".*.bak"}, QDir::Files))
                QFile::remove(file.path() + '/' + name);
        }
        SetServerPorts(0, 0);
        Base::TearDown();
    }

    // The installation directory with its trailing '/'.
    QString InstallDir() const { return dir_.path() + '/'; }
    // The path of name in the folder "Datenbank".
    QString DbFile(const QString& name) const {
        return dir_.file(QStringLiteral("Datenbank/") + name);
    }
    // The connection parameters of the test's database.
    TConnectionParams Params() const {
        return ConnectionParamsFor(this->Settings(), this->Database(), this->IsMySql());
    }
    // The rows of a select as "v1|v2|..." lines, read on a connection of their own.
    QStringList Rows(const QString& sql) const {
        auto c = this->OpenConnection();
        return SelectRows(*c, sql);
    }
    // The number of rows of table (with an optional where clause).
    int Count(const QString& table, const QString& where = QString()) const {
        const QStringList rows =
            Rows(QStringLiteral("select count(*) from ") + table +
                 (where.isEmpty() ? QString() : QStringLiteral(" where ") + where));
        return rows.value(0).toInt();
    }

    TempDir dir_;
    TgDatamodul datamodul_;
    TgDBModul dbmodul_;
    ScriptedMessageAnswers dialogs_;
    // The steps' questions: the message dialogs, which dialogs_ answers.
    DialogAsk ask_;
    NoRunProgress progress_;
};
