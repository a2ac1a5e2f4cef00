#pragma once
// The binary body of a compressed LLLM file (after its header): little-endian 16-bit codes, with
// OOPS followed by a little-endian IEEE single for a value that has no code.

#include <cstdio>

#include "recognizer/ngram/lllm.h"

bool lllm_read_compressed_body(LLLM_CONTROL *control, std::FILE *file, int n1, int n2, int n3, bool use_trigrams);
