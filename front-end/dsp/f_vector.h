#pragma once
// Small typed records of the front end and the model code: float vectors, integer vectors,
// weight vectors with a start offset, and vectors of such vectors. Each begins with a type tag
// and a length so that a reader can check what it was handed. The front end's data files
// (windows, filterbanks, transforms, weights, codebooks) are plain text files of these records,
// opened by one retrying opener. Records and their data are charged to the account "Front End".

#include <cstdint>
#include <cstdio>

inline constexpr const char *FRONT_END_ACCOUNT = "Front End";

// Type tags. The codebook records share the scheme with tags of their own.
enum : int {
  F_VECTOR_TYPE = 0,
  VECTOR_OF_F_VECTORS_TYPE = 1,
  VECTOR_OF_OFFSET_F_VECTORS_TYPE = 2,
  OFFSET_F_VECTOR_TYPE = 3,
  I16_VECTOR_TYPE = 4,
  I32_VECTOR_TYPE = 5,
  I32_VECTOR_SECOND_TYPE = 10,  // the second integer kind of the compute structures
};

struct F_VECTOR {
  int type;
  int length;
  char *name;     // the shared "undefined" or an owned copy
  float *values;  // null when the length is 0
};

struct I16_VECTOR {
  int type;
  int length;
  char *name;
  int16_t *values;
};

struct I32_VECTOR {
  int type;  // I32_VECTOR_TYPE or I32_VECTOR_SECOND_TYPE
  int length;
  char *name;
  int32_t *values;
};

struct OFFSET_F_VECTOR {
  int type;
  int length;
  float *values;
  int offset;  // index of the first element of the larger array that the weights apply to
};

struct VECTOR_OF_F_VECTORS {
  int type;
  int length;
  F_VECTOR **vectors;  // length slots, null until filled
};

struct VECTOR_OF_OFFSET_F_VECTORS {
  int type;
  int length;
  OFFSET_F_VECTOR **vectors;
};

// The shared name of vectors made without one; never freed.
extern char undefined_vector_name[];

// Constructors: all data start at zero. A negative length is refused (null).
F_VECTOR *alloc_f_vector(int n);
F_VECTOR *alloc_named_f_vector(int n, const char *name);
I16_VECTOR *alloc_i16_vector(int n, const char *name);
// type is I32_VECTOR_TYPE or I32_VECTOR_SECOND_TYPE.
I32_VECTOR *alloc_i32_vector(int n, const char *name, int type = I32_VECTOR_TYPE);
OFFSET_F_VECTOR *alloc_offset_f_vector(int n);
VECTOR_OF_F_VECTORS *alloc_vector_of_f_vectors(int m);
VECTOR_OF_OFFSET_F_VECTORS *alloc_vector_of_offset_f_vectors(int m);
VECTOR_OF_F_VECTORS *alloc_vector_of_f_vectors_of_size(int m, int n);

// A new vector named "undefined" with the same values.
F_VECTOR *copy_f_vector(const F_VECTOR *vector);

// Destructors free the data, an owned name and the record; null is allowed. The vector
// destructors free every member present.
void free_f_vector(F_VECTOR *vector);
void free_f_vector(I32_VECTOR *vector);
void free_i16_vector(I16_VECTOR *vector);
void free_offset_f_vector(OFFSET_F_VECTOR *vector);
void free_vector_of_f_vectors(VECTOR_OF_F_VECTORS *vectors);
void free_vector_of_offset_f_vectors(VECTOR_OF_OFFSET_F_VECTORS *vectors);

// Opens a data file for reading, trying 10 times one second apart (through platform_sleep_ms)
// with a line on standard error for each failure. Null when it never opens or path is null. A
// regular file or a pipe is read (open_input_file); a name of any other kind (a directory, a
// device) is refused at once with the final warning, since waiting does not change it.
FILE *open_data_file(const char *path);

// Reads whitespace-separated numbers of a text vector file, independently of the locale: integers
// as decimal (an optional sign, digits), floats as "%f" reads them (ScanFloatC), except that a
// value beyond the float range is refused rather than read as infinity. A token must be a number
// whole; one longer than 1023 characters fails this and every later read. Knows how many
// bytes remain so that counts can be checked before anything is allocated; a stream of unknown
// size (a pipe) cannot be checked, so the readers allocate only for what has arrived.
class VectorTextReader {
 public:
  explicit VectorTextReader(FILE *file);
  bool read_long(long *value);
  bool read_float(float *value);
  // True when count values (each at least one character and a separator) could still follow
  // and count fits an int.
  bool plausible_count(long count) const;

 private:
  bool next_token(char *buffer, int size);
  FILE *file_;
  long remaining_;
  bool failed_ = false;
};

// Body readers (after the file type): they give the WARNING "error in reading in vector from
// file \n" under "99.9" and null on a value that can't be read or a count the file can't hold.
F_VECTOR *read_f_vector_body(VectorTextReader &reader);
VECTOR_OF_F_VECTORS *read_vector_of_f_vectors_body(VectorTextReader &reader);
VECTOR_OF_OFFSET_F_VECTORS *read_vector_of_offset_f_vectors_body(VectorTextReader &reader);

// Reads the file type; a missing or different one gives the WARNING "error in header: trying to
// read vector with wrong file type <path>\n" under "99.9" and false.
bool read_vector_file_type(VectorTextReader &reader, long expected_type, const char *path);

// Whole-file readers: open with open_data_file, check the file type, read the body, close.
// Vectors read from files are named "undefined".
F_VECTOR *read_f_vector_file(const char *path);
VECTOR_OF_F_VECTORS *read_vector_of_f_vectors_file(const char *path);
VECTOR_OF_OFFSET_F_VECTORS *read_vector_of_offset_f_vectors_file(const char *path);
