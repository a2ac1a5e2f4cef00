#pragma once
// The text form of an LLLM file, after its first line: the house header ("nwtoken=", "unk.cnt=",
// two "\data\" tokens), the counts, and the 1-, 2- and 3-gram sections. Words are lowered.

#include <cstdio>

#include "recognizer/ngram/lllm.h"

bool lllm_read_text(LLLM_CONTROL *control, std::FILE *file, bool use_trigrams);
