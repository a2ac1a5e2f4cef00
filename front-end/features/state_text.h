#pragma once
// The text of the features' saved state: numbers printed with "%g" and read back in that form,
// whatever locale the host process has set.

#include "utilities/containers.h"

// Appends the value printed with "%g" and then ";".
void append_state_number(String *text, double value);

// Where the feature's part of the state begins (its name, at the start of the text or after a
// ';', followed by ':'), or null.
const char *find_state_part(const char *state, const char *name);

// Reads the float that follows the next occurrence of `separator` at or after *cursor, moving
// *cursor past it; false at the end of the text or when no number follows.
bool read_state_number(const char **cursor, char separator, float *value);
