// Choosing the viewer's folder and making the data folder when it is missing.
#include "shell/list_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#include "shell/geometry.h"
#include "wordlist/list/wordlist_files.h"

namespace {

bool isFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

bool isPreparedFolder(const std::string& folder) {
    const std::filesystem::path dir(folder);
    const auto hasFont = [&](int32_t desktopWidth) {
        return isFile(dir / std::string(chooseDisplay(desktopWidth).fontFile));
    };
    return isFile(dir / wordlistName) || (hasFont(0) && hasFont(2560));
}

ListFolder chooseListFolder(const std::optional<std::string>& dir, const std::string& current,
                            bool currentIsPrepared, const char* xdgDataHome, const char* home) {
    if (dir) return {*dir, false};
    if (currentIsPrepared) return {current, false};
    // The XDG base directories count only when absolute; otherwise the default applies.
    std::string data;
    if (xdgDataHome && xdgDataHome[0] == '/')
        data = xdgDataHome;
    else if (home && home[0] != '\0')
        data = std::string(home) + "/.local/share";
    else
        return {current, false}; // no home to keep a data folder in
    if (data.back() != '/') data += '/';
    return {data + "tarvolique", true};
}

std::string enterListFolder(const ListFolder& folder) {
    if (folder.createWhenMissing) {
        std::error_code error;
        std::filesystem::create_directories(folder.path, error);
        if (error) return error.message();
    }
    if (::chdir(folder.path.c_str()) != 0) return std::strerror(errno);
    return {};
}
