// build_watch DIR INDEX_NAME READY_FILE: times one index build from outside through inotify: from
// the creation of its temporary file (INDEX_NAME.partial-PID) in DIR to the rename that gives the
// index its name. Writes READY_FILE once it watches, then prints the seconds the build took.
// It sleeps in the kernel meanwhile, so it takes no processor time from the build it times.
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: build_watch DIR INDEX_NAME READY_FILE\n");
        return 2;
    }
    const std::string index = argv[2], partial = index + ".partial-";
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0 || inotify_add_watch(fd, argv[1], IN_CREATE | IN_MOVED_TO) < 0) {
        std::perror("build_watch");
        return 1;
    }
    if (std::FILE* ready = std::fopen(argv[3], "w")) std::fclose(ready);
    using Clock = std::chrono::steady_clock;
    Clock::time_point started{};
    bool building = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return 1;
        const Clock::time_point now = Clock::now();
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            const std::string name = event->len ? event->name : "";
            if ((event->mask & IN_CREATE) && name.compare(0, partial.size(), partial) == 0) {
                started = now;
                building = true;
            } else if ((event->mask & IN_MOVED_TO) && building && name == index) {
                std::printf("%.4f\n", std::chrono::duration<double>(now - started).count());
                return 0;
            }
        }
    }
}
