/*
 * Builds binary test input in memory by appending each value to one byte buffer, high byte first
 * except in the Le methods. The appenders return the writer, so calls chain, and call order alone
 * fixes the layout, with no padding or alignment added. WriteFile then dumps the whole buffer to
 * disk and leaves it intact.
 */
#include "support/be_writer.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace mivra_test {

namespace {
// Emits the low `bytes` bytes of value from the top down: 0x1234 with bytes = 2 shifts by 8, then
// 0, giving 12 34.
void put(std::vector<std::uint8_t> &data, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) data.push_back(static_cast<std::uint8_t>(value >> shift));
}
}  // namespace

BeWriter &BeWriter::U8(std::uint8_t value) {
  data_.push_back(value);
  return *this;
}
// The cast keeps the two's complement bits, so -2 is written as FF FE.
BeWriter &BeWriter::I16(std::int16_t value) { return U16(static_cast<std::uint16_t>(value)); }
BeWriter &BeWriter::U16(std::uint16_t value) {
  put(data_, value, 2);
  return *this;
}
BeWriter &BeWriter::I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
BeWriter &BeWriter::U32(std::uint32_t value) {
  put(data_, value, 4);
  return *this;
}
BeWriter &BeWriter::I64(std::int64_t value) {
  put(data_, static_cast<std::uint64_t>(value), 8);
  return *this;
}
// Copies the bit pattern, since a cast would convert the number: 1.0f becomes 3F 80 00 00.
BeWriter &BeWriter::F32(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return U32(bits);
}
BeWriter &BeWriter::F64(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  put(data_, bits, 8);
  return *this;
}
BeWriter &BeWriter::U16Le(std::uint16_t value) {
  for (int shift = 0; shift < 16; shift += 8) data_.push_back(static_cast<std::uint8_t>(value >> shift));
  return *this;
}
BeWriter &BeWriter::U32Le(std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) data_.push_back(static_cast<std::uint8_t>(value >> shift));
  return *this;
}
BeWriter &BeWriter::Bytes(const std::string &text) {
  data_.insert(data_.end(), text.begin(), text.end());
  return *this;
}
BeWriter &BeWriter::Bytes(const std::vector<std::uint8_t> &bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return *this;
}
// The length prefix counts the terminator when there is one: "ab" gives 3, then 61 62 00.
BeWriter &BeWriter::String32(const std::string &text, bool with_terminator) {
  U32(static_cast<std::uint32_t>(text.size() + (with_terminator ? 1 : 0)));
  Bytes(text);
  if (with_terminator) U8(0);
  return *this;
}
// No terminator is written, and text must fit a 16-bit length, at most 65535 bytes.
BeWriter &BeWriter::String16(const std::string &text) {
  U16(static_cast<std::uint16_t>(text.size()));
  return Bytes(text);
}

// Replaces any existing file. A failed open leaves the stream in a failed state, so the one check
// after the write catches that too.
void BeWriter::WriteFile(const std::string &path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(data_.data()), static_cast<std::streamsize>(data_.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace mivra_test
