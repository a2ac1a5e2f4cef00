/*
 * Lays out a Grammar as the bytes of a node-array file and keeps a record of where each field
 * went. Write checks that the version can hold the grammar and then appends fields to an Image in
 * file order; numbers go in big-endian. Versions 1 and 2 store names as text inside each node,
 * while versions 3 and 4 store indices into two symbol tables. Those tables precede the arrays in
 * the file but are filled by writing them, so the arrays are built in a second Image and copied
 * over afterwards. Once the Image is complete, its fields can be overwritten, replaced or cut by
 * name before Save.
 */
#include "node-array-writer/node_array_writer.h"

#include <algorithm>
#include <fstream>
#include <tuple>
#include <stdexcept>

#include "node-array-writer/symbol_cipher.h"

namespace nawriter {

namespace {

// An exclusive limit: the longest text accepted has 999 bytes.
constexpr std::size_t kTextLimit = 1000;
// 776 plain bytes encipher to 874, the most an entry may hold.
constexpr std::size_t kSymbolLimit = 776;

std::vector<std::uint8_t> BytesOf(const std::string &text) { return {text.begin(), text.end()}; }

std::string Sub(const std::string &prefix, const char *field) { return prefix + "." + field; }
// Gives the names by which tests address fields, for example "array[0].node[2]" from the prefix
// "array[0]", the field "node" and 2. Changing the pattern breaks every --set and --cut option
// that uses it.
std::string Indexed(const std::string &prefix, const char *field, std::size_t i) {
  return prefix + "." + field + "[" + std::to_string(i) + "]";
}

// Writes a 32-bit length and then the bytes, with no terminator. Both parts are separate fields,
// so a test can make the length disagree with the text.
void PutText(Image &image, const std::string &prefix, const std::string &text, const char *length_field,
             const char *text_field) {
  if (text.size() >= kTextLimit) throw std::invalid_argument("a text of 1000 bytes or more: " + text.substr(0, 40));
  image.Put32(Sub(prefix, length_field), static_cast<std::uint32_t>(text.size()));
  image.Put(Sub(prefix, text_field), BytesOf(text));
}

// Names in order of first use, after the extra names; index = position + 1.
class Table {
 public:
  // Going through Index drops empty names and gives a repeated name a single entry.
  explicit Table(const std::vector<std::string> &extra) {
    for (const std::string &name : extra) Index(name);
  }
  // Returns the index of the name, adding it when it is new. 0 is reserved for "no name", so the
  // first entry gets 1: entering "a", "b", "a" returns 1, 2, 1.
  std::int32_t Index(const std::string &name) {
    if (name.empty()) return 0;
    auto found = index_.find(name);
    if (found != index_.end()) return found->second;
    if (name.size() > kSymbolLimit) throw std::invalid_argument("a symbol name longer than 776 bytes");
    names_.push_back(name);
    const auto index = static_cast<std::int32_t>(names_.size());
    index_[name] = index;
    return index;
  }
  // Must run after the last call of Index, since it writes the names known at that moment.
  void Write(Image &image, const std::string &prefix, const std::string &table_name) const {
    PutText(image, prefix, table_name, "name_length", "name");
    // The index that the next new name would get: with three names it is 4, and the entries below
    // are numbered 1 to 3.
    image.Put32(Sub(prefix, "next"), static_cast<std::uint32_t>(names_.size() + 1));
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const std::vector<std::uint8_t> cipher = EncipherBytes(BytesOf(names_[i]));
      const std::string entry = prefix + ".entry[" + std::to_string(i + 1) + "]";
      // The length counts the enciphered bytes, not those of the plain name.
      image.Put32(entry + ".length", static_cast<std::uint32_t>(cipher.size()));
      image.Put(entry + ".text", cipher);
    }
  }

