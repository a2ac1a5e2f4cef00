/*
 * Looks variables up in three layers and leaves the process environment unchanged. The calling
 * thread's own map comes first, then a table shared by all threads under one lock, then getenv. A
 * set of hidden names in the shared table blocks only the last step.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace {
struct Override {
  std::mutex lock;
  std::map<std::string, std::string> values;
  std::set<std::string> hidden;
};

// Built on first use, so initializers of static objects in other files can call these functions
// too.
Override &override_table() {
  static Override table;
  return table;
}

// Only the owning thread reads or writes it: no lock.
thread_local std::map<std::string, std::string> t_thread_values;
}  // namespace

std::optional<std::string> platform_getenv(const char *name) {
  if (name == nullptr || *name == '\0') return std::nullopt;
  auto own = t_thread_values.find(name);
  if (own != t_thread_values.end()) return own->second;
  Override &table = override_table();
  {
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.values.find(name);
    // Checked before the hidden names, so an override makes a hidden variable visible again.
    if (found != table.values.end()) return found->second;
    if (table.hidden.count(name) != 0) return std::nullopt;
  }
  const char *value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void platform_set_env_override(const char *name, const char *value) {
  if (name == nullptr || *name == '\0') return;
  Override &table = override_table();
  std::lock_guard<std::mutex> guard(table.lock);
  // A null value defines the variable as empty; it does not remove it.
  table.values[name] = value != nullptr ? value : "";
}

void platform_remove_env_override(const char *name) {
  if (name == nullptr) return;
  Override &table = override_table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.values.erase(name);
}

// Also drops the override, which would otherwise still be found. The mark outlasts a later
// override: once that is removed, the variable is hidden again. Thread definitions are unaffected.
void platform_hide_env(const char *name) {
  if (name == nullptr || *name == '\0') return;
  Override &table = override_table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.values.erase(name);
  table.hidden.insert(name);
}

void platform_unhide_env(const char *name) {
  if (name == nullptr) return;
  Override &table = override_table();
  std::lock_guard<std::mutex> guard(table.lock);
  table.hidden.erase(name);
}

bool platform_env_override_has(const char *name) {
  if (name == nullptr) return false;
  if (t_thread_values.count(name) != 0) return true;
  Override &table = override_table();
  std::lock_guard<std::mutex> guard(table.lock);
  return table.values.count(name) != 0;
}

void platform_set_thread_env(const char *name, const char *value) {
  if (name == nullptr || *name == '\0') return;
  t_thread_values[name] = value != nullptr ? value : "";
}

void platform_remove_thread_env(const char *name) {
  if (name == nullptr) return;
  t_thread_values.erase(name);
}
