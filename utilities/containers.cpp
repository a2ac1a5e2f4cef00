/*
 * Implements the out-of-line half of the containers: the growth arithmetic for arrays, a pointer
 * vector, a text class and a score cache. Storage comes zero-filled from CALLOC and goes back
 * through FREEAndCheck with its byte size, so the recorded counts and capacities must match the
 * real blocks until these are freed. In the cache, one vector owns the entries while the other
 * holds only addresses into it, so the index has to be rebuilt whenever the entries may have
 * moved.
 */
#include "utilities/containers.h"

#include <climits>

int ResizableArrayGrowthSize(int allocated, int needed, int increment, float factor) {
  if (needed <= allocated) return allocated;
  if (increment < 1) increment = 1;
  // Held in 64 bits so that a step past INT_MAX can be detected below rather than overflow.
  std::int64_t size = allocated > 0 ? allocated : increment;
  while (size < needed) {
    if (factor > 1.0f) {
      // The added 1 guarantees progress: a size of 1 with factor 1.5 would otherwise truncate back
      // to 1 forever. From 10 allocated and 25 needed at 1.5, the sizes go 10, 16, 25.
      size = static_cast<std::int64_t>(static_cast<double>(size) * factor) + 1;
    } else {
      size += increment;
    }
    if (size > INT_MAX) report_fatal_error("ResizableArray::SetNum", "Allocation failed\n");
  }
  return static_cast<int>(size);
}

int CompareIntsDescending(const void *a, const void *b) {
  const int x = *static_cast<const int *>(a);
  const int y = *static_cast<const int *>(b);
  // For x = 5 and y = 9 this gives 1, which makes qsort place 9 first.
  return (y > x) - (y < x);
}

// ---- VectorOfPointers ----

VectorOfPointers::VectorOfPointers(int count, const char *account) { Resize(count, account); }

VectorOfPointers::~VectorOfPointers() { Clear(); }

void VectorOfPointers::Resize(int n, const char *account) {
  if (n < 0) n = 0;
  if (n == count_) return;
  // The account is looked up from the old block, so this has to happen before Clear releases it.
  if (account == nullptr) account = WhichMemoryAccount(pointers_);
  if (account == nullptr) account = "VectorOfPointers";
  void **fresh = nullptr;
  if (n > 0) {
    fresh = static_cast<void **>(CALLOC(static_cast<std::size_t>(n), sizeof(void *), account));
    if (fresh == nullptr) report_fatal_error("VectorOfPointers::Resize", "Memory Allocation of %d pointers failed\n", n);
    const int keep = n < count_ ? n : count_;
    for (int i = 0; i < keep; ++i) fresh[i] = pointers_[i];
  }
  // Clear needs the old count_ for the freed size and then zeroes both fields, so the new values
  // are stored only afterwards.
  Clear();
  pointers_ = fresh;
  count_ = n;
}

void VectorOfPointers::Clear() {
  if (pointers_ != nullptr) FREEAndCheck(pointers_, sizeof(void *) * static_cast<std::size_t>(count_), nullptr);
  pointers_ = nullptr;
  count_ = 0;
}

// ---- String ----

struct String::Body {
  char *chars;
  int capacity;  // bytes, terminator included
  int length;
};

namespace {

constexpr const char *kStringAccount = "String";
constexpr int kDefaultStringCapacity = 256;

char *NewChars(int capacity) {
  auto *chars = static_cast<char *>(CALLOC(static_cast<std::size_t>(capacity), 1, kStringAccount));
  if (chars == nullptr) report_fatal_error("String::String", "Allocation failed\n");
  return chars;
}

int LengthOf(const char *text) {
  const std::size_t n = std::strlen(text);
  // Rejecting INT_MAX itself keeps length + 1, the size with the terminator, within an int.
  if (n >= static_cast<std::size_t>(INT_MAX)) report_fatal_error("String::String", "Allocation failed\n");
  return static_cast<int>(n);
}

}  // namespace

void String::Init(const char *text, int capacity) {
  body_ = static_cast<Body *>(CALLOC(1, sizeof(Body), kStringAccount));
  if (body_ == nullptr) report_fatal_error("String::String", "Allocation failed\n");
  int length = 0;
  // A given text overrides the requested capacity with an exact fit: "abc" gets 4 bytes. Copying
  // an empty default String therefore yields a capacity of 1, not 256.
  if (text != nullptr) {
    length = LengthOf(text);
    capacity = length + 1;
  }
  body_->chars = NewChars(capacity);
  body_->capacity = capacity;
  body_->length = length;
  if (text != nullptr) std::memcpy(body_->chars, text, static_cast<std::size_t>(length) + 1);
}

String::String() { Init(nullptr, kDefaultStringCapacity); }

String::String(int capacity_less_one) {
  // A request of 10 gives 11 bytes; zero or less still leaves one byte for the terminator.
  Init(nullptr, capacity_less_one > 0 ? capacity_less_one + 1 : 1);
}

String::String(const char *text) { Init(text, kDefaultStringCapacity); }

