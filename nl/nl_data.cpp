/*
 * Builds, grows, copies and frees trees of typed values on the heap, charging allocations to an
 * account named by the caller. Constructors make a zeroed record and fill the union member that
 * its tag selects; the append functions extend containers through one shared array grower. Copying
 * and freeing switch on the same tags and recurse into children, so a new kind of value has to be
 * added to both.
 */
#include "nl/nl_data.h"

#include <cstring>

#include "utilities/memory.h"
#include "utilities/messages.h"

// The text must not be null. The extra byte takes the terminator, which the copy includes.
char *NLCopyText(const char *text, const char *account) {
  std::size_t length = std::strlen(text);
  auto *copy = static_cast<char *>(MALLOC(length + 1, 1, account));
  std::memcpy(copy, text, length + 1);
  return copy;
}

namespace {

// Zeroing gives a new structure or list a count of 0 and a null array, which is the empty state
// that the append functions start from.
NLData *NewRecord(std::int32_t tag, const char *account) {
  auto *value = static_cast<NLData *>(CALLOC(1, sizeof(NLData), account));
  value->tag = tag;
  return value;
}

template <typename T>
T *NewArray(std::int32_t count, const char *account) {
  if (count <= 0) return nullptr;
  return static_cast<T *>(CALLOC(static_cast<std::size_t>(count), sizeof(T), account));
}

}  // namespace

void *NLGrowArray(void *array, std::int32_t count, std::size_t item_size, const char *account) {
  // INT32_MAX is refused because the count after growth would no longer fit 32 bits.
  if (count < 0 || count == INT32_MAX) return nullptr;
  std::size_t old_size = static_cast<std::size_t>(count) * item_size;
  // With no items there is nothing to preserve, so a fresh block is taken; an old one is freed
  // only once the new one exists, leaving the caller's array usable on failure.
  if (array == nullptr || count == 0) {
    void *grown = MALLOC(1, old_size + item_size, account);
    if (grown != nullptr && array != nullptr) FREE(array);
    return grown;
  }
  // The old size goes along with the new: 3 items of 8 bytes grow from 24 to 32.
  return REALLOC(array, old_size + item_size, account, old_size);
}

NLData *NewNLInt(std::int32_t integer, const char *account) {
  NLData *value = NewRecord(kNLInt, account);
  value->integer = integer;
  return value;
}

NLData *NewNLFloat(double real, const char *account) {
  NLData *value = NewRecord(kNLFloat, account);
  value->real = real;
  return value;
}

NLData *NewNLString(const char *text, const char *account) {
  NLData *value = NewRecord(kNLString, account);
  value->string = NLCopyText(text, account);
  return value;
}

NLData *NewNLEmptyStructure(const char *account) { return NewRecord(kNLStructure, account); }

NLData *NewNLEmptyList(const char *account) { return NewRecord(kNLList, account); }

// The tag is not checked, so the caller must pass a list record. The item belongs to the list from
// the call on, even on failure, and must not be used or freed by the caller after a false result.
bool NLListAppend(NLData *list, NLData *item, const char *account) {
  auto *items = static_cast<NLData **>(NLGrowArray(list->list.items, list->list.count, sizeof(NLData *), account));
  if (items == nullptr) {
    FreeNLData(item, account, true);
    return false;
  }
  list->list.items = items;
  items[list->list.count++] = item;
  return true;
}

bool NLStructureAppend(NLData *structure, const char *name, NLData *value, const char *account) {
  NLStructureData &s = structure->structure;
  auto *features = static_cast<NLFeature *>(NLGrowArray(s.features, s.count, sizeof(NLFeature), account));
  if (features == nullptr) {
    FreeNLData(value, account, true);
    return false;
  }
  // The array pointer is stored at once because growth may have released the old block; the count
  // rises last, when the new entry is filled. The name is copied and stays the caller's, the value
  // is taken over, and a repeated name simply adds another feature.
  s.features = features;
  features[s.count].name = NLCopyText(name, account);
  features[s.count].value = value;
  ++s.count;
  return true;
}

