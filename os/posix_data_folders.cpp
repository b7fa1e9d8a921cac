// Data folders on POSIX systems, after the XDG Base Directory rules.
#include <algorithm>

#include "os/data_folders.h"

namespace pxr {

namespace {

std::string Value(const EnvironmentSource& env, const char* name) {
  return env.Get(name).value_or(std::string());
}

void Add(std::vector<std::string>& folders, const std::string& base, const std::string& sub) {
  if (base.empty() || base.front() != '/') return;  // relative entries are not to be used
  std::string folder = base;
  if (folder.back() != '/') folder += '/';
  folder += sub;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // Repeats are dropped and the first, more important place is kept. For example, XDG_DATA_DIRS
  // "/usr/share:/usr/share/" gives "/usr/share/sub/" only once.
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
    folders.push_back(folder);
  }
}

}  // namespace

std::vector<std::string> SharedDataFolders(const EnvironmentSource& env,
                                           const std::string& subfolder) {
  std::vector<std::string> folders;
  std::string home = Value(env, "XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset. If HOME is unset too, home stays empty and Add skips
  // it.
  if (home.empty() || home.front() != '/') {
    const std::string user = Value(env, "HOME");
    home = user.empty() ? std::string() : user + "/.local/share";
  }
  Add(folders, home, subfolder);
  std::string dirs = Value(env, "XDG_DATA_DIRS");
  // The defaults apply only when the variable is unset or empty. A value of ":" gives two empty
  // entries, which Add skips, so no defaults are added.
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  size_t start = 0;
  // The <= visits the part after the last colon. For "/a:/b", end is 2, then start is 3 and end is
  // 5 for "/b", and then start is 6, which ends the loop.
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    Add(folders, dirs.substr(start, end - start), subfolder);
    start = end + 1;
  }
  return folders;
}

}  // namespace pxr