String::String(const String &other) { Init(other.c_str(), kDefaultStringCapacity); }

String::~String() {
  if (body_ == nullptr) return;
  FREEAndCheck(body_->chars, static_cast<std::size_t>(body_->capacity), kStringAccount);
  FREEAndCheck(body_, sizeof(Body), kStringAccount);
}

const char *String::c_str() const { return body_ != nullptr ? body_->chars : nullptr; }
int String::Length() const { return body_ != nullptr ? body_->length : 0; }
int String::Capacity() const { return body_ != nullptr ? body_->capacity : 0; }

String &String::operator=(const char *text) {
  // Null empties the text but keeps the buffer and its capacity.
  if (text == nullptr) {
    body_->chars[0] = '\0';
    body_->length = 0;
    return *this;
  }
  if (text == body_->chars) return *this;
  const int length = LengthOf(text);
  // A text lying inside this buffer is always shorter than the capacity, so it never reaches the
  // branch that frees its storage; memmove then copes with the overlap.
  if (length >= body_->capacity) {
    char *fresh = NewChars(length + 1);
    FREEAndCheck(body_->chars, static_cast<std::size_t>(body_->capacity), kStringAccount);
    body_->chars = fresh;
    body_->capacity = length + 1;
  }
  std::memmove(body_->chars, text, static_cast<std::size_t>(length) + 1);
  body_->length = length;
  return *this;
}

String &String::operator=(const String &other) {
  if (this != &other) *this = other.c_str();
  return *this;
}

String &String::operator+=(const char *text) {
  if (text == nullptr) return *this;
  const int added = LengthOf(text);
  // Checked by subtraction, since the sum itself could overflow; the 1 reserves room for the
  // terminator.
  if (added > INT_MAX - 1 - body_->length) report_fatal_error("String::operator+=", "Allocation failed\n");
  const int length = body_->length + added;
  if (length >= body_->capacity) {
    // The text may lie in the old buffer: it is freed only after the copy.
    char *fresh = NewChars(length + 1);
    std::memcpy(fresh, body_->chars, static_cast<std::size_t>(body_->length));
    std::memcpy(fresh + body_->length, text, static_cast<std::size_t>(added));
    fresh[length] = '\0';
    FREEAndCheck(body_->chars, static_cast<std::size_t>(body_->capacity), kStringAccount);
    body_->chars = fresh;
    body_->capacity = length + 1;
  } else {
    std::memmove(body_->chars + body_->length, text, static_cast<std::size_t>(added));
    // Written explicitly because appending a string to itself overwrites the source's terminator
    // with the first copied byte.
    body_->chars[length] = '\0';
  }
  body_->length = length;
  return *this;
}

String &String::operator+=(const String &other) { return *this += other.c_str(); }

int operator==(const String &string, const char *text) {
  const char *chars = string.c_str();
  return chars != nullptr && text != nullptr && std::strcmp(chars, text) == 0;
}

int operator!=(const String &string, const char *text) {
  const char *chars = string.c_str();
  return chars != nullptr && text != nullptr && std::strcmp(chars, text) != 0;
}

// ---- DistCache ----

DistCache::DistCache(int index_size, int entry_count) : entries(entry_count), index(index_size, "DistCache") {}

DistCache::~DistCache() {
  index.Clear();
  entries.Clear();
}

void DistCache::Resize(int n) {
  entries.Resize(n);
  index.Resize(n, "DistCache");
  // Resizing the entries can move them, so every slot is pointed at the new storage.
  for (int i = 0; i < entries.Count(); ++i) index[i] = &entries[i];
}

bool DistCache::ResizeForInventory(const DistCacheInventory &inventory) {
  const int items = inventory.DistCacheItemCount();
  const int range = inventory.DistCacheIdRange();
  entries.Resize(items > 0 ? items : 0);
  // Emptied first because Resize keeps old slots, which could still point into released entries.
  // Ids without an item thus stay null.
  index.Clear();
  index.Resize(range > 0 ? range : 0, "DistCache");
  bool ok = items >= 0 && range >= 0;
  for (int i = 0; i < entries.Count(); ++i) {
    const int id = inventory.DistCacheIdOfItem(i);
    if (id < 0 || id >= index.Count()) {
      report_nonfatal_error("DistCache::ResizeForInventory", "distribution id %d of item %d outside 0 .. %d\n", id, i,
                            index.Count() - 1);
      ok = false;
      continue;
    }
    // With a range of 3 and item ids 2, 5, 0, slots 2 and 0 get entries 0 and 2, slot 1 stays null
    // and 5 is reported. If two items share an id, the later one wins.
    index[id] = &entries[i];
  }
  return ok;
}

void DistCache::Reset() {
  // Resizing leaves kept entries with their old words and new ones at zero, so neither carries the
  // invalid mark until this runs. The last three words are left as they are.
  for (int i = 0; i < entries.Count(); ++i) {
    entries[i].words[0] = -1;
    entries[i].words[1] = -1;
    entries[i].words[2] = -1;
  }
}
