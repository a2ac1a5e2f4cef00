#pragma once
// How much of a model file is left to read, so that counts read from it can be checked against
// the data really there before anything of their size is allocated.

#include <cstdio>

// Bytes left in a regular file from where it stands; -1 when the stream's size is unknown (a pipe,
// a device, a memory stream), where readers must bound what they allocate by other means.
long long model_file_bytes_left(std::FILE *stream);
