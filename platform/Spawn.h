#pragma once
// Starting another program as an independent process, without a shell and without waiting.

#include <QString>
#include <QStringList>

namespace platform {

// Starts program (a path, or a name looked up in PATH) with the arguments, in its own session,
// with this process's environment and working directory and none of its open files. Watches it
// for settleMs milliseconds: a program that could not be started or ended within that time gives
// -1. Otherwise answers its process id; the program runs on by itself, and when it ends it is
// reaped in the background, so that no zombie stays behind.
qint64 spawnDetached(const QString& program, const QStringList& arguments, int settleMs);

}  // namespace platform
