#include "wordlist/index_builder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <signal.h>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

#include "console/console.h"
#include "wordlist/line_index.h"

namespace {

constexpr std::string_view partialMarker = ".partial-";
// How often the progress callback hears from the build.
constexpr int64_t progressStepBytes = int64_t(16) << 20;

IndexBuildResult failure(std::string why) {
    IndexBuildResult result;
    result.error = std::move(why);
    return result;
}

} // namespace

std::string partialIndexName(const std::string& indexPath) {
    return indexPath + std::string(partialMarker) + std::to_string(::getpid());
}

void removeStalePartialIndexes(const std::string& indexPath) {
    namespace fs = std::filesystem;
    const fs::path index(indexPath);
    const std::string prefix = index.filename().string() + std::string(partialMarker);
    const fs::path dir = index.has_parent_path() ? index.parent_path() : fs::path(".");
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string_view digits = std::string_view(name).substr(prefix.size());
        pid_t pid = 0;
        auto [rest, err] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
        if (err != std::errc() || rest != digits.data() + digits.size() || pid <= 0) continue;
        // Another build that is still running keeps its file.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        fs::remove(it->path(), removeError);
    }
}

IndexBuildResult buildLineIndex(const std::string& wordlistPath, const std::string& indexPath,
                                const IndexBuildProgress& progress) {
    using namespace console;
    File list = openBinary(wordlistPath);
    if (list == 0) return failure("cannot open or create the word list");
    const int64_t total = fileLength(list);
    if (total <= 0) {
        closeFile(list);
        return failure("the word list is empty");
    }

    removeStalePartialIndexes(indexPath);
    const std::string partial = partialIndexName(indexPath);
    File index = createFile(partial);
    if (index == 0) {
        closeFile(list);
        return failure("cannot create " + partial);
    }

    IndexBuildResult result;
    std::string line;
    char record[recordLength];
    int64_t consumed = 0, nextReport = 0;
    bool written = true;
    while (!atEnd(list)) {
        readLine(list, line);
        formRecord(line, record);
        if (!writeBytes(index, std::string_view(record, recordLength))) {
            written = false;
            break;
        }
        ++result.records;
        if (progress) {
            consumed += int64_t(line.size()) + 1;
            if (consumed >= nextReport) {
                progress(std::min(consumed, total), total);
                nextReport = consumed + progressStepBytes;
            }
        }
    }
    const bool readFailed = fileFailed(list);
    closeFile(list);
    const bool closed = closeFile(index);

    std::string why;
    if (readFailed)
        why = "reading the word list failed";
    else if (!written || !closed)
        why = "writing " + partial + " failed";
    else if (!renameFile(partial, indexPath))
        why = "cannot rename " + partial + " to " + indexPath;
    if (!why.empty()) {
        removeFile(partial);
        return failure(why);
    }
    if (progress) progress(total, total);
    result.ok = true;
    return result;
}
