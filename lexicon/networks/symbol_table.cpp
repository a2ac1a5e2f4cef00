/*
 * Hands out indices by appending: a new name is copied into the text arena, the copy's pointer
 * goes into the strings array at the next index, and the hash leads from the name back to that
 * index. add_symbol looks a name up first and so gives a known name its old index. Copying and
 * reading a table skip that lookup, so that positions stay exact even when a name repeats. The
 * routes that add a symbol meet in add_symbol_table_entry, which keeps the array, the hash and the
 * next index in step.
 */
#include "lexicon/networks/symbol_table.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "utilities/binary_io.h"
#include "utilities/cfile.h"
#include "utilities/hash_table.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr int kTextBlockSize = 2028;
// The longest enciphered entry that decrypt_bytes accepts.
constexpr int kMaxCipherEntry = 874;
// Initial capacity of a table read from a stream of unknown size: it grows as entries arrive.
constexpr int kUnmeasuredCapacity = 1024;

// Appends without looking for the name, so a caller that wants one index per name must call
// get_symbol first, as add_symbol does.
int add_symbol_table_entry(SYMBOL_TABLE *table, const char *name) {
  // Slot 0 is unused, so a capacity of 4 holds three symbols; the fourth, with next at 4, doubles
  // the array to 8.
  if (table->next >= table->capacity) {
    // Tested before doubling, because a larger capacity times two would overflow an int.
    if (table->capacity > INT_MAX / 2) {
      report_fatal_error("add_symbol_table_entry", "REALLOC(%d) failed", INT_MAX);
    }
    const int grown = table->capacity * 2;
    const std::size_t bytes = sizeof(char *) * static_cast<std::size_t>(grown);
    auto *strings = static_cast<char **>(
        REALLOC(table->strings, bytes, table->name, sizeof(char *) * static_cast<std::size_t>(table->capacity)));
    if (strings == nullptr) report_fatal_error("add_symbol_table_entry", "REALLOC(%zu) failed", bytes);
    // The new half is cleared because REALLOC extends the block without the zeroes that CALLOC
    // gave the first slots.
    std::fill(strings + table->capacity, strings + grown, nullptr);
    table->strings = strings;
    table->capacity = grown;
  }
  char *copy = strdup_in_lbuf(table->text, name);
  if (copy == nullptr) report_fatal_error("add_symbol_table_entry", "failed strdup_in_lbuf\n");
  const int index = table->next;
  table->strings[index] = copy;
  put_string_hash(copy, index, 0, table->hash);
  // Raised last, once the string and the hash entry for this index are in place.
  table->next = index + 1;
  return index;
}

bool ReadInt(std::FILE *file, std::int32_t *value) { return mi_fread(value, 4, 1, file) == 1; }

// The count must not be negative, since the cast would turn it into a huge size; read_symbol_table
// checks its lengths before it calls this.
bool ReadBytes(std::FILE *file, void *buffer, std::int32_t n) {
  return n == 0 || std::fread(buffer, 1, static_cast<std::size_t>(n), file) == static_cast<std::size_t>(n);
}

// Whether n more bytes can be there: always for a stream of unknown size.
bool FileHolds(std::FILE *file, long long n) {
  const long left = bytes_left_in_file(file);
  return left < 0 || n <= left;
}

}  // namespace

SYMBOL_TABLE *make_symbol_table(const char *name, int capacity) {
  const char *account = name != nullptr ? name : "symbol table";
  // Doubling needs at least one slot to start from.
  if (capacity < 1) capacity = 1;
  auto *table = static_cast<SYMBOL_TABLE *>(CALLOC(1, sizeof(SYMBOL_TABLE), account));
  const std::size_t length = std::strlen(account) + 1;
  table->name = static_cast<char *>(MALLOC(length, 1, account));
  std::memcpy(table->name, account, length);
  table->hash = make_string_hash(account, capacity);
  table->strings = static_cast<char **>(CALLOC(static_cast<std::size_t>(capacity), sizeof(char *), account));
  // Set before the failure test below, because free_symbol_table computes the size of the strings
  // block from it.
  table->capacity = capacity;
  // Indices start at 1, so that 0 can mean "no symbol".
  table->next = 1;
  table->text = new_lbuf(account);
  if (table->hash == nullptr || table->text == nullptr) {
    free_symbol_table(table);
    return nullptr;
  }
  set_lbuf_block_size(table->text, kTextBlockSize);
  return table;
}

// The sizes passed to FREEAndCheck are worked out anew from the name and the capacity, so both
// must still match what was allocated.
void free_symbol_table(SYMBOL_TABLE *table) {
  if (table == nullptr) return;
  // The record's name is freed first but stays the account of the other blocks.
  const std::string account = table->name != nullptr ? table->name : "symbol table";
  FREEAndCheck(table->name, account.size() + 1, account.c_str());
  free_lbuf(table->text);
  free_string_hash(table->hash);
  FREEAndCheck(table->strings, sizeof(char *) * static_cast<std::size_t>(table->capacity), account.c_str());
  FREEAndCheck(table, sizeof(SYMBOL_TABLE), account.c_str());
}

