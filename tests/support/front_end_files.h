#pragma once
// Test-side writers of the front end's data files, independent of the library's readers:
//
// - text vector files: type 0 "0 n v...", type 1 "1 m {n v...} x m", type 2 "2 m {offset n v...}
//   x m", each float in the shortest text that reads back to the same value;
// - binary-tree codebooks: a text line holding the file type (123888), then big-endian node
//   records, written in the order the caller gives them (a node, its first subtree, then its
//   second subtree). One record:
//     int32 (not used, written 0); int32 element count n; int32 flag; [int32 c, c bytes] when the
//     flag is 1; int32 leaf flag; then
//     leaf:     int32 leaf number; n floats (skipped); float (not used);
//     internal: int32 (not used); n floats normal; float offset; n floats (skipped); int32 (not used).
//   The options let a test write faulty records (another element count, a counted block, a flag
//   other than 0 and 1).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/be_writer.h"

namespace mivra_test {

// The shortest decimal text that reads back as the same float.
std::string FloatText(float value);

struct OffsetVector {
  int offset;
  std::vector<float> values;
};

std::string VectorFileText(const std::vector<float> &values);
std::string VectorOfVectorsFileText(const std::vector<std::vector<float>> &vectors);
std::string OffsetVectorsFileText(const std::vector<OffsetVector> &vectors);

struct TreeNodeOptions {
  // The element count written, when set; else the length of the normal (internal) or the
  // writer's count (leaf).
  std::optional<int> element_count;
  // When set, the flag is 1 and this block is written with its length.
  bool counted_block = false;
  std::vector<std::uint8_t> block;
  // The value of the skipped floats.
  float filler = 0.0f;
};

class TreeFileWriter {
 public:
  // `element_count` is what leaves are written with by default.
  explicit TreeFileWriter(int element_count, const std::string &type_line = "123888");
  TreeFileWriter &Internal(const std::vector<float> &normal, float offset, const TreeNodeOptions &options = {});
  TreeFileWriter &Leaf(int number, const TreeNodeOptions &options = {});
  // Raw big-endian fields after the records, for truncation and garbage cases.
  BeWriter &Raw() { return body_; }

  std::vector<std::uint8_t> Bytes() const;
  void WriteFile(const std::string &path) const;

 private:
  void Head(int n, const TreeNodeOptions &options, int leaf_flag);
  int element_count_;
  std::string type_line_;
  BeWriter body_;
};

}  // namespace mivra_test
