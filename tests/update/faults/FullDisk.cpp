// A disk that runs full, for the update fault harness (LD_PRELOAD). Writes to files below the
// folder KORV_FULL_DIR (absolute, canonical) use up a budget of KORV_FULL_BYTES bytes; once it
// is spent they fail with ENOSPC, the last one short, as on a file system that has run out of
// space. Files elsewhere and processes without the variables are not affected. Works where a
// small tmpfs cannot be mounted (containers).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Read once, on the first call; an empty KORV_FULL_DIR counts as unset, so no file is below it and
// every write passes.
const char* Folder() {
    static const char* folder = std::getenv("KORV_FULL_DIR");
    return folder && *folder ? folder : nullptr;
}

// Read once; without KORV_FULL_BYTES the budget is LLONG_MAX, in effect no limit, and with "0"
// every write below the folder fails from the start.
std::atomic<long long>& Budget() {
    static std::atomic<long long> budget{[] {
        const char* bytes = std::getenv("KORV_FULL_BYTES");
        return bytes ? std::atoll(bytes) : LLONG_MAX;
    }()};
    return budget;
}

// Finds the file's path through /proc/self/fd and matches it only when it is the folder itself or
// goes on with '/', so with folder "/a/b" the path "/a/bc" stays outside; a descriptor whose path
// cannot be read counts as outside.
bool Below(int fd) {
    const char* folder = Folder();
    if (!folder) return false;
    char link[64];
    char path[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminating zero, hence one byte is kept free and set below.
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const size_t length = std::strlen(folder);
    return std::strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == 0);
}

// How many of count bytes fd may still write; -1 (errno ENOSPC) when none.
ssize_t Allowed(int fd, size_t count) {
    // Empty writes and files outside the folder pass whole and leave the budget alone.
    if (count == 0 || !Below(fd)) return ssize_t(count);
    long long left = Budget().load();
    // A failed compare_exchange reloads left with the current budget, so writers in several
    // threads together never take more than is left. Example: left 5, count 8: take 5, the budget
    // is 0 and the write comes back short with 5; the next call gets -1.
    for (;;) {
        if (left <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const long long take = left < (long long)count ? left : (long long)count;
        if (Budget().compare_exchange_weak(left, left - take)) return ssize_t(take);
    }
}

// The same function in the next library after this one, in practice the C library, so each wrapper
// hands the allowed part on to the real call.
template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    const ssize_t allowed = Allowed(fd, count);
    return allowed < 0 ? -1 : next(fd, buffer, size_t(allowed));
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    static auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t allowed = Allowed(fd, count);
    return allowed < 0 ? -1 : next(fd, buffer, size_t(allowed), offset);
}

// Goes through pwrite64, so both names draw on the one budget.
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return pwrite64(fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
    static auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += iov[i].iov_len;
    const ssize_t allowed = Allowed(fd, total);
    if (allowed < 0) return -1;
    // When the whole total is allowed, one real writev does it.
    if (size_t(allowed) == total) return next(fd, iov, count);
    // Short: only the first allowed bytes, as one write.
    static auto plain = Next<ssize_t (*)(int, const void*, size_t)>("write");
    size_t done = 0;
    // Writes the pieces in order until the allowed bytes are written; a failure after some bytes
    // reports those bytes, as a short write does.
    for (int i = 0; i < count && done < size_t(allowed); ++i) {
        const size_t part = std::min(iov[i].iov_len, size_t(allowed) - done);
        const ssize_t n = plain(fd, iov[i].iov_base, part);
        if (n < 0) return done ? ssize_t(done) : -1;
        done += size_t(n);
    }
    return ssize_t(done);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
    static auto next = Next<int (*)(int, int, off64_t, off64_t)>("fallocate64");
    // Reserving space fails unless the whole length is granted; -1 from Allowed is less than any
    // positive length.
    if (Below(fd) && Allowed(fd, size_t(length)) < length) {
        errno = ENOSPC;
        return -1;
    }
    return next(fd, mode, offset, length);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    return fallocate64(fd, mode, offset, length);
}

int posix_fallocate64(int fd, off64_t offset, off64_t length) {
    static auto next = Next<int (*)(int, off64_t, off64_t)>("posix_fallocate64");
    // posix_fallocate reports the error as its result and leaves errno alone.
    if (Below(fd) && Allowed(fd, size_t(length)) < length) return ENOSPC;
    return next(fd, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length) {
    return posix_fallocate64(fd, offset, length);
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t count,
                        unsigned flags) {
    static auto next =
        Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    // Only the descriptor written to, out, draws on the budget; in is only read.
    const ssize_t allowed = Allowed(out, count);
    return allowed < 0 ? -1 : next(in, inOffset, out, outOffset, size_t(allowed), flags);
}

ssize_t sendfile64(int out, int in, off64_t* offset, size_t count) {
    static auto next = Next<ssize_t (*)(int, int, off64_t*, size_t)>("sendfile64");
    const ssize_t allowed = Allowed(out, count);
    return allowed < 0 ? -1 : next(out, in, offset, size_t(allowed));
}

ssize_t sendfile(int out, int in, off_t* offset, size_t count) {
    static auto next = Next<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
    // Like sendfile64, on its own symbol; the count is cut to what out may still take.
    const ssize_t allowed = Allowed(out, count);
    return allowed < 0 ? -1 : next(out, in, offset, size_t(allowed));
}
}
