// grep's rows formed from the index on a thread of their own.
#include "row_former.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

namespace index_tool {

namespace {

// The index read in windows of up to 4096 records from the first one asked for, as far as the
// last one that will be asked for: the rows of nearby matches come from one read, in order, and
// a lone match costs the read of its own record only.
class RecordWindow {
  public:
    static constexpr int64_t windowRecords = 4096;
    explicit RecordWindow(int fd) : fd_(fd), bytes_(size_t(windowRecords * recordLength)) {}
    // Record n's bytes, followed in the window by those up to entry `held` (at least n), when
    // records up to `last` (n or later) are asked for next; null (errno says why) when the index
    // could not be read.
    const char* records(EntryNumber n, EntryNumber last, EntryNumber& held) {
        if (n < first_ || n >= first_ + held_) {
            held_ = std::clamp<int64_t>(last - n + 1, 1, windowRecords);
            if (!readRecords(fd_, n, held_, bytes_.data())) {
                held_ = 0;
                return nullptr;
            }
            first_ = n;
        }
        held = first_ + held_ - 1;
        return bytes_.data() + (n - first_) * recordLength;
    }

  private:
    int fd_;
    std::vector<char> bytes_;
    EntryNumber first_ = 0;
    int64_t held_ = 0; // records read from first_ on
};

} // namespace

struct RowFormer::Forming {
    Forming(int fd, const Pattern& p, bool wordsOnly)
        : window(fd), pattern(p), matcher(pattern), rows(wordsOnly) {}
    RecordWindow window;
    const Pattern pattern;
    BlockMatcher matcher;
    BrowserRowWriter rows;
    std::vector<EntryRun> matched;
};

RowFormer::RowFormer(int indexFd, const Pattern& pattern, bool wordsOnly)
    : forming_(std::make_unique<Forming>(indexFd, pattern, wordsOnly)) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: take() forms each batch itself.
    }
}

RowFormer::~RowFormer() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void RowFormer::queue(std::vector<Span> spans) {
    std::lock_guard lock(mutex_);
    std::unique_ptr<RowBatch> batch;
    if (spare_.empty()) {
        batch = std::make_unique<RowBatch>();
    } else {
        batch = std::move(spare_.back());
        spare_.pop_back();
    }
    batch->spans = std::move(spans);
    queue_.push_back(std::move(batch));
    changed_.notify_all();
}

size_t RowFormer::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::unique_ptr<RowBatch> RowFormer::take() {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
        // Formed here, on the caller's thread, the only one.
        std::unique_ptr<RowBatch> batch = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        form(*batch);
        return batch;
    }
    changed_.wait(lock, [&] { return formed_ > 0; });
    std::unique_ptr<RowBatch> batch = std::move(queue_.front());
    queue_.pop_front();
    --formed_;
    return batch;
}

void RowFormer::reuse(std::unique_ptr<RowBatch> batch) {
    batch->spans.clear();
    batch->size = 0;
    batch->readFailed = false;
    batch->readError = 0;
    std::lock_guard lock(mutex_);
    spare_.push_back(std::move(batch));
}

void RowFormer::run() {
    for (;;) {
        RowBatch* batch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || formed_ < queue_.size(); });
            if (stop_) return;
            // A batch's place in the queue stays while it is formed: only formed ones are taken.
            batch = queue_[formed_].get();
        }
        // Nothing leaves the thread: a batch whose rows could not be had fails as a read does,
        // and still counts as formed, so the caller's take() never waits for it in vain.
        try {
            form(*batch);
        } catch (const std::bad_alloc&) {
            batch->readFailed = true;
            batch->readError = ENOMEM;
        } catch (...) {
            batch->readFailed = true;
            batch->readError = EIO;
        }
        std::lock_guard lock(mutex_);
        ++formed_;
        changed_.notify_all();
    }
}

namespace {

// Room in the batch's buffer for `more` bytes after its rows.
void makeRoom(RowBatch& batch, size_t more) {
    if (batch.size + more <= batch.room) return;
    const size_t room = std::max(batch.size + more, 2 * batch.room);
    std::unique_ptr<char[]> grown(new char[room]);
    std::copy(batch.rows.get(), batch.rows.get() + batch.size, grown.get());
    batch.rows = std::move(grown);
    batch.room = room;
}

} // namespace

void RowFormer::form(RowBatch& batch) {
    Forming& f = *forming_;
    const EntryNumber lastAsked = batch.spans.empty() ? 0 : batch.spans.back().entries.last;
    for (const Span& span : batch.spans)
        for (EntryNumber n = span.entries.first; n <= span.entries.last;) {
            EntryNumber inWindow = n;
            const char* records = f.window.records(n, lastAsked, inWindow);
            if (!records) {
                batch.readFailed = true;
                batch.readError = errno;
                return;
            }
            const EntryNumber last = std::min(span.entries.last, inWindow);
            f.matched.clear();
            if (f.pattern.matchesEverything())
                f.matched.push_back({n, last});
            else
                f.matcher.match(records, last - n + 1, n, f.matched);
            for (const EntryRun& run : f.matched) {
                makeRoom(batch, size_t(run.size()) * BrowserRowWriter::mostRowBytes);
                char* at = batch.rows.get() + batch.size;
                for (EntryNumber m = run.first; m <= run.last; ++m)
                    at = f.rows.write(at, records + (m - n) * recordLength, m);
                batch.size = size_t(at - batch.rows.get());
            }
            n = last + 1;
        }
}

} // namespace index_tool
