#pragma once
// A program of ours run as an ordinary user on a private X server: when the test runs as root
// (as CI does), through setpriv as the account "nobody", after the folder it works in has been
// given to that account; otherwise as the test's own user. Its environment names a home, XDG
// folders and a runtime folder inside that folder, and switches on the log categories that tell
// which pages and messages it showed (its standard error goes to a log file).

#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "support/XServer.h"

class UserProgram {
  public:
    // The ordinary account the programs run as when the test is root.
    static constexpr uid_t kUserId = 65534;

    // Gives the folder root and everything in it to the ordinary account (as root only).
    static bool handOver(const QString& root) {
        if (::geteuid() != 0) return true;
        const QString id = QString::number(kUserId);
        return QProcess::execute(QStringLiteral("chown"),
                                 {QStringLiteral("-R"), id + ':' + id, root}) == 0;
    }

    // program with its arguments, in the world below root (home, config, data, runtime).
    UserProgram(const XServer& x, const QString& root, const QString& program,
                const QStringList& arguments = {}, const QString& workingDir = QString()) {
        QProcessEnvironment env = x.environment();
        env.insert(QStringLiteral("HOME"), root + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("korvana.*.info=true"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        QDir().mkpath(root + QStringLiteral("/runtime"));
        QFile::setPermissions(root + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(workingDir.isEmpty() ? root : workingDir);
        logFile_ =
            root + QStringLiteral("/") + QFileInfo(program).fileName() + QStringLiteral(".log");
        process_.setStandardOutputFile(logFile_, QIODevice::Append);
        process_.setStandardErrorFile(logFile_, QIODevice::Append);
        if (::geteuid() == 0) {
            const QString id = QString::number(kUserId);
            process_.setProgram(QStringLiteral("setpriv"));
            process_.setArguments(QStringList{QStringLiteral("--reuid=") + id,
                                              QStringLiteral("--regid=") + id,
                                              QStringLiteral("--clear-groups"), program} +
                                  arguments);
        } else {
            process_.setProgram(program);
            process_.setArguments(arguments);
        }
    }
    ~UserProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    UserProgram(const UserProgram&) = delete;
    UserProgram& operator=(const UserProgram&) = delete;

    // Starts the program; false when it could not be started.
    bool start() {
        process_.start();
        return process_.waitForStarted(10000);
    }
    // Waits until the log holds text at least `times` times (up to ms).
    bool waitForLog(const QString& text, int times = 1, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (log().count(text) < times && t.elapsed() < ms) QThread::msleep(50);
        return log().count(text) >= times;
    }
    // Waits until the program has ended; its exit code, -1 while it still runs, -2 after a
    // crash.
    int waitForEnd(int ms = 20000) {
        if (!process_.waitForFinished(ms)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -2;
    }
    // Everything the program wrote so far.
    QString log() const {
        QFile file(logFile_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

  private:
    QProcess process_;
    QString logFile_;
};
