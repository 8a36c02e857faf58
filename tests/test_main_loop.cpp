// The home screen: the intro, the pan moves, the step, sepia and quitting.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "platform/headless/headless_platform.h"
#include "shell/main_loop.h"
#include "shell/program.h"
#include "shell/startup.h"

namespace {

enum class Ended { Script, Quit };

struct View {
    int64_t x, y;
    bool operator==(const View&) const = default;
};
std::ostream& operator<<(std::ostream& os, const View& v) {
    return os << "(" << v.x << ", " << v.y << ")";
}

// The program's start-up values and its home screen, as one run of the program has them.
struct Home {
    ProgramState program;
    std::optional<HomeScreen> screen;
    const ScreenGeometry& geometry() const { return program.geometry; }
    View view() const;
};

constexpr double afterIntro = 3.0; // the intro takes about two seconds

View Home::view() const {
    return screen ? View{screen->viewX, screen->viewY} : View{-1, -1};
}

// Starts the program on `p` and runs the home screen until the script or the program ends.
Ended runHome(console::HeadlessPlatform& p, Home& home) {
    console::bind(p);
    home.program = startUp();
    home.screen.emplace(home.program);
    try {
        mainLoop(*home.screen);
    } catch (const console::ScriptEnded&) {
        return Ended::Script;
    } catch (const console::QuitRequested&) {
        return Ended::Quit;
    }
}

} // namespace

TEST(MainLoop, IntroGlidesAndPresentsWithoutDisplay) {
    struct Case {
        int desktop;
        View end;
    };
    for (const Case& c : {Case{1920, {194, 136}}, Case{2560, {128, 131}}}) {
        SCOPED_TRACE(c.desktop);
        console::HeadlessPlatform p(c.desktop);
        Home home;
        // Snapshot the view at the turn of the intro, then let it run out.
        View beforeTurn{-1, -1};
        p.callAt(0.5, [&] { beforeTurn = home.view(); });
        p.callAt(afterIntro, [] {});
        EXPECT_EQ(runHome(p, home), Ended::Script);
        EXPECT_EQ(home.screen->introCountdown, 0);
        EXPECT_EQ(home.view(), c.end);
        EXPECT_EQ(beforeTurn.x, beforeTurn.y);
        EXPECT_FALSE(console::displayCalled());
        // The window followed the screen page by itself: it shows the backdrop at the view.
        const auto& f = p.lastFrame;
        ASSERT_EQ(f.width, home.geometry().pageWidth);
        ASSERT_EQ(f.height, home.geometry().pageHeight);
        const uint8_t* backdrop = console::pagePixels(home.geometry().backdropPage);
        bool same = true;
        for (int y = 0; y < f.height && same; ++y)
            for (int x = 0; x < f.width && same; ++x)
                same = f.indexAt(x, y) ==
                       backdrop[(y + home.screen->viewY) * 2560 + x + home.screen->viewX];
        EXPECT_TRUE(same);
        EXPECT_EQ(f.colourAt(0, 0),
                  console::pagePalette(home.geometry().screenPage)[f.indexAt(0, 0)]);
    }
}

