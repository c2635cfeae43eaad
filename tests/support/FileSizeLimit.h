#pragma once
// A file size limit for one scope, as a full disk: a write beyond it fails with EFBIG (the signal
// that would end the process is ignored meanwhile). The old limit and handler come back after.

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
  public:
    // Limits every file this process writes to bytes.
    explicit FileSizeLimit(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    void (*oldHandler_)(int);
};
