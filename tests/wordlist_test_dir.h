// A fresh temporary directory the test works in (the program reads and writes its files in the
// current directory), with a headless console bound; the previous directory comes back after.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "console/console.h"
#include "platform/headless/headless_platform.h"

class WordlistTestDir {
  public:
    WordlistTestDir() : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvolique-wordlist-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
        std::filesystem::current_path(dir_);
        console::bind(platform);
        // A watched build keeps the virtual clock going while it waits for its worker in real
        // time: on a busy machine (or under a sanitizer) that is many virtual seconds past the
        // script's last key, which must not end the flow. Flows here end by their own keys.
        platform.stopWhenScriptEnds = false;
    }
    ~WordlistTestDir() {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    WordlistTestDir(const WordlistTestDir&) = delete;
    WordlistTestDir& operator=(const WordlistTestDir&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    // Names of everything in the directory, sorted.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The frequencies a tone string plays as, recorded on a platform of its own; the test's
    // platform is bound again after (call it while no file is open).
    std::vector<double> cueFrequencies(std::string_view cue) {
        console::HeadlessPlatform reference;
        console::bind(reference);
        console::playTones(cue);
        console::bind(platform);
        std::vector<double> frequencies;
        for (const auto& t : reference.tones)
            frequencies.push_back(t.tone.frequency);
        return frequencies;
    }

    console::HeadlessPlatform platform;

  private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<double> playedFrequencies(const console::HeadlessPlatform& p) {
    std::vector<double> frequencies;
    for (const auto& t : p.tones)
        frequencies.push_back(t.tone.frequency);
    return frequencies;
}

// Waits until a change made now gets a later change time than `path` has: the file system's
// clock moves in ticks of a few milliseconds, and a change within the tick of the file's own
// would look as old as it.
inline void waitPastChangeTime(const std::filesystem::path& path) {
    struct stat file {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0) << path;
    const std::filesystem::path probe = path.string() + ".clock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        writeFile(probe, "");
        struct stat now {};
        ASSERT_EQ(::stat(probe.c_str(), &now), 0);
        if (now.st_ctim.tv_sec > file.st_ctim.tv_sec ||
            (now.st_ctim.tv_sec == file.st_ctim.tv_sec &&
             now.st_ctim.tv_nsec > file.st_ctim.tv_nsec))
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the clock stands still";
        std::this_thread::yield();
    }
    std::filesystem::remove(probe);
}