int get_num_symbols(const SYMBOL_TABLE *table) { return table != nullptr ? table->next - 1 : 0; }

int get_symbol(SYMBOL_TABLE *table, const char *name) {
  if (table == nullptr || table->hash == nullptr || name == nullptr) return 0;
  int found = 0;
  const std::intptr_t value = get_string_hash(name, table->hash, &found);
  if (!found) return 0;
  // A stored index outside 1 .. next - 1 would address a slot without a name, so it is reported
  // and treated as absent.
  if (value <= 0 || value >= table->next) {
    report_nonfatal_error("get_symbol_with_table", "Bad symbol value for %s\n", name);
    return 0;
  }
  return static_cast<int>(value);
}

int add_symbol(SYMBOL_TABLE *table, const char *name) {
  if (table == nullptr || name == nullptr) return 0;
  const int index = get_symbol(table, name);
  return index != 0 ? index : add_symbol_table_entry(table, name);
}

// The text belongs to the table's arena and lasts until the table is freed.
const char *get_symbol_name(const SYMBOL_TABLE *table, int index) {
  if (table == nullptr || table->strings == nullptr || index < 1 || index >= table->next) return "";
  return table->strings[index];
}

SYMBOL_TABLE *copy_symbol_table(SYMBOL_TABLE *table) {
  if (table == nullptr) return nullptr;
  SYMBOL_TABLE *copy = make_symbol_table(table->name, get_num_symbols(table));
  if (copy == nullptr) return nullptr;
  // Appending in index order gives symbol i the index i again; add_symbol would fold repeated
  // names and shift the later ones.
  for (int i = 1; i < table->next; ++i) add_symbol_table_entry(copy, table->strings[i]);
  return copy;
}

void merge_symbol_table(SYMBOL_TABLE *destination, SYMBOL_TABLE *source, int *map) {
  if (destination == nullptr || source == nullptr || map == nullptr) return;
  // With a=1, b=2 in the destination and b=1, c=2 in the source, map[1] becomes 2 and map[2]
  // becomes 3, the index newly made for c.
  for (int i = 1; i < source->next; ++i) map[i] = add_symbol(destination, source->strings[i]);
}

SYMBOL_TABLE *read_symbol_table(std::FILE *file) {
  const char *who = "read_symbol_table";
  char name[kSymbolTextLimit];
  std::int32_t length = 0;
  if (file == nullptr || !ReadInt(file, &length)) {
    report_nonfatal_error(who, "failed mi_fread()\n");
    return nullptr;
  }
  // The strict upper bound leaves room in the buffer for the terminator added below.
  if (length < 0 || length >= kSymbolTextLimit) {
    report_nonfatal_error(who, "Bad length (%d) of symbol table name\n", length);
    return nullptr;
  }
  std::int32_t next = 0;
  if (!ReadBytes(file, name, length) || !ReadInt(file, &next)) {
    report_nonfatal_error(who, "failed mi_fread()\n");
    return nullptr;
  }
  name[length] = '\0';
  // A next index of 1 or less, negative values included, gives an empty table.
  const int count = next > 1 ? next - 1 : 0;
  // Every entry takes at least its four length bytes.
  if (!FileHolds(file, 4LL * count)) {
    report_nonfatal_error(who, "failed mi_fread()\n");
    return nullptr;
  }
  const bool measured = bytes_left_in_file(file) >= 0;
  // One slot more than the count allows for the unused slot 0, so a measured table is filled
  // without growing. For an unmeasured stream the claimed count can't be checked beforehand, so
  // the first allocation is capped.
  SYMBOL_TABLE *table = make_symbol_table(name, measured ? count + 1 : std::min(count + 1, kUnmeasuredCapacity));
  if (table == nullptr) return nullptr;
  unsigned char cipher[kMaxCipherEntry];
  unsigned char plain[kMaxCipherEntry + 1];
  for (int i = 1; i <= count; ++i) {
    std::int32_t size = 0;
    if (!ReadInt(file, &size)) {
      report_nonfatal_error(who, "failed mi_fread()\n");
      free_symbol_table(table);
      return nullptr;
    }
    // Checked before the bytes are read, since they go into a buffer of fixed size.
    if (size < 0 || size > kMaxCipherEntry) {
      report_nonfatal_error(who, "Failed to decrypt string\n");
      free_symbol_table(table);
      return nullptr;
    }
    if (!ReadBytes(file, cipher, size)) {
      report_nonfatal_error(who, "failed mi_fread()\n");
      free_symbol_table(table);
      return nullptr;
    }
    int plain_count = 0;
    if (!decrypt_bytes(cipher, size, 0, &plain_count, plain)) {
      report_nonfatal_error(who, "Failed to decrypt string\n");
      free_symbol_table(table);
      return nullptr;
    }
    // The plain buffer is one byte longer than the longest entry, which leaves room for this
    // terminator.
    plain[plain_count] = '\0';
    // The i-th entry is symbol i even when a name repeats; the hash keeps the later index.
    add_symbol_table_entry(table, reinterpret_cast<const char *>(plain));
  }
  return table;
}
