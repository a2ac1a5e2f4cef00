/*
 * Opens, creates, reads, writes and closes mono waveform files of three header kinds, converting
 * between linear, mu-law and a-law samples. WaveformFileOpenRead picks the kind from the first
 * bytes, lets a header reader fill the WaveformFile and compares its claims with the file size.
 * WaveformFileCreate writes a header for zero samples, the write calls append and keep count and
 * extremes, and WaveformFileClose rewrites the header with the final numbers. Transfers pass
 * can_transfer and end in read_raw or write_raw, which do the byte swapping and the counting. They
 * share one conversion buffer per file, so its contents last only until the next block.
 */
#include "audio/waveform_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "audio/g711.h"
#include "audio/byte_order.h"
#include "audio/stream_size.h"
#include "audio/wave_headers.h"
#include "utilities/binary_io.h"
#include "utilities/input_file.h"
#include "utilities/messages.h"
#include "utilities/string_utils.h"

namespace {

// The size line in sphere_write_header spells out the same number, so the two must change
// together.
constexpr int kSphereHeaderBytes = 1024;
// fgets keeps one byte for the terminator, so one call takes at most 511 characters of a line.
constexpr int kSphereLineBytes = 512;
// The conversion buffer is sized in bytes, so it holds half as many samples as codes.
constexpr std::size_t kLinearBlock = kWaveformConversionBytes / 2;  // 16-bit samples per block
constexpr std::size_t kCodeBlock = kWaveformConversionBytes;        // 8-bit codes per block
// Keeps every count that a header stores (RIFF stores 36 + 2 x count in 32 bits) representable.
constexpr long long kMaxSamplesWritten = 2147483600LL;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Trims spaces, tabs and line ends at both ends, in place.
char *trim(char *line) {
  while (is_blank(*line)) ++line;
  std::size_t n = std::strlen(line);
  while (n > 0 && is_blank(line[n - 1])) line[--n] = '\0';
  return line;
}

// The leading decimal integer of a text, as the header's numbers are read: optional sign, digits,
// anything after ignored; 0 without digits; clamped to the int range.
int leading_int(const char *text) {
  while (*text == ' ' || *text == '\t') ++text;
  // text stays at the sign, which is looked at again once the digits are read.
  const char *p = text;
  if (*p == '+' || *p == '-') ++p;
  long long value = 0;
  const char *digits = p;
  while (*p >= '0' && *p <= '9') {
    // Further digits are skipped once the value has reached ten billion. That is already outside
    // the int range, so the clamp below gives the right limit and the arithmetic cannot overflow.
    if (value < 10000000000LL) value = value * 10 + (*p - '0');
    ++p;
  }
  // A text such as "abc" or a lone "-" has no digits.
  if (p == digits) return 0;
  if (*text == '-') value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Values are in the file's own encoding: samples for linear files, raw codes for mu-law and a-law
// files.
void note_extremes(WaveformFile *file, int value) {
  if (value < file->min_sample) file->min_sample = value;
  if (value > file->max_sample) file->max_sample = value;
}

// Samples still to be read before the end of the data that the header announced.
std::size_t remaining(const WaveformFile *file, int count) {
  // With 1000 samples announced and 900 read, a request for 256 is cut to 100. Bytes that follow
  // the announced samples are therefore never delivered as audio.
  long long left = static_cast<long long>(file->num_samples) - file->samples_read;
  if (left <= 0) return 0;
  return static_cast<std::size_t>(std::min<long long>(left, count));
}

// Reads up to n samples of the file's own kind: 16-bit values (host order) or 8-bit codes.
std::size_t read_raw(WaveformFile *file, void *out, std::size_t n) {
  // fread counts whole items, so a sample cut in half by the end of the file is not included.
  std::size_t got = std::fread(out, static_cast<std::size_t>(file->bytes_per_sample), n, file->stream);
  if (file->encoding == AUDIO_ENCODING_LINEAR && file->swap == 1) swap_bytes_2(out, got);
  // Reading is counted here, so the callers must not add to samples_read themselves.
  file->samples_read += static_cast<long long>(got);
  return got;
}

// Reads linear samples from any file, converting codes by the G.711 tables.
int read_linear(WaveformFile *file, int16_t *out, int count) {
  std::size_t want = remaining(file, count);
  // Linear files are read straight into the caller's array; the conversion buffer is needed only
  // for codes.
  if (file->encoding == AUDIO_ENCODING_LINEAR) return static_cast<int>(read_raw(file, out, want));
  std::size_t done = 0;
  while (done < want) {
    // Codes pass through the conversion buffer, so a block may not exceed its size.
    std::size_t block = std::min(want - done, kCodeBlock);
    std::size_t got = read_raw(file, file->buffer, block);
    for (std::size_t i = 0; i < got; ++i) {
      uint8_t code = file->buffer[i];
      out[done + i] = file->encoding == AUDIO_ENCODING_MULAW ? mulaw_to_linear(code) : alaw_to_linear(code);
    }
    done += got;
    // A short block means the end of the file or a read error; the samples converted so far are
    // still returned.
    if (got < block) break;
  }
  return static_cast<int>(done);
}

// Reads codes of one law (mu-law or a-law) from any file.
int read_codes(WaveformFile *file, uint8_t *out, int count, AudioEncoding law) {
  std::size_t want = remaining(file, count);
  // When the file already holds the wanted law, the codes go to the caller unchanged.
  if (file->encoding == law) return static_cast<int>(read_raw(file, out, want));
  std::size_t done = 0;
  if (file->encoding == AUDIO_ENCODING_LINEAR) {
    // The buffer comes from malloc, whose alignment suits 16-bit access.
    int16_t *block_samples = reinterpret_cast<int16_t *>(file->buffer);
    while (done < want) {
      std::size_t block = std::min(want - done, kLinearBlock);
      std::size_t got = read_raw(file, block_samples, block);
      for (std::size_t i = 0; i < got; ++i)
        out[done + i] = law == AUDIO_ENCODING_MULAW ? linear_to_mulaw(block_samples[i])
                                                    : linear_to_alaw(block_samples[i]);
      done += got;
      if (got < block) break;
    }
    return static_cast<int>(done);
  }
  // The other law: read the codes in place, then transcode them.
  std::size_t got = read_raw(file, out, want);
  // Both laws use one byte per sample, so the caller's array can be converted in place.
  for (std::size_t i = 0; i < got; ++i)
    out[i] = law == AUDIO_ENCODING_MULAW ? alaw_to_mulaw(out[i]) : mulaw_to_alaw(out[i]);
  return static_cast<int>(got);
}

// Writes n values of the file's own kind from `data` (16-bit host-order samples or codes), byte
// swapping linear samples through the conversion buffer when needed. Updates the count and the
// extremes by what was written; stops at the first short write.
std::size_t write_raw(WaveformFile *file, const void *data, std::size_t n) {
  // For linear files, data must not point into the conversion buffer, because the swap below
  // overwrites it.
  std::size_t written = 0;
  if (file->encoding == AUDIO_ENCODING_LINEAR) {
    const int16_t *samples = static_cast<const int16_t *>(data);
    int16_t *block_samples = reinterpret_cast<int16_t *>(file->buffer);
    while (written < n) {
      std::size_t block = std::min(n - written, kLinearBlock);
      const int16_t *src = samples + written;
      // The swap works on a copy: the caller's array is const, and the extremes are taken from the
      // host-order samples afterwards.
      if (file->swap == 1) {
        std::memcpy(block_samples, src, block * 2);
        swap_bytes_2(block_samples, block);
        src = block_samples;
      }
      std::size_t put = std::fwrite(src, 2, block, file->stream);
      // Only samples that fwrite accepted are looked at, so count and extremes describe the same
      // data.
      for (std::size_t i = 0; i < put; ++i) note_extremes(file, samples[written + i]);
      written += put;
      if (put < block) break;
    }
  } else {
    const uint8_t *codes = static_cast<const uint8_t *>(data);
    written = std::fwrite(codes, 1, n, file->stream);
    for (std::size_t i = 0; i < written; ++i) note_extremes(file, codes[i]);
  }
  // This is the count that the header writers store when the file is closed.
  file->num_samples += static_cast<int>(written);
  return written;
}

// The common gate of the public read and write calls. It refuses counts below 1, so the helpers
// can turn count into an unsigned size.
bool can_transfer(const WaveformFile *file, const void *data, int count, bool writing) {
  if (file == nullptr || data == nullptr || count < 1 || file->stream == nullptr) return false;
  return writing ? file->writable != 0 : file->readable != 0;
}

// How many samples a write may still add.
std::size_t writable_count(const WaveformFile *file, int count) {
  // A request beyond the limit is shortened, not refused: with room for 100, a count of 256 writes
  // 100. The caller sees this as a short count.
  long long room = kMaxSamplesWritten - file->num_samples;
  if (room <= 0) return 0;
  return static_cast<std::size_t>(std::min<long long>(room, count));
}

// Returns how many samples were written, which is less than count at the size limit or after a
// failed write.
int write_linear(WaveformFile *file, const int16_t *samples, int count) {
  std::size_t n = writable_count(file, count);
  if (file->encoding == AUDIO_ENCODING_LINEAR) return static_cast<int>(write_raw(file, samples, n));
  std::size_t done = 0;
  while (done < n) {
    std::size_t block = std::min(n - done, kCodeBlock);
    for (std::size_t i = 0; i < block; ++i) {
      int16_t s = samples[done + i];
      file->buffer[i] = file->encoding == AUDIO_ENCODING_MULAW ? linear_to_mulaw(s) : linear_to_alaw(s);
    }
    // Passing the conversion buffer itself works here because write_raw sends codes out directly
    // and uses the buffer only for linear files.
    std::size_t put = write_raw(file, file->buffer, block);
    done += put;
    if (put < block) break;
  }
  return static_cast<int>(done);
}

// Three cases: the file has the same law and the codes go out unchanged, the file is linear and
// they are expanded, or it has the other law and they are transcoded.
int write_codes(WaveformFile *file, const uint8_t *codes, int count, AudioEncoding law) {
  std::size_t n = writable_count(file, count);
  if (file->encoding == law) return static_cast<int>(write_raw(file, codes, n));
  std::size_t done = 0;
  if (file->encoding == AUDIO_ENCODING_LINEAR) {
    // Expanded in a separate array: write_raw swaps through the conversion buffer.
    int16_t expanded[4096];
    while (done < n) {
      std::size_t block = std::min<std::size_t>(n - done, 4096);
      for (std::size_t i = 0; i < block; ++i) {
        uint8_t c = codes[done + i];
        expanded[i] = law == AUDIO_ENCODING_MULAW ? mulaw_to_linear(c) : alaw_to_linear(c);
      }
      std::size_t put = write_raw(file, expanded, block);
      done += put;
      if (put < block) break;
    }
    return static_cast<int>(done);
  }
  // What remains is a file of the other law; its codes are built in the conversion buffer and
  // written from there.
  while (done < n) {
    std::size_t block = std::min(n - done, kCodeBlock);
    for (std::size_t i = 0; i < block; ++i) {
      uint8_t c = codes[done + i];
      file->buffer[i] = law == AUDIO_ENCODING_MULAW ? mulaw_to_alaw(c) : alaw_to_mulaw(c);
    }
    std::size_t put = write_raw(file, file->buffer, block);
    done += put;
    if (put < block) break;
  }
  return static_cast<int>(done);
}

// Also handles half-built objects: open_file calls it when no stream was opened, and before there
// is a buffer. The buffer is released with free because allocate_buffer uses malloc.
void free_file(WaveformFile *file) {
  if (file == nullptr) return;
  if (file->stream != nullptr) std::fclose(file->stream);
  std::free(file->buffer);
  delete file;
}

bool allocate_buffer(WaveformFile *file) {
  file->buffer = static_cast<unsigned char *>(std::malloc(kWaveformConversionBytes));
  return file->buffer != nullptr;
}

// Reads the first line (at most 512 bytes) of a stream and tells whether it is the SPHERE mark.
bool stream_is_sphere(FILE *f) {
  char line[kSphereLineBytes];
  if (fseeko(f, 0, SEEK_SET) != 0 || std::fgets(line, sizeof line, f) == nullptr) return false;
  // Trimming removes the line end, so the mark is found with either "\n" or "\r\n" after it.
  return std::strcmp(trim(line), "NIST_1A") == 0;
}

// Looks at the first four bytes only; whether 'WAVE' follows is left to riff_read_header.
bool stream_is_riff(FILE *f) {
  char id[4];
  if (fseeko(f, 0, SEEK_SET) != 0 || std::fread(id, 1, 4, f) != 4) return false;
  return std::memcmp(id, "RIFF", 4) == 0;
}

// Runs one of the stream checks on a file opened just for it. A null name or a file that cannot be
// opened answers 0, the same as a file of another kind.
template <typename Check>
int file_is(const char *file_name, Check check) {
  if (file_name == nullptr) return 0;
  FILE *f = open_input_file(file_name);
  if (f == nullptr) return 0;
  bool yes = check(f);
  std::fclose(f);
  return yes ? 1 : 0;
}

// Adds a field or replaces the one with the same name, so names stay unique and keep their place
// in the header. The text is copied. Returns 0 for a bad name or value, a full list or lack of
// memory.
int set_field(WaveformFile *file, const char *name, int type, const char *text, int value) {
  if (file == nullptr || name == nullptr || (type == HEADER_FIELD_STRING && text == nullptr)) return 0;
  // A field is one header line: the name is one word and the value holds no line end.
  if (name[0] == '\0' || std::strpbrk(name, " \t\r\n") != nullptr) return 0;
  if (type == HEADER_FIELD_STRING && std::strpbrk(text, "\r\n") != nullptr) return 0;
  // The field is built in full before the list is touched, so running out of memory while copying
  // leaves the existing fields as they were.
  try {
    HeaderField field;
    field.name = name;
    field.type = type;
    if (type == HEADER_FIELD_STRING) {
      field.string_value = text;
    } else {
      field.int_value = value;
    }
    for (HeaderField &existing : file->fields) {
      if (existing.name == field.name) {
        existing = std::move(field);
        return 1;
      }
    }
    // The limit is tested after the search, so a full list still lets existing fields be replaced.
    if (file->fields.size() >= static_cast<std::size_t>(kWaveformMaxHeaderFields)) return 0;
    file->fields.push_back(std::move(field));
    return 1;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

// Recording date "%d-%h-%Y" and time "%T.00" of the local time, independent of the locale.
void set_recording_time(WaveformFile *file) {
  // The names are written out because strftime would take them from the current locale.
  static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  struct tm local;
  // If the local time cannot be worked out, the stamp falls back to the first of January 1970 at
  // midnight.
  if (localtime_r(&now, &local) == nullptr) {
    std::memset(&local, 0, sizeof local);
    local.tm_mday = 1;
    local.tm_year = 70;
  }
  // Keeps the index within the month table.
  int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
  std::snprintf(file->recording_date, sizeof file->recording_date, "%02d-%s-%04d", local.tm_mday,
                kMonths[month], local.tm_year + 1900);
  std::snprintf(file->recording_time, sizeof file->recording_time, "%02d:%02d:%02d.00", local.tm_hour,
                local.tm_min, local.tm_sec);
}

// Finds the smallest and largest sample by reading the data once in the file's own encoding.
void scan_extremes(WaveformFile *file) {
  std::size_t block = file->bytes_per_sample == 2 ? kLinearBlock : kCodeBlock;
  int min = kWaveformUnsetMin;
  int max = kWaveformUnsetMax;
  for (;;) {
    // Reading moves the stream and samples_read forward, so the caller has to reset both before
    // the samples can be read again.
    std::size_t want = remaining(file, static_cast<int>(block));
    if (want == 0) break;
    std::size_t got = read_raw(file, file->buffer, want);
    for (std::size_t i = 0; i < got; ++i) {
      // Two-byte files are compared as signed samples, one-byte files as codes from 0 to 255.
      int v = file->bytes_per_sample == 2 ? reinterpret_cast<int16_t *>(file->buffer)[i] : file->buffer[i];
      min = std::min(min, v);
      max = std::max(max, v);
    }
    if (got < want) break;
  }
  file->min_sample = min;
  file->max_sample = max;
}

// A new file object over the named file opened in the mode; null when it cannot be opened.
WaveformFile *open_file(const char *file_name, const char *mode) {
  WaveformFile *file = new (std::nothrow) WaveformFile;
  if (file == nullptr) return nullptr;
  // Waveforms are read from regular files only: the readers seek, and a device never ends.
  file->stream = is_read_only_mode(mode) ? open_input_file(file_name) : std::fopen(file_name, mode);
  if (file->stream == nullptr) {
    free_file(file);
    return nullptr;
  }
  // Copying the name can throw; the object and its open stream are then released here instead of
  // leaking.
  try {
    file->name = file_name;
  } catch (const std::bad_alloc &) {
    free_file(file);
    return nullptr;
  }
  return file;
}

}  // namespace

// The pointer belongs to the field and stops being valid when the field is replaced or the file is
// closed.
const char *HeaderFieldGetString(const HeaderField *field) {
  if (field == nullptr || field->type != HEADER_FIELD_STRING) return nullptr;
  return field->string_value.c_str();
}

// A field that really holds -1 cannot be told from a missing or non-integer one by the result
// alone.
int HeaderFieldGetInt(const HeaderField *field) {
  if (field == nullptr || field->type != HEADER_FIELD_INTEGER) return -1;
  return field->int_value;
}

// Clears what a header supplies, so that nothing from an earlier read survives. The stream, name,
// kind, buffer and field list are kept.
void waveform_reset_header_values(WaveformFile *file) {
  file->num_samples = -1;
  file->sampling_rate = -1;
  file->bytes_per_sample = -1;
  file->data_offset = -1;
  file->swap = -1;
  file->encoding = AUDIO_ENCODING_UNKNOWN;
  file->min_sample = kWaveformUnsetMin;
  file->max_sample = kWaveformUnsetMax;
  file->recording_date[0] = '\0';
  file->recording_time[0] = '\0';
}

// Reads the text header line by line, stores each typed field in the field list and takes over the
// values it knows. Success leaves the stream at the first sample. A missing channel_count is
// accepted, but a count other than 1 is refused.
int sphere_read_header(WaveformFile *file) {
  if (file == nullptr || file->stream == nullptr) return 0;
  FILE *f = file->stream;
  waveform_reset_header_values(file);

  char buffer[kSphereLineBytes];
  if (fseeko(f, 0, SEEK_SET) != 0 || std::fgets(buffer, sizeof buffer, f) == nullptr) return 0;
  if (std::strcmp(trim(buffer), "NIST_1A") != 0) return 0;
  if (std::fgets(buffer, sizeof buffer, f) == nullptr) return 0;
  // The second line gives the header's size in bytes, which is also where the samples begin.
  long long header_size = leading_int(trim(buffer));
  if (header_size <= 0) return 0;

  // Unsupported values are only noted in the loop; the decision falls after all lines were read.
  bool refused = false;
  bool coding_given = false;
  bool have_min = false;
  bool have_max = false;
  // Room for two characters and the terminator.
  char byte_format[3] = "";
  // The header ends at "end_head" or at its stated size, so that sample bytes are never parsed.
  while (ftello(f) < header_size && std::fgets(buffer, sizeof buffer, f) != nullptr) {
    char *line = trim(buffer);
    if (std::strcmp(line, "end_head") == 0) break;
    // Splits the line in place by writing terminators: "sample_rate -i 8000" becomes the name, the
    // type and the value "8000".
    char *p = line;
    while (*p != '\0' && !is_blank(*p)) ++p;
    if (*p == '\0') continue;  // no type token
    *p++ = '\0';
    const char *name = line;
    while (is_blank(*p)) ++p;
    char *type = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    if (type == p) continue;
    // If the line ends with the type, p stays on the terminator and the value is an empty text.
    if (*p != '\0') *p++ = '\0';
    while (is_blank(*p)) ++p;
    const char *value = p;

    // Only the prefix is compared because a string type carries its length, as in "-s4". That
    // length is not used; the value is the trimmed rest of the line.
    if (std::strncmp(type, "-s", 2) == 0) {
      // The result is ignored, so a field that cannot be stored does not refuse the file.
      set_field(file, name, HEADER_FIELD_STRING, value, 0);
    } else if (std::strncmp(type, "-i", 2) == 0) {
      set_field(file, name, HEADER_FIELD_INTEGER, nullptr, leading_int(value));
    }

    // The known names are taken whatever type the line gives, and even if set_field did not store
    // the field.
    if (std::strcmp(name, "channel_count") == 0) {
      if (leading_int(value) != 1) refused = true;
    } else if (std::strcmp(name, "sample_count") == 0) {
      file->num_samples = leading_int(value);
    } else if (std::strcmp(name, "sample_min") == 0) {
      file->min_sample = leading_int(value);
      have_min = true;
    } else if (std::strcmp(name, "sample_max") == 0) {
      file->max_sample = leading_int(value);
      have_max = true;
    } else if (std::strcmp(name, "sample_rate") == 0) {
      file->sampling_rate = leading_int(value);
    } else if (std::strcmp(name, "sample_n_bytes") == 0) {
      int n = leading_int(value);
      if (n == 1) {
        // One byte means mu-law unless a coding was named, so an "alaw" given on an earlier line
        // is not overwritten here.
        if (!coding_given) file->encoding = AUDIO_ENCODING_MULAW;
        file->bytes_per_sample = 1;
      } else if (n == 2) {
        file->encoding = AUDIO_ENCODING_LINEAR;
        file->bytes_per_sample = 2;
      } else {
        refused = true;
      }
    } else if (std::strcmp(name, "sample_coding") == 0) {
      coding_given = true;
      if (std::strcmp(value, "ulaw") == 0) {
        file->encoding = AUDIO_ENCODING_MULAW;
      } else if (std::strcmp(value, "alaw") == 0) {
        file->encoding = AUDIO_ENCODING_ALAW;
      } else if (std::strcmp(value, "pcm") == 0) {
        file->encoding = AUDIO_ENCODING_LINEAR;
      } else {
        refused = true;
      }
    } else if (std::strcmp(name, "sample_byte_format") == 0) {
      // This field may name the law instead of a byte order, and then it counts as a given coding.
      if (std::strcmp(value, "mu-law") == 0) {
        file->encoding = AUDIO_ENCODING_MULAW;
        coding_given = true;
      } else if (std::strcmp(value, "a-law") == 0) {
        file->encoding = AUDIO_ENCODING_ALAW;
        coding_given = true;
      } else if (std::strlen(value) == 1 || std::strlen(value) == 2) {
        // The length test keeps the copy within the three bytes of byte_format.
        std::strcpy(byte_format, value);
      }
    } else if (std::strcmp(name, "recording_date") == 0) {
      StringNCopy(file->recording_date, value, sizeof file->recording_date);
    } else if (std::strcmp(name, "recording_time") == 0) {
      StringNCopy(file->recording_time, value, sizeof file->recording_time);
    }
  }
  if (!have_min || !have_max) {
    // Only a pair of extremes is used; a lone one is found again with the other.
    file->min_sample = kWaveformUnsetMin;
    file->max_sample = kWaveformUnsetMax;
  }
  if (file->encoding == AUDIO_ENCODING_LINEAR) {
    // Samples are swapped when the order stated in the header differs from the host's; single-byte
    // codes never need it.
    file->swap = std::strcmp(byte_format, host_byte_order()) != 0 ? 1 : 0;
  } else {
    file->swap = 0;
  }
  file->data_offset = header_size;
  if (refused || file->num_samples <= 0 || file->sampling_rate <= 0 || file->bytes_per_sample <= 0) return 0;
  // Only 16-bit linear and 8-bit mu-law and a-law samples are understood.
  bool consistent = (file->encoding == AUDIO_ENCODING_LINEAR && file->bytes_per_sample == 2) ||
                    ((file->encoding == AUDIO_ENCODING_MULAW || file->encoding == AUDIO_ENCODING_ALAW) &&
                     file->bytes_per_sample == 1);
  if (!consistent) return 0;
  // Reading stopped at "end_head", so the padding up to the stated size is passed over by seeking.
  return fseeko(f, static_cast<off_t>(header_size), SEEK_SET) == 0 ? 1 : 0;
}

// Puts the current values into the field list, then writes the whole list as text. Since set_field
// replaces by name, a second call updates the numbers instead of adding lines, and a user field
// with one of these names is overwritten.
int sphere_write_header(WaveformFile *file) {
  if (file == nullptr || file->stream == nullptr) return 0;
  const char *coding = "pcm";
  // Stands for the high byte first. It fits because WaveformFileCreate sets swap on little-endian
  // hosts, so linear samples go out big-endian.
  const char *byte_format = "10";
  if (file->encoding == AUDIO_ENCODING_MULAW) {
    coding = "ulaw";
    byte_format = "1";
  } else if (file->encoding == AUDIO_ENCODING_ALAW) {
    coding = "alaw";
    byte_format = "1";
  }
  bool ok = set_field(file, "channel_count", HEADER_FIELD_INTEGER, nullptr, 1) &&
            set_field(file, "sample_count", HEADER_FIELD_INTEGER, nullptr, std::max(file->num_samples, 0)) &&
            set_field(file, "sample_rate", HEADER_FIELD_INTEGER, nullptr, file->sampling_rate) &&
            set_field(file, "sample_n_bytes", HEADER_FIELD_INTEGER, nullptr, file->bytes_per_sample) &&
            set_field(file, "sample_sig_bits", HEADER_FIELD_INTEGER, nullptr, 8 * file->bytes_per_sample) &&
            set_field(file, "sample_coding", HEADER_FIELD_STRING, coding, 0) &&
            set_field(file, "sample_byte_format", HEADER_FIELD_STRING, byte_format, 0) &&
            set_field(file, "recording_date", HEADER_FIELD_STRING, file->recording_date, 0) &&
            set_field(file, "recording_time", HEADER_FIELD_STRING, file->recording_time, 0);
  // The header written at creation has no samples yet and leaves the extremes out; they join the
  // list when the file is closed.
  if (ok && file->num_samples > 0 && file->min_sample <= file->max_sample) {
    ok = set_field(file, "sample_min", HEADER_FIELD_INTEGER, nullptr, file->min_sample) &&
         set_field(file, "sample_max", HEADER_FIELD_INTEGER, nullptr, file->max_sample);
  }
  if (!ok) return 0;

  std::string text;
  try {
    text = "NIST_1A\n   1024\n";
    char number[32];
    for (const HeaderField &field : file->fields) {
      text += field.name;
      if (field.type == HEADER_FIELD_INTEGER) {
        // to_chars adds no terminator, so the text is appended up to the returned pointer.
        auto r = std::to_chars(number, number + sizeof number, field.int_value);
        text += " -i ";
        text.append(number, r.ptr);
      } else {
        // The type carries the value's length, so a coding of "ulaw" is written as "sample_coding
        // -s4 ulaw".
        auto r = std::to_chars(number, number + sizeof number, field.string_value.size());
        text += " -s";
        text.append(number, r.ptr);
        text += ' ';
        text += field.string_value;
      }
      text += '\n';
    }
    text += "end_head\n";
  } catch (const std::bad_alloc &) {
    return 0;
  }
  // The samples start at byte 1024, so a longer header would overwrite them; too many or too long
  // fields make the write fail instead.
  if (text.size() > static_cast<std::size_t>(kSphereHeaderBytes)) return 0;
  if (text.size() < static_cast<std::size_t>(kSphereHeaderBytes)) {
    // A text of 300 bytes is filled with spaces up to byte 1023 and closed by a line end as byte
    // 1024.
    text.resize(kSphereHeaderBytes - 1, ' ');
    text += '\n';
  }
  if (fseeko(file->stream, 0, SEEK_SET) != 0) return 0;
  return std::fwrite(text.data(), 1, text.size(), file->stream) == text.size() &&
                 std::fflush(file->stream) == 0
             ? 1
             : 0;
}

// The fields a RIFF or .snd header reader or writer works on, and back.
WaveHeaderFields header_fields(const WaveformFile *file) {
  WaveHeaderFields fields;
  fields.stream = file->stream;
  fields.num_samples = file->num_samples;
  fields.sampling_rate = file->sampling_rate;
  fields.bytes_per_sample = file->bytes_per_sample;
  fields.data_offset = file->data_offset;
  fields.swap = file->swap;
  fields.encoding = file->encoding;
  return fields;
}

// Only the values shared with WaveHeaderFields change; extremes, kind and read position stay as
// they are.
void take_header_fields(WaveformFile *file, const WaveHeaderFields &fields) {
  file->num_samples = fields.num_samples;
  file->sampling_rate = fields.sampling_rate;
  file->bytes_per_sample = fields.bytes_per_sample;
  file->data_offset = fields.data_offset;
  file->swap = fields.swap;
  file->encoding = fields.encoding;
}

// The fields are copied back even after a refusal. The reset also clears the extremes, which these
// two header kinds do not supply, so WaveformFileOpenRead scans for them.
int read_riff_or_snd_header(WaveformFile *file, int (*reader)(WaveHeaderFields *)) {
  waveform_reset_header_values(file);
  WaveHeaderFields fields = header_fields(file);
  const int accepted = reader(&fields);
  take_header_fields(file, fields);
  return accepted;
}

// The copy back matters because the writers set data_offset and swap, and write_raw needs swap
// before the first sample goes out.
int write_riff_or_snd_header(WaveformFile *file, int (*writer)(WaveHeaderFields *)) {
  WaveHeaderFields fields = header_fields(file);
  const int written = writer(&fields);
  take_header_fields(file, fields);
  return written;
}

// Returns a file placed at its first sample, or null with everything released. The caller owns the
// result and gives it back through WaveformFileClose.
WaveformFile *WaveformFileOpenRead(const char *file_name) {
  if (file_name == nullptr) return nullptr;
  WaveformFile *file = open_file(file_name, "rb");
  if (file == nullptr) return nullptr;
  file->readable = 1;

  int accepted = 0;
  // Each check seeks to the start itself, so the read of the check before it does no harm. If none
  // matches, accepted stays 0 and the file is refused.
  if (stream_is_sphere(file->stream)) {
    file->kind = WAVEFORM_KIND_SPHERE;
    accepted = sphere_read_header(file);
  } else if (stream_is_riff(file->stream)) {
    file->kind = WAVEFORM_KIND_RIFF;
    accepted = read_riff_or_snd_header(file, riff_read_header);
  } else if (snd_stream_has_header(file->stream)) {
    file->kind = WAVEFORM_KIND_SND;
    accepted = read_riff_or_snd_header(file, snd_read_header);
  }
  if (!accepted) {
    free_file(file);
    return nullptr;
  }

  // A header may claim more than the file holds; nothing is allocated on its word.
  long long size = waveform_stream_size(file->stream);
  if (size < 0) {
    report_nonfatal_error("WaveformFileOpenRead", "'%s' is not a regular file!\n", file_name);
    free_file(file);
    return nullptr;
  }
  // Multiplied in 64 bits, because the largest int count times 2 would overflow an int.
  long long claimed = static_cast<long long>(file->num_samples) * file->bytes_per_sample;
  // The offset is tested first, so the subtraction cannot go negative. With 1044 bytes and offset
  // 44, 500 two-byte samples just fit and 501 are refused.
  if (file->data_offset > size || claimed > size - file->data_offset) {
    report_nonfatal_error("WaveformFileOpenRead",
                          "Header of '%s' claims %d samples but the file holds only %lld bytes of samples!\n",
                          file_name, file->num_samples,
                          file->data_offset > size ? 0LL : size - file->data_offset);
    free_file(file);
    return nullptr;
  }
  // Catches the -1 that riff_read_header stores for a rate beyond the int range.
  if (file->sampling_rate <= 0) {
    report_nonfatal_error("WaveformFileOpenRead", "Header of '%s' gives the sampling rate %d!\n", file_name,
                          file->sampling_rate);
    free_file(file);
    return nullptr;
  }

  if (!allocate_buffer(file)) {
    free_file(file);
    return nullptr;
  }
  file->samples_read = 0;
  if (fseeko(file->stream, static_cast<off_t>(file->data_offset), SEEK_SET) != 0) {
    free_file(file);
    return nullptr;
  }
  // RIFF and .snd files come here each time, SPHERE files when their header lacks one of the two
  // extremes. The whole data is then read once during opening.
  if (file->min_sample == kWaveformUnsetMin || file->max_sample == kWaveformUnsetMax) {
    scan_extremes(file);
    // The scan used up the samples, so the count and the position go back to the start of the
    // data.
    file->samples_read = 0;
    if (fseeko(file->stream, static_cast<off_t>(file->data_offset), SEEK_SET) != 0) {
      free_file(file);
      return nullptr;
    }
  }
  return file;
}

// Creates or empties the named file and writes a header for zero samples, which leaves the stream
// where the first sample goes. The final numbers reach the header only through WaveformFileClose.
WaveformFile *WaveformFileCreate(const char *file_name, int sampling_rate, AudioEncoding encoding, int kind) {
  if (file_name == nullptr || kind < WAVEFORM_KIND_SPHERE || kind > WAVEFORM_KIND_SND) return nullptr;
  // SPHERE and .snd headers have no way to name another encoding; the RIFF header writer refuses
  // every encoding but linear itself, with its message.
  if (kind != WAVEFORM_KIND_RIFF && encoding != AUDIO_ENCODING_MULAW && encoding != AUDIO_ENCODING_ALAW &&
      encoding != AUDIO_ENCODING_LINEAR)
    return nullptr;
  // Tested before the file is opened, because mode "wb" empties an existing file.
  if (sampling_rate <= 0) return nullptr;
  WaveformFile *file = open_file(file_name, "wb");
  if (file == nullptr) return nullptr;
  file->writable = 1;
  file->num_samples = 0;
  file->sampling_rate = sampling_rate;
  file->encoding = encoding;
  file->kind = kind;
  file->bytes_per_sample = encoding == AUDIO_ENCODING_LINEAR ? 2 : 1;
  // sphere_write_header does not set these two, unlike the RIFF and .snd writers, so they are
  // given here.
  if (kind == WAVEFORM_KIND_SPHERE) {
    file->data_offset = kSphereHeaderBytes;
    file->swap = host_is_big_endian() ? 0 : 1;
  }
  // Has to come before the header is written, since the SPHERE writer copies both texts into its
  // fields.
  set_recording_time(file);
  if (!allocate_buffer(file)) {
    free_file(file);
    return nullptr;
  }
  int written = 0;
  switch (kind) {
    case WAVEFORM_KIND_SPHERE:
      written = sphere_write_header(file);
      break;
    case WAVEFORM_KIND_RIFF:
      written = write_riff_or_snd_header(file, riff_write_header);
      break;
    default:
      written = write_riff_or_snd_header(file, snd_write_header);
      break;
  }
  if (!written) {
    free_file(file);
    return nullptr;
  }
  return file;
}

// Frees the object whatever happens, so the pointer must not be used again. For a written file, 1
// means that the header was rewritten and that flush and close reported no error.
int WaveformFileClose(WaveformFile *file) {
  if (file == nullptr) return 0;
  int ok = 1;
  if (file->writable && file->stream != nullptr) {
    int written = 0;
    switch (file->kind) {
      case WAVEFORM_KIND_SPHERE:
        written = sphere_write_header(file);
        // Said in words, unlike other SPHERE header problems: the file would otherwise keep its
        // creation header (no samples) while the samples count as written.
        if (!written) {
          report_nonfatal_error("WaveformFileClose", "Couldn't rewrite the SPHERE header of '%s'!\n",
                                file->name.c_str());
        }
        break;
      case WAVEFORM_KIND_RIFF:
        written = write_riff_or_snd_header(file, riff_write_header);
        break;
      case WAVEFORM_KIND_SND:
        written = write_riff_or_snd_header(file, snd_write_header);
        break;
      default:
        break;
    }
    if (!written) ok = 0;
    // A sample write that failed on the way leaves its mark on the stream.
    if (std::fflush(file->stream) != 0 || std::ferror(file->stream)) ok = 0;
  }
  if (file->stream != nullptr) {
    // A failed close matters only for a written file, where buffered data may be lost.
    if (std::fclose(file->stream) != 0 && file->writable) ok = 0;
    // Cleared so that free_file does not close the stream a second time.
    file->stream = nullptr;
  }
  free_file(file);
  return ok;
}

// For a file being written this is the number of samples accepted so far.
int WaveformFileNumSamples(const WaveformFile *file) { return file == nullptr ? -1 : file->num_samples; }

int WaveformFileSamplingRate(const WaveformFile *file) { return file == nullptr ? 0 : file->sampling_rate; }

// Returns the number of samples delivered; 0 stands for the end of the data as well as for a
// refused call.
int WaveformFileReadLinear(WaveformFile *file, int16_t *samples, int count) {
  if (!can_transfer(file, samples, count, false)) return 0;
  return read_linear(file, samples, count);
}

// Works on files of any supported encoding: linear samples are encoded and a-law codes are
// transcoded on the way.
int WaveformFileReadMulaw(WaveformFile *file, uint8_t *codes, int count) {
  if (!can_transfer(file, codes, count, false)) return 0;
  return read_codes(file, codes, count, AUDIO_ENCODING_MULAW);
}

int WaveformFileReadAlaw(WaveformFile *file, uint8_t *codes, int count) {
  if (!can_transfer(file, codes, count, false)) return 0;
  return read_codes(file, codes, count, AUDIO_ENCODING_ALAW);
}

// A result below count means that the size limit was reached or that a write failed.
int WaveformFileWriteLinear(WaveformFile *file, const int16_t *samples, int count) {
  if (!can_transfer(file, samples, count, true)) return 0;
  return write_linear(file, samples, count);
}

// The codes are converted when the file is linear or a-law; the extremes are then kept in the
// file's encoding, not in mu-law.
int WaveformFileWriteMulaw(WaveformFile *file, const uint8_t *codes, int count) {
  if (!can_transfer(file, codes, count, true)) return 0;
  return write_codes(file, codes, count, AUDIO_ENCODING_MULAW);
}

int WaveformFileWriteAlaw(WaveformFile *file, const uint8_t *codes, int count) {
  if (!can_transfer(file, codes, count, true)) return 0;
  return write_codes(file, codes, count, AUDIO_ENCODING_ALAW);
}

// The value reaches the disk with the next SPHERE header, for a new file at close; the RIFF and
// .snd writers do not use the field list.
int WaveformFileSetIntField(WaveformFile *file, const char *name, int value) {
  return set_field(file, name, HEADER_FIELD_INTEGER, nullptr, value);
}

// The name must be a single word and the value must fit on one line. Long values count towards the
// 1024 bytes of the SPHERE header, and exceeding them shows only as a failed close.
int WaveformFileSetStringField(WaveformFile *file, const char *name, const char *value) {
  return set_field(file, name, HEADER_FIELD_STRING, value, 0);
}

// The pointer leads into the file's own list, so adding a field may invalidate it and closing the
// file does. Names are compared exactly.
const HeaderField *WaveformFileGetField(const WaveformFile *file, const char *name) {
  if (file == nullptr || name == nullptr) return nullptr;
  for (const HeaderField &field : file->fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// These three judge by the first bytes and not by the file name, and a match does not promise that
// WaveformFileOpenRead accepts the rest of the header.
int IsSphereFile(const char *file_name) { return file_is(file_name, stream_is_sphere); }
int IsRiffFile(const char *file_name) { return file_is(file_name, stream_is_riff); }
int IsSndFile(const char *file_name) {
  return file_is(file_name, [](FILE *f) { return snd_stream_has_header(f) != 0; });
}
