#pragma once
// The shortcut step of an update: the links of the installation are made again as the
// installation recorded them in its install record (section SHORTCUT: InstallDesktop,
// InstallPrgGruppe, InstallAllVisible), not as any page shows them. Of the link entries the
// installation wrote, only UNINSTALLLNK is written back, when the program group is made.

#include <QString>

// Re-creates the links for the install type setupArt (nothing to do, and true, unless it is
// "KORVANA" in any letter case): "Korvana.lnk" on the desktop, and "Korvana.lnk" and
// "Uninstall.lnk" in the program group "Korvana", in the folders of all users or of the current
// user. An option that is no boolean, an install record that cannot be written, or any other
// error, is shown and answers false. Links are not data: one that cannot be saved is named in a
// message and does not fail the step, and UNINSTALLLNK is written only for a link that was saved.
[[nodiscard]] bool RecreateShortcuts(const QString& installDir, const QString& setupArt);
