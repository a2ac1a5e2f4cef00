/*
 * Keeps a table of object pointers that is searched linearly by name. Constructing an object with
 * a table registers it, and the table neither copies nor deletes what it points to.
 */
#include "front-end/features/named_object.h"

#include <cstring>

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// Two null names count as equal and a null never equals a text, which keeps null away from
// strcmp().
bool same_name(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

}  // namespace

void NamedObjectTable::insert(NamedObject *object) {
  for (int i = 0; i < count; ++i) {
    if (same_name(entries[i]->name, object->name)) {
      entries[i] = object;
      return;
    }
  }
  if (count >= capacity) {
    // The + 1 lets an empty table grow: capacities run 0, 1, 2, 4, 7.
    const int grown = 3 * count / 2 + 1;
    auto **fresh = static_cast<NamedObject **>(MALLOC(static_cast<std::size_t>(grown), sizeof(NamedObject *),
                                                      "Named Object Table"));
    if (fresh == nullptr) report_fatal_error("NamedObjectTable::insert", "New failed on table extension\n");
    for (int i = 0; i < count; ++i) fresh[i] = entries[i];
    if (entries != nullptr) FREE(entries);
    entries = fresh;
    capacity = grown;
  }
  entries[count++] = object;
}

NamedObject *NamedObjectTable::lookup(const char *name) const {
  for (int i = 0; i < count; ++i) {
    if (same_name(entries[i]->name, name)) return entries[i];
  }
  return nullptr;
}

NamedObject::NamedObject(const char *object_name, NamedObjectTable *table) : name(object_name) {
  // The name must be set before this call, because insert() compares it.
  if (table != nullptr) table->insert(this);
}
