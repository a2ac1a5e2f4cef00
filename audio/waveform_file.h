#pragma once
// An open waveform file of one of three kinds (NIST SPHERE, RIFF/WAVE, .snd) holding mono samples in
// one encoding, with conversion between encodings on the way in and out. The whole-file operations
// of waveform_io.h are its users.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_format.h"

enum WaveformFileKind {
  WAVEFORM_KIND_NONE = 0,
  WAVEFORM_KIND_SPHERE = 1,
  WAVEFORM_KIND_RIFF = 2,
  WAVEFORM_KIND_SND = 3,
};

enum HeaderFieldType { HEADER_FIELD_STRING = 0, HEADER_FIELD_INTEGER = 1 };

struct HeaderField {
  std::string name;
  int type = HEADER_FIELD_STRING;
  std::string string_value;
  int int_value = 0;
};

// The string of a string field, NULL for an integer field (or no field).
const char *HeaderFieldGetString(const HeaderField *field);
// The integer of an integer field, -1 otherwise.
int HeaderFieldGetInt(const HeaderField *field);

constexpr int kWaveformMaxHeaderFields = 256;
constexpr std::size_t kWaveformConversionBytes = 131072;
constexpr int kWaveformUnsetMin = 2147483647;
constexpr int kWaveformUnsetMax = -2147483647 - 1;

struct WaveformFile {
  std::string name;
  FILE *stream = nullptr;
  int readable = 0;
  int writable = 0;
  int num_samples = -1;  // from the header on reading; written so far on writing
  int sampling_rate = -1;
  int bytes_per_sample = -1;
  int min_sample = kWaveformUnsetMin;  // over the 8-bit codes for mu-law and a-law files
  int max_sample = kWaveformUnsetMax;
  long long data_offset = -1;
  int swap = -1;  // 1 when 16-bit samples must be byte-swapped between file and host
  char recording_date[40] = "";
  char recording_time[40] = "";
  int kind = WAVEFORM_KIND_NONE;
  AudioEncoding encoding = AUDIO_ENCODING_UNKNOWN;
  unsigned char *buffer = nullptr;  // kWaveformConversionBytes
  std::vector<HeaderField> fields;  // at most kWaveformMaxHeaderFields, in header order
  long long samples_read = 0;       // read position, in samples from the data offset
};


WaveformFile *WaveformFileOpenRead(const char *file_name);
WaveformFile *WaveformFileCreate(const char *file_name, int sampling_rate, AudioEncoding encoding, int kind);
// Rewrites the header of a created file with the final counts, closes and frees. 1 on success, 0
// when the final header or the buffered samples could not be written (the file is then not valid).
int WaveformFileClose(WaveformFile *file);

int WaveformFileNumSamples(const WaveformFile *file);
int WaveformFileSamplingRate(const WaveformFile *file);

// Each returns the number of samples transferred; 0 for a missing object or buffer or a count
// below 1.
int WaveformFileReadLinear(WaveformFile *file, int16_t *samples, int count);
int WaveformFileReadMulaw(WaveformFile *file, uint8_t *codes, int count);
int WaveformFileReadAlaw(WaveformFile *file, uint8_t *codes, int count);
int WaveformFileWriteLinear(WaveformFile *file, const int16_t *samples, int count);
int WaveformFileWriteMulaw(WaveformFile *file, const uint8_t *codes, int count);
int WaveformFileWriteAlaw(WaveformFile *file, const uint8_t *codes, int count);

// A field with the same name is replaced in its place, otherwise appended. 1, or 0 when the field
// cannot be stored.
int WaveformFileSetIntField(WaveformFile *file, const char *name, int value);
int WaveformFileSetStringField(WaveformFile *file, const char *name, const char *value);
const HeaderField *WaveformFileGetField(const WaveformFile *file, const char *name);

int IsSphereFile(const char *file_name);
int IsRiffFile(const char *file_name);
int IsSndFile(const char *file_name);


// Marks every value that a header read gives as not known yet (-1, unknown encoding, unset
// extremes, empty recording date and time); each header reader starts with it.
void waveform_reset_header_values(WaveformFile *file);

// SPHERE header reader and writer (1 accepted/written, 0 refused).
int sphere_read_header(WaveformFile *file);
int sphere_write_header(WaveformFile *file);
