#pragma once
// A second process that holds a file open until the test ends, as another program using a
// program file would.

#include <QFile>
#include <QProcess>
#include <QString>

class HeldFile {
  public:
    // Starts a shell that opens file for reading and waits until it has.
    explicit HeldFile(const QString& file) {
        process_.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; echo ready; exec sleep 60"),
             QStringLiteral("sh"), file});
        if (!process_.waitForStarted(10000)) return;
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000)) return;
        held_ = process_.readLine().trimmed() == "ready";
    }
    ~HeldFile() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // True once the file is held open.
    bool held() const { return held_; }

  private:
    QProcess process_;
    bool held_ = false;
};
