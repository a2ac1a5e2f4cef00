#pragma once
// The size of a waveform file behind its stream.

#include <cstdio>

// The size of the file behind a stream in bytes, -1 when unknown (not a regular file); the
// position is kept.
long long waveform_stream_size(std::FILE *stream);
