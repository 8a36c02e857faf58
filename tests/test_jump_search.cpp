// The jump search: the first entry equal to the looked-up text, or where the binary search as
// written ends when none is equal.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "browse/view/index_preparation.h"
#include "browse/view/search_cue.h"
#include "wordlist/list/jump_search.h"
#include "wordlist/list/line_index.h"
#include "wordlist/list/wordlist_files.h"
#include "wordlist_test_dir.h"

namespace {

// Builds the index of a list of words (already in key order) with the program's own build and
// searches it.
class Searcher {
  public:
    explicit Searcher(const std::vector<std::string>& words) {
        std::string list;
        for (const std::string& word : words)
            list += "AHD" + std::string(11, ' ') + word + "\n";
        writeFile(wordlistName, list);
        count_ = prepareLineIndex();
        index_ = openLineIndex(lineIndexName);
    }
    ~Searcher() { closeLineIndex(index_); }
    Searcher(const Searcher&) = delete;
    Searcher& operator=(const Searcher&) = delete;
    EntryNumber operator()(std::string_view text) const {
        return jumpSearchSilent(index_, count_, text);
    }
    int64_t count() const { return count_; }
    const LineIndex& index() const { return index_; }

  private:
    int64_t count_ = 0;
    LineIndex index_;
};

// prefix100, prefix101, ...: n words in key order.
std::vector<std::string> numberedWords(const std::string& prefix, int n) {
    std::vector<std::string> words;
    for (int i = 0; i < n; ++i)
        words.push_back(std::string(prefix).append(std::to_string(100 + i)));
    return words;
}

std::vector<std::string> smallerWords(int n) {
    return numberedWords("a", n);
}

TEST(JumpSearch, FindsTheFirstEqualEntryOrTheNearestAsTheLoopIsWritten) {
    // Entries 1-39 are smaller keys; 40 and 41 are hello, 42 help, then a few larger keys.
    std::vector<std::string> words = smallerWords(39);
    for (const char* w : {"hello", "Hello", "help", "world", "zebra"})
        words.push_back(w);
    WordlistTestDir dir;
    Searcher search(words);
    ASSERT_EQ(search.count(), 44);
    const struct {
        std::string text;
        EntryNumber expected;
    } cases[] = {
        {"hello", 40},
        {"HELLO", 40},                        // capitals find the same entry
        {"help", 42},                         // an equal key
        {"hello ", 41},                       // a trailing space equals no key: last smaller
        {"hello" + std::string(30, 'o'), 41}, // longer than any key can be
        {"hellp", 41},
        {"", 1},  // smaller than every key
        {"*", 1}, // no pattern meaning
        {"#", 1},
        {"a100", 1},   // the first key
        {"zebra", 44}, // the last key
        {"zzz", 43},   // beyond the last key: the second-to-last entry
        {"\xff", 43},  // bytes compare unsigned
    };
    for (const auto& c : cases)
        EXPECT_EQ(search(c.text), c.expected) << "text '" << c.text << "'";
}

TEST(JumpSearch, LandsOnTheFirstEqualEntryWhicheverProbeHits) {
    // The same three keys at entries 40-42 under lists of different lengths move the probes
    // across 40 and 41; a run of equal keys makes the walk back longer.
    for (int after = 0; after < 24; ++after) {
        for (int equal : {2, 7}) {
            SCOPED_TRACE("keys after help: " + std::to_string(after) +
                         ", equal keys: " + std::to_string(equal));
            std::vector<std::string> words = smallerWords(39);
            for (int i = 0; i < equal; ++i)
                words.push_back(i % 2 ? "HELLO" : "hello");
            words.push_back("help");
            for (const std::string& w : numberedWords("z", after))
                words.push_back(w);
            WordlistTestDir dir;
            Searcher search(words);
            EXPECT_EQ(search("hello"), 40);
        }
    }
}

TEST(JumpSearch, SmallLists) {
    WordlistTestDir dir;
    {
        Searcher one({"word"});
        for (const char* text : {"word", "a", "zzz", ""})
            EXPECT_EQ(one(text), 1) << text;
    }
    std::filesystem::remove(lineIndexName);
    Searcher two({"alpha", "beta"});
    EXPECT_EQ(two("alpha"), 1);
    EXPECT_EQ(two("beta"), 2);
    EXPECT_EQ(two("b"), 1);
    EXPECT_EQ(two("c"), 1); // the second-to-last
}

// What the search answers, stated over the sorted keys: the first equal key; when none is
// equal, the last smaller key, entry 1 when none is smaller, and the second-to-last entry when
// every key is smaller.
EntryNumber expectedEntry(const std::vector<std::string>& keys, const std::string& text) {
    const int64_t count = int64_t(keys.size());
    const auto first = std::lower_bound(keys.begin(), keys.end(), text);
    const int64_t smaller = first - keys.begin();
    if (first != keys.end() && *first == text) return smaller + 1;
    if (smaller == 0) return 1;
    if (smaller == count) return std::max<int64_t>(count - 1, 1);
    return smaller;
}

TEST(JumpSearch, AgreesWithTheSortedKeysOnRandomLists) {
    std::mt19937 random(20240611);
    const std::string letters = "abAB";
    auto randomWord = [&](int maxLength) {
        std::string word(size_t(random() % (maxLength + 1)), ' ');
        for (char& c : word)
            c = letters[random() % letters.size()];
        return word;
    };
    auto keyOf = [](std::string word) {
        for (char& c : word)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        return word;
    };
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> words(size_t(1 + random() % 70));
        for (std::string& w : words)
            w = randomWord(4);
        std::stable_sort(words.begin(), words.end(),
                         [&](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });
        std::vector<std::string> keys;
        for (const std::string& w : words)
            keys.push_back(keyOf(w));

        WordlistTestDir dir;
        Searcher search(words);
        ASSERT_EQ(search.count(), int64_t(words.size()));
        for (int probe = 0; probe < 25; ++probe) {
            const std::string text = randomWord(5);
            EXPECT_EQ(search(text), expectedEntry(keys, keyOf(text)))
                << "text '" << text << "' in a list of " << words.size();
        }
    }
}

TEST(JumpSearch, PlaysItsCueAfterEverySearch) {
    WordlistTestDir dir;
    const std::vector<double> cue = dir.cueFrequencies(searchCue);
    ASSERT_FALSE(cue.empty());
    Searcher search({"alpha", "beta", "gamma"});
    EXPECT_TRUE(dir.platform.tones.empty()); // the silent search plays nothing
    EXPECT_EQ(search("beta"), 2);
    EXPECT_TRUE(dir.platform.tones.empty());

    std::vector<double> twice = cue;
    twice.insert(twice.end(), cue.begin(), cue.end());
    EXPECT_EQ(jumpSearch(search.index(), search.count(), "beta"), 2);
    EXPECT_EQ(jumpSearch(search.index(), search.count(), "nothing"), 2); // no match: still a cue
    EXPECT_EQ(playedFrequencies(dir.platform), twice);
}

} // namespace
