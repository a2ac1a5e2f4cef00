#pragma once
// Environment access. The library never changes the process environment (other threads, a JVM's
// among them, may read it at any time): variables that the library itself defines for its own
// expansion live in an internal, locked override that is consulted before the real environment.

#include <optional>
#include <string>

// The value of a variable: the calling thread's own definitions first, then the override, then
// the process environment.
std::optional<std::string> platform_getenv(const char *name);

// Defines or replaces a variable in the override.
void platform_set_env_override(const char *name, const char *value);

// Removes a variable from the override (the process environment is untouched).
void platform_remove_env_override(const char *name);

// Hides a variable of the process environment from platform_getenv until it is set in the
// override again or un-hidden; the process environment itself is untouched.
void platform_hide_env(const char *name);
void platform_unhide_env(const char *name);

// True when the override (or the calling thread's own definitions) defines the variable.
bool platform_env_override_has(const char *name);

// Defines or replaces a variable for the calling thread only, so that threads that each expand a
// variable of their own (a package directory while it is loaded) never see one another's value.
void platform_set_thread_env(const char *name, const char *value);
// Removes the calling thread's own definition of a variable.
void platform_remove_thread_env(const char *name);
