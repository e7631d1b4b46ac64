/*
 * Builds the path of the per-user data folder from the environment and picks an unused name for a
 * file to be set aside, creating nothing on disk itself.
 */
#include "media/user_files.h"

#include <sys/stat.h>

#include <cstdlib>

namespace velmora::media {
namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow links, so even a dangling symbolic link counts as a name taken.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string absolute(const char* variable)
{
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return {};
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

std::string userDataFolder()
{
    if (std::string data = absolute("XDG_DATA_HOME"); !data.empty()) return data + "/velmora";
    if (std::string home = absolute("HOME"); !home.empty()) return home + "/.local/share/velmora";
    return {};
}

std::string asideName(const std::string& path)
{
    std::string name = path + ".unreadable";
    for (int n = 2; exists(name); ++n) name = path + ".unreadable-" + std::to_string(n);
    return name;
}

} // namespace velmora::media
