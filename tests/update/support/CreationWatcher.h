#pragma once
// Watches folders with inotify on a thread of its own and looks at every file and folder the
// moment it appears there (created, or moved in under a new name): its mode, as lstat tells it
// then, is what another account would have found. A folder that appears in a watched tree is
// watched as well, and what it holds already is looked at at once.

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <thread>

class CreationWatcher {
  public:
    // What was seen of an entry when it appeared.
    struct Seen {
        QString path;
        unsigned mode = 0;  // st_mode
        bool gone = false;  // it was removed before it could be looked at
    };

    CreationWatcher()
        : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~CreationWatcher() {
        (void)stop();  // what was seen matters only to a test that asked for it
        ::close(inotify_);
        ::close(wake_);
    }
    CreationWatcher(const CreationWatcher&) = delete;
    CreationWatcher& operator=(const CreationWatcher&) = delete;

    // Watches dir and every folder that appears below it; what it holds now is looked at too.
    // Call before start.
    [[nodiscard]] bool watchTree(const QString& dir) { return addTree(dir); }
    // Watches the folder parent for an entry named name alone; once it appears, it and its tree
    // are watched. Call before start.
    [[nodiscard]] bool watchFor(const QString& parent, const QString& name) {
        const int wd = ::inotify_add_watch(inotify_, QFile::encodeName(parent).constData(),
                                           IN_CREATE | IN_MOVED_TO);
        if (wd < 0) return false;
        watches_.insert(wd, Watch{parent, name});
        return true;
    }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    // Ends the watching after what happened until now has been read, and answers what was seen.
    QList<Seen> stop() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            if (::write(wake_, &one, sizeof one) == sizeof one) thread_.join();
        }
        return seen_;
    }
    // True when the kernel dropped events: then not everything could be looked at.
    [[nodiscard]] bool overflowed() const { return overflowed_; }

  private:
    struct Watch {
        QString dir;
        QString only;  // the one name looked at; empty: every entry, and the tree below
    };

    // Looks at path now; a folder is watched and what it holds looked at.
    void look(const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            seen_.append(Seen{path, 0, true});
            return;
        }
        seen_.append(Seen{path, unsigned(st.st_mode), false});
        if (S_ISDIR(st.st_mode)) (void)addTree(path);  // a folder gone meanwhile holds nothing
    }

    [[nodiscard]] bool addTree(const QString& dir) {
        const int wd = ::inotify_add_watch(inotify_, QFile::encodeName(dir).constData(),
                                           IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (wd < 0) return false;
        watches_.insert(wd, Watch{dir, QString()});
        for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot))
            look(dir + QLatin1Char('/') + name);
        return true;
    }

    // Reads the events that are there; false when none were.
    [[nodiscard]] bool readEvents() {
        alignas(inotify_event) char buffer[64 * 1024];
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0) return false;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) overflowed_ = true;
            if (!event->len || !watches_.contains(event->wd)) continue;
            const Watch watch = watches_.value(event->wd);
            const QString name = QFile::decodeName(event->name);
            if (!watch.only.isEmpty() && name != watch.only) continue;
            look(watch.dir + QLatin1Char('/') + name);
        }
        return true;
    }

    void run() {
        for (;;) {
            pollfd fds[] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            while (readEvents()) {
            }
            if (fds[1].revents & POLLIN) break;
        }
    }

    int inotify_;
    int wake_;
    std::thread thread_;
    QHash<int, Watch> watches_;
    QList<Seen> seen_;
    bool overflowed_ = false;
};
