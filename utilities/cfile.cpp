/*
 * Reads text data files that are plain or enciphered and hides the difference from the caller.
 * CFileOpen looks at the first line and sets a flag that the later reads branch on: a plain file
 * goes straight to MixedModeFile, an enciphered one through refresh_buffer. That takes one line at
 * a time, turns its hexadecimal tokens into bytes, decrypts them and appends the result to the
 * unread characters in the CFile. Decryption looks bytes up in one substitution table per process,
 * chosen at the first lookup, so the environment variable must be set before then.
 */
#include "utilities/cfile.h"

#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "utilities/binary_io.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr int kBufferLimit = 997;     // characters a CFile buffer may hold
constexpr int kLineBuffer = 1000;     // an enciphered line holds at most 999 characters
constexpr int kHeaderBuffer = 100;
constexpr int kMaxCipherBytes = 874;

// The built-in substitution table: two fixed permutations of 0..255 made by a seeded shuffle.
// This is obfuscation, not protection: the key ships with every copy of the library.
constexpr SubstitutionTable make_builtin_table() {
  SubstitutionTable table{};
  // The state runs on from row 0 into row 1, so the rows differ. Another seed, shift or loop order
  // would give another table, and files enciphered for this one would no longer decrypt.
  std::uint32_t state = 0x6D697672u;
  for (auto &row : table.rows) {
    for (int i = 0; i < 256; ++i) row[i] = static_cast<unsigned char>(i);
    for (int i = 255; i > 0; --i) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      int j = static_cast<int>(state % static_cast<std::uint32_t>(i + 1));
      unsigned char t = row[i];
      row[i] = row[j];
      row[j] = t;
    }
  }
  return table;
}

constexpr SubstitutionTable kBuiltinTable = make_builtin_table();

// The table in use: the file named by the setting when there is one and it qualifies, else the
// built-in table. Read once, at first use.
const SubstitutionTable &active_table() {
  // A local static is initialised once even when several threads arrive together; a later change
  // of the variable has no effect.
  static const SubstitutionTable table = [] {
    std::optional<std::string> path = platform_getenv(kCipherTableVariable);
    // An unset and an empty variable both select the built-in table without a message; a named
    // file that fails gives an error first.
    if (!path || path->empty()) return kBuiltinTable;
    SubstitutionTable loaded{};
    const char *reason = "";
    if (load_substitution_table(path->c_str(), &loaded, &reason)) return loaded;
    report_nonfatal_error("substitution_lookup",
                          "Cannot use the cipher table \"%s\" named by %s (%s); using the built-in "
                          "table.\n",
                          path->c_str(), kCipherTableVariable, reason);
    return kBuiltinTable;
  }();
  return table;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a character that passed is_hex_digit: anything not caught by the first two branches is
// treated as 'A'..'F', so 'F' gives 15.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\b' || c == '\r'; }

// The next token of the text from *cursor on: its start and length; false when none is left.
bool next_token(const char **cursor, const char **start, std::size_t *length) {
  // The text is not changed: a token is handed out as a pointer into it and a length, and both
  // stay as they were when the result is false.
  const char *p = *cursor;
  while (*p != '\0' && is_separator(*p)) ++p;
  if (*p == '\0') {
    *cursor = p;
    return false;
  }
  *start = p;
  while (*p != '\0' && !is_separator(*p)) ++p;
  *length = static_cast<std::size_t>(p - *start);
  *cursor = p;
  return true;
}

// A token as a word, with the same rule as hex_token_to_word.
std::uint32_t token_word(const char *start, std::size_t length, int *ok) {
  char token[9];
  // Tested before the copy, since token has room for 8 characters and the terminator only.
  if (length != 8) {
    *ok = 0;
    return 0;
  }
  std::memcpy(token, start, 8);
  token[8] = '\0';
  return hex_token_to_word(token, ok);
}

// Refills an enciphered CFile until it holds `needed` unread characters; 0 at the end of the
// file (the characters already buffered stay). A damaged line adds nothing.
int refresh_buffer(CFile *cfile, int needed) {
  // One line may give fewer characters than needed, or none when it is damaged, so lines are read
  // until enough are there.
  while (cfile->count - cfile->position < needed) {
    char line[kLineBuffer];
    if (cfile->file->Gets(line, kLineBuffer) == nullptr) {
      cfile->end_of_file = 1;
      return 0;
    }
    std::size_t length = std::strlen(line);
    if (length > 0) line[length - 1] = '\0';  // each line ends with one character after its tokens
    unsigned char cipher[256];
    int n = 0;
    if (!hex_string_to_byte_array(cipher, line, &n)) continue;
    unsigned char plain[256 + 1];
    int plain_count = 0;
    if (!decrypt_bytes(cipher, n, 0, &plain_count, plain)) continue;
    int unread = cfile->count - cfile->position;
    // The callers ask for 1 or 4 characters, so at most 3 are unread here, and a count of at most
    // 255 cipher bytes gives at most 226 characters: 28 groups of 8 and a last one of 2.
    if (unread + plain_count > kBufferLimit) {
      report_nonfatal_error("RefreshBuffer", "Buffer size %d too big\n", plain_count);
      continue;
    }
    std::memmove(cfile->buffer, cfile->buffer + cfile->position,
                 static_cast<std::size_t>(unread) * sizeof(int));
    for (int i = 0; i < plain_count; ++i) cfile->buffer[unread + i] = plain[i];
    cfile->count = unread + plain_count;
    cfile->position = 0;
  }
  return 1;
}

}  // namespace

