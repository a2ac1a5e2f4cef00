/*
 * Provides string arrays, in-place text editing, growable pointer lists, wall-clock arithmetic and
 * the parser for package identifiers. String arrays own copies of their strings and come straight
 * from the C heap, while lists hold borrowed pointers and charge their memory to an account, with
 * the sizes passed back on release. Growth may move a string array, so callers must go on with the
 * returned pointer; a LIST stays in place and its item array moves instead. PackageId builds on
 * the tokenizer and DecimalValue and works out its fields once, in the constructor.
 */
#include "utilities/string_utils.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "utilities/memory.h"
#include "utilities/messages.h"

// ---- String arrays ----

char **StringArrayNew() {
  char **array = static_cast<char **>(std::malloc(sizeof(char *)));
  if (array) array[0] = nullptr;
  return array;
}

int StringArrayCount(char *const *array) {
  if (array == nullptr) return -1;
  int count = 0;
  while (array[count] != nullptr) ++count;
  return count;
}

// The string is copied before the array is resized, so a failure at either step leaves the
// caller's array unchanged. After success the old array pointer must not be used, since realloc
// may have moved the block.
char **StringArrayInsert(const char *string, char **array, int index) {
  if (string == nullptr || array == nullptr) return nullptr;
  int count = StringArrayCount(array);
  if (index < 0 || index > count || count >= INT_MAX - 1) return nullptr;
  char *copy = strdup(string);
  if (copy == nullptr) return nullptr;
  // count strings plus the new one plus the terminator
  char **grown = static_cast<char **>(std::realloc(array, (static_cast<std::size_t>(count) + 2) * sizeof(char *)));
  if (grown == nullptr) {
    std::free(copy);
    return nullptr;
  }
  // Moves the tail together with its null terminator: with 3 strings and index 1, the entries at
  // 1, 2 and 3 go to 2, 3 and 4.
  std::memmove(grown + index + 1, grown + index, (static_cast<std::size_t>(count - index) + 1) * sizeof(char *));
  grown[index] = copy;
  return grown;
}

char **StringArrayAppend(const char *string, char **array) {
  return StringArrayInsert(string, array, StringArrayCount(array));
}

void StringArrayFreeContents(char **array) {
  if (array == nullptr) return;
  for (int i = 0; array[i] != nullptr; ++i) {
    std::free(array[i]);
    array[i] = nullptr;
  }
}

void StringArrayFree(char **array) {
  if (array == nullptr) return;
  StringArrayFreeContents(array);
  std::free(array);
}

// ---- String helpers ----

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

void string_to_lower(char *string) {
  if (string == nullptr) return;
  for (; *string; ++string) *string = FoldAscii(*string);
}

