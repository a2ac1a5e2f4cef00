/*
 * Creates and frees method objects and keeps a fixed table that links method names to installers.
 * Installers are stored and read through FindSlot, so both accept the same names.
 */
#include "recognizer/grammar/gp_method.h"

#include <atomic>
#include <cstring>

#include "utilities/memory.h"

namespace {

struct MethodSlot {
  const char *name;
  // Atomic, so a lookup in one thread can run while another stores an installer.
  std::atomic<GpMethodInstaller> installer;
};

MethodSlot g_methods[] = {
    {"unflattened", nullptr}, {"fast", nullptr}, {"standard", nullptr}, {"n-best", nullptr}, {"after-the-fact", nullptr},
};

// Names must match exactly, including case; a null name matches no slot.
MethodSlot *FindSlot(const char *name) {
  if (name == nullptr) return nullptr;
  for (MethodSlot &slot : g_methods)
    if (std::strcmp(slot.name, name) == 0) return &slot;
  return nullptr;
}

}  // namespace

GP_METHOD *GpMethodNew() { return static_cast<GP_METHOD *>(CALLOC(1, sizeof(GP_METHOD), GP_METHOD_ACCOUNT)); }

void GpMethodFree(GP_METHOD *method) {
  if (method == nullptr) return;
  FREE(method->name);
  FREEAndCheck(method, sizeof(GP_METHOD), GP_METHOD_ACCOUNT);
}

void GpMethodSetName(GP_METHOD *method, const char *name) {
  if (method == nullptr) return;
  FREE(method->name);
  method->name = STRDUP(name);
}

int GpFindMethodInstaller(const char *name, GpMethodInstaller *installer) {
  MethodSlot *slot = FindSlot(name);
  // An unknown name and a known one without an installer both give null here; the return value
  // tells them apart.
  if (installer != nullptr) *installer = slot != nullptr ? slot->installer.load() : nullptr;
  return slot != nullptr ? 1 : 0;
}

int GpSetMethodInstaller(const char *name, GpMethodInstaller installer) {
  MethodSlot *slot = FindSlot(name);
  if (slot == nullptr) return 0;
  slot->installer.store(installer);
  return 1;
}