const SubstitutionTable &builtin_substitution_table() { return kBuiltinTable; }

bool load_substitution_table(const char *path, SubstitutionTable *table, const char **reason) {
  const char *why = nullptr;
  std::FILE *file = open_input_file(path);
  SubstitutionTable loaded{};
  if (file == nullptr) {
    why = "cannot open the file";
  } else {
    std::size_t got = std::fread(loaded.rows, 1, sizeof loaded.rows, file);
    // A further byte shows a file of 513 bytes or more, which the fread count alone would miss.
    bool longer = std::fgetc(file) != EOF;
    std::fclose(file);
    if (got != sizeof loaded.rows || longer) {
      why = "the file must hold exactly 512 bytes";
    } else {
      for (const auto &row : loaded.rows) {
        bool seen[256] = {};
        for (unsigned char value : row) {
          // 256 values without a repeat must cover 0..255, so looking for duplicates is enough.
          if (seen[value]) why = "a row is not a permutation of 0..255";
          seen[value] = true;
        }
      }
    }
  }
  // The caller's table is written only after all checks have passed. The reason is a string
  // literal, so it must not be freed.
  if (why != nullptr) {
    if (reason != nullptr) *reason = why;
    return false;
  }
  *table = loaded;
  return true;
}

int substitution_lookup(int byte, int row) {
  // Both arguments index the array directly, so values outside it are fatal errors, not failures
  // the caller can test for.
  if (byte < 0 || byte > 255) report_fatal_error("substitution_lookup", "illegal byte (%d)\n", byte);
  if (row != 0 && row != 1) report_fatal_error("substitution_lookup", "illegal type (%d)\n", row);
  return active_table().rows[row][byte];
}

std::uint32_t hex_token_to_word(const char *token, int *ok) {
  int dummy = 0;
  if (ok == nullptr) ok = &dummy;
  *ok = 0;
  if (token == nullptr) return 0;
  for (int i = 0; i < 8; ++i) {
    if (!is_hex_digit(token[i])) return 0;
  }
  if (token[8] != '\0') return 0;
  std::uint32_t word = 0;
  for (int pair = 0; pair < 4; ++pair) {
    // "01020304" gives the bytes 1, 2, 3, 4 and so the word 0x04030201.
    auto byte = static_cast<std::uint32_t>(hex_value(token[2 * pair]) * 16 + hex_value(token[2 * pair + 1]));
    word |= byte << (8 * pair);
  }
  *ok = 1;
  return word;
}

