/*
 * Loads a table of phone renamings from a text file and looks phones up in it. The loader passes
 * each line to add_line, which splits it and appends one entry; the first line that fails ends the
 * load and frees the whole map. Lookups scan the entries in file order, so when a phone is listed
 * twice its first entry wins. The map owns its strings, and a lookup hands out a pointer into it
 * that ends with DictPhoneMapFree. A lookup also writes to the map, to remember which entries it
 * has warned about.
 */
#include "lexicon/dictionary/phone_map.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/string_utils.h"

namespace {

constexpr const char *kAccount = "Dictionary Phone Map";
constexpr const char *kSeparators = " \t\r\n\b";
constexpr int kGrowth = 10;
constexpr int kLineSize = 1000;  // lines of at most 999 characters

// Zeroes the entry after freeing it, so no pointer to freed strings stays behind in the array.
void free_entry(DictPhoneMapEntry *entry) {
  FREE(entry->phone);
  for (int k = 0; k < entry->num_mapped; ++k) FREE(entry->mapped[k]);
  FREE(entry->mapped);
  std::memset(entry, 0, sizeof *entry);
}

// Parses one line into a new entry at the end of the map; 0 after reporting.
int add_line(DictPhoneMap *map, char *line, const char *path) {
  // The tokenizer works on the writable line itself, so the message prints a copy taken
  // beforehand.
  char copy[kLineSize];
  StringNCopy(copy, line, kLineSize);
  char *position = nullptr;
  char *phone = tokenize_string(line, kSeparators, &position);
  // A blank line has no first token, so it fails the whole load and is not skipped.
  if (phone == nullptr) {
    report_nonfatal_error("DictPhoneMapNewFromFile",
                          "Couldn't get phone being mapped from line \"%s\"\n in file \"%s\".\n", copy, path);
    return 0;
  }
  std::vector<const char *> targets;
  // The targets point into the line buffer, which the next read overwrites; they are duplicated
  // below before add_line returns. A line "axr ax r" gives the phone "axr" and two targets.
  for (char *t = tokenize_string(nullptr, kSeparators, &position); t != nullptr;
       t = tokenize_string(nullptr, kSeparators, &position)) {
    targets.push_back(t);
  }
  const int n = static_cast<int>(targets.size());
  if (n == 0) {
    report_nonfatal_error("DictPhoneMapNewFromFile", "Couldn't allocate list of phones mapped to.\n");
    return 0;
  }
  if (map->count == map->capacity) {
    std::size_t old_size = static_cast<std::size_t>(map->capacity) * sizeof(DictPhoneMapEntry);
    auto *grown = static_cast<DictPhoneMapEntry *>(
        REALLOC(map->entries, old_size + kGrowth * sizeof(DictPhoneMapEntry), kAccount, old_size));
    if (grown == nullptr) {
      report_nonfatal_error("DictPhoneMapNewFromFile", "Couldn't resize phone map while reading from file \"%s\".\n",
                            path);
      return 0;
    }
    // Clears just the ten new slots, matching the zeroed state of the first ten. With a capacity
    // of 10, slots 10 to 19 are cleared.
    std::memset(grown + map->capacity, 0, kGrowth * sizeof(DictPhoneMapEntry));
    map->entries = grown;
    map->capacity += kGrowth;
  }
  DictPhoneMapEntry *entry = &map->entries[map->count++];
  entry->reported = 0;
  entry->phone = STRDUP(phone);
  entry->num_mapped = n;
  entry->mapped = static_cast<char **>(CALLOC(static_cast<std::size_t>(n), sizeof(char *), kAccount));
  for (int k = 0; k < n; ++k) entry->mapped[k] = STRDUP(targets[k]);
  return 1;
}

}  // namespace

DictPhoneMap *DictPhoneMapNewFromFile(const char *path) {
  auto *map = static_cast<DictPhoneMap *>(CALLOC(1, sizeof(DictPhoneMap), kAccount));
  if (map == nullptr) {
    report_nonfatal_error("DictPhoneMapNewFromFile", "Couldn't allocate phone map object.\n");
    return nullptr;
  }
  map->entries = static_cast<DictPhoneMapEntry *>(CALLOC(kGrowth, sizeof(DictPhoneMapEntry), kAccount));
  if (map->entries == nullptr) {
    report_nonfatal_error("DictPhoneMapNewFromFile", "Couldn't allocate initial phone map elements.\n");
    DictPhoneMapFree(map);
    return nullptr;
  }
  map->capacity = kGrowth;
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    report_nonfatal_error("DictPhoneMapNewFromFile", "Couldn't read phone map from file \"%s\"\n",
                          path != nullptr ? path : "(null)");
    DictPhoneMapFree(map);
    return nullptr;
  }
  char line[kLineSize];
  int ok = 1;
  while (ok && std::fgets(line, kLineSize, file) != nullptr) ok = add_line(map, line, path);
  std::fclose(file);
  if (!ok) {
    DictPhoneMapFree(map);
    return nullptr;
  }
  return map;
}

// Also takes a map the loader has only half built: without an entry array the count is still 0,
// and the loop reads nothing.
void DictPhoneMapFree(DictPhoneMap *map) {
  if (map == nullptr) return;
  for (int k = 0; k < map->count; ++k) free_entry(&map->entries[k]);
  FREE(map->entries);
  FREE(map);
}

int DictPhoneGetMappingForPhone(DictPhoneMap *map, const char *phone, char ***mapped, int *count) {
  if (map == nullptr) {
    report_nonfatal_error("DictPhoneGetMappingForPhone", "NULL phone map was input.\n");
    return 0;
  }
  // Both outputs are optional. They are reset before the search because a phone without an entry
  // also returns 1, so a caller must look at the count to learn whether there is a mapping.
  if (mapped != nullptr) *mapped = nullptr;
  if (count != nullptr) *count = 0;
  if (phone == nullptr) return 1;
  for (int k = 0; k < map->count; ++k) {
    DictPhoneMapEntry *entry = &map->entries[k];
    if (std::strcmp(entry->phone, phone) != 0) continue;
    // The flag is kept per entry in the map, so a map loaded anew warns again.
    if (!entry->reported) {
      std::fprintf(stderr, "Warning: Mapping old fashioned phone \"%s\" to: \"", phone);
      for (int m = 0; m < entry->num_mapped; ++m) std::fprintf(stderr, "%s ", entry->mapped[m]);
      std::fprintf(stderr, "\"\n");
      entry->reported = 1;
    }
    // The list still belongs to the map; the caller must not free it.
    if (mapped != nullptr) *mapped = entry->mapped;
    if (count != nullptr) *count = entry->num_mapped;
    return 1;
  }
  return 1;
}
