/*
 * Finds a running program by walking the platform's process table and comparing each executable's
 * file name, and starts a program detached, splitting its argument text with StringList's
 * comma-text reader. A started program is watched for kSettleMs so that one which ends at once
 * counts as not started. Both functions catch every exception and answer -1.
 */
#include "util/Processes.h"

#include <QFileInfo>

#include "platform/ProcessTable.h"
#include "platform/Spawn.h"
#include "util/StringList.h"

namespace {

// How long a started program is watched: one that ends within this time did not really start.
constexpr int kSettleMs = 100;

}  // namespace

QString FindRunningProgram(const QString& fileName) {
    QString result = QStringLiteral("-1");
    try {
        for (const qint64 pid : platform::ProcessTable::processIds()) {
            const QString program = platform::ProcessTable::executablePath(pid);
            if (program.isEmpty()) continue;
            // The loop never stops early, so a later match overwrites an earlier one and the last
            // process listed wins.
            if (QFileInfo(program).fileName().compare(fileName, Qt::CaseInsensitive) == 0)
                result = QString::number(pid);
        }
    } catch (...) {
        result = QStringLiteral("-1");
    }
    return result;
}

qint64 StartProgram(const QString& program, const QString& arguments, const QString& unused,
                    qint64& threadHandle, qint64& processId) {
    Q_UNUSED(unused);
    try {
        const qint64 pid = platform::spawnDetached(
            program, StringList::fromCommaText(arguments).lines(), kSettleMs);
        if (pid < 0) return -1;
        threadHandle = pid;
        processId = pid;
        return pid;
    } catch (...) {
        return -1;
    }
}
