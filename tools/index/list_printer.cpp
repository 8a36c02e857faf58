// grep's rows formed from the word list's own blocks on two workers.
#include "list_printer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

namespace index_tool {

struct ListPrinter::Slot {
    enum class State { free, taken, counted, formed, failed, changed };
    State state = State::free;
    int64_t block = -1;
    int error = 0;                 // failed: errno
    int64_t lines = 0;             // counted: the lines that start in the block
    char lastRecord[recordLength]; // with lines: the record of the last of them
    EntryNumber firstEntry = 0;    // once counted_ is past the block: its first line's entry
    std::unique_ptr<char[]> bytes; // the block as read, allocated at its first use
    int64_t size = 0;
    std::vector<EntryRun> runs; // the ordinals of its matching lines
    std::unique_ptr<char[]> rows;
    size_t rowBytes = 0, room = 0;
    int64_t matches = 0;
};

struct ListPrinter::Worker {
    Worker(const Pattern& pattern, bool wordsOnly) : matcher(pattern), writer(wordsOnly) {}
    BlockMatcher matcher;
    BrowserRowWriter writer;
    std::vector<BlockMatcher::LineSpan> lines;
};

ListPrinter::ListPrinter(int fd, const struct stat& identity, const Pattern& pattern,
                         int64_t entryCount, const char* lastRecord, int64_t blockBytes,
                         RowForm form)
    : fd_(fd), identity_(identity), pattern_(pattern), entryCount_(entryCount), form_(form),
      blocks_(int64_t(identity.st_size), blockBytes), slots_(new Slot[slotCount]) {
    if (lastRecord) std::memcpy(indexLastRecord_, lastRecord, sizeof indexLastRecord_);
    // Each worker's matcher and row writer (which holds a large column table) are made here,
    // where a lack of memory fails the command, not a thread.
    for (int i = 0; i < 2 && i < blocks_.count(); ++i)
        workers_.push_back(std::make_unique<Worker>(pattern_, form_ == RowForm::words));
    for (const std::unique_ptr<Worker>& worker : workers_) {
        try {
            threads_.emplace_back([this, w = worker.get()] {
                while (takeAndForm(*w)) {
                }
            });
        } catch (const std::system_error&) {
            break; // fewer threads: print() forms what no thread takes
        }
    }
}

ListPrinter::~ListPrinter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
    for (std::thread& t : threads_)
        t.join();
}

bool ListPrinter::takeAndForm(Worker& worker) {
    Slot* slot;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            return stop_ || halted_ || nextBlock_ >= blocks_.count() ||
                   nextBlock_ < written_ + slotCount;
        });
        if (stop_ || halted_ || nextBlock_ >= blocks_.count()) return false;
        slot = &slots_[size_t(nextBlock_ % slotCount)];
        slot->block = nextBlock_++;
        slot->state = Slot::State::taken;
    }
    // Nothing leaves a worker: a block that cannot be had (no memory) fails as a read does, so
    // the caller never waits for it in vain.
    try {
        formBlock(worker, *slot);
    } catch (...) {
        std::lock_guard lock(mutex_);
        slot->state = Slot::State::failed;
        slot->error = ENOMEM;
        // The blocks before it are still printed: a block not yet counted halts the counting
        // once it is reached, one counted halts the taking now.
        if (counted_ > slot->block)
            halted_ = true;
        else
            countBlocks();
        changed_.notify_all();
    }
    return true;
}

void ListPrinter::formBlock(Worker& worker, Slot& slot) {
    if (!slot.bytes) slot.bytes.reset(new char[blocks_.bufferBytes()]);
    slot.size = blocks_.read(fd_, slot.block, slot.bytes.get());
    Slot::State read = Slot::State::counted;
    if (slot.size < 0) {
        slot.error = errno;
        read = slot.error == 0 ? Slot::State::changed : Slot::State::failed;
    } else {
        // A list written to since it was found to be the index's may no longer be: what was read
        // after the write is not trusted. (A write dates the file before its bytes change.)
        struct stat now {};
        if (::fstat(fd_, &now) != 0 || now.st_size != identity_.st_size ||
            now.st_mtim.tv_sec != identity_.st_mtim.tv_sec ||
            now.st_mtim.tv_nsec != identity_.st_mtim.tv_nsec) {
            read = Slot::State::changed;
        } else {
            slot.runs.clear();
            slot.lines = worker.matcher.matchLines(
                slot.bytes.get(), size_t(slot.size),
                size_t(blocks_.end(slot.block) - blocks_.start(slot.block)), slot.runs);
            if (slot.lines > 0) {
                worker.matcher.linesOf(slot.bytes.get(), size_t(slot.size),
                                       {{slot.lines - 1, slot.lines - 1}}, worker.lines);
                const BlockMatcher::LineSpan& last = worker.lines.front();
                formRecord(std::string_view(slot.bytes.get() + last.start, size_t(last.length)),
                           slot.lastRecord);
            }
        }
    }
    {
        std::unique_lock lock(mutex_);
        slot.state = read;
        countBlocks();
        changed_.notify_all();
        if (read != Slot::State::counted) return;
        changed_.wait(lock, [&] { return stop_ || halted_ || counted_ > slot.block; });
        if (counted_ <= slot.block) return; // stopped, or a block before it failed
        // The list's end, now counted, decides whether its last rows are the index's: a list
        // cut or grown since, its date put back, ends otherwise.
        if (slot.block == blocks_.count() - 1 && entryCount_ != listAlone &&
            (linesCounted_ != entryCount_ ||
             std::memcmp(lastLineRecord_, indexLastRecord_, sizeof indexLastRecord_) != 0)) {
            slot.state = Slot::State::changed;
            halted_ = true;
            changed_.notify_all();
            return;
        }
    }

    if (form_ == RowForm::countOnly) {
        int64_t matches = 0;
        for (const EntryRun& run : slot.runs)
            matches += run.last - run.first + 1;
        std::lock_guard lock(mutex_);
        slot.rowBytes = 0;
        slot.matches = matches;
        slot.state = Slot::State::formed;
        changed_.notify_all();
        return;
    }
    // The rows of its matching lines, from the records the build formed from those lines.
    worker.matcher.linesOf(slot.bytes.get(), size_t(slot.size), slot.runs, worker.lines);
    const size_t most = worker.lines.size() * BrowserRowWriter::mostRowBytes;
    if (most > slot.room) {
        slot.rows.reset();
        slot.room = 0;
        slot.rows.reset(new char[most]);
        slot.room = most;
    }
    char* at = slot.rows.get();
    const char* const bytes = slot.bytes.get();
    for (const BlockMatcher::LineSpan& line : worker.lines)
        at = worker.writer.writeLine(at, bytes + line.start, line.length,
                                     slot.firstEntry + line.ordinal);
    slot.rowBytes = size_t(at - slot.rows.get());
    slot.matches = int64_t(worker.lines.size());
    std::lock_guard lock(mutex_);
    slot.state = Slot::State::formed;
    changed_.notify_all();
}

