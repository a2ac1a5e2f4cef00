#pragma once
// Text data files of a package may be shipped enciphered. CFile reads such a file character by
// character and gives the same characters whether the file is plain or enciphered; it recognises
// an enciphered file by its header line. Other readers keep enciphered byte strings inside binary
// files and decrypt them with decrypt_bytes. MixedModeFile is the thin file object under CFile
// and several binary readers.
//
// The cipher is OBFUSCATION, NOT PROTECTION: its substitution table is a key built into the
// library, so anyone with the library can read the files. A deployment may name its own table
// file in the environment variable VOXIRA_CIPHER_TABLE (512 bytes: row 0 then row 1, each row a
// permutation of 0..255); without it the built-in table is used. The library only reads
// enciphered data; it has no writer for it.

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The first line of an enciphered file.
inline constexpr const char *kEncipheredFileHeader = "<Voxira Encrypted File Version 1.0>";
// The variable that names a deployment's own substitution table file.
inline constexpr const char *kCipherTableVariable = "VOXIRA_CIPHER_TABLE";

// A file opened for binary reading, with line, character and big-endian item reads. A read-only
// mode opens only a regular file (through open_input_file). Each read
// gives the warning "NULL fp" under its own name when the file is not open.
class MixedModeFile {
 public:
  MixedModeFile(const char *path, int *ok);
  MixedModeFile(const char *path, const char *mode, int *ok);
  virtual ~MixedModeFile();
  MixedModeFile(const MixedModeFile &) = delete;
  MixedModeFile &operator=(const MixedModeFile &) = delete;

  // Reads up to a line feed (not stored), dropping carriage returns; at most size - 1 characters
  // are stored and the rest of a longer line is left for the next call. Null at the end of the
  // file when nothing was read (the buffer then holds an empty string).
  char *Gets(char *buffer, int size);
  // Big-endian items, through mi_fread.
  std::size_t Read(void *buffer, std::size_t item_size, std::size_t count);
  // The next byte 0..255, or -1 at the end of the file (also when the file is not open).
  int Getc();
  void Ungetc(int byte);
  void Rewind();

  bool IsOpen() const { return file_ != nullptr; }

 private:
  std::FILE *file_ = nullptr;
};

struct CFile {
  MixedModeFile *file;
  int enciphered;    // 1 when the header line was found
  int buffer[1000];  // decrypted characters, each 0..255
  int count;         // characters in the buffer
  int position;      // index of the next character to hand out
  int end_of_file;   // set when a refill found no further line; cleared by an unget
};

// Nothing when the file cannot be opened.
CFile *CFileOpen(const char *path);
// The next character 0..255, or -1 at the end of the file.
int CFileGetc(CFile *cfile);
void CFileUngetc(int character, CFile *cfile);
// A 32-bit integer: from a plain file most significant byte first, from an enciphered one least
// significant first. 1 when read, else 0.
int CFileReadInt(CFile *cfile, std::int32_t *value);
// Line reading of a plain file. An enciphered file has none: NON-FATAL error and null.
char *CFileFgets(CFile *cfile, char *buffer, int size);
void CFileClose(CFile *cfile);

// The 32-bit word whose bytes, in memory order, are the token's digit pairs in order (the first
// pair is the least significant byte); ok 0 and result 0 unless the token is exactly eight
// hexadecimal digits.
std::uint32_t hex_token_to_word(const char *token, int *ok);
// Parses one line of an enciphered file (its trailing character already dropped): the count N
// from the first token, then N cipher bytes into bytes_out (room for 256). 1 or 0.
int hex_string_to_byte_array(unsigned char *bytes_out, const char *text, int *n);
// Decrypts n (at most 874) cipher bytes with row `row` of the table into plain_out (room for
// n + 1), NUL-terminated; 1 or 0 for a damaged or foreign line.
int decrypt_bytes(const unsigned char *cipher_bytes, int n, int row, int *plain_count,
                  unsigned char *plain_out);
// S[row][byte] of the active substitution table.
int substitution_lookup(int byte, int row);

struct SubstitutionTable {
  unsigned char rows[2][256];
};
// The table compiled into the library, the default of the setting.
const SubstitutionTable &builtin_substitution_table();
// Reads a table file: exactly 512 bytes, each row a permutation of 0..255. False with the reason
// when the file does not qualify.
bool load_substitution_table(const char *path, SubstitutionTable *table, const char **reason);
