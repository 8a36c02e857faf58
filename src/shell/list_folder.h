// Which folder the viewer runs in: where it reads the word list, its index and its fonts, and
// where a lookup without a list leaves its traces.
#pragma once

#include <optional>
#include <string>

struct ListFolder {
    std::string path;
    bool createWhenMissing = false; // the user's data folder, made on first use
};

// The two font files and the word list: a folder holding the list, or both fonts, is one
// prepared for the viewer.
bool isPreparedFolder(const std::string& folder);

// DIR when given; else the current folder when it is prepared; else $XDG_DATA_HOME/tarvolique
// (an absolute XDG_DATA_HOME only), by default home/.local/share/tarvolique.
// xdgDataHome and home are the environment's values, null when unset.
ListFolder chooseListFolder(const std::optional<std::string>& dir, const std::string& current,
                            bool currentIsPrepared, const char* xdgDataHome, const char* home);

// Makes the folder when it may be and is missing, and enters it. "" on success, else the
// reason.
std::string enterListFolder(const ListFolder& folder);
