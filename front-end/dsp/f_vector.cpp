#include "front-end/dsp/f_vector.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

#include "platform/sleep.h"
#include "utilities/c_locale.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

char undefined_vector_name[] = "undefined";

namespace {

constexpr const char *READER_NAME = "99.9";
constexpr int OPEN_ATTEMPTS = 10;
constexpr unsigned OPEN_RETRY_DELAY_MS = 1000;
// "%f" and "%ld" read numbers of any length; this holds the longest exact decimal of a float
// (some 150 characters) with room to spare.
constexpr int NUMBER_TOKEN_SIZE = 1024;

template <typename T>
T *alloc_record() {
  return static_cast<T *>(CALLOC(1, sizeof(T), FRONT_END_ACCOUNT));
}

// Zeroed data of n elements; no block at all for n = 0, since a zero-sized request is refused.
template <typename T>
T *alloc_values(int n) {
  if (n <= 0) return nullptr;
  return static_cast<T *>(CALLOC(static_cast<std::size_t>(n), sizeof(T), FRONT_END_ACCOUNT));
}

char *own_name(const char *name) {
  if (name == nullptr || name == undefined_vector_name) return undefined_vector_name;
  return STRDUP(name);
}

void free_name(char *name) {
  if (name != undefined_vector_name) FREE(name);
}

void report_read_error() {
  report_warning(READER_NAME, "error in reading in vector from file \n");
}

}  // namespace

F_VECTOR *alloc_named_f_vector(int n, const char *name) {
  if (n < 0) return nullptr;
  F_VECTOR *vector = alloc_record<F_VECTOR>();
  vector->type = F_VECTOR_TYPE;
  vector->length = n;
  vector->name = own_name(name);
  vector->values = alloc_values<float>(n);
  return vector;
}

F_VECTOR *alloc_f_vector(int n) {
  return alloc_named_f_vector(n, nullptr);
}

I16_VECTOR *alloc_i16_vector(int n, const char *name) {
  if (n < 0) return nullptr;
  I16_VECTOR *vector = alloc_record<I16_VECTOR>();
  vector->type = I16_VECTOR_TYPE;
  vector->length = n;
  vector->name = own_name(name);
  vector->values = alloc_values<int16_t>(n);
  return vector;
}

I32_VECTOR *alloc_i32_vector(int n, const char *name, int type) {
  if (n < 0 || (type != I32_VECTOR_TYPE && type != I32_VECTOR_SECOND_TYPE)) return nullptr;
  I32_VECTOR *vector = alloc_record<I32_VECTOR>();
  vector->type = type;
  vector->length = n;
  vector->name = own_name(name);
  vector->values = alloc_values<int32_t>(n);
  return vector;
}

OFFSET_F_VECTOR *alloc_offset_f_vector(int n) {
  if (n < 0) return nullptr;
  OFFSET_F_VECTOR *vector = alloc_record<OFFSET_F_VECTOR>();
  vector->type = OFFSET_F_VECTOR_TYPE;
  vector->length = n;
  vector->values = alloc_values<float>(n);
  vector->offset = 0;
  return vector;
}

VECTOR_OF_F_VECTORS *alloc_vector_of_f_vectors(int m) {
  if (m < 0) return nullptr;
  VECTOR_OF_F_VECTORS *vectors = alloc_record<VECTOR_OF_F_VECTORS>();
  vectors->type = VECTOR_OF_F_VECTORS_TYPE;
  vectors->length = m;
  vectors->vectors = alloc_values<F_VECTOR *>(m);
  return vectors;
}

VECTOR_OF_OFFSET_F_VECTORS *alloc_vector_of_offset_f_vectors(int m) {
  if (m < 0) return nullptr;
  VECTOR_OF_OFFSET_F_VECTORS *vectors = alloc_record<VECTOR_OF_OFFSET_F_VECTORS>();
  vectors->type = VECTOR_OF_OFFSET_F_VECTORS_TYPE;
  vectors->length = m;
  vectors->vectors = alloc_values<OFFSET_F_VECTOR *>(m);
  return vectors;
}

VECTOR_OF_F_VECTORS *alloc_vector_of_f_vectors_of_size(int m, int n) {
  if (n < 0) return nullptr;
  VECTOR_OF_F_VECTORS *vectors = alloc_vector_of_f_vectors(m);
  if (vectors == nullptr) return nullptr;
  for (int i = 0; i < m; ++i) vectors->vectors[i] = alloc_f_vector(n);
  return vectors;
}

F_VECTOR *copy_f_vector(const F_VECTOR *vector) {
  if (vector == nullptr) return nullptr;
  F_VECTOR *copy = alloc_f_vector(vector->length);
  if (vector->length > 0) {
    std::memcpy(copy->values, vector->values, sizeof(float) * static_cast<std::size_t>(vector->length));
  }
  return copy;
}

void free_f_vector(F_VECTOR *vector) {
  if (vector == nullptr) return;
  FREE(vector->values);
  free_name(vector->name);
  FREE(vector);
}

void free_f_vector(I32_VECTOR *vector) {
  if (vector == nullptr) return;
  FREE(vector->values);
  free_name(vector->name);
  FREE(vector);
}