void ListPrinter::countBlocks() {
    while (!halted_ && counted_ < nextBlock_) {
        Slot& slot = slots_[size_t(counted_ % slotCount)];
        if (slot.state == Slot::State::taken) return; // still being read
        if (slot.state == Slot::State::counted && entryCount_ != listAlone &&
            linesCounted_ + slot.lines > entryCount_)
            slot.state = Slot::State::changed; // more lines than the index has entries
        if (slot.state != Slot::State::counted) {
            halted_ = true;
            return;
        }
        slot.firstEntry = 1 + linesCounted_;
        linesCounted_ += slot.lines;
        if (slot.lines > 0) std::memcpy(lastLineRecord_, slot.lastRecord, sizeof lastLineRecord_);
        ++counted_;
    }
}

ListPrinted ListPrinter::print(Output& out, const std::function<void(double, int64_t)>& progress) {
    ListPrinted result;
    // Without a thread, the blocks are formed here, one at a time.
    Worker* const own = threads_.empty() && !workers_.empty() ? workers_[0].get() : nullptr;
    const auto printedPart = [&] {
        return blocks_.count() == 0 ? 1.0
                                    : double(written_ < blocks_.count() ? blocks_.start(written_)
                                                                        : identity_.st_size) /
                                          double(std::max<int64_t>(1, identity_.st_size));
    };
    // The progress, ten times a second at most, whether rows come quickly or not.
    using Clock = std::chrono::steady_clock;
    Clock::time_point drawn = Clock::now();
    const auto drawWhenDue = [&](std::unique_lock<std::mutex>& lock) {
        if (!progress || Clock::now() - drawn < std::chrono::milliseconds(100)) return;
        drawn = Clock::now();
        const double part = printedPart();
        const int64_t matches = result.matches;
        lock.unlock();
        progress(part, matches);
        lock.lock();
    };
    for (;;) {
        if (own) {
            bool due;
            {
                std::lock_guard lock(mutex_);
                due = nextBlock_ == written_;
            }
            if (due) takeAndForm(*own);
        }
        std::unique_lock lock(mutex_);
        Slot& slot = slots_[size_t(written_ % slotCount)];
        const auto ready = [&] {
            return written_ >= blocks_.count() ||
                   (nextBlock_ > written_ &&
                    (slot.state == Slot::State::formed || slot.state == Slot::State::failed ||
                     slot.state == Slot::State::changed));
        };
        if (!own) {
            while (!changed_.wait_for(lock, std::chrono::milliseconds(100), ready))
                drawWhenDue(lock);
        }
        if (written_ >= blocks_.count()) {
            // Every line read: the list held the index's entries when it held as many.
            if (entryCount_ != listAlone && linesCounted_ != entryCount_)
                result.end = ListPrinted::End::disagrees;
            return result;
        }
        if (!ready()) continue; // formed by print() itself: the next turn
        if (slot.state == Slot::State::failed) {
            result.end = ListPrinted::End::readFailed;
            result.error = slot.error;
            return result;
        }
        if (slot.state == Slot::State::changed) {
            result.end = ListPrinted::End::disagrees;
            return result;
        }
        lock.unlock();
        if (slot.rowBytes > 0 && !out.write(std::string_view(slot.rows.get(), slot.rowBytes))) {
            result.end = ListPrinted::End::writeFailed;
            return result;
        }
        if (!out.flush()) {
            result.end = ListPrinted::End::writeFailed;
            return result;
        }
        result.matches += slot.matches;
        result.through = slot.firstEntry + slot.lines - 1;
        lock.lock();
        slot.state = Slot::State::free;
        ++written_;
        changed_.notify_all();
        drawWhenDue(lock);
    }
}

} // namespace index_tool
