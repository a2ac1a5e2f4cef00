#pragma once
// Bytes of a model file as the writer builds them: big-endian 16- and 32-bit fields, floats by
// their bit patterns, counted strings and plain text. Written on its own, apart from the
// library's readers, so that the two sides never share one reading of a layout.

#include <cstdint>
#include <string>
#include <vector>

namespace model_writer {

class ByteSink {
 public:
  ByteSink &Int16(std::int16_t value);
  ByteSink &Uint16(std::uint16_t value);
  ByteSink &Int32(std::int32_t value);
  ByteSink &Uint32(std::uint32_t value);
  ByteSink &Float32(float value);
  ByteSink &Floats(const std::vector<float> &values);
  ByteSink &Byte(std::uint8_t value);
  ByteSink &Raw(const std::vector<std::uint8_t> &bytes);
  // The characters of the text, without terminator.
  ByteSink &Text(const std::string &text);
  // An int32 length, then the characters (no terminator).
  ByteSink &CountedString(const std::string &text);

  const std::vector<std::uint8_t> &bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Writes the bytes to the path; false when it cannot.
bool WriteBytes(const std::string &path, const std::vector<std::uint8_t> &bytes);

}  // namespace model_writer
