// The worker of a lookup's binary search and what it shares with the program's thread.
#include "browse/jobs/lookup_search.h"

#include <condition_variable>
#include <mutex>

#include "wordlist/indexing/background_removal.h"
#include "wordlist/list/jump_search.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/list_lines.h"

// Held through a shared_ptr by the LookupSearch and its worker alike, so a worker handed to the
// background can still store its result after the LookupSearch is gone.
struct LookupSearch::Shared {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Result result;
};

LookupSearch LookupSearch::overList(std::string listPath, std::string text,
                                    std::shared_ptr<ReadArbiter> turns) {
    LookupSearch search;
    search.shared_ = std::make_shared<Shared>();
    // The worker captures the shared state and its own copies of the arguments, nothing of
    // `search` itself, which is moved or destroyed independently of the thread.
    search.worker_ = std::thread([shared = search.shared_, path = std::move(listPath),
                                  text = std::move(text), turns = std::move(turns)] {
        Result result;
        {
            // The inner block ends the urgent mark before the result is published, so whoever sees
            // `done` no longer holds up the builds through this search.
            const ReadArbiter::Urgent urgent(turns.get());
            std::string why;
            const ListLines lines = ListLines::open(path, why);
            // A list that opens but has no lines is reported as unreadable too, and no search is
            // run on it.
            if (!lines.isOpen() || lines.empty()) {
                result.unreadable = true;
            } else {
                result.found = listJumpSearch(lines, text);
                result.overlong = lines.overlong();
            }
        }
        std::lock_guard lock(shared->mutex);
        shared->result = result;
        shared->done = true;
        shared->finished.notify_all();
    });
    return search;
}

LookupSearch LookupSearch::overIndex(std::string indexPath, int64_t entryCount, std::string text,
                                     std::shared_ptr<ReadArbiter> turns) {
    LookupSearch search;
    search.shared_ = std::make_shared<Shared>();
    search.worker_ = std::thread([shared = search.shared_, path = std::move(indexPath), entryCount,
                                  text = std::move(text), turns = std::move(turns)] {
        Result result;
        {
            const ReadArbiter::Urgent urgent(turns.get());
            LineIndex index = openLineIndex(path);
            // Here `found` is an entry's number and `overlong` keeps its default, false.
            if (!index.isOpen())
                result.unreadable = true;
            else
                result.found = jumpSearchSilent(index, entryCount, text);
            closeLineIndex(index);
        }
        std::lock_guard lock(shared->mutex);
        shared->result = result;
        shared->done = true;
        shared->finished.notify_all();
    });
    return search;
}

LookupSearch::~LookupSearch() {
    // This test has to come first: a moved-from LookupSearch has no thread and no shared state
    // either, which waitFor would dereference.
    if (!worker_.joinable()) return;
    // A zero wait only asks for `done`, which the worker sets as its last step but for the notify,
    // so the join is short.
    if (waitFor(std::chrono::microseconds(0)))
        worker_.join();
    else
        finishInBackground(std::move(worker_));
}

bool LookupSearch::waitFor(std::chrono::microseconds time) const {
    std::unique_lock lock(shared_->mutex);
    // The predicate is tested before any sleep, so a search that ended before the call is not
    // missed, and a spurious wake-up does not count as done.
    return shared_->finished.wait_for(lock, time, [this] { return shared_->done; });
}

LookupSearch::Result LookupSearch::result() const {
    // Before the search is done this returns the default Result, whose found = 0 looks like a real
    // position, so waitFor must have returned true first.
    std::lock_guard lock(shared_->mutex);
    return shared_->result;
}
