#pragma once
// The six run-time parameter operations of one routing level, for a table of engine operations.
// Each returns a status; the string getter takes a buffer and its size.

template <typename Engine>
struct ParameterOps {
  int (*set_int)(Engine *engine, const char *name, int value);
  int (*set_float)(Engine *engine, const char *name, float value);
  int (*set_string)(Engine *engine, const char *name, const char *value);
  int (*get_int)(Engine *engine, const char *name, int *value);
  int (*get_float)(Engine *engine, const char *name, float *value);
  int (*get_string)(Engine *engine, const char *name, char *buffer, int size);
};
