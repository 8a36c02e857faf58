// A soak of the whole program on the headless platform: start-up, then random keys of every
// screen (pans, digits, sepia, '/', typing patterns and words, editing keys, browser keys,
// tapped and held Esc, Alt+Enter releases, stray bytes) until a number of keys or a wall-clock
// budget is reached. Run under AddressSanitizer with leak checking, a crash, a memory error or
// a leak ends it with an error; a loop that stops taking keys is caught by a watchdog.
//
// usage: headless_soak [KEYS=1000000] [SECONDS=120] [SEED=20261215]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "wordlist/list/wordlist_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t escape = 27, slash = 47, enter = 13;

// A small sorted list in the real layout, so that lookups, patterns and browsing all happen.
void writeWordList(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    const char* codes[] = {"AHD", "OED", "WKE", "ZZZ"};
    for (int n = 0; n < 3000; ++n) {
        char word[32];
        std::snprintf(word, sizeof word, "%c%c%04d%s", 'a' + n / 120, 'a' + n / 5 % 24, n,
                      n % 7 == 0 ? "\xc3\xa9tude" : "");
        out << codes[n % 4] << " #" << n << std::string(9, ' ').substr(0, 9) << word << '\n';
    }
}

class KeyScript {
  public:
    KeyScript(console::HeadlessPlatform& p, int64_t keys, double seconds, unsigned seed)
        : p_(p), keysWanted_(keys), random_(seed),
          deadline_(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds))) {}

    // Lays out the next batch of keys and, at its end, a call that lays out the one after.
    void scheduleBatch(double at) {
        if (keysSent_ >= keysWanted_ || std::chrono::steady_clock::now() > deadline_) return;
        for (int i = 0; i < 500 && keysSent_ < keysWanted_; ++i) {
            at += gap();
            at = sendKey(at);
            ++keysSent_;
        }
        p_.tones.clear(); // the recorded tones would only grow
        p_.callAt(at, [this, at] {
            progress_.store(keysSent_);
            scheduleBatch(at);
        });
    }

    int64_t keysSent() const { return keysSent_; }
    const std::atomic<int64_t>& progress() const { return progress_; }

  private:
    double gap() { return std::uniform_real_distribution<double>(0.001, 0.02)(random_); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // One key of a random kind; gives the time after it.
    double sendKey(double at) {
        static const std::string home = "DULRHdulrh123456789Gg";
        static const std::string typing = "abcdefghijkmnoprstuvwxyz0123456789*#*#- .'";
        static const int navigation[] = {
            console::scan::Up,   console::scan::Down,   console::scan::PgUp, console::scan::PgDn,
            console::scan::Home, console::scan::End,    console::scan::Left, console::scan::Right,
            console::scan::Del,  console::scan::Insert, console::scan::F3};
        switch (pick(12)) {
        case 0:
        case 1:
            p_.tapAt(at, home[size_t(pick(int(home.size())))]);
            return at;
        case 2: // '/': tapped, or held a while (the release handshake)
            p_.pressAt(at, slash, "/");
            p_.releaseAt(at + (pick(3) == 0 ? 0.4 : 0.02), slash);
            return at;
        case 3:
        case 4:
            p_.tapAt(at, typing[size_t(pick(int(typing.size())))]);
            return at;
        case 5:
            p_.tapAt(at, char(8)); // Backspace
            return at;
        case 6:
        case 7:
            p_.tapExtendedAt(at, navigation[pick(int(std::size(navigation)))]);
            return at;
        case 8: // Esc: a tap, or held long enough to leave the browser
            p_.pressAt(at, escape, "\x1b");
            p_.releaseAt(at + (pick(2) == 0 ? 0.02 : 0.3), escape);
            return at + 0.02;
        case 9:
            p_.releaseAt(at, enter); // what an Alt+Enter leaves the program: its release
            return at;
        case 10: { // any byte at all but the quit keys
            char c = char(1 + pick(255));
            if (c == 'q' || c == 'Q') c = 'x';
            p_.tapAt(at, c);
            return at;
        }
        default:
            p_.tapAt(at, char(enter));
            return at;
        }
    }

    console::HeadlessPlatform& p_;
    const int64_t keysWanted_;
    int64_t keysSent_ = 0;
    std::atomic<int64_t> progress_{0};
    std::mt19937 random_;
    const std::chrono::steady_clock::time_point deadline_;
};

} // namespace

int main(int argc, char** argv) {
    const int64_t keys = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 120;
    const unsigned seed = argc > 3 ? unsigned(std::atoll(argv[3])) : 20261215u;

    const fs::path previous = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "tarvolique-soak-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    fs::current_path(dir);
    writeWordList(wordlistName);

    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    {
        console::HeadlessPlatform platform(1920);
        platform.recordFrames = false;
        KeyScript script(platform, keys, seconds, seed);
        script.scheduleBatch(3.0); // after the intro

        // A loop that stops taking keys (no batch handed over for a minute) is a hang.
        std::atomic<bool> finished{false};
        std::thread watchdog([&] {
            int64_t seen = -1;
            auto since = std::chrono::steady_clock::now();
            while (!finished) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const int64_t now = script.progress().load();
                if (now != seen) {
                    seen = now;
                    since = std::chrono::steady_clock::now();
                } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(60)) {
                    std::fprintf(stderr, "headless_soak: no key taken for 60 s after %lld keys\n",
                                 static_cast<long long>(now));
                    std::abort();
                }
            }
        });

        console::bind(platform);
        try {
            const ProgramState program = startUp();
            HomeScreen home(program);
            mainLoop(home);
        } catch (const console::ScriptEnded&) {
            // every key was taken and the program waits for the next one
        } catch (const console::QuitRequested&) {
            std::fprintf(stderr, "headless_soak: the program quit, but no quit key was sent\n");
            status = 1;
        }
        finished = true;
        watchdog.join();

        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("headless_soak: %lld keys in %.1f s (%.1f virtual s), %ld frames presented\n",
                    static_cast<long long>(script.keysSent()), took, platform.now(),
                    platform.presentCount);
        if (script.keysSent() == 0) status = 1;
        // The console goes with its platform; nothing of it may stay behind.
        console::HeadlessPlatform spare;
        console::bind(spare);
    }
    fs::current_path(previous);
    fs::remove_all(dir);
    return status;
}