 private:
  std::vector<std::string> names_;
  std::map<std::string, std::int32_t> index_;
};

// The limit on successors comes from the 16-bit count of versions 3 and 4, but is applied to every
// version.
void CheckSuccessors(const Node &node, int version) {
  if (node.succs.size() > 0xFFFF) throw std::invalid_argument("more than 65535 successors");
  for (const Successor &s : node.succs) {
    const int low = version <= 2 ? 0 : -255;
    if (s.weight < low || s.weight > 255) throw std::invalid_argument("a weight outside the version's range");
  }
}

// Versions 1 and 2 use other bits than the Node flags, so each flag is translated: 0x0007 (null,
// word-initial, word-final) becomes 0x01 + 0x10 + 0x04 = 0x15. Flags without a counterpart throw,
// so that they are not lost silently.
std::uint32_t V12Flags(const Node &node, bool is_final, int version) {
  const std::uint16_t storable = kNull | kWordInitial | kWordFinal;
  if ((node.flags & ~storable) != 0) throw std::invalid_argument("flags that versions 1 and 2 do not store");
  std::uint32_t stored = 0;
  if (node.flags & kNull) stored |= 0x01;
  if (node.flags & kWordFinal) stored |= 0x04;
  if (node.flags & kWordInitial) stored |= 0x10;
  // In the stored form 0x02 marks the final node and has nothing to do with kWordInitial, which
  // has the same value in Node. The 0x07 node above is stored as 0x17 when it is the final node of
  // a version 1 array.
  if (version == 1 && is_final) stored |= 0x02;
  return stored;
}

void WriteArrayV12(Image &image, const Array &array, const std::string &prefix, int version) {
  PutText(image, prefix, array.name, "name_length", "name");
  image.Put32(Sub(prefix, "node_count"), static_cast<std::uint32_t>(array.nodes.size()));
  if (version == 2) {
    image.Put32(Sub(prefix, "initial"), static_cast<std::uint32_t>(array.initial));
    image.Put32(Sub(prefix, "final"), static_cast<std::uint32_t>(array.final));
  } else if (array.initial != 0) {
    throw std::invalid_argument("a version 1 array starts at node 0");
  }
  for (std::size_t n = 0; n < array.nodes.size(); ++n) {
    const Node &node = array.nodes[n];
    const std::string p = Indexed(prefix, "node", n);
    CheckSuccessors(node, version);
    // The names are written out in full for each node, model before word; an absent name is a
    // length of 0 with an empty text field.
    PutText(image, p, node.model, "model_length", "model");
    PutText(image, p, node.word, "word_length", "word");
    image.Put32(Sub(p, "flags"), V12Flags(node, static_cast<int>(n) == array.final, version));
    // Either flag brings in all six values here, whereas versions 3 and 4 store just the triple
    // that belongs to each flag.
    if (version == 2 && (node.flags & (kWordInitial | kWordFinal))) {
      // Puts the start triple c0, c2, c4 before the end triple c1, c3, c5. The field name counts
      // positions in the file, so "constraint[1]" holds c2 in version 2 but c1 in versions 3 and
      // 4.
      static constexpr int kOrder[6] = {0, 2, 4, 1, 3, 5};
      for (int k = 0; k < 6; ++k) {
        image.Put32(Indexed(p, "constraint", static_cast<std::size_t>(k)), node.constraints[kOrder[k]]);
      }
    }
    image.Put32(Sub(p, "succ_count"), static_cast<std::uint32_t>(node.succs.size()));
    // Version 1 stores all targets first and then all probabilities; version 2 stores each target
    // together with its weight.
    if (version == 1) {
      // Targets, then probabilities as LogProbs; a byte log w is the LogProb -1024 w.
      for (std::size_t k = 0; k < node.succs.size(); ++k) {
        image.Put32(Indexed(p, "succ", k) + ".to", node.succs[k].target);
      }
      for (std::size_t k = 0; k < node.succs.size(); ++k) {
        // A weight of 3 becomes -3072, stored in two's complement as 0xFFFFF400. CheckSuccessors
        // has already ruled out negative weights for this version.
        image.Put32(Indexed(p, "succ", k) + ".prob", static_cast<std::uint32_t>(-1024 * node.succs[k].weight));
      }
    } else {
      for (std::size_t k = 0; k < node.succs.size(); ++k) {
        image.Put32(Indexed(p, "succ", k) + ".to", node.succs[k].target);
        image.Put32(Indexed(p, "succ", k) + ".weight", static_cast<std::uint32_t>(node.succs[k].weight));
      }
    }
  }
}

// Packs a successor into 32 bits: the size of the weight in the top byte, its sign in bit 23 and
// the target in the 23 bits below. Target 5 with weight -3 gives 0x03800005, and with weight 3 it
// gives 0x03000005. The weight must lie in -255 to 255, which CheckSuccessors ensures, or it would
// not fit its byte.
std::uint32_t PackSuccessor(const Successor &s) {
  const std::uint32_t index = s.target & 0x7FFFFFu;
  if (s.weight < 0) return index | 0x800000u | (static_cast<std::uint32_t>(-s.weight) << 24);
  return index | (static_cast<std::uint32_t>(s.weight) << 24);
}

// Besides writing the array, this enters its words and models into the tables, so the order of
// arrays and nodes decides the indices.
void WriteArrayV34(Image &image, const Array &array, const std::string &prefix, Table &words, Table &models) {
  PutText(image, prefix, array.name, "name_length", "name");
  image.Put32(Sub(prefix, "node_count"), static_cast<std::uint32_t>(array.nodes.size()));
  image.Put32(Sub(prefix, "initial"), static_cast<std::uint32_t>(array.initial));
  image.Put32(Sub(prefix, "final"), static_cast<std::uint32_t>(array.final));
  for (std::size_t n = 0; n < array.nodes.size(); ++n) {
    const Node &node = array.nodes[n];
    const std::string p = Indexed(prefix, "node", n);
    // Versions 3 and 4 share one weight range, so 4 stands for both.
    CheckSuccessors(node, 4);
    std::int32_t word = 0;
    // One field serves three purposes. A dynamic slot stores the complement of its label index, so
    // label 0 becomes -1 and label 2 becomes -3, which keeps label 0 apart from the 0 of a node
    // without a word. This test must come before the one for kLink alone, which a slot would also
    // pass.
    if ((node.flags & (kLink | kDynamicSlot)) == (kLink | kDynamicSlot)) {
      word = ~node.link;
    } else if (node.flags & kLink) {
      word = node.link;
    } else {
      word = words.Index(node.word);
    }
    image.Put32(Sub(p, "word"), static_cast<std::uint32_t>(word));
    image.Put32(Sub(p, "model"), static_cast<std::uint32_t>(models.Index(node.model)));
    image.Put16(Sub(p, "flags"), node.flags);
    // The end triple goes before the start triple, the reverse of version 2, and the values take
    // 16 bits instead of 32. A node with neither flag has no constraint fields at all.
    if (node.flags & kWordFinal) {
      for (int k : {1, 3, 5}) image.Put16(Indexed(p, "constraint", static_cast<std::size_t>(k)), node.constraints[k]);
    }
    if (node.flags & kWordInitial) {
      for (int k : {0, 2, 4}) image.Put16(Indexed(p, "constraint", static_cast<std::size_t>(k)), node.constraints[k]);
    }
    image.Put16(Sub(p, "succ_count"), static_cast<std::uint16_t>(node.succs.size()));
    for (std::size_t k = 0; k < node.succs.size(); ++k) image.Put32(Indexed(p, "succ", k), PackSuccessor(node.succs[k]));
  }
}

void WriteBitList(Image &image, const std::string &prefix, const std::vector<Bits> &list) {
  image.Put32(Sub(prefix, "count"), static_cast<std::uint32_t>(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Bits &bits = list[i];
    if (bits.n < 0) throw std::invalid_argument("a bit array of negative size");
    // Index n is valid, so n + 1 bits need room: n = 7 takes one byte and n = 8 takes two.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(bits.n / 8 + 1), 0);
    for (int b : bits.set) {
      if (b < 0 || b > bits.n) throw std::invalid_argument("a bit outside its array");
      // Bits are numbered from the low end of each byte: bit 10 sets 0x04 in byte 1.
      bytes[static_cast<std::size_t>(b / 8)] = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(b / 8)] | (1u << (b % 8)));
    }
    const std::string p = Indexed(prefix, "array", i);
    image.Put32(Sub(p, "n"), static_cast<std::uint32_t>(bits.n));
    image.Put(Sub(p, "bits"), bytes);
  }
}

