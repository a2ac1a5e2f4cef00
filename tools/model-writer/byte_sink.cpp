/*
 * Appends the fields of a model file to one growing byte vector, most significant byte first, and
 * writes such a vector to disk. Signed integers and floats are first turned into unsigned values
 * of the same width, so the byte order is decided in Uint16 and Uint32 alone. The append calls
 * return the sink, so they can be chained in the order of the file's fields.
 */
#include "byte_sink.h"

#include <cstring>
#include <fstream>

namespace model_writer {

ByteSink &ByteSink::Int16(std::int16_t value) {
  return Uint16(static_cast<std::uint16_t>(value));
}

ByteSink &ByteSink::Uint16(std::uint16_t value) {
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes_.push_back(static_cast<std::uint8_t>(value));
  return *this;
}

ByteSink &ByteSink::Int32(std::int32_t value) {
  return Uint32(static_cast<std::uint32_t>(value));
}

ByteSink &ByteSink::Uint32(std::uint32_t value) {
  // The highest byte goes first: 0x12345678 is appended as 12 34 56 78.
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  return *this;
}

ByteSink &ByteSink::Float32(float value) {
  std::uint32_t bits;
  // Copies the bits without converting the number, so 1.0 is appended as 3F 80 00 00.
  std::memcpy(&bits, &value, sizeof bits);
  return Uint32(bits);
}

ByteSink &ByteSink::Floats(const std::vector<float> &values) {
  for (float v : values) Float32(v);
  return *this;
}

ByteSink &ByteSink::Byte(std::uint8_t value) {
  bytes_.push_back(value);
  return *this;
}

ByteSink &ByteSink::Raw(const std::vector<std::uint8_t> &bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteSink &ByteSink::Text(const std::string &text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

ByteSink &ByteSink::CountedString(const std::string &text) {
  Int32(static_cast<std::int32_t>(text.size()));
  return Text(text);
}

bool WriteBytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace model_writer