int string_compare_nocase(const char *a, const char *b) {
  if (a == b) return 0;
  if (a == nullptr) return -1;
  if (b == nullptr) return 1;
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(FoldAscii(*a));
    int cb = static_cast<unsigned char>(FoldAscii(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

const char *find_substring(const char *needle, const char *haystack) {
  if (needle == nullptr || haystack == nullptr) return nullptr;
  return std::strstr(haystack, needle);
}

char *find_substring(const char *needle, char *haystack) {
  return const_cast<char *>(find_substring(needle, static_cast<const char *>(haystack)));
}

const char *find_last_substring(const char *haystack, const char *needle) {
  if (needle == nullptr || haystack == nullptr) return nullptr;
  std::size_t hlen = std::strlen(haystack);
  std::size_t nlen = std::strlen(needle);
  if (nlen > hlen) return nullptr;
  // The decrement in the condition lets an unsigned start reach 0 and stop there. With lengths 5
  // and 2 the body tries 3, 2, 1 and 0; an empty needle matches at once, at the terminator.
  for (std::size_t start = hlen - nlen + 1; start-- > 0;) {
    if (std::memcmp(haystack + start, needle, nlen) == 0) return haystack + start;
  }
  return nullptr;
}

char *find_last_substring(char *haystack, const char *needle) {
  return const_cast<char *>(find_last_substring(static_cast<const char *>(haystack), needle));
}

void trim_leading_blanks(char *string) {
  if (string == nullptr) return;
  char *p = string;
  while (IsBlank(*p)) ++p;
  // The regions can overlap, hence memmove. The text moves rather than the pointer, so the
  // caller's pointer still marks the start of the block.
  if (p != string) std::memmove(string, p, std::strlen(p) + 1);
}

char *trim_trailing_blanks(char *string) {
  if (string == nullptr) return nullptr;
  std::size_t len = std::strlen(string);
  while (len > 0 && IsBlank(string[len - 1])) --len;
  string[len] = '\0';
  return string;
}

void trim_blanks(char *string) {
  trim_trailing_blanks(string);
  trim_leading_blanks(string);
}

// Runs of separators count as one, so no empty tokens come out: "a,,b" with "," gives "a", then
// "b", then null. The text must be writable, since the separator that ends a token is overwritten
// with a terminator.
char *tokenize_string(char *string, const char *separators, char **position) {
  if (position == nullptr) return nullptr;
  if (string != nullptr) *position = string;
  char *p = *position;
  if (p == nullptr) return nullptr;
  if (separators == nullptr) separators = "";
  p += std::strspn(p, separators);
  if (*p == '\0') {
    *position = p;
    return nullptr;
  }
  char *token = p;
  p += std::strcspn(p, separators);
  if (*p != '\0') {
    *p = '\0';
    ++p;
  }
  *position = p;
  return token;
}

double random_fraction_from(int (*draw)()) {
  double first = draw();
  int divisor = draw();
  // The generator may give 0; draw the divisor again rather than divide by it.
  for (int tries = 0; divisor == 0; ++tries) {
    if (tries == 1000) return 0.0;
    divisor = draw();
  }
  double quotient = first / divisor;
  // Taking off the whole part turns draws 7 and 2 from 3.5 into 0.5. A quotient of exactly 1 is
  // kept, so the range includes 1.
  if (quotient > 1.0) quotient -= static_cast<double>(static_cast<long long>(quotient));
  return quotient;
}

double random_fraction() { return random_fraction_from(std::rand); }

int StringNCopy(char *destination, const char *source, int size) {
  if (destination == nullptr || size <= 0) return 0;
  if (source == nullptr) source = "";
  int copied = 0;
  while (copied < size - 1 && source[copied] != '\0') {
    destination[copied] = source[copied];
    ++copied;
  }
  destination[copied] = '\0';
  return copied;
}

// ---- Lists ----

namespace {

const char *const kListAccount = "List Memory";
constexpr int kDefaultGrowthStep = 5;

}  // namespace

LIST *make_list(int initial_capacity) {
  LIST *list = static_cast<LIST *>(CALLOC(1, sizeof(LIST), kListAccount));
  if (list == nullptr) return nullptr;
  // A negative capacity means no room yet; the growth step still follows the argument.
  list->capacity = initial_capacity > 0 ? initial_capacity : 0;
  // make_list(0) starts without items and gets 5 slots at the first add; make_list(8) grows from 8
  // to 16, then 24.
  list->growth_step = initial_capacity > 0 ? initial_capacity : kDefaultGrowthStep;
  list->count = 0;
  list->items = nullptr;
  if (list->capacity > 0) {
    list->items = static_cast<void **>(CALLOC(list->capacity, sizeof(void *), kListAccount));
    if (list->items == nullptr) {
      FREEAndCheck(list, sizeof(LIST), kListAccount);
      return nullptr;
    }
  }
  return list;
}

LIST *add_to_list_fcn(void *item, LIST *list) {
  if (list == nullptr) return nullptr;
  if (list->count >= list->capacity) {
    if (list->growth_step <= 0) {
      report_nonfatal_error("add_to_list_fcn", "Can't grow list that is full!\n");
      return nullptr;
    }
    // Both tests run before new_capacity is computed: the first keeps the int capacity from
    // overflowing, the second keeps the byte count within size_t.
    if (list->capacity > INT_MAX - list->growth_step ||
        static_cast<std::size_t>(list->capacity) + list->growth_step > SIZE_MAX / sizeof(void *)) {
      report_nonfatal_error("add_to_list_fcn", "Can't grow list that is full!\n");
      return nullptr;
    }
    int new_capacity = list->capacity + list->growth_step;
    void **items;
    if (list->items == nullptr) {
      items = static_cast<void **>(CALLOC(new_capacity, sizeof(void *), kListAccount));
    } else {
      items = static_cast<void **>(REALLOC(list->items, static_cast<std::size_t>(new_capacity) * sizeof(void *),
                                           kListAccount, static_cast<std::size_t>(list->capacity) * sizeof(void *)));
    }
    if (items == nullptr) return nullptr;
    for (int i = list->capacity; i < new_capacity; ++i) items[i] = nullptr;
    // The list takes the new array and capacity together, after the allocation has succeeded, so
    // capacity matches the block whose size free_list passes on.
    list->items = items;
    list->capacity = new_capacity;
  }
  list->items[list->count++] = item;
  return list;
}

// find_in_list gives 0 for a null list too, so one test covers both cases. With 4 items and the
// match at position 2, the items at indexes 2 and 3 move down and index 3 is cleared.
LIST *remove_from_list(void *item, LIST *list) {
  int position = find_in_list(item, list);
  if (position == 0) return nullptr;
  for (int i = position - 1; i + 1 < list->count; ++i) list->items[i] = list->items[i + 1];
  list->items[--list->count] = nullptr;
  return list;
}

void clear_list(LIST *list) {
  if (list) list->count = 0;
}

int find_in_list(void *item, LIST *list) {
  if (list == nullptr) return 0;
  for (int i = 0; i < list->count; ++i) {
    if (list->items[i] == item) return i + 1;
  }
  return 0;
}

int find_string_in_list(const char *string, LIST *list) {
  if (list == nullptr || string == nullptr) return 0;
  for (int i = 0; i < list->count; ++i) {
    const char *text = static_cast<const char *>(list->items[i]);
    if (text != nullptr && std::strcmp(text, string) == 0) return i + 1;
  }
  return 0;
}

int reverse_list(LIST *list) {
  if (list == nullptr) return 1;
  for (int i = 0, j = list->count - 1; i < j; ++i, --j) {
    void *t = list->items[i];
    list->items[i] = list->items[j];
    list->items[j] = t;
  }
  return 1;
}

// The copy has its own item array but points at the same items, so a change to an item shows
// through both lists.
LIST *copy_list(LIST *list) {
  if (list == nullptr) return nullptr;
  LIST *copy = static_cast<LIST *>(CALLOC(1, sizeof(LIST), kListAccount));
  if (copy == nullptr) return nullptr;
  copy->capacity = list->capacity;
  copy->growth_step = list->growth_step;
  copy->count = list->count;
  copy->items = nullptr;
  if (list->capacity > 0) {
    copy->items = static_cast<void **>(CALLOC(list->capacity, sizeof(void *), kListAccount));
    if (copy->items == nullptr) {
      FREEAndCheck(copy, sizeof(LIST), kListAccount);
      return nullptr;
    }
    std::memcpy(copy->items, list->items, static_cast<std::size_t>(list->count) * sizeof(void *));
  }
  return copy;
}

int copy_list2_into_list1(LIST *list1, LIST *list2) {
  if (list1 == nullptr || list2 == nullptr) return 0;
  if (list2->count > list1->capacity) {
    report_nonfatal_error("copy_list2_into_list1", "Can't copy lists, 2nd list is too large (%d for %d).\n",
                          list2->count, list1->capacity);
    return 0;
  }
  if (list2->count > 0) std::memcpy(list1->items, list2->items, static_cast<std::size_t>(list2->count) * sizeof(void *));
  list1->count = list2->count;
  return 1;
}

void free_list(LIST *list) {
  if (list == nullptr) return;
  if (list->items) FREEAndCheck(list->items, static_cast<std::size_t>(list->capacity) * sizeof(void *), kListAccount);
  FREEAndCheck(list, sizeof(LIST), kListAccount);
}

// ---- Time values ----

TimeValue get_current_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  TimeValue t;
  t.seconds = static_cast<std::int64_t>(now.tv_sec);
  // Integer division drops the part below a millisecond: 123456789 ns becomes 123000 microseconds.
  t.microseconds = static_cast<int>(now.tv_nsec / 1000000) * 1000;
  return t;
}

double time_to_seconds(TimeValue time) { return static_cast<double>(time.seconds) + time.microseconds / 1000000.0; }

// One borrow is enough when both inputs hold 0 to 999999 microseconds. From 10 s 900000 to 12 s
// 100000 gives 2 s and -800000, which becomes 1 s 200000. If end is earlier, the seconds are
// negative and the microseconds still count upwards: -0.2 s is -1 s plus 800000.
TimeValue time_difference(TimeValue start, TimeValue end) {
  TimeValue d;
  d.seconds = end.seconds - start.seconds;
  d.microseconds = end.microseconds - start.microseconds;
  if (d.microseconds < 0) {
    d.microseconds += 1000000;
    d.seconds -= 1;
  }
  return d;
}

// ---- Package identifier ----

namespace {

const char *const kUnknownPackageName = "unknown";

// The decimal integer that the text begins with (as atoi reads it), 0 when there is none;
// values beyond the int range are clamped.
int DecimalValue(const char *text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Stops adding digits once the value is past the int range, so a long run of digits can't
    // overflow long long; the clamps below then apply.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*text - '0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

PackageId::PackageId(const char *text) {
  text_ = STRDUP(text ? text : "");
  // Set before parsing, so a text that fails to parse keeps this name.
  SetName(kUnknownPackageName, std::strlen(kUnknownPackageName));
  if (std::strncmp(text_, "VOXIRA-", 7) == 0) {
    ParseOldFormat();
  } else if (std::strncmp(text_, "VOXIRA,", 7) == 0) {
    ParseNewFormat();
  } else {
    report_warning("PackageId::PackageId", "format of package.ID '%s' is not recognized\n", text_);
  }
}

PackageId::~PackageId() {
  FREE(text_);
  FREE(name_);
}

// Copies to the end of the text, then cuts at length, so a field inside a longer text can be
// passed. The old name is freed after the copy is made, so the argument may point into it.
void PackageId::SetName(const char *name, std::size_t length) {
  char *copy = STRDUP(name);
  if (copy != nullptr && length < std::strlen(copy)) copy[length] = '\0';
  FREE(name_);
  name_ = copy;
}

// "VOXIRA-<name>-<number>", the number ended by a blank, tab or newline.
void PackageId::ParseOldFormat() {
  // The tokenizer writes into its input, so it gets a copy and text_ stays whole for Text() and
  // the warning. "VOXIRA-v6.0.2-17" gives the name v6.0.2, number 17 and version 1000; another
  // name gives version 0.
  char *work = STRDUP(text_);
  char *position = nullptr;
  char *prefix = tokenize_string(work, "-", &position);
  char *name = prefix ? tokenize_string(nullptr, "-", &position) : nullptr;
  char *number = name ? tokenize_string(nullptr, " \t\n", &position) : nullptr;
  if (number == nullptr) {
    report_warning("ParseOldFormat", "package.ID '%s' has bad format\n", text_);
  } else {
    SetName(name, std::strlen(name));
    second_number_ = DecimalValue(number);
    version_ = std::strcmp(name, "v6.0.2") == 0 ? 1000 : 0;
  }
  FREE(work);
}

// "VOXIRA,<name>,<version>,<number>": exactly four fields.
void PackageId::ParseNewFormat() {
  // The fifth slot lets the loop notice one field too many and stop. The fields point into text_
  // without terminators of their own; for "VOXIRA,abc,12,7" they start at offsets 0, 7, 11 and 14.
  const char *fields[5] = {};
  int count = 0;
  const char *p = text_;
  while (count < 5) {
    fields[count++] = p;
    const char *comma = std::strchr(p, ',');
    if (comma == nullptr) break;
    p = comma + 1;
  }
  if (count < 4) {
    report_warning("ParseNewFormat", "package.ID '%s' had less than 4 fields\n", text_);
    return;
  }
  if (count > 4) {
    report_warning("ParseNewFormat", "package.ID '%s' had more than 4 fields\n", text_);
    return;
  }
  // With exactly four fields the name is followed by a comma, so strchr can't return null here.
  // DecimalValue stops at the comma after the version.
  SetName(fields[1], static_cast<std::size_t>(std::strchr(fields[1], ',') - fields[1]));
  version_ = DecimalValue(fields[2]);
  second_number_ = DecimalValue(fields[3]);
}
