#pragma once
// Writes big-endian binary fixtures (and the few little-endian fields of RIFF headers),
// independently of the library's own readers, so that a reader
// is never tested only against its own writer.

#include <cstdint>
#include <string>
#include <vector>

namespace mivra_test {

class BeWriter {
 public:
  BeWriter &U8(std::uint8_t value);
  BeWriter &I16(std::int16_t value);
  BeWriter &U16(std::uint16_t value);
  BeWriter &I32(std::int32_t value);
  BeWriter &U32(std::uint32_t value);
  BeWriter &I64(std::int64_t value);
  BeWriter &F32(float value);
  BeWriter &F64(double value);
  // Little-endian fields, for the RIFF waveform headers.
  BeWriter &U16Le(std::uint16_t value);
  BeWriter &U32Le(std::uint32_t value);
  // The bytes of the text, without terminator.
  BeWriter &Bytes(const std::string &text);
  BeWriter &Bytes(const std::vector<std::uint8_t> &bytes);
  // A 32-bit big-endian length, then the bytes (with a terminating zero when asked).
  BeWriter &String32(const std::string &text, bool with_terminator = false);
  // A 16-bit big-endian length, then the bytes.
  BeWriter &String16(const std::string &text);

  const std::vector<std::uint8_t> &data() const { return data_; }
  std::size_t size() const { return data_.size(); }
  // Writes the bytes to a file; throws on failure.
  void WriteFile(const std::string &path) const;

 private:
  std::vector<std::uint8_t> data_;
};

}  // namespace mivra_test