int hex_string_to_byte_array(unsigned char *bytes_out, const char *text, int *n) {
  const char *who = "hex_string_to_byte_array";
  if (text == nullptr) {
    report_nonfatal_error(who, "NULL string pointer\n");
    return 0;
  }
  if (n == nullptr) {
    report_nonfatal_error(who, "NULL length pointer\n");
    return 0;
  }
  std::size_t length = std::strlen(text);
  if (length > 1000) {
    report_nonfatal_error(who, "string too long (%d)\n", static_cast<int>(length));
    return 0;
  }
  const char *cursor = text;
  const char *start = nullptr;
  std::size_t token_length = 0;
  if (!next_token(&cursor, &start, &token_length)) {
    report_nonfatal_error(who, "failed finding any fields\n");
    return 0;
  }
  int ok = 0;
  std::uint32_t header = token_word(start, token_length, &ok);
  if (!ok) {
    report_nonfatal_error(who, "malformed count token \"%.*s\"\n", static_cast<int>(token_length < 16 ? token_length : 16),
                          start);
    return 0;
  }
  // The count is the third digit pair: "00000A00" gives 10, hence (10 + 3) / 4 = 3 data tokens, of
  // which the last supplies 2 bytes.
  int count = static_cast<int>((header >> 16) & 0xFFu);
  int tokens = (count + 3) / 4;
  for (int t = 0; t < tokens; ++t) {
    if (!next_token(&cursor, &start, &token_length)) {
      report_nonfatal_error(who, "missing data token %d of %d\n", t + 1, tokens);
      return 0;
    }
    std::uint32_t word = token_word(start, token_length, &ok);
    if (!ok) {
      report_nonfatal_error(who, "malformed data token \"%.*s\"\n",
                            static_cast<int>(token_length < 16 ? token_length : 16), start);
      return 0;
    }
    for (int k = 0; k < 4 && 4 * t + k < count; ++k) {
      bytes_out[4 * t + k] = static_cast<unsigned char>((word >> (8 * k)) & 0xFFu);
    }
  }
  *n = count;
  return 1;
}

int decrypt_bytes(const unsigned char *cipher_bytes, int n, int row, int *plain_count,
                  unsigned char *plain_out) {
  const char *who = "decrypt_bytes";
  if (n > kMaxCipherBytes || n < 0) {
    report_nonfatal_error(who, "too long (%d)\n", n);
    return 0;
  }
  if (n > 0 && (cipher_bytes == nullptr || plain_out == nullptr)) return 0;
  // Groups of eight data bytes and a flag byte; a shorter last group of k bytes holds k - 1 data
  // bytes and its flag byte.
  int out = 0;
  int previous = 0;  // the previous data byte as stored
  for (int i = 0; i < n;) {
    // With n = 12 the groups are 9 and 3 bytes, giving 8 + 2 = 10 characters; a last group of 1
    // byte is a flag byte alone and gives none.
    int group = n - i < 9 ? n - i : 9;
    int flags = cipher_bytes[i + group - 1];
    for (int j = 0; j < group - 1; ++j) {
      int c = cipher_bytes[i + j];
      // Each character is the looked-up value minus the cipher byte before it, modulo 256, and the
      // flag bit tells whether the 256 is to be added. For a looked-up 10 after a cipher byte of
      // 200 the difference is -190: with the flag it becomes 66, without it the line is rejected.
      int v = substitution_lookup(c, row) - previous;
      if ((flags >> j) & 1) v += 256;
      if (v < 0 || v > 255) {
        report_nonfatal_error(who, "checksum error\n");
        return 0;
      }
      plain_out[out++] = static_cast<unsigned char>(v);
      // The cipher byte, not the character, is carried on, also across groups.
      previous = c;
    }
    i += group;
  }
  if (plain_out != nullptr) plain_out[out] = '\0';
  if (plain_count != nullptr) *plain_count = out;
  return 1;
}

MixedModeFile::MixedModeFile(const char *path, int *ok) : MixedModeFile(path, "rb", ok) {}

MixedModeFile::MixedModeFile(const char *path, const char *mode, int *ok) {
  if (mode == nullptr) mode = "rb";
  if (path != nullptr) file_ = is_read_only_mode(mode) ? open_input_file(path) : std::fopen(path, mode);
  if (ok != nullptr) *ok = file_ != nullptr ? 1 : 0;
}

MixedModeFile::~MixedModeFile() {
  if (file_ != nullptr) std::fclose(file_);
}

