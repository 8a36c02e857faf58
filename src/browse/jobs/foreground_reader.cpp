// The worker that reads in the blocks a browser pass found missing from memory.
#include "browse/jobs/foreground_reader.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "fileio/posix_file.h"
#include "wordlist/indexing/background_removal.h"

namespace {

struct Wanted {
    int callerFd; // the browser's descriptor: what tells two wants of one block apart
    int64_t offset, length;
    FileDescriptor fd; // the worker's own
};

} // namespace

struct ForegroundReader::Shared {
    std::shared_ptr<ReadArbiter> turns;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Wanted> wanted; // oldest first
    // The one under its read, out of the queue.
    int64_t readingOffset = -1;
    int readingFd = -1;
    bool stop = false;
    bool ended = false;
};

ForegroundReader::ForegroundReader(std::shared_ptr<ReadArbiter> turns)
    : shared_(std::make_shared<Shared>()) {
    shared_->turns = std::move(turns);
    worker_ = std::thread([shared = shared_] {
        std::vector<char> buffer;
        std::unique_lock lock(shared->mutex);
        for (;;) {
            shared->changed.wait(lock, [&] { return shared->stop || !shared->wanted.empty(); });
            if (shared->stop) break;
            Wanted next = std::move(shared->wanted.front());
            shared->wanted.pop_front();
            shared->readingFd = next.callerFd;
            shared->readingOffset = next.offset;
            lock.unlock();
            buffer.resize(size_t(next.length));
            // What is read is kept by the system's cache, where the pass that wanted it looks.
            readFully(next.fd.get(), buffer.data(), buffer.size(), next.offset);
            next.fd.close();
            if (shared->turns) shared->turns->endUrgent();
            lock.lock();
            shared->readingFd = -1;
            shared->readingOffset = -1;
        }
        // What was still wanted is not read: its marks go.
        for (size_t i = 0; i < shared->wanted.size(); ++i)
            if (shared->turns) shared->turns->endUrgent();
        shared->wanted.clear();
        shared->ended = true;
        shared->changed.notify_all();
    });
}

ForegroundReader::~ForegroundReader() {
    bool reading = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        reading = shared_->readingFd >= 0;
        shared_->changed.notify_all();
    }
    // An idle worker ends at once; one in a read is not waited for (Esc leaves at once).
    if (reading)
        finishInBackground(std::move(worker_));
    else
        worker_.join();
}

void ForegroundReader::want(int fd, int64_t offset, int64_t length) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stop) return;
    if (shared_->readingFd == fd && shared_->readingOffset == offset) return;
    for (const Wanted& w : shared_->wanted)
        if (w.callerFd == fd && w.offset == offset) return;
    FileDescriptor own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!own.isOpen()) return; // the pass reads it itself next time, or shows it later
    if (shared_->turns) shared_->turns->beginUrgent();
    shared_->wanted.push_back({fd, offset, length, std::move(own)});
    shared_->changed.notify_all();
}

int ForegroundReader::pending() const {
    std::lock_guard lock(shared_->mutex);
    return int(shared_->wanted.size()) + (shared_->readingFd >= 0 ? 1 : 0);
}
