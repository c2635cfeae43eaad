// startprobe COMMAND ARGS...: starts the command and prints how many milliseconds passed until
// its first top-level window was mapped on the X display of $DISPLAY ("mapped_ms=N"), then ends
// the command. Watches the root window's structure events, so nothing polls. Exit 1 when the
// command ends or 30 seconds pass without a window.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Waits for the first map of a window that is not override-redirect (menus, tool tips).
[[nodiscard]] bool waitForMap(xcb_connection_t* connection, pid_t child, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped =
                (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            std::free(event);
            if (mapped) return true;
        }
        if (xcb_connection_has_error(connection) || waitpid(child, nullptr, WNOHANG) != 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        poll(&fd, 1, static_cast<int>(left.count() < 50 ? left.count() : 50));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startprobe COMMAND ARGS...\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "startprobe: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::free(error);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const bool mapped = child > 0 && waitForMap(connection, child, 30000);
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    xcb_disconnect(connection);
    if (!mapped) {
        std::fprintf(stderr, "startprobe: no window of %s was mapped\n", argv[1]);
        return 1;
    }
    std::printf("mapped_ms=%.1f\n", ms);
    return 0;
}