// The copy shares no memory with the source, so either can be freed first. This also turns a value
// carved from a compile pool into one that FreeNLData can release.
NLData *DuplicateNLData(const NLData *value, const char *account) {
  if (value == nullptr) return nullptr;
  switch (value->tag) {
    case kNLInt:
      return NewNLInt(value->integer, account);
    case kNLFloat:
      return NewNLFloat(value->real, account);
    case kNLString:
      return NewNLString(value->string, account);
    case kNLStructure: {
      NLData *copy = NewRecord(kNLStructure, account);
      const NLStructureData &from = value->structure;
      copy->structure.count = from.count;
      copy->structure.features = NewArray<NLFeature>(from.count, account);
      for (std::int32_t i = 0; i < from.count; ++i) {
        copy->structure.features[i].name = NLCopyText(from.features[i].name, account);
        // An absent child stays null in the copy, and so does one with an invalid tag: the
        // parent's copy goes on and keeps its count.
        copy->structure.features[i].value = DuplicateNLData(from.features[i].value, account);
      }
      return copy;
    }
    case kNLList: {
      NLData *copy = NewRecord(kNLList, account);
      copy->list.count = value->list.count;
      copy->list.items = NewArray<NLData *>(value->list.count, account);
      for (std::int32_t i = 0; i < value->list.count; ++i)
        copy->list.items[i] = DuplicateNLData(value->list.items[i], account);
      return copy;
    }
    case kNLVariable: {
      NLData *copy = NewRecord(kNLVariable, account);
      copy->variable.index = value->variable.index;
      copy->variable.count = value->variable.count;
      copy->variable.path = NewArray<char *>(value->variable.count, account);
      for (int i = 0; i < value->variable.count; ++i)
        copy->variable.path[i] = NLCopyText(value->variable.path[i], account);
      return copy;
    }
    case kNLFunctionCall: {
      NLData *copy = NewRecord(kNLFunctionCall, account);
      copy->call.builtin = value->call.builtin;
      // For a user function the code is an index into a grammar's function table, so the copy is
      // meaningful only with that same table.
      copy->call.code = value->call.code;
      copy->call.count = value->call.count;
      copy->call.args = NewArray<NLData *>(value->call.count, account);
      for (std::int32_t i = 0; i < value->call.count; ++i)
        copy->call.args[i] = DuplicateNLData(value->call.args[i], account);
      return copy;
    }
    default:
      report_nonfatal_error("DuplicateNLData", "Unexpected NL data type!\n");
      return nullptr;
  }
}

// For values built by the functions here, not for those carved from a pool, whose memory goes with
// the pool. With `deep` false the children survive and the caller must still hold pointers to
// them, because the array that listed them is released.
void FreeNLData(NLData *value, const char *account, bool deep) {
  if (value == nullptr) return;
  switch (value->tag) {
    case kNLString:
      FREE(value->string);
      break;
    case kNLStructure:
      for (std::int32_t i = 0; i < value->structure.count; ++i) {
        FREE(value->structure.features[i].name);
        if (deep) FreeNLData(value->structure.features[i].value, account, true);
      }
      FREE(value->structure.features);
      break;
    case kNLList:
      // Children go before the array that holds their pointers, and the record itself goes last.
      if (deep)
        for (std::int32_t i = 0; i < value->list.count; ++i) FreeNLData(value->list.items[i], account, true);
      FREE(value->list.items);
      break;
    case kNLVariable:
      for (int i = 0; i < value->variable.count; ++i) FREE(value->variable.path[i]);
      FREE(value->variable.path);
      break;
    case kNLFunctionCall:
      if (deep)
        for (std::int32_t i = 0; i < value->call.count; ++i) FreeNLData(value->call.args[i], account, true);
      FREE(value->call.args);
      break;
    default:
      break;
  }
  FREE(value);
}

// Tags and public codes are numbered differently: an int goes from 1 to 0, but a float from 7 to
// 4, so no fixed offset would do. The value must not be null.
int NLDataValueType(const NLData *value, int *type) {
  int code;
  switch (value->tag) {
    case kNLInt:
      code = kNLTypeInt;
      break;
    case kNLString:
      code = kNLTypeString;
      break;
    case kNLStructure:
      code = kNLTypeStructure;
      break;
    case kNLList:
      code = kNLTypeList;
      break;
    case kNLFloat:
      code = kNLTypeFloat;
      break;
    default:
      return 1;
  }
  if (type != nullptr) *type = code;
  return 0;
}
