/*
 * Converts status codes and events to names and back, and tells which events an API accepts.
 * Code-to-name lookups read fixed tables directly, while the short-name conversions go through an
 * index that is built once under a mutex, sorted by name and also addressable by code. The index
 * is built from the full names that VoxiraStatusMessage returns, so that function must not use the
 * index itself. The returned names are shared constant strings, so callers must not free them.
 */
#include "utilities/status.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "utilities/messages.h"
#include "utilities/mutex.h"
#include "utilities/status_names.h"

namespace {
constexpr int kNumStatus = 152;
constexpr int kNumEvents = 22;
constexpr char kPrefix[] = "VOXIRA_";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;

struct StatusIndexEntry {
  int code;
  const char *short_name;
};

// Built once on first use, under its lock.
struct StatusIndex {
  bool built = false;
  StatusIndexEntry sorted[kNumStatus];
  // Inverse of sorted: sorted[position_of_code[c]].code == c for each code c, so a code finds its
  // entry without a search.
  int position_of_code[kNumStatus];
};

Mutex &status_name_mutex() {
  static Mutex mutex;
  return mutex;
}

// The reference is used after the lock is released, which works because nothing writes to the
// table once built is true.
const StatusIndex &status_index() {
  static StatusIndex index;
  // The flag is read under the lock too, so the first users race for the lock, not the table.
  MutexLock lock(&status_name_mutex());
  if (!index.built) {
    for (int code = 0; code < kNumStatus; ++code) {
      const char *name = VoxiraStatusMessage(code);
      if (std::strncmp(name, kPrefix, kPrefixLength) == 0) name += kPrefixLength;
      index.sorted[code] = {code, name};
    }
    std::sort(std::begin(index.sorted), std::end(index.sorted),
              [](const StatusIndexEntry &a, const StatusIndexEntry &b) { return std::strcmp(a.short_name, b.short_name) < 0; });
    for (int position = 0; position < kNumStatus; ++position) index.position_of_code[index.sorted[position].code] = position;
    index.built = true;
  }
  return index;
}

struct ApiEvents {
  const char *name;
  int events[kNumEvents];
  int count;
};

// The count is needed because the unused tail of events is filled with zeros: searching all 22
// slots would make DESKO accept event 0, which it doesn't list.
const ApiEvents kApis[] = {
    {"MIVRA", {0, 1, 2, 3, 4, 7, 8, 12, 13, 14, 15}, 11},
    {"DESKO", {1, 2, 3, 4, 8, 9, 10, 11, 16, 19, 20, 21}, 12},
    {"Quelta", {1, 2, 3, 4, 8, 9, 10, 16}, 8},
};
}  // namespace

const char *VoxiraStatusMessage(VoxiraStatus status) {
  if (status < 0 || status >= kNumStatus) return "";
  return kVoxiraStatusNames[status];
}

int VoxiraStatusIsValid(VoxiraStatus status) { return status >= 0 && status < kNumStatus ? 1 : 0; }

const char *VoxiraStatusToString(VoxiraStatus status) {
  if (!VoxiraStatusIsValid(status)) return "OUT_OF_RANGE_STATUS_CODE";
  const StatusIndex &index = status_index();
  return index.sorted[index.position_of_code[status]].short_name;
}

VoxiraStatus VoxiraStatusFromString(const char *short_name) {
  // The reserved code has the empty name, and no operation returns it: "" names no status.
  if (short_name == nullptr || *short_name == '\0') return kNumStatus;
  const StatusIndex &index = status_index();
  int low = 0;
  int high = kNumStatus - 1;
  // Needs the same strcmp order as the sort. The first probe is at position 75 of 0 to 151, and
  // each step drops the probed entry, so the loop ends even when the name is absent.
  while (low <= high) {
    int middle = low + (high - low) / 2;
    int order = std::strcmp(short_name, index.sorted[middle].short_name);
    if (order == 0) return index.sorted[middle].code;
    if (order < 0)
      high = middle - 1;
    else
      low = middle + 1;
  }
  return kNumStatus;
}

const char *VoxiraEventName(VoxiraEvent event) {
  if (event < 0 || event >= kNumEvents) return "";
  return kVoxiraEventNames[event];
}

int VoxiraEventIsValid(VoxiraEvent event) { return event >= 0 && event < kNumEvents ? 1 : 0; }

int VoxiraEventIsRelevant(const char *api_name, VoxiraEvent event) {
  if (!VoxiraEventIsValid(event)) {
    report_warning("VoxiraEventIsRelevant", "Event number %d out of range (0..%d)\n", event, kNumEvents - 1);
    return 0;
  }
  for (const ApiEvents &api : kApis) {
    if (api_name != nullptr && std::strcmp(api_name, api.name) == 0)
      return std::find(api.events, api.events + api.count, event) != api.events + api.count ? 1 : 0;
  }
  report_warning("VoxiraEventIsRelevant", "Invalid API name: %s\n", api_name != nullptr ? api_name : "(null)");
  return 0;
}