void free_i16_vector(I16_VECTOR *vector) {
  if (vector == nullptr) return;
  FREE(vector->values);
  free_name(vector->name);
  FREE(vector);
}

void free_offset_f_vector(OFFSET_F_VECTOR *vector) {
  if (vector == nullptr) return;
  FREE(vector->values);
  FREE(vector);
}

void free_vector_of_f_vectors(VECTOR_OF_F_VECTORS *vectors) {
  if (vectors == nullptr) return;
  for (int i = 0; i < vectors->length; ++i) free_f_vector(vectors->vectors[i]);
  FREE(vectors->vectors);
  FREE(vectors);
}

void free_vector_of_offset_f_vectors(VECTOR_OF_OFFSET_F_VECTORS *vectors) {
  if (vectors == nullptr) return;
  for (int i = 0; i < vectors->length; ++i) free_offset_f_vector(vectors->vectors[i]);
  FREE(vectors->vectors);
  FREE(vectors);
}

FILE *open_data_file(const char *path) {
  if (path == nullptr) {
    std::fflush(stdout);
    std::fprintf(stderr, "Filename = NULL...abort\n");
    std::fflush(stderr);
    return nullptr;
  }
  // A vector may come through a pipe; a device or a directory never holds one.
  FILE *file = open_input_file(path, InputKind::kRegularFileOrPipe);
  if (file != nullptr) return file;
  for (int wait = 1;; ++wait) {
    if (errno == EISDIR || errno == EINVAL) {
      // The name is there but of a kind that waiting will not change.
      std::fflush(stdout);
      std::fprintf(stderr, "***WARNING***: Can't open %s...aborting and skipping file\n", path);
      std::fflush(stderr);
      return nullptr;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "Can't open %s...abort\n", path);
    std::fflush(stderr);
    platform_sleep_ms(OPEN_RETRY_DELAY_MS);
    if (wait == OPEN_ATTEMPTS) {
      std::fprintf(stderr, "***WARNING***: Can't open %s...aborting and skipping file\n", path);
      return nullptr;
    }
    file = open_input_file(path, InputKind::kRegularFileOrPipe);
    if (file != nullptr) return file;
  }
}

VectorTextReader::VectorTextReader(FILE *file) : file_(file), remaining_(LONG_MAX) {
  struct stat info;
  if (file != nullptr && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
    const long position = std::ftell(file);
    if (position >= 0 && position <= info.st_size) remaining_ = static_cast<long>(info.st_size - position);
  }
}

