// A folder on a file system mounted read-only, as a shared list on a read-only disk is: made in a
// child process with a mount namespace of its own (root only), so nothing outside the test sees
// the mount and it is gone when the child ends.
#pragma once

#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// What runInReadOnlyFolder's child ended with.
enum class ReadOnlyRun { passed, failed, notPossible };

// In a child: makes `name` (in the current directory) a small file system of its own, runs
// `prepare` in it while it can be written, mounts it read-only, then runs `check` in it.
// notPossible when the child could not make the mount (not root, no namespaces).
inline ReadOnlyRun runInReadOnlyFolder(const std::string& name,
                                       const std::function<void()>& prepare,
                                       const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::mkdir(name.c_str(), 0755);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tarvolique-test", name.c_str(), "tmpfs", 0, "size=8m") != 0)
            ::_exit(77);
        if (::chdir(name.c_str()) != 0) ::_exit(77);
        prepare();
        if (::mount(nullptr, ".", nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(77);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return ReadOnlyRun::failed;
    return WEXITSTATUS(status) == 0    ? ReadOnlyRun::passed
           : WEXITSTATUS(status) == 77 ? ReadOnlyRun::notPossible
                                       : ReadOnlyRun::failed;
}