// The tags are written without a length. The start and end sections have the same tag text, so
// only their order tells them apart in the file; the field names here do differ.
void WriteConstraints(Image &image, const Constraints &c) {
  image.Put("constraints.tag", BytesOf("phonological constraints bitarrays"));
  WriteBitList(image, "constraints.phonological", c.phonological);
  image.Put("constraints.start.tag", BytesOf("acoustic constraints bitarrays"));
  WriteBitList(image, "constraints.start", c.start_acoustic);
  image.Put("constraints.end.tag", BytesOf("acoustic constraints bitarrays"));
  WriteBitList(image, "constraints.end", c.end_acoustic);
}

}  // namespace

// Version 1 files carry no such line, hence the lower limit of 2. For version 4 the text ends in
// "4.0" and a newline.
std::string VersionLine(int version) {
  if (version < 2 || version > 4) throw std::invalid_argument("versions 2 to 4 have a version line");
  return "BINARY NODE-ARRAY FILE FORMAT " + std::to_string(version) + ".0\n";
}

const Field &Image::At(const std::string &name) const {
  auto found = fields_.find(name);
  if (found == fields_.end()) throw std::out_of_range("no field " + name);
  return found->second;
}

// Appends at the current end and records that place, so calls must follow the order of the file. A
// name used twice would leave only the later place on record.
void Image::Put(const std::string &name, const std::vector<std::uint8_t> &content) {
  fields_[name] = Field{bytes_.size(), content.size()};
  bytes_.insert(bytes_.end(), content.begin(), content.end());
}

