// When the browser's frames come, on the virtual clock of the headless backend: opening_frames DIR
// [WORD] [PATTERN=*e*]. DIR holds the word list and its line index. For a word's lookup and for a
// pattern's, every presented frame and every tone of the run's opening is printed with its time
// from the run's start, up to the first page of rows: what the specified pauses (the search cue
// played to its end, the panel's shadow and its 0.3 s) make of the delay before the rows show.
// The disk's share is not here (the virtual clock does not count it): bench/disk_lookups has it.
#include <cstdio>
#include <filesystem>
#include <string>

#include "browse/view/browser.h"
#include "console/console.h"
#include "platform/headless/headless_platform.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

void opening(console::HeadlessPlatform& platform, const ProgramState& program,
             const std::string& text) {
    const double start = platform.now();
    size_t tonesBefore = platform.tones.size();
    int frames = 0;
    bool paged = false;
    const auto printTones = [&] {
        while (tonesBefore < platform.tones.size()) {
            const auto& t = platform.tones[tonesBefore++];
            std::printf("    %7.3f s  tone %.0f Hz for %.3f s\n", t.at - start, t.tone.frequency,
                        t.tone.seconds);
        }
    };
    platform.onPresent = [&](const console::RecordedFrame& frame) {
        if (paged) return;
        printTones();
        std::printf("    %7.3f s  frame %d\n", frame.at - start, ++frames);
    };
    std::printf("'%s':\n", text.c_str());
    runBrowser(text, program.loopRate, [&](const BrowseState& s) {
        if (paged || (s.filter && s.entryCount == 0)) return;
        paged = true;
        printTones();
        std::printf("    %7.3f s  first pass with the rows (%d frames in)\n",
                    platform.now() - start, frames);
        platform.pressAt(platform.now() + 0.01, 27, "\x1b");
        platform.releaseAt(platform.now() + 0.02, 27);
    });
    platform.onPresent = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: opening_frames DIR [WORD] [PATTERN=*e*]\n");
        return 2;
    }
    fs::current_path(argv[1]);
    console::HeadlessPlatform platform(1920);
    platform.stopWhenScriptEnds = false;
    console::bind(platform);
    const ProgramState program = startUp();
    opening(platform, program, argc > 2 ? argv[2] : "hello");
    opening(platform, program, argc > 3 ? argv[3] : "*e*");
    return 0;
}
