#pragma once
// Growable containers of the class-based modules: ResizableArray<T> (grows when indexed or
// appended past its end), VectorOf<T> and VectorOfPointers (resized explicitly), String (a
// growable NUL-terminated text) and DistCache, the observation scorers' score cache.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "utilities/memory.h"
#include "utilities/messages.h"

// Where the storage of every ResizableArray keeps its account name.
inline constexpr const char *kResizableArrayAccount = "Resizable Array Acct";

// Computes the storage size that holds `needed` elements, starting from `allocated` (0 for no
// storage yet), by multiplicative growth when factor > 1 and additive growth otherwise. An
// increment below 1 counts as 1, so that additive growth always ends. Fatal when the size does
// not fit an int.
int ResizableArrayGrowthSize(int allocated, int needed, int increment, float factor);

template <typename T>
class ResizableArray {
  // Storage moves with REALLOC and new elements are zero bytes.
  static_assert(std::is_trivially_copyable_v<T>, "ResizableArray holds plain records");

 public:
  ResizableArray(const char *account, int increment, float growth_factor)
      : growth_factor_(growth_factor), increment_(increment) {
    const char *name = account != nullptr ? account : "ResizableArray";
    const std::size_t n = std::strlen(name) + 1;
    account_ = static_cast<char *>(MALLOC(1, n, kResizableArrayAccount));
    std::memcpy(account_, name, n);
  }
  virtual ~ResizableArray() {
    Clear();
    FREEAndCheck(account_, std::strlen(account_) + 1, kResizableArrayAccount);
  }
  ResizableArray(const ResizableArray &) = delete;
  ResizableArray &operator=(const ResizableArray &) = delete;

  void Append(const T &element) {
    const T copy = element;  // the element may live in this array's storage
    Grow(count_ + 1);
    data_[count_++] = copy;
  }

  // Sets the count, growing the storage when needed. Elements dropped by a smaller count are
  // zeroed, so that indexing past the end always yields zero elements.
  void SetNum(int n) {
    if (n < 0) n = 0;
    if (n > allocated_) Grow(n);
    if (n < count_) std::memset(static_cast<void *>(data_ + n), 0, sizeof(T) * (count_ - n));
    count_ = n;
  }

  // Indexing at or past the count extends the array with zero elements. References into the
  // array are invalidated by any call that grows it.
  T &operator[](int i) {
    if (i < 0) report_fatal_error("ResizableArray::operator[]", "Out of bounds array reference.\n");
    if (i >= count_) {
      Grow(i + 1);
      count_ = i + 1;
    }
    return data_[i];
  }

  int Contains(const T &element) const {
    for (int i = 0; i < count_; ++i) {
      if (data_[i] == element) return 1;
    }
    return 0;
  }

  // Index of the first string equal to `text`, or -1 (arrays of char*).
  int Find(const char *text) const
    requires(std::is_same_v<T, char *> || std::is_same_v<T, const char *>)
  {
    if (text == nullptr) return -1;
    for (int i = 0; i < count_; ++i) {
      if (data_[i] != nullptr && std::strcmp(data_[i], text) == 0) return i;
    }
    return -1;
  }

  // Index of the first element equal to `value`, or -1 (arrays of int).
  int Find(int value) const
    requires std::is_same_v<T, int>
  {
    for (int i = 0; i < count_; ++i) {
      if (data_[i] == value) return i;
    }
    return -1;
  }

  void Sort(int (*comparator)(const void *, const void *)) {
    if (count_ > 1) std::qsort(data_, static_cast<std::size_t>(count_), sizeof(T), comparator);
  }

  void Clear() {
    if (data_ != nullptr) FREEAndCheck(data_, sizeof(T) * static_cast<std::size_t>(allocated_), account_);
    data_ = nullptr;
    count_ = 0;
    allocated_ = 0;
  }

  int Count() const { return count_; }
  int Allocated() const { return allocated_; }
  T *Data() { return data_; }
  const T *Data() const { return data_; }
  const char *Account() const { return account_; }

 private:
  void Grow(int needed) {
    if (needed <= allocated_) return;
    const int size = ResizableArrayGrowthSize(allocated_, needed, increment_, growth_factor_);
    if (static_cast<std::size_t>(size) > SIZE_MAX / sizeof(T)) {
      report_fatal_error("ResizableArray::SetNum", "Allocation failed\n");
    }
    if (data_ == nullptr) {
      data_ = static_cast<T *>(CALLOC(static_cast<std::size_t>(size), sizeof(T), account_));
      if (data_ == nullptr) report_fatal_error("ResizableArray::SetNum", "Allocation failed\n");
    } else {
      T *grown = static_cast<T *>(REALLOC(data_, sizeof(T) * static_cast<std::size_t>(size), account_,
                                          sizeof(T) * static_cast<std::size_t>(allocated_)));
      if (grown == nullptr) report_fatal_error("ResizableArray::SetNum", "Re-allocation failed\n");
      data_ = grown;
      std::memset(static_cast<void *>(data_ + allocated_), 0, sizeof(T) * static_cast<std::size_t>(size - allocated_));
    }
    allocated_ = size;
  }

  T *data_ = nullptr;
  int count_ = 0;
  int allocated_ = 0;
  float growth_factor_;
  int increment_;
  char *account_ = nullptr;
};

