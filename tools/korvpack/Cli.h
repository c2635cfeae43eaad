#pragma once
// The command line of korvpack.

#include <QStringList>
#include <QTextStream>

namespace korvpack {

// Exit codes.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Runs the command line args (without the program name), writing results to out and errors to
// err; answers the exit code.
int RunCommandLine(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace korvpack