void Image::Put32(const std::string &name, std::uint32_t value) {
  Put(name, {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
             static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void Image::Put16(const std::string &name, std::uint16_t value) {
  Put(name, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// Negative values go in as two's complement and only the low bytes that fit are kept: -1 in a
// 2-byte field gives FF FF, and 0x12345 gives 23 45. The size of the field does not change.
void Image::Set(const std::string &name, std::int64_t value) {
  const Field &field = At(name);
  const auto bits = static_cast<std::uint64_t>(value);
  const std::size_t width = field.size < 8 ? field.size : 8;
  // Cuts leave the records alone, so a field may point past the end of the bytes; the check stops
  // a write there.
  if (field.offset + width > bytes_.size()) throw std::out_of_range("field " + name + " was cut off");
  for (std::size_t i = 0; i < width; ++i) {
    bytes_[field.offset + i] = static_cast<std::uint8_t>(bits >> (8 * (width - 1 - i)));
  }
}

// Only bytes and places change. Lengths and counts stored in other fields keep their old values
// and have to be changed with Set if they are to agree.
void Image::Replace(const std::string &name, const std::vector<std::uint8_t> &content) {
  const Field field = At(name);
  if (field.offset + field.size > bytes_.size()) throw std::out_of_range("field " + name + " was cut off");
  bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(field.offset),
               bytes_.begin() + static_cast<std::ptrdiff_t>(field.offset + field.size));
  bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(field.offset), content.begin(), content.end());
  for (auto &[other, place] : fields_) {
    // With a 4-byte field replaced by 6 bytes, a field that began at offset 20 behind it now
    // begins at 22.
    if (place.offset > field.offset) place.offset = place.offset - field.size + content.size();
  }
  fields_[name].size = content.size();
}

void Image::CutAt(const std::string &name) { CutTo(At(name).offset); }
void Image::CutAfter(const std::string &name) { CutTo(At(name).offset + At(name).size); }

// Never grows the image, so after several cuts the shortest one counts.
void Image::CutTo(std::size_t n) {
  if (n < bytes_.size()) bytes_.resize(n);
}

void Image::Save(const std::string &path) const {
  // Binary mode keeps 0x0A bytes from being expanded to CR LF on Windows.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Image Write(const Grammar &grammar, int version) {
  if (version < 1 || version > 4) throw std::invalid_argument("versions 1 to 4");
  // What a version cannot store is refused up front rather than dropped, so the file always
  // reflects the whole description.
  if (version != 4 && (!grammar.labels.empty() || grammar.shared || grammar.encrypted != 0)) {
    throw std::invalid_argument("labels, sharing and the encrypted flag are stored by version 4 only");
  }
  if (version == 1 && grammar.constraints) throw std::invalid_argument("version 1 has no constraint section");
  if (version != 2 && grammar.end_of_list) throw std::invalid_argument("only version 2 ends its list early");
  Image image;
  if (version >= 2) image.Put("version_line", BytesOf(VersionLine(version)));
  if (version <= 2) {
    image.Put32("array_count", static_cast<std::uint32_t>(grammar.arrays.size()));
    for (std::size_t a = 0; a < grammar.arrays.size(); ++a) {
      WriteArrayV12(image, grammar.arrays[a], "array[" + std::to_string(a) + "]", version);
    }
    if (grammar.end_of_list) {
      // This closing entry has a name and nothing else, with no node count after it, and
      // array_count above does not include it.
      PutText(image, "end_of_list", "node array end of list", "name_length", "name");
    }
  } else {
    // The tables come first in the file but are filled by the nodes: write the arrays into an
    // image of their own and join the two.
    Table words(grammar.extra_words), models(grammar.extra_models);
    Image arrays;
    for (std::size_t a = 0; a < grammar.arrays.size(); ++a) {
      WriteArrayV34(arrays, grammar.arrays[a], "array[" + std::to_string(a) + "]", words, models);
    }
    // The arrays have been written by now, so the tables are complete. Moving these calls above
    // the loop would leave out every name that only nodes use.
    words.Write(image, "words", "word symbols");
    models.Write(image, "models", "model symbols");
    if (version == 4) {
      image.Put32("encrypted", static_cast<std::uint32_t>(grammar.encrypted));
      image.Put32("labels.count", static_cast<std::uint32_t>(grammar.labels.size()));
      for (std::size_t i = 0; i < grammar.labels.size(); ++i) {
        const std::string p = "label[" + std::to_string(i) + "]";
        const std::string &label = grammar.labels[i];
        if (label.size() >= kTextLimit) throw std::invalid_argument("a label of 1000 bytes or more");
        image.Put32(p + ".length", static_cast<std::uint32_t>(label.size()));
        std::vector<std::uint8_t> text = BytesOf(label);
        // The terminating zero is stored but not counted: the label "ab" has length 2 and three
        // bytes of text.
        text.push_back(0);
        image.Put(p + ".text", text);
      }
    }
    image.Put32("array_count", static_cast<std::uint32_t>(grammar.arrays.size()));
    if (version == 4) image.Put32("shared", grammar.shared ? 1u : 0u);
    // Fields of the arrays keep their order by offset when appended.
    // (An empty field goes before a field that starts where it does.)
    std::vector<std::tuple<std::size_t, std::size_t, std::string>> order;
    // fields() is sorted by name, where "array[10]" comes before "array[2]"; appending in that
    // order would scramble the file.
    for (const auto &[name, field] : arrays.fields()) order.emplace_back(field.offset, field.size, name);
    std::sort(order.begin(), order.end());
    for (const auto &[offset, size, name] : order) {
      const Field &field = arrays.At(name);
      // Put records the field again at its place in the joined image, behind the header and
      // tables, so the offsets of the separate image are not carried over.
      image.Put(name, std::vector<std::uint8_t>(arrays.bytes().begin() + static_cast<std::ptrdiff_t>(offset),
                                                arrays.bytes().begin() + static_cast<std::ptrdiff_t>(offset + field.size)));
    }
  }
  if (grammar.constraints) WriteConstraints(image, *grammar.constraints);
  // An empty field whose offset is the size of the whole file, so that the end can be addressed by
  // name like any other place.
  image.Put("end", {});
  return image;
}

}  // namespace nawriter