// Sort comparator for descending order of ints (three-way, no overflow).
int CompareIntsDescending(const void *a, const void *b);

struct NODE_ARRAY;

// Key of the phone-level quick n-best: node index, frame and the node array it belongs to.
struct NodeFrameKey {
  int node;
  int frame;
  const NODE_ARRAY *node_array;
  bool operator==(const NodeFrameKey &other) const {
    return node == other.node && frame == other.frame && node_array == other.node_array;
  }
};

// The account of a VectorOf<T>; specialised by element types that keep their own.
template <typename T>
struct VectorOfAccount {
  static constexpr const char *name = "VectorOf";
};

template <typename T>
class VectorOf {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "VectorOf holds plain records");

 public:
  explicit VectorOf(int count = 0) { Resize(count); }
  virtual ~VectorOf() { Clear(); }
  VectorOf(const VectorOf &) = delete;
  VectorOf &operator=(const VectorOf &) = delete;

  // n elements, the common prefix kept and new elements zero.
  void Resize(int n) {
    if (n < 0) n = 0;
    if (n == count_) return;
    T *fresh = nullptr;
    if (n > 0) {
      fresh = static_cast<T *>(CALLOC(static_cast<std::size_t>(n), sizeof(T), VectorOfAccount<T>::name));
      if (fresh == nullptr) report_fatal_error("VectorOf::Resize", "memory_allocation failed\n");
      const int keep = n < count_ ? n : count_;
      for (int i = 0; i < keep; ++i) fresh[i] = data_[i];
    }
    Clear();
    data_ = fresh;
    count_ = n;
  }

  void Clear() {
    if (data_ != nullptr) FREEAndCheck(data_, sizeof(T) * static_cast<std::size_t>(count_), VectorOfAccount<T>::name);
    data_ = nullptr;
    count_ = 0;
  }

  T &operator[](int i) { return data_[i]; }
  const T &operator[](int i) const { return data_[i]; }
  int Count() const { return count_; }
  T *Data() { return data_; }

 private:
  T *data_ = nullptr;
  int count_ = 0;
};

class VectorOfPointers {
 public:
  VectorOfPointers(int count, const char *account);
  virtual ~VectorOfPointers();
  VectorOfPointers(const VectorOfPointers &) = delete;
  VectorOfPointers &operator=(const VectorOfPointers &) = delete;

  // n pointers: the first min(n, count) kept, the rest null. The new array is charged to the
  // given account, else to the old array's, else to "VectorOfPointers".
  void Resize(int n, const char *account);
  void Clear();

  void *&operator[](int i) { return pointers_[i]; }
  void *operator[](int i) const { return pointers_[i]; }
  int Count() const { return count_; }
  void **Data() { return pointers_; }

 private:
  void **pointers_ = nullptr;
  int count_ = 0;
};

class String {
 public:
  String();
  explicit String(int capacity_less_one);
  String(const char *text);  // NOLINT: converts like a text
  String(const String &other);
  virtual ~String();

  const char *c_str() const;
  int Length() const;
  // Bytes of the character buffer, the terminator included.
  int Capacity() const;

  String &operator=(const char *text);
  String &operator=(const String &other);
  String &operator+=(const char *text);
  String &operator+=(const String &other);

 private:
  struct Body;
  void Init(const char *text, int capacity);
  Body *body_ = nullptr;
};

// 1 when the string and the text both exist and are equal (==) or differ (!=); 0 otherwise, so
// that a null text gives 0 for both.
int operator==(const String &string, const char *text);
int operator!=(const String &string, const char *text);

// One score-cache entry: six 32-bit words whose first three identify what it holds.
struct DistCacheEntry {
  std::int32_t words[6];
};

template <>
struct VectorOfAccount<DistCacheEntry> {
  static constexpr const char *name = "DistCache";
};

// What the score cache needs to know of a package inventory: its needed distributions (items)
// and the range of distribution ids they are drawn from.
class DistCacheInventory {
 public:
  virtual ~DistCacheInventory() = default;
  virtual int DistCacheItemCount() const = 0;
  virtual int DistCacheIdRange() const = 0;
  // The distribution id of item i.
  virtual int DistCacheIdOfItem(int i) const = 0;
};

class DistCache {
 public:
  DistCache(int index_size, int entry_count);
  virtual ~DistCache();
  DistCache(const DistCache &) = delete;
  DistCache &operator=(const DistCache &) = delete;

  // n entries (the first min(n, old) kept) and index[i] = entry i.
  void Resize(int n);
  // One entry per item, an index over the id range, index[id of item i] = entry i. Ids outside
  // the range (inventory files are outside input) are reported and left unindexed; false then.
  bool ResizeForInventory(const DistCacheInventory &inventory);
  // Marks every entry invalid: its first three words all ones.
  void Reset();

  // The entry of an id, null when none is indexed there. Inline: the phone processor asks it
  // for every state of every hypothesis.
  DistCacheEntry *EntryFor(int id) {
    if (id < 0 || id >= index.Count()) return nullptr;
    return static_cast<DistCacheEntry *>(index[id]);
  }

  VectorOf<DistCacheEntry> entries;
  VectorOfPointers index;
};