char *MixedModeFile::Gets(char *buffer, int size) {
  if (file_ == nullptr) {
    report_warning("MixedModeFile::Gets", "NULL fp\n");
    return nullptr;
  }
  if (buffer == nullptr || size < 1) return nullptr;
  int stored = 0;
  bool read_any = false;
  // Dropped carriage returns do not count towards the size. An empty line gives an empty string
  // and a last line without a line feed is still returned; the result is null only when not one
  // byte was read.
  while (stored < size - 1) {
    int c = std::getc(file_);
    if (c == EOF) break;
    read_any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return read_any ? buffer : nullptr;
}

std::size_t MixedModeFile::Read(void *buffer, std::size_t item_size, std::size_t count) {
  if (file_ == nullptr) {
    report_warning("MixedModeFile::Read", "NULL fp\n");
    return 0;
  }
  return mi_fread(buffer, item_size, count, file_);
}

int MixedModeFile::Getc() {
  if (file_ == nullptr) {
    report_warning("MixedModeFile::Getc", "NULL fp\n");
    return -1;
  }
  int c = std::getc(file_);
  return c == EOF ? -1 : c;
}

void MixedModeFile::Ungetc(int byte) {
  if (file_ == nullptr) {
    report_warning("MixedModeFile::Ungetc", "NULL fp\n");
    return;
  }
  // Ignoring other values lets a caller push back the -1 that Getc gave at the end of the file.
  if (byte >= 0 && byte <= 255) std::ungetc(byte, file_);
}

void MixedModeFile::Rewind() {
  if (file_ == nullptr) {
    report_warning("MixedModeFile::Rewind", "NULL fp\n");
    return;
  }
  std::rewind(file_);
}

CFile *CFileOpen(const char *path) {
  auto *cfile = static_cast<CFile *>(CALLOC(1, sizeof(CFile), "CFile"));
  if (cfile == nullptr) {
    report_warning("CFileOpen", "newCFileStruct() returned NULL\n");
    return nullptr;
  }
  int ok = 0;
  cfile->file = new MixedModeFile(path, &ok);
  if (!ok) {
    delete cfile->file;
    FREEAndCheck(cfile, sizeof(CFile), "CFile");
    return nullptr;
  }
  char header[kHeaderBuffer];
  // Gets drops a carriage return, so the header is also recognised with CR LF line ends. In a
  // plain file this line is data, hence the rewind.
  if (cfile->file->Gets(header, kHeaderBuffer) != nullptr && std::strcmp(header, kEncipheredFileHeader) == 0) {
    cfile->enciphered = 1;
  } else {
    cfile->file->Rewind();
  }
  return cfile;
}

int CFileGetc(CFile *cfile) {
  if (cfile == nullptr) return -1;
  if (!cfile->enciphered) return cfile->file->Getc();
  refresh_buffer(cfile, 1);
  if (cfile->position >= cfile->count) return -1;
  return cfile->buffer[cfile->position++];
}

void CFileUngetc(int character, CFile *cfile) {
  if (cfile == nullptr || character < 0 || character > 255) return;
  if (!cfile->enciphered) {
    cfile->file->Ungetc(character);
    return;
  }
  cfile->end_of_file = 0;
  if (cfile->position > 0) {
    cfile->buffer[--cfile->position] = character;
    return;
  }
  // No handed-out slot is left to reuse, so the whole buffer shifts by one; the limit of 997
  // leaves room for that in the 1000 elements.
  if (cfile->count > kBufferLimit) {
    report_fatal_error("CFileUngetc", "No room to shift buffer of size %d\n", cfile->count);
  }
  std::memmove(cfile->buffer + 1, cfile->buffer, static_cast<std::size_t>(cfile->count) * sizeof(int));
  cfile->buffer[0] = character;
  cfile->count += 1;
}

int CFileReadInt(CFile *cfile, std::int32_t *value) {
  if (cfile == nullptr || value == nullptr) return 0;
  if (!cfile->enciphered) {
    std::int32_t v = 0;
    if (cfile->file->Read(&v, 4, 1) != 1) return 0;
    *value = v;
    return 1;
  }
  refresh_buffer(cfile, 4);
  // Nothing is consumed when fewer than 4 characters remain; CFileGetc can still read them.
  if (cfile->count - cfile->position < 4) return 0;
  // Unsigned, because a last character of 128 or more shifted by 24 does not fit a signed 32-bit
  // integer. The characters 1, 2, 0, 0 give 1 + 2 * 256 = 513.
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(cfile->buffer[cfile->position + k]) << (8 * k);
  cfile->position += 4;
  *value = static_cast<std::int32_t>(v);
  return 1;
}

char *CFileFgets(CFile *cfile, char *buffer, int size) {
  if (cfile == nullptr) return nullptr;
  if (cfile->enciphered) {
    // A data file must not end the host process: refuse the call instead.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    report_nonfatal_error("CFileFgets", "CFileFgets() not yet implemented for encrypted files\n");
    return nullptr;
  }
  return cfile->file->Gets(buffer, size);
}

void CFileClose(CFile *cfile) {
  if (cfile == nullptr) return;
  delete cfile->file;
  std::memset(cfile, 0, sizeof(CFile));
  FREEAndCheck(cfile, sizeof(CFile), "CFile");
}
