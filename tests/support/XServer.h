#pragma once
// A private X server (Xvfb) for tests that drive the real program: started on a display of its
// own choice, stopped at the end. Windows are found and driven with xdotool; screenshots come from
// ImageMagick's import. Nothing here skips: a missing tool is an error the caller asserts on.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

class XServer {
  public:
    // Starts Xvfb (1024 x 768, 24 bit, no TCP) on a display it picks itself and reports when
    // ready (-displayfd), so that parallel tests never race for a display number.
    XServer() {
        server_.setProgram(QStringLiteral("Xvfb"));
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1024x768x24"), QStringLiteral("-noreset"),
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start();
        if (!server_.waitForStarted(5000)) return;
        QByteArray number;
        QElapsedTimer t;
        t.start();
        while (!number.contains('\n') && t.elapsed() < 10000 &&
               server_.state() == QProcess::Running) {
            server_.waitForReadyRead(100);
            number += server_.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            stop();
            return;
        }
        display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        ready_ = xdotool({QStringLiteral("getdisplaygeometry")}).ok;
        if (!ready_) stop();
    }
    // Stops the server.
    ~XServer() { stop(); }

    // True when the server answers.
    bool running() const { return ready_; }
    // The display name (":91").
    const QString& display() const { return display_; }

    // The environment for a program on this display.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // A runtime directory of this server's own (mode 0700), removed with it.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        return env;
    }

    // The outcome of one xdotool call.
    struct Result {
        bool ok = false;
        QString out;
    };
    // Runs xdotool with the arguments on this display.
    Result xdotool(const QStringList& args) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xdotool"), args);
        Result r;
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return r;
    }

    // The id of a visible window whose name is exactly title, waiting up to ms and then a moment
    // more until it takes input; empty if none.
    QString waitForWindow(const QString& title, int ms = 15000) const {
        QElapsedTimer t;
        t.start();
        do {
            const Result r = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"),
                                      QLatin1Char('^') + escaped(title) + QLatin1Char('$')});
            if (r.ok && !r.out.isEmpty()) {
                // Mapped is not yet ready for input: give the program a moment to paint.
                QThread::msleep(400);
                return r.out.split('\n').last();
            }
            QThread::msleep(100);
        } while (t.elapsed() < ms);
        return QString();
    }

    // Clicks at x, y inside the window.
    bool click(const QString& window, int x, int y) const {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                        QString::number(x), QString::number(y), QStringLiteral("click"),
                        QStringLiteral("1")})
            .ok;
    }

    // Clicks the point of window until a window titled title shows, three times at most (a
    // program that is not ours to watch may not take a click yet); that window, empty when none
    // showed.
    QString clickFor(const QString& window, int x, int y, const QString& title) const {
        QString shown;
        for (int attempt = 0; attempt < 3 && shown.isEmpty(); ++attempt) {
            if (!click(window, x, y)) return QString();
            shown = waitForWindow(title, 3000);
        }
        return shown;
    }

    // Focuses the window and types the keys (xdotool names, e.g. "Return", "Tab") into it.
    bool keys(const QString& window, const QStringList& names) const {
        if (!xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).ok)
            return false;
        return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                   QStringLiteral("60")} +
                       names)
            .ok;
    }

    // Writes a screenshot of the whole screen, or of one window, as PNG.
    bool screenshot(const QString& file, const QString& window = QStringLiteral("root")) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("import"), {QStringLiteral("-window"), window, file});
        return p.waitForFinished(15000) && p.exitCode() == 0;
    }

  private:
    // The title as an extended regular expression that matches only itself.
    static QString escaped(const QString& title) {
        QString r;
        for (QChar c : title) {
            if (QStringLiteral(".[]()*+?^$|\\{}").contains(c)) r += QLatin1Char('\\');
            r += c;
        }
        return r;
    }

    void stop() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished();
            }
        }
        ready_ = false;
    }

    QProcess server_;
    QTemporaryDir runtime_;
    QString display_;
    bool ready_ = false;
};
