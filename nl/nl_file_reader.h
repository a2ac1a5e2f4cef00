#pragma once
// The reader under both compiled NL files: big-endian fields and enciphered strings through a
// MixedModeFile, with the bytes left in the file known, so that a count read from the file is
// believed only as far as the data is really there. Every read failure is reported under the
// reader's own name and leaves the reader failed; the owner turns that into status 115.

#include <cstdint>
#include <string>

#include "utilities/cfile.h"

// Stored string lengths must lie below this; the cipher itself takes at most 874 stored bytes, so
// lengths 875 to 999 are strings it refuses.
inline constexpr std::int32_t kNLMaxStringLength = 1000;
// The one version read, and the magic number that follows the version line from version 12 on.
inline constexpr std::int32_t kNLNewestVersion = 16;
inline constexpr std::int32_t kNLMagic = 4545454;

class NLFileReader {
 public:
  // Opens the file for binary reading; IsOpen() tells whether that worked.
  explicit NLFileReader(const std::string &path);
  NLFileReader(const NLFileReader &) = delete;
  NLFileReader &operator=(const NLFileReader &) = delete;

  bool IsOpen() const { return open_; }
  bool Failed() const { return failed_; }
  std::int64_t BytesLeft() const { return bytes_left_; }
  // True when `count` items of at least `item_size` bytes each can still be there.
  bool CanHold(std::int64_t count, std::int64_t item_size) const;

  bool ReadShort(std::int16_t *value);
  bool ReadInt(std::int32_t *value);
  bool ReadDouble(double *value);
  // The plain text of an enciphered string (its plain length in text->size()).
  bool ReadString(std::string *text);
  // A count that must lie in 0..limit and leave room for that many items of item_size bytes;
  // refused under `who` with "Failed to read int\n" otherwise.
  bool ReadCount(std::int32_t *count, std::int64_t item_size, const char *who);
  // Marks the reader failed with a message under `who` (for checks made by the caller).
  void Fail(const char *who, const char *message);
  // The same with a formatted message; returns false.
  bool Refuse(const char *who, const char *format, ...) __attribute__((format(printf, 3, 4)));
  // A value read from the file that must lie in first..last; refused under `who` otherwise.
  bool CheckRange(std::int64_t value, std::int64_t first, std::int64_t last, const char *what, const char *who);

  // The common header: the version line, then the magic from version 12 on. 0 for version 16;
  // 3 when the magic is missing; 110 for another version (reported under `reporter`, in the
  // words of the file named by `kind`, "nl_shared_info" or "nl_server_info").
  int ReadHeader(const char *path, const char *kind, const char *reporter);

 private:
  bool ReadBytes(void *buffer, std::size_t size, std::size_t count);

  MixedModeFile file_;
  bool open_ = false;
  bool failed_ = false;
  std::int64_t bytes_left_ = 0;
};
