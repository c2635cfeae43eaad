#pragma once
// A small disk of a test's own: a function runs in a child process with a mount namespace of its
// own, in which a tmpfs of a given size lies on a folder. The disk runs full for real and tells its
// free space as any file system does; the rest of the machine never sees it. Needs root or user
// namespaces (an ordinary user becomes root of a namespace of its own); where neither is there the
// test fails.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

// Runs test(folder) in a child process in which folder (which must exist) is a fresh tmpfs of
// bytes; answers what test answers (0 for success; a check that fails says so on stderr and
// answers another number), or 125 when the child could not make the disk.
inline int RunOnSmallDisk(const QString& folder, qint64 bytes,
                          const std::function<int(const QString& folder)>& test) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return 125;
    if (child == 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        const QByteArray options = "size=" + QByteArray::number(bytes);
        // An ordinary user is root of its own namespace, with its own account mapped into it.
        const auto mapOwnAccount = [&] {
            const auto put = [](const char* file, const QByteArray& text) {
                QFile f(QString::fromLatin1(file));
                return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
            };
            return put("/proc/self/setgroups", "deny") &&
                   put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") &&
                   put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1");
        };
        if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            (uid != 0 && !mapOwnAccount()) ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            std::fprintf(stderr, "no small disk: %s\n", std::strerror(errno));
            ::_exit(125);
        }
        int result = 1;
        try {
            result = test(folder);
        } catch (...) {
            std::fprintf(stderr, "an exception escaped the test on the small disk\n");
        }
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Says on stderr that a check on the small disk failed; answers number, the child's answer.
inline int SmallDiskFailure(int number, const QString& what) {
    std::fprintf(stderr, "small disk, check %d: %s\n", number, what.toLocal8Bit().constData());
    return number;
}
