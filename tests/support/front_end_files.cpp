/*
 * Builds the front end's data files in memory, as text for the vector formats and as bytes for
 * tree codebooks. The three text functions share one helper that puts a list's length before its
 * values. The tree writer appends each record to a single big-endian buffer as it is called and
 * adds the type line only when the bytes are asked for, so the order of calls is the order in the
 * file.
 */
#include "support/front_end_files.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace mivra_test {

std::string FloatText(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating zero, so the string must be cut at result.ptr.
  return std::string(buffer, result.ptr);
}

namespace {

// The count comes first, so {1, 2.5} becomes "2 1 2.5" and an empty vector becomes "0" with no
// blank after it.
std::string values_text(const std::vector<float> &values) {
  std::string text = std::to_string(values.size());
  for (float v : values) {
    text += ' ';
    text += FloatText(v);
  }
  return text;
}

}  // namespace

std::string VectorFileText(const std::vector<float> &values) { return "0 " + values_text(values) + "\n"; }

std::string VectorOfVectorsFileText(const std::vector<std::vector<float>> &vectors) {
  std::string text = "1 " + std::to_string(vectors.size()) + "\n";
  for (const auto &v : vectors) text += values_text(v) + "\n";
  return text;
}

std::string OffsetVectorsFileText(const std::vector<OffsetVector> &vectors) {
  std::string text = "2 " + std::to_string(vectors.size()) + "\n";
  for (const auto &v : vectors) text += std::to_string(v.offset) + " " + values_text(v.values) + "\n";
  return text;
}

TreeFileWriter::TreeFileWriter(int element_count, const std::string &type_line)
    : element_count_(element_count), type_line_(type_line) {}

void TreeFileWriter::Head(int n, const TreeNodeOptions &options, int leaf_flag) {
  body_.I32(0).I32(options.element_count.value_or(n));
  if (options.counted_block) {
    body_.I32(1).I32(static_cast<std::int32_t>(options.block.size())).Bytes(options.block);
  } else {
    body_.I32(0);
  }
  body_.I32(leaf_flag);
}

TreeFileWriter &TreeFileWriter::Internal(const std::vector<float> &normal, float offset,
                                         const TreeNodeOptions &options) {
  // An overridden element count changes only the count field here: the normal and the filler still
  // follow the real length of `normal`, so the two can disagree on purpose.
  const int n = static_cast<int>(normal.size());
  Head(n, options, 0);
  body_.I32(0);
  for (float v : normal) body_.F32(v);
  body_.F32(offset);
  for (int i = 0; i < n; ++i) body_.F32(options.filler);
  body_.I32(0);
  return *this;
}

TreeFileWriter &TreeFileWriter::Leaf(int number, const TreeNodeOptions &options) {
  const int n = options.element_count.value_or(element_count_);
  Head(n, options, 1);
  // Unlike an internal node, a leaf's filler follows the overridden count. A negative count is
  // still written to the record but gets no filler.
  const int skipped = n > 0 ? n : 0;
  body_.I32(number);
  for (int i = 0; i < skipped; ++i) body_.F32(options.filler);
  body_.F32(options.filler);
  return *this;
}

std::vector<std::uint8_t> TreeFileWriter::Bytes() const {
  std::vector<std::uint8_t> bytes(type_line_.begin(), type_line_.end());
  bytes.push_back('\n');
  bytes.insert(bytes.end(), body_.data().begin(), body_.data().end());
  return bytes;
}

void TreeFileWriter::WriteFile(const std::string &path) const {
  const std::vector<std::uint8_t> bytes = Bytes();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test covers both the open and
  // the write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace mivra_test
