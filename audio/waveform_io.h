#pragma once
// Whole-file waveform reading and writing over WaveformFile.

#include <cstdint>

#include "audio/audio_format.h"

// Reads a whole SPHERE, RIFF/WAVE or .snd file into a new buffer of samples in the wanted encoding
// (2 bytes a sample for linear, 1 byte for mu-law and a-law; any other value means linear). The
// buffer comes from malloc and is released with free. NULL when the file cannot be opened, is of
// no known kind, is empty or cannot be read whole. Each out argument may be NULL; the channel count
// is always 1.
void *ReadWaveformFile(const char *file_name, int *sampling_rate, int *num_samples, int *num_channels,
                       AudioEncoding wanted);
int16_t *ReadLinearWaveformFile(const char *file_name, int *sampling_rate, int *num_samples,
                                int *num_channels);

// Writes the samples (in sample_encoding, linear for any value but mu-law and a-law) to a new file
// of the kind (1 SPHERE, 2 RIFF/WAVE, 3 .snd) in file_encoding. Returns the number of samples
// written, or -1 when the file cannot be created or not completed (its final header or part of its
// samples could not be written).
int WriteWaveformFile(const char *file_name, const void *samples, int num_samples, int sampling_rate,
                      AudioEncoding sample_encoding, AudioEncoding file_encoding, int kind);