namespace {
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

// One whitespace-separated token; false at end of file or for a token longer than the buffer.
// A token past the buffer ends the reading at once: what follows is never looked at (a pipe may
// carry an endless token). Blanks before a token are not bounded, as "%f" skips any number of
// them, but a pipe that stops delivering them ends the read through its wait limit.
bool VectorTextReader::next_token(char *buffer, int size) {
  if (failed_) return false;
  int c;
  do {
    c = std::getc(file_);
    if (c != EOF && remaining_ > 0) --remaining_;
  } while (is_blank(c));
  int used = 0;
  while (c != EOF && !is_blank(c)) {
    if (used >= size - 1) {
      failed_ = true;
      return false;
    }
    buffer[used++] = static_cast<char>(c);
    c = std::getc(file_);
    if (c != EOF && remaining_ > 0) --remaining_;
  }
  buffer[used] = '\0';
  return used > 0;
}

bool VectorTextReader::read_long(long *value) {
  char token[NUMBER_TOKEN_SIZE];
  if (file_ == nullptr || !next_token(token, sizeof token)) return false;
  const char *begin = token;
  if (*begin == '+' && begin[1] != '-') ++begin;
  const char *end = token + std::strlen(token);
  auto [ptr, ec] = std::from_chars(begin, end, *value);
  return ec == std::errc() && ptr == end && begin != end;
}

bool VectorTextReader::read_float(float *value) {
  char token[NUMBER_TOKEN_SIZE];
  if (file_ == nullptr || !next_token(token, sizeof token)) return false;
  float parsed = 0.0f;
  const char *end = nullptr;
  if (!ScanFloatC(token, &parsed, &end) || *end != '\0') return false;
  // Infinity only when the token says so: a magnitude beyond the float range is refused.
  if (std::isinf(parsed) && std::strpbrk(token, "iI") == nullptr) return false;
  *value = parsed;
  return true;
}

bool VectorTextReader::plausible_count(long count) const {
  return count >= 0 && count <= INT_MAX && count <= remaining_ / 2 + 1;
}

bool read_vector_file_type(VectorTextReader &reader, long expected_type, const char *path) {
  long type = 0;
  if (!reader.read_long(&type) || type != expected_type) {
    report_warning(READER_NAME, "error in header: trying to read vector with wrong file type %s\n", path);
    return false;
  }
  return true;
}

namespace {

bool read_length(VectorTextReader &reader, int *length) {
  long n = 0;
  if (!reader.read_long(&n) || !reader.plausible_count(n)) return false;
  *length = static_cast<int>(n);
  return true;
}

// The n values that follow, gathered before their record is allocated: from a pipe a count is
// believed only as far as the values arrive (a failed allocation would end the process).
bool read_floats(VectorTextReader &reader, int n, std::vector<float> *values) {
  try {
    for (int i = 0; i < n; ++i) {
      float value = 0.0f;
      if (!reader.read_float(&value)) return false;
      values->push_back(value);
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

void copy_values(const std::vector<float> &values, float *out) {
  if (!values.empty()) std::memcpy(out, values.data(), sizeof(float) * values.size());
}

F_VECTOR *read_f_vector_values(VectorTextReader &reader) {
  int n = 0;
  std::vector<float> values;
  if (!read_length(reader, &n) || !read_floats(reader, n, &values)) return nullptr;
  F_VECTOR *vector = alloc_f_vector(n);
  copy_values(values, vector->values);
  return vector;
}

// Collects the members read by read_one (null on a fault) before the outer record is allocated,
// for the same reason; false after freeing what was read.
template <typename Member, typename ReadOne, typename FreeOne>
bool read_members(int m, std::vector<Member *> *members, ReadOne read_one, FreeOne free_one) {
  bool ok = true;
  try {
    for (int i = 0; i < m && ok; ++i) {
      // Room first, so that a failed growth never loses a member already read.
      if (members->size() == members->capacity()) members->reserve(2 * members->size() + 8);
      Member *member = read_one();
      ok = member != nullptr;
      if (ok) members->push_back(member);
    }
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  if (!ok) {
    for (Member *member : *members) free_one(member);
  }
  return ok;
}

OFFSET_F_VECTOR *read_offset_f_vector(VectorTextReader &reader) {
  long offset = 0;
  int n = 0;
  std::vector<float> values;
  // An offset indexes a larger array, so a negative one or one beyond an int is refused here.
  if (!reader.read_long(&offset) || offset < 0 || offset > INT_MAX || !read_length(reader, &n) ||
      !read_floats(reader, n, &values)) {
    return nullptr;
  }
  OFFSET_F_VECTOR *vector = alloc_offset_f_vector(n);
  vector->offset = static_cast<int>(offset);
  copy_values(values, vector->values);
  return vector;
}

}  // namespace

F_VECTOR *read_f_vector_body(VectorTextReader &reader) {
  F_VECTOR *vector = read_f_vector_values(reader);
  if (vector == nullptr) report_read_error();
  return vector;
}

VECTOR_OF_F_VECTORS *read_vector_of_f_vectors_body(VectorTextReader &reader) {
  int m = 0;
  if (!read_length(reader, &m)) {
    report_read_error();
    return nullptr;
  }
  std::vector<F_VECTOR *> members;
  if (!read_members(
          m, &members, [&reader] { return read_f_vector_values(reader); },
          [](F_VECTOR *vector) { free_f_vector(vector); })) {
    report_read_error();
    return nullptr;
  }
  VECTOR_OF_F_VECTORS *vectors = alloc_vector_of_f_vectors(m);
  for (int i = 0; i < m; ++i) vectors->vectors[i] = members[static_cast<std::size_t>(i)];
  return vectors;
}

VECTOR_OF_OFFSET_F_VECTORS *read_vector_of_offset_f_vectors_body(VectorTextReader &reader) {
  int m = 0;
  if (!read_length(reader, &m)) {
    report_read_error();
    return nullptr;
  }
  std::vector<OFFSET_F_VECTOR *> members;
  if (!read_members(
          m, &members, [&reader] { return read_offset_f_vector(reader); },
          [](OFFSET_F_VECTOR *vector) { free_offset_f_vector(vector); })) {
    report_read_error();
    return nullptr;
  }
  VECTOR_OF_OFFSET_F_VECTORS *vectors = alloc_vector_of_offset_f_vectors(m);
  for (int i = 0; i < m; ++i) vectors->vectors[i] = members[static_cast<std::size_t>(i)];
  return vectors;
}

namespace {

template <typename Record, typename Body>
Record *read_vector_file(const char *path, long type, Body body) {
  FILE *file = open_data_file(path);
  if (file == nullptr) return nullptr;
  VectorTextReader reader(file);
  Record *record = nullptr;
  if (read_vector_file_type(reader, type, path)) record = body(reader);
  std::fclose(file);
  return record;
}

}  // namespace

F_VECTOR *read_f_vector_file(const char *path) {
  return read_vector_file<F_VECTOR>(path, F_VECTOR_TYPE, read_f_vector_body);
}

VECTOR_OF_F_VECTORS *read_vector_of_f_vectors_file(const char *path) {
  return read_vector_file<VECTOR_OF_F_VECTORS>(path, VECTOR_OF_F_VECTORS_TYPE, read_vector_of_f_vectors_body);
}

VECTOR_OF_OFFSET_F_VECTORS *read_vector_of_offset_f_vectors_file(const char *path) {
  return read_vector_file<VECTOR_OF_OFFSET_F_VECTORS>(path, VECTOR_OF_OFFSET_F_VECTORS_TYPE,
                                                      read_vector_of_offset_f_vectors_body);
}
