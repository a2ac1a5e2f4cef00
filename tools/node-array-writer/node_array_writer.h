#pragma once
// Serialises grammar networks into node-array files of versions 1 to 4. The networks are
// described in the writer's own terms (names, flags, successors), independent of the library's
// in-memory records. Every field written is recorded under a name ("array_count",
// "array[0].node[2].succ[1]", ...) so that a test can damage exactly that field afterwards:
// overwrite it, or cut the file before or after it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nawriter {

// Node flag bits as the files of versions 3 and 4 store them.
inline constexpr std::uint16_t kNull = 0x0001;
inline constexpr std::uint16_t kWordInitial = 0x0002;
inline constexpr std::uint16_t kWordFinal = 0x0004;
inline constexpr std::uint16_t kReject = 0x0008;
inline constexpr std::uint16_t kPause = 0x0010;
inline constexpr std::uint16_t kWordStart = 0x0200;
inline constexpr std::uint16_t kDynamicSlot = 0x0400;
inline constexpr std::uint16_t kLink = 0x0800;
inline constexpr std::uint16_t kNetworkEnd = 0x1000;

struct Successor {
  std::uint32_t target = 0;
  int weight = 0;  // a byte-log cost, -255..255 (versions 1 and 2: 0..255)
};

struct Node {
  std::string word;   // "" for none
  std::string model;  // "" for none
  std::uint16_t flags = 0;
  // A link node (kLink) names the node where the linked network starts; a dynamic slot
  // (kLink | kDynamicSlot) the index of its label. Neither has a word name.
  std::int32_t link = 0;
  // c0 .. c5: the start triple c0, c2, c4 goes with kWordInitial, the end triple c1, c3, c5 with
  // kWordFinal.
  std::array<std::uint16_t, 6> constraints{};
  std::vector<Successor> succs;
};

struct Array {
  std::string name;
  int initial = 0;
  int final = 0;  // version 1 marks this node in its flags
  std::vector<Node> nodes;
};

// A bit array of n bits (indices 0 .. n) with the given bits set.
struct Bits {
  int n = 0;
  std::vector<int> set;
};

struct Constraints {
  std::vector<Bits> phonological;
  std::vector<Bits> start_acoustic;
  std::vector<Bits> end_acoustic;
};

struct Grammar {
  std::vector<Array> arrays;
  // Version 4 only.
  std::vector<std::string> labels;
  std::int32_t encrypted = 0;
  bool shared = false;
  // Versions 2 to 4.
  std::optional<Constraints> constraints;
  // Version 2: an array named "node array end of list" after the arrays.
  bool end_of_list = false;
  // Versions 3 and 4: names that the tables hold beyond those the nodes use, entered first.
  std::vector<std::string> extra_words;
  std::vector<std::string> extra_models;
};

struct Field {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The bytes of one written file with the places of its fields.
class Image {
 public:
  const std::vector<std::uint8_t> &bytes() const { return bytes_; }
  bool Has(const std::string &name) const { return fields_.count(name) != 0; }
  // Throws std::out_of_range for a field that was not written.
  const Field &At(const std::string &name) const;
  const std::map<std::string, Field> &fields() const { return fields_; }

  // Overwrites the field with the value, big-endian in the field's width (a field wider than
  // 8 bytes takes the value in its first 8).
  void Set(const std::string &name, std::int64_t value);
  // Replaces the field's bytes with these (the file grows or shrinks; later fields move).
  void Replace(const std::string &name, const std::vector<std::uint8_t> &content);
  // Cuts the file at the start of the field, or right after it, or to n bytes.
  void CutAt(const std::string &name);
  void CutAfter(const std::string &name);
  void CutTo(std::size_t n);
  // Throws std::runtime_error when the file cannot be written.
  void Save(const std::string &path) const;

  // Building.
  void Put(const std::string &name, const std::vector<std::uint8_t> &content);
  void Put32(const std::string &name, std::uint32_t value);
  void Put16(const std::string &name, std::uint16_t value);

 private:
  std::vector<std::uint8_t> bytes_;
  std::map<std::string, Field> fields_;
};

// Throws std::invalid_argument for what the version cannot hold: a name of 1000 bytes or more,
// a symbol name of more than 776 bytes, flags or links that versions 1 and 2 do not store,
// labels or sharing outside version 4, a weight outside the version's range, more than 65535
// successors.
Image Write(const Grammar &grammar, int version);

// The version line of versions 2 to 4.
std::string VersionLine(int version);

}  // namespace nawriter
