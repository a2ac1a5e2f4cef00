#pragma once
// A phone map renames phones: each entry maps one phone name to one or more phone names. It lets
// dictionaries written with an older phone set be used with the current one.

// One entry: the phone, the phones it becomes, and whether its use has been reported yet.
struct DictPhoneMapEntry {
  int reported;
  char *phone;
  int num_mapped;
  char **mapped;
};

struct DictPhoneMap {
  int count;
  int capacity;  // 10 at first, growing by 10
  DictPhoneMapEntry *entries;
};

// Reads a phone-map file: per line the phone being mapped, then at least one phone it becomes,
// separated by blanks, tabs, carriage returns, line feeds or backspaces. Nothing on any error;
// an empty file gives an empty map.
DictPhoneMap *DictPhoneMapNewFromFile(const char *path);
void DictPhoneMapFree(DictPhoneMap *map);

// 1 with the phones of the first entry for the phone (count 0 and no list when it has none);
// 0 for a missing map. The first use of an entry is reported once on the error stream.
int DictPhoneGetMappingForPhone(DictPhoneMap *map, const char *phone, char ***mapped, int *count);
