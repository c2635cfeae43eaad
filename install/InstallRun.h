#pragma once
// The installation run, in this order: the file phase (program files, database files, the
// uninstaller), the install record's FILECOUNT and INSTALLART, the links, the Firebird server's
// installer, the database steps (the database folder of a Firebird file on this machine, the
// MySQL schema or Firebird database, the system searches and print layouts, the initial data,
// the version record), the connection settings file (only with program files and database) and
// last the registration. The first step that fails ends the run; what was done before stays.
//
// The run takes what the install options page collected and decided before it (InstallOptions),
// reports its status and progress to a RunProgress and asks its questions through an Ask: the
// Firebird database file that already exists at the path (DBCREATE_FB_EXISTS, "Nein" focused;
// "Nein" ends the run). The steps show their own failures.

#include <QString>

#include "db/ConnectionSetup.h"
#include "install/Shortcuts.h"
#include "ui/Ask.h"
#include "ui/RunProgress.h"

// What an installation installs, as the install options page collected it.
struct InstallOptions {
    // The installation directory, with a trailing '/'.
    QString installDir;
    // "Programmdateien installieren".
    bool programFiles = true;
    // "Datenbank installieren".
    bool database = false;
    // The links: desktop, program group, for all users.
    ShortcutOptions links{};
    // The database connection (used with database and program files).
    TConnectionParams connection;
    // The user asked that the Firebird server be installed (the page's check of the server).
    bool installFirebirdServer = false;
    // The MySQL schema exists and the user agreed to replace it (the page's check of the server).
    bool databaseExists = false;
    // The folder of the installation package (setup.inf, setup.dat), with a trailing '/'.
    QString packageDir;
    // The running setup program, copied as the installation's uninstaller.
    QString setupExecutable;
    // SETUPART of the wizard's command: the kind of setup noted in the record; links are made
    // only for "KORVANA".
    QString setupArt;
};

// One installation run.
class InstallRun {
  public:
    // A run of options, with its display and its ask sink.
    InstallRun(InstallOptions options, RunProgress& progress, Ask& ask);

    // Carries out the run; true when every step succeeded. An error that escapes a step is
    // reported (ReportException) and ends the run. Never throws.
    [[nodiscard]] bool run();

  private:
    [[nodiscard]] bool runSteps();
    [[nodiscard]] bool runDatabaseSteps();

    InstallOptions options_;
    RunProgress& progress_;
    Ask& ask_;
};
