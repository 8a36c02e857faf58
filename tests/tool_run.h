// Running one of the project's programs from a test, as a person runs it from a shell: its
// exit status and what it printed.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "wordlist_test_dir.h"

// The sanitizers' shadow memory needs an unlimited address space: the tool, built as the tests
// are, cannot run under ulimit -v then.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
constexpr bool sanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool sanitized = false;
#endif

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs a program with arguments; standard output goes to `outPath` (a file of the test
// directory unless told), standard error to a file of the test directory.
inline ToolRun runProgram(const char* program, const std::vector<std::string>& args,
                          const char* outPath = "stdout.txt") {
    pid_t child = ::fork();
    if (child == 0) {
        int out = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::string_view(outPath) == "stdout.txt") run.out = readFile("stdout.txt");
    run.err = readFile("stderr.txt");
    return run;
}

// Waits for a child a test started, for at most `seconds`: true with its wait status in
// `status`; false when it had not ended by then (it is killed, and `status` is its end by the
// kill).
inline bool waitForChildWithin(pid_t child, int& status, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
