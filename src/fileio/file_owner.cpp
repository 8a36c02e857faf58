// The account behind a file's owner number, from the system's password file. Read directly
// (fgetpwent_r, not the name service): tarvolique-index is linked statically, and the name
// service would need the system's shared libraries at run time. An account known only to a
// directory service is named by its number.
#include "fileio/file_owner.h"

#include <cstdio>
#include <pwd.h>

std::string ownerName(uid_t uid) {
    const std::string number = "uid " + std::to_string(uid);
    std::FILE* file = std::fopen("/etc/passwd", "re");
    if (!file) return number;
    std::string name;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    while (::fgetpwent_r(file, &entry, buffer, sizeof buffer, &found) == 0 && found)
        if (found->pw_uid == uid && found->pw_name && *found->pw_name) {
            name = found->pw_name;
            break;
        }
    std::fclose(file);
    return name.empty() ? number : name + " (" + number + ")";
}
