#pragma once
// The folder chooser of the pages. Shows no message and lets no error escape.

#include <QString>

// Shows the folder chooser with the title, starting at the shell folder rootFolder (CSIDL_DRIVES:
// the file system root; the numbers are those of util/Files.h), owned by the active window.
// Replaces path only when the user chose a folder; nothing is shown when rootFolder names no
// folder we know.
void BrowseForFolder(int rootFolder, const QString& title, QString& path);
