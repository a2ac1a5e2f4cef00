/*
 * Each function asks uname afresh and keeps no state, turning a failed call or empty text into
 * "unknown".
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

namespace {
bool read_uname(utsname *info) { return uname(info) == 0; }
}  // namespace

std::string platform_system_name() {
  utsname info{};
  if (!read_uname(&info) || info.sysname[0] == '\0') return "unknown";
  return info.sysname;
}

std::string platform_system_version() {
  utsname info{};
  if (!read_uname(&info)) return "unknown";
  std::string text = info.release;
  if (info.version[0] != '\0') {
    // The blank goes in only between two non-empty parts, so an empty release leaves no leading
    // blank.
    if (!text.empty()) text += ' ';
    text += info.version;
  }
  return text.empty() ? "unknown" : text;
}

std::string platform_host_name() {
  utsname info{};
  if (!read_uname(&info) || info.nodename[0] == '\0') return "unknown";
  return info.nodename;
}