TEST(MainLoop, CommandTableMoves) {
    struct Case {
        int desktop;
        View from;
        int64_t step;
        std::string command;
        View to;
    };
    const Case cases[] = {
        {1920, {1340, 100}, 9, "R", {1340, 100}}, // 1340 + 9 + 1216 > 2560: no move
        {1920, {1340, 100}, 4, "r", {1344, 100}},
        {1920, {1335, 100}, 9, "R", {1344, 100}},
        {1920, {5, 100}, 9, "L", {0, 100}}, // left stops at the edge
        {1920, {5, 100}, 3, "l", {2, 100}},
        {1920, {7, 5}, 9, "U", {7, 0}},
        {1920, {7, 795}, 9, "D", {7, 795}}, // 795 + 9 + 640 > 1440
        {1920, {7, 791}, 9, "d", {7, 800}},
        {1920, {300, 200}, 9, "H", {0, 0}},
        {1920, {300, 200}, 9, "h", {0, 0}},
        {2560, {127, 159}, 2, "R", {127, 159}},
        {2560, {127, 159}, 1, "R", {128, 159}},
        {2560, {127, 159}, 1, "D", {127, 160}},
        {2560, {127, 159}, 2, "D", {127, 159}},
        // Keys outside the table, and extended keys whose scan code spells a command letter.
        {1920, {300, 200}, 9, "0", {300, 200}},
        {1920, {300, 200}, 9, "x", {300, 200}},
        {1920, {300, 200}, 9, "", {300, 200}},
        {1920, {300, 200}, 9, std::string{'\0', 'H'}, {300, 200}}, // Up arrow
        {1920, {300, 200}, 9, std::string{'\0', 'M'}, {300, 200}}, // Right arrow
        {1920, {300, 200}, 9, "RR", {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " from (" + std::to_string(c.from.x) + ", " +
                     std::to_string(c.from.y) + ") step " + std::to_string(c.step));
        console::HeadlessPlatform p(c.desktop);
        Home home;
        console::bind(p);
        home.program = startUp();
        HomeScreen& screen = home.screen.emplace(home.program);
        setUpHomeScreen(screen);
        screen.viewX = c.from.x, screen.viewY = c.from.y, screen.panStep = c.step;
        console::postTypedKey("z"); // a key typed ahead: the moves drop it, the rest keep it
        actOnCommand(screen, c.command);
        EXPECT_EQ(home.view(), c.to);
        EXPECT_EQ(screen.panStep, c.step);
        const bool moveCommand =
            c.command.size() == 1 &&
            std::string_view("DdUuLlRrHh").find(c.command[0]) != std::string_view::npos;
        EXPECT_EQ(console::readKey(), moveCommand ? "" : "z");
    }
}

TEST(MainLoop, KeysTypedDuringTheIntroWaitAndTheOldestActsFirst) {
    console::HeadlessPlatform p(1920);
    Home home;
    p.tapAt(0.3, 'R');
    p.tapAt(0.6, 'L');
    p.tapAt(0.9, 'D');
    p.callAt(afterIntro - 0.1, [&] {
        EXPECT_EQ(home.view(), (View{194, 136})); // nothing acted on during the intro
    });
    p.tapAt(afterIntro, 'x');
    View afterFirst{-1, -1};
    p.callAt(afterIntro + 0.2, [&] { afterFirst = home.view(); });
    p.tapAt(afterIntro + 0.5, 'U');
    EXPECT_EQ(runHome(p, home), Ended::Script);
    // The press after the intro acts on the oldest key, R; its clearKeys drops L, D and x, so
    // the next press acts on its own key.
    EXPECT_EQ(afterFirst, (View{195, 136}));
    EXPECT_EQ(home.view(), (View{195, 135}));
}

TEST(MainLoop, StepHoldsUntilAnotherDigitAndZeroIsIgnored) {
    console::HeadlessPlatform p(1920);
    Home home;
    double t = afterIntro;
    std::vector<View> seen;
    for (char key : std::string("3R0dr7UL")) {
        p.tapAt(t, key);
        p.callAt(t + 0.2, [&] { seen.push_back(home.view()); });
        t += 0.5;
    }
    EXPECT_EQ(runHome(p, home), Ended::Script);
    const std::vector<View> expected = {{194, 136}, {197, 136}, {197, 136}, {197, 139},
                                        {200, 139}, {200, 139}, {200, 132}, {193, 132}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(home.screen->panStep, 7);
    EXPECT_TRUE(console::displayCalled());
}

TEST(MainLoop, SepiaOnceAndTwiceAlikeAndTheQueueIsKept) {
    console::HeadlessPlatform p(1920);
    Home home;
    // G and R both wait through the intro; G does not clear the queue, so R acts next.
    p.tapAt(0.3, 'G');
    p.tapAt(0.6, 'R');
    std::vector<uint32_t> afterFirstG;
    p.tapAt(afterIntro, 'x');
    p.callAt(afterIntro + 0.2, [&] {
        const uint32_t* pal = console::pagePalette(home.geometry().screenPage);
        afterFirstG.assign(pal, pal + 32);
        EXPECT_EQ(home.view(), (View{194, 136}));
    });
    p.tapAt(afterIntro + 0.5, 'y');
    p.tapAt(afterIntro + 1.0, 'g');
    EXPECT_EQ(runHome(p, home), Ended::Script);
    EXPECT_EQ(home.screen->sepiaTone, 1);
    EXPECT_EQ(home.view(), (View{195, 136}));
    const uint32_t* pal = console::pagePalette(home.geometry().screenPage);
    EXPECT_EQ(std::vector<uint32_t>(pal, pal + 32), afterFirstG);
    EXPECT_EQ(pal[3], console::rgb(150, 134, 104));
    // The window shows the sepia palette: the G key displays.
    EXPECT_EQ(p.lastFrame.palette[3], console::rgb(150, 134, 104));
}

TEST(MainLoop, QuitWaitsForTheIntroAndAKeyPress) {
    {
        console::HeadlessPlatform p(1920);
        Home home;
        p.tapAt(0.3, 'Q');
        p.callAt(afterIntro, [] {});
        EXPECT_EQ(runHome(p, home), Ended::Script); // no press after the intro: still running
        EXPECT_EQ(home.screen->introCountdown, 0);
        EXPECT_EQ(home.view(), (View{194, 136}));
    }
    {
        console::HeadlessPlatform p(1920);
        Home home;
        p.tapAt(0.3, 'q');
        p.tapAt(afterIntro, 'R');
        EXPECT_EQ(runHome(p, home), Ended::Quit);
        EXPECT_GE(p.now(), afterIntro);
        EXPECT_EQ(home.view(), (View{194, 136})); // the R behind Q was never acted on
    }
}
