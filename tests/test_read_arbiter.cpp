// The order of the program's reads: a worker asking for its turn goes on at once when nobody
// waits for a read, waits while an urgent read lasts (however many threads mark them), ends its
// wait on its cancel request, and the index build behind the browser holds its next block while
// the browser's read is under way.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "browse/jobs/foreground_reader.h"
#include "browse/jobs/index_build_job.h"
#include "wordlist/indexing/read_arbiter.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

using namespace std::chrono_literals;

// Waits, a generous minute at most, until `done` holds.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A worker that asks for one turn and says when it has it.
struct Worker {
    Worker(ReadArbiter& arbiter, const std::atomic<bool>* cancel = nullptr)
        : thread([&arbiter, cancel, this] {
              arbiter.awaitTurn(cancel);
              hadTurn = true;
          }) {}
    ~Worker() { thread.join(); }
    std::atomic<bool> hadTurn{false};
    std::thread thread;
};

TEST(ReadArbiter, AWorkerWaitsWhileAnyUrgentReadLasts) {
    ReadArbiter arbiter;
    arbiter.awaitTurn(); // nobody reads: no wait
    EXPECT_EQ(arbiter.waits(), 0);

    auto first = std::make_unique<ReadArbiter::Urgent>(&arbiter);
    std::unique_ptr<ReadArbiter::Urgent> second;
    std::thread other([&] { second = std::make_unique<ReadArbiter::Urgent>(&arbiter); });
    other.join();
    {
        Worker worker(arbiter);
        ASSERT_TRUE(eventually([&] { return arbiter.waiting() == 1; }));
        first.reset(); // one urgent read is still under way
        EXPECT_FALSE(worker.hadTurn);
        EXPECT_EQ(arbiter.waiting(), 1);
        std::thread([&] { second.reset(); }).join();
        ASSERT_TRUE(eventually([&] { return worker.hadTurn.load(); }));
    }
    EXPECT_EQ(arbiter.waiting(), 0);
    EXPECT_EQ(arbiter.waits(), 1);
    ReadArbiter::Urgent none(nullptr); // no arbiter: nothing marked, nothing fails
}

TEST(ReadArbiter, ACancelEndsTheWait) {
    ReadArbiter arbiter;
    const ReadArbiter::Urgent held(&arbiter);
    std::atomic<bool> cancel{false};
    Worker worker(arbiter, &cancel);
    ASSERT_TRUE(eventually([&] { return arbiter.waiting() == 1; }));
    cancel = true;
    EXPECT_TRUE(eventually([&] { return worker.hadTurn.load(); }));
}

// A read of the foreground reader is urgent until it has been made: a worker waits meanwhile.
TEST(ReadArbiter, TheForegroundReadersReadsAreUrgentUntilMade) {
    WordlistTestDir dir;
    writeFile(wordlistName, std::string(1 << 16, 'x'));
    const auto arbiter = std::make_shared<ReadArbiter>();
    {
        ForegroundReader reader(arbiter);
        const int fd = ::open(wordlistName, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        reader.want(fd, 0, 1 << 16);
        reader.want(fd, 0, 1 << 16); // asked for once
        ::close(fd);                 // the reader has a descriptor of its own
        EXPECT_LE(reader.pending(), 1);
        EXPECT_TRUE(eventually([&] { return reader.pending() == 0; }));
    }
    Worker worker(*arbiter); // every mark has ended: no wait beyond the settling moment
    EXPECT_TRUE(eventually([&] { return worker.hadTurn.load(); }));
}

// The line index's build behind the browser: while the browser's read is under way the build
// takes no next block, and goes on to its end once the read is done.
TEST(ReadArbiter, TheIndexBuildWaitsWhileTheBrowserReads) {
    WordlistTestDir dir;
    std::string list;
    for (int i = 0; i < 200'000; ++i)
        list += "AHD           w" + std::to_string(10'000'000 + i) + "\n";
    writeFile(wordlistName, list);
    const auto arbiter = std::make_shared<ReadArbiter>();
    auto browserRead = std::make_unique<ReadArbiter::Urgent>(arbiter.get());
    IndexBuildJob job(wordlistName, lineIndexName, arbiter);
    ASSERT_TRUE(eventually([&] { return arbiter->waiting() == 1; }));
    const int64_t held = job.bytesDone();
    EXPECT_FALSE(job.done());
    EXPECT_EQ(job.bytesDone(), held); // still at its turn: nothing more read
    EXPECT_EQ(arbiter->waiting(), 1);
    browserRead.reset();
    ASSERT_TRUE(job.waitFor(60s));
    EXPECT_TRUE(job.result().ok) << job.result().error;
    EXPECT_EQ(job.result().records, 200'000);
}

} // namespace
