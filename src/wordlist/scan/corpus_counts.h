// How many matching entries each corpus holds: counted from the matches' records, then given
// largest first, each with its code and its name from the legend.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CorpusCounts {
  public:
    void add(const char* record) {
        const uint32_t code = uint32_t(uint8_t(record[0])) << 16 |
                              uint32_t(uint8_t(record[1])) << 8 | uint32_t(uint8_t(record[2]));
        ++counts_[code];
        ++total_;
    }
    int64_t total() const { return total_; }

    struct Row {
        std::string code; // the record's three bytes as they are
        std::string name; // the legend's name for the code, empty when it has none
        int64_t entries;
    };
    // Largest first; equal counts in the order of their codes.
    std::vector<Row> rows() const;

  private:
    std::unordered_map<uint32_t, int64_t> counts_;
    int64_t total_ = 0;
};
