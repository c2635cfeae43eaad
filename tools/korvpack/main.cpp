// korvpack: the maker's packaging tool. See Cli.cpp for the commands.
#include <QCoreApplication>
#include <QTextStream>

#include "tools/korvpack/Cli.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const int code = korvpack::RunCommandLine(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
