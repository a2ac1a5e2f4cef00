/*
 * Creates a directory together with its parents by cutting a copy of the path at its separators,
 * from left to right, and making each prefix in turn.
 */
#include "client/session-log/make_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "utilities/messages.h"

int find_path_separator(const char *path, int start) {
  if (path == nullptr || start < 0) return -1;
  // The scan begins at 0 rather than at start, so a start past the end meets the terminator and
  // gives -1 instead of reading beyond the string.
  for (int i = 0; path[i] != '\0'; ++i)
    if (i >= start && path[i] == '/') return i;
  return -1;
}

int make_directory(const char *path) {
  constexpr const char *kName = "make_directory";
  if (path == nullptr || path[0] == '\0') return 0;
  struct stat info {};
  if (stat(path, &info) != 0) {
    if (mkdir(path, 0777) != 0 && errno != EEXIST) {
      report_nonfatal_error(kName, "Error making directory %s\n", path);
      return 0;
    }
    // Made now, or by someone else in between: either way it must be a directory.
    if (stat(path, &info) != 0) {
      report_nonfatal_error(kName, "Error making directory %s\n", path);
      return 0;
    }
  }
  if (!S_ISDIR(info.st_mode)) {
    report_nonfatal_error(kName, "Path '%s' exists but is not a directory!\n", path);
    return 0;
  }
  return 1;
}

int make_path(const char *path) {
  if (path == nullptr || path[0] == '\0') return 0;
  std::string copy = path;
  int start = copy[0] == '/' ? 1 : 0;
  for (int at = find_path_separator(copy.c_str(), start); at >= 0; at = find_path_separator(copy.c_str(), start)) {
    start = at + 1;
    if (at == 0 || copy[static_cast<size_t>(at - 1)] == '/') continue;  // "a//b": no empty component
    // For "/a/b" the cut at index 2 leaves "/a" for make_directory. The '/' is put back before the
    // next search, which would otherwise stop at the terminator.
    copy[static_cast<size_t>(at)] = '\0';
    int made = make_directory(copy.c_str());
    copy[static_cast<size_t>(at)] = '/';
    if (made == 0) return 0;
  }
  while (copy.size() > 1 && copy.back() == '/') copy.pop_back();
  return make_directory(copy.c_str());
}
