#pragma once
// Objects registered by name in a table. The front end's feature factories are such objects,
// inserted into one process-wide table by their static constructors while the library loads.

// A table of registered objects: a plain record, so that a table with static storage is empty
// (zero-initialised) before any static constructor runs, whatever their order. The entries array
// is charged to the account "Named Object Table"; the table never frees it, because the
// process-wide table lives until the library is unloaded.
class NamedObject;

class NamedObjectTable {
 public:
  // Puts the object in place of the first entry with the same name, else appends it, growing the
  // array to floor(3 count / 2) + 1 entries when full. Fatal when the array cannot grow.
  void insert(NamedObject *object);
  // The first entry of that name, or null.
  NamedObject *lookup(const char *name) const;

  int count = 0;
  int capacity = 0;
  NamedObject **entries = nullptr;
};

class NamedObject {
 public:
  // Inserts the object into the table (the name is not copied: static text).
  NamedObject(const char *name, NamedObjectTable *table);
  virtual ~NamedObject() = default;
  NamedObject(const NamedObject &) = delete;
  NamedObject &operator=(const NamedObject &) = delete;

  const char *name;
};
