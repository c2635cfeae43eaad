#pragma once
// The links of an installation and its registration. Links are shell link (.lnk) files in the
// folders that the registry's shell folders name: "Desktop" and "Programs" for the current user,
// "Common Desktop" and "Common Programs" for all users. The desktop link and the program link
// start "korvana.exe" of the installation directory; the uninstall link in the program group
// starts "uninstall.exe" with the argument "uninstall". The registration writes the installation
// directory as InstallExe under the product key and the removal entry "KORVANA".

#include <QString>

#include "install/InstallRecord.h"

// The links the user chose on the install options page.
struct ShortcutOptions {
    bool desktop;       // "Verknüpfung auf dem Desktop erstellen"
    bool programGroup;  // "Programmgruppe erstellen"
    bool allUsers;      // "Verknüpfung und Programmgruppe für alle Benutzer sichtbar"
};

// The publisher named in the removal entry.
inline constexpr char kPublisher[] = "Mox Software";

// Creates the chosen links for the installation directory installDir (trailing separator) and
// notes them in the record's SHORTCUT section (InstallDesktop, DESKTOPLNK, InstallPrgGruppe,
// STARTMENULNK, UNINSTALLLNK, InstallAllVisible), each link once it exists. Does nothing and
// answers true when setupArt (in upper case) is not "KORVANA". Stops with false after a message at
// the first fault: a shell folder that names no full path, a link that cannot be saved (the record
// does not name it), a record key that cannot be written (a link the record would not name goes
// again; the message tells what is left where), an unexpected error (ReportException). Links and
// keys made before the fault stay.
[[nodiscard]] bool CreateShortcuts(const QString& installDir, const ShortcutOptions& options,
                                   const QString& setupArt, InstallRecord& record);

// Writes InstallExe = installDir under "Software\Korvana" of the local-machine root, then the
// removal entry "KORVANA". True when both were written; otherwise false after a message naming
// the key that could not be written and the installation directory (the removal entry is not
// written when InstallExe could not be).
[[nodiscard]] bool RegisterInstallation(const QString& installDir);
