#pragma once
// Small shared helpers: null-terminated string arrays, string helpers, a re-entrant tokenizer,
// growable pointer lists, wall-clock time values, the package identifier and a bounded copy.

#include <cstddef>
#include <cstdint>

#include "utilities/memory.h"

// ---- String arrays ----
// A null-terminated array of owned strings. The array and its strings live on the runtime heap
// directly (not in a memory account) so that the array can grow with the runtime's realloc. An
// empty array is one null entry.

// A new empty array, null when memory runs out.
char **StringArrayNew();
// Number of strings; -1 for a null array.
int StringArrayCount(char *const *array);
// The (possibly moved) array with a copy of the string at the index, later strings moved up by
// one. Null when the string or the array is null, the index is outside 0..count, or memory runs
// out; the old array then stays valid and owned by the caller.
char **StringArrayInsert(const char *string, char **array, int index);
// StringArrayInsert at the count.
char **StringArrayAppend(const char *string, char **array);
// Frees every string and sets its entry to null; the array stays.
void StringArrayFreeContents(char **array);
// Frees the strings and the array; null is allowed.
void StringArrayFree(char **array);

// ---- String helpers ----
// ASCII 'A'..'Z' to lower case in place; null is allowed.
void string_to_lower(char *string);
// Negative, 0 or positive after folding each character to lower case. A null text sorts before
// every text; two null texts are equal.
int string_compare_nocase(const char *a, const char *b);
// First occurrence of the needle in the haystack, null when none (or either is null).
const char *find_substring(const char *needle, const char *haystack);
char *find_substring(const char *needle, char *haystack);
// Last occurrence of the needle in the haystack, null when none, when either is null or when the
// needle is longer.
const char *find_last_substring(const char *haystack, const char *needle);
char *find_last_substring(char *haystack, const char *needle);
// Remove blanks, tabs and newlines in place: at the start, at the end, or both.
void trim_leading_blanks(char *string);
char *trim_trailing_blanks(char *string);
void trim_blanks(char *string);
// The next token of the string (or, when the string is null, of the text at *position), ended
// in place; *position is left just after the ending separator, or at the end of the text. Null
// when no token is left. The position belongs to the caller, so several tokenizations can run
// at once.
char *tokenize_string(char *string, const char *separators, char **position);
// A pseudo-random value from 0 to 1 from the runtime's generator.
double random_fraction();
// The same computed over a given source of draws: the first draw divided by the second, a
// quotient above 1 reduced to its fractional part. A zero divisor is drawn again (0 after a
// thousand zeros in a row), so nothing is ever divided by zero.
double random_fraction_from(int (*draw)());

// Copies at most size - 1 characters of the source and a terminator; returns the number of
// characters copied. A size of 0 or less, or a null destination, writes nothing and returns 0;
// a null source copies nothing and terminates the destination.
int StringNCopy(char *destination, const char *source, int size);

// ---- Lists ----
// A growable array of pointers. Its memory is charged to the account "List Memory". The list
// never owns the items; callers read count and items directly.
struct LIST {
  int capacity;
  int count;
  int growth_step;
  void **items;
};

// A new list with that capacity and the same growth step (5 when the argument is 0 or less);
// items are allocated only for a capacity above 0.
LIST *make_list(int initial_capacity);
// The list with the item appended, growing by the growth step when full; null (with a non-fatal
// error) when a full list cannot grow.
LIST *add_to_list_fcn(void *item, LIST *list);
// The list after removing the first entry equal to the pointer (later entries move down, the
// freed slot is cleared); null when the item is absent.
LIST *remove_from_list(void *item, LIST *list);
void clear_list(LIST *list);
// 1-based position of the pointer, 0 when absent.
int find_in_list(void *item, LIST *list);
// 1-based position of the first item whose text equals the string, 0 when none.
int find_string_in_list(const char *string, LIST *list);
// Reverses the items in place; 1.
int reverse_list(LIST *list);
// A new list with the same capacity, growth step, count and items; null when there is none.
LIST *copy_list(LIST *list);
// 1 after copying list2's items over list1's; 0 (with a non-fatal error) when list2 holds more
// items than list1 can.
int copy_list2_into_list1(LIST *list1, LIST *list2);
// Frees the item array and the list, not the items; null is allowed.
void free_list(LIST *list);

// ---- Time values ----
// A wall-clock time or a duration. The seconds are 64-bit so that wall-clock times do not run
// out in 2038.
struct TimeValue {
  std::int64_t seconds;
  int microseconds;
};

// The current wall-clock time, to the millisecond (microseconds are milliseconds times 1000).
TimeValue get_current_time();
double time_to_seconds(TimeValue time);
// end - start field by field, borrowing a second when the microseconds come out negative.
TimeValue time_difference(TimeValue start, TimeValue end);

// ---- Package identifier ----
// The parsed value of a package's "package.ID" setting. Two forms are recognised:
// "VOXIRA,<name>,<version>,<number>" and the legacy "VOXIRA-<name>-<number>". Anything else
// keeps the name "unknown" and both numbers -1, after a warning.
class PackageId : public AccountedObject {
 public:
  explicit PackageId(const char *text);
  virtual ~PackageId();
  PackageId(const PackageId &) = delete;
  PackageId &operator=(const PackageId &) = delete;

  const char *Text() const { return text_; }  // copy of the text given, "" for null
  const char *Name() const { return name_; }
  int Version() const { return version_; }
  int SecondNumber() const { return second_number_; }

 private:
  void ParseOldFormat();
  void ParseNewFormat();
  void SetName(const char *name, std::size_t length);

  char *text_ = nullptr;
  char *name_ = nullptr;
  int version_ = -1;
  int second_number_ = -1;
};
