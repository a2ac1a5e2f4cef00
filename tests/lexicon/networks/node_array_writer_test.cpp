// The writer that makes the node-array fixtures: its field hooks, its refusals, its cipher, its
// description format and its command line.
#include "node-array-writer/node_array_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/node_array_file.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "node-array-writer/description.h"
#include "node-array-writer/symbol_cipher.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/cfile.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace w = nawriter;

namespace {

// Copies the bytes a named field occupies, using the offset and size that At reports. An unknown
// name throws std::out_of_range out of At. Because the result is a copy, it keeps its value when
// the image is edited later.
std::vector<std::uint8_t> Slice(const w::Image &image, const std::string &field) {
  const w::Field &f = image.At(field);
  return {image.bytes().begin() + static_cast<long>(f.offset), image.bytes().begin() + static_cast<long>(f.offset + f.size)};
}

// Builds the base grammar that the tests then change in single details. Its successor weight of -3
// fits version 4 but not version 2, so a test that expects version 2 to be written has to change
// the weight first.
w::Grammar OneArray() {
  w::Grammar g;
  w::Array a;
  a.name = ".main";
  a.initial = 0;
  a.final = 1;
  w::Node first;
  first.word = "hi";
  first.model = "h";
  first.flags = w::kWordFinal;
  // Index 1 belongs to the end triple, which is stored because the node is word-final. The two
  // bytes of 0x0102 differ, so a swapped byte order would show.
  first.constraints = {0, 0x0102, 0, 0, 0, 0};
  first.succs = {{1, -3}};
  w::Node last;
  last.flags = w::kNull;
  a.nodes = {first, last};
  g.arrays = {a};
  return g;
}

TEST(NodeArrayWriter, FieldsAreWhereTheFormatPutsThem) {
  const w::Image image = w::Write(OneArray(), 4);
  const std::string line = w::VersionLine(4);
  EXPECT_EQ(line, "BINARY NODE-ARRAY FILE FORMAT 4.0\n");
  EXPECT_EQ(Slice(image, "version_line"), std::vector<std::uint8_t>(line.begin(), line.end()));
  // The line is 33 characters and a newline with no terminating zero, so the next field starts at
  // offset 34.
  EXPECT_EQ(image.At("version_line").size, 34u);
  EXPECT_EQ(image.At("words.name_length").offset, 34u);
  // The stored value is the next free index, not the count: the one word "hi" takes index 1, so 2
  // is written, high byte first.
  EXPECT_EQ(Slice(image, "words.next"), (std::vector<std::uint8_t>{0, 0, 0, 2}));
  EXPECT_EQ(Slice(image, "array[0].node[0].flags"), (std::vector<std::uint8_t>{0x00, 0x04}));
  EXPECT_EQ(Slice(image, "array[0].node[0].constraint[1]"), (std::vector<std::uint8_t>{0x01, 0x02}));
  EXPECT_FALSE(image.Has("array[0].node[0].constraint[0]"));  // no start triple without word_initial
  // The weight is kept as sign and magnitude, not two's complement: 3 fills the first byte, 0x80
  // marks it negative, and the low bytes hold the destination 1.
  EXPECT_EQ(Slice(image, "array[0].node[0].succ[0]"), (std::vector<std::uint8_t>{0x03, 0x80, 0x00, 0x01}));
  EXPECT_EQ(image.At("end").offset, image.bytes().size());
  // Version 2 stores the six values start triple first (c0, c2, c4, c1, c3, c5) as 32-bit
  // words; versions 3 and 4 the end triple (c1, c3, c5) before the start triple.
  w::Grammar both = OneArray();
  // With both flags set, version 4 stores both triples, and the six different values show where
  // each one lands.
  both.arrays[0].nodes[0].flags = w::kWordInitial | w::kWordFinal;
  both.arrays[0].nodes[0].constraints = {10, 11, 12, 13, 14, 15};
  both.arrays[0].nodes[0].succs[0].weight = 3;  // version 2 weights are 0..255
  const w::Image v2 = w::Write(both, 2);
  const std::uint8_t stored_v2[6] = {10, 12, 14, 11, 13, 15};
  for (int k = 0; k < 6; ++k) {
    const std::string field = "array[0].node[0].constraint[" + std::to_string(k) + "]";
    EXPECT_EQ(Slice(v2, field), (std::vector<std::uint8_t>{0, 0, 0, stored_v2[k]})) << k;
  }
  const w::Image v4 = w::Write(both, 4);
  std::vector<std::uint8_t> triples;
  // The triples start right after the 16-bit flags. Reading 12 raw bytes from there, six values of
  // two bytes, checks the order in the file itself rather than through the field names.
  const std::size_t from = v4.At("array[0].node[0].flags").offset + 2;
  triples.assign(v4.bytes().begin() + static_cast<long>(from), v4.bytes().begin() + static_cast<long>(from + 12));
  EXPECT_EQ(triples, (std::vector<std::uint8_t>{0, 11, 0, 13, 0, 15, 0, 10, 0, 12, 0, 14}));
  // Fields follow each other without gaps.
  EXPECT_EQ(image.At("array[0].node[0].model").offset, image.At("array[0].node[0].word").offset + 4);
}

TEST(NodeArrayWriter, HooksDamageExactlyTheNamedField) {
  w::Image image = w::Write(OneArray(), 4);
  const std::size_t size = image.bytes().size();
  const std::vector<std::uint8_t> before = image.bytes();
  image.Set("array[0].node[0].flags", 0x12345);  // a 16-bit field takes the low 16 bits
  EXPECT_EQ(Slice(image, "array[0].node[0].flags"), (std::vector<std::uint8_t>{0x23, 0x45}));
  std::size_t differing = 0;
  for (std::size_t i = 0; i < size; ++i) differing += image.bytes()[i] != before[i];
  // Both new bytes differ from the old 00 04, so a count of exactly 2 also shows that no other
  // byte changed.
  EXPECT_EQ(differing, 2u);

  const std::size_t shared_at = image.At("shared").offset;
  // The field takes four bytes, so a one-byte replacement shortens the image by 3. The offsets of
  // the fields behind it must move down with it, or later lookups would read the wrong bytes.
  image.Replace("array_count", {9});
  EXPECT_EQ(image.bytes().size(), size - 3);
  EXPECT_EQ(image.At("shared").offset, shared_at - 3);
  EXPECT_EQ(Slice(image, "array_count"), (std::vector<std::uint8_t>{9}));

  w::Image cut = w::Write(OneArray(), 4);
  // CutAfter keeps the two bytes of the named field, while CutAt drops the named field as well.
  // The second cut works on the already shortened image because array_count lies earlier, and At
  // still gives the offset of a field that was cut away.
  cut.CutAfter("array[0].node[0].flags");
  EXPECT_EQ(cut.bytes().size(), cut.At("array[0].node[0].flags").offset + 2);
  cut.CutAt("array_count");
  EXPECT_EQ(cut.bytes().size(), cut.At("array_count").offset);
  // A known field whose bytes are gone is refused with the same exception as an unknown name, so
  // Set does not write past the end.
  EXPECT_THROW(cut.Set("array[0].initial", 1), std::out_of_range);
  EXPECT_THROW(cut.At("no such field"), std::out_of_range);
}

// Applies one change per row to a fresh OneArray and expects Write to throw for the row's version.
// A row with an empty change relies on what is already there: the weight of -3 in version 2, or
// the version number 5 itself.
TEST(NodeArrayWriter, RefusesWhatAVersionCannotHold) {
  struct Case {
    const char *what;
    int version;
    // This is a plain function pointer, so the lambdas in the table cannot capture anything and
    // must work on the grammar they are given.
    void (*change)(w::Grammar &);
  } cases[] = {
      {"long array name", 4, [](w::Grammar &g) { g.arrays[0].name = std::string(1000, 'a'); }},
      {"long symbol", 4, [](w::Grammar &g) { g.arrays[0].nodes[0].word = std::string(777, 'w'); }},
      {"link in version 2", 2, [](w::Grammar &g) { g.arrays[0].nodes[1].flags = w::kLink; }},
      {"pause in version 1", 1, [](w::Grammar &g) { g.arrays[0].nodes[0].flags = w::kPause; }},
      {"labels in version 3", 3, [](w::Grammar &g) { g.labels = {"L"}; }},
      {"sharing in version 2", 2, [](w::Grammar &g) { g.shared = true; }},
      {"negative weight in version 2", 2, [](w::Grammar &) {}},
      {"weight past 255", 4, [](w::Grammar &g) { g.arrays[0].nodes[0].succs[0].weight = 256; }},
      {"constraints in version 1", 1, [](w::Grammar &g) { g.constraints.emplace(); }},
      {"end of list in version 4", 4, [](w::Grammar &g) { g.end_of_list = true; }},
      {"version 5", 5, [](w::Grammar &) {}},
  };
  for (const Case &c : cases) {
    w::Grammar g = OneArray();
    c.change(g);
    EXPECT_THROW(w::Write(g, c.version), std::invalid_argument) << c.what;
  }
  w::Grammar longest = OneArray();
  // This is the longest symbol accepted; 777 characters are refused above. Enciphering adds one
  // byte per started group of eight, so 776 characters become 776 + 97 = 873 bytes, and 777 would
  // become 777 + 98 = 875.
  longest.arrays[0].nodes[0].word = std::string(776, 'w');
  EXPECT_NO_THROW(w::Write(longest, 4));
}

TEST(NodeArrayWriter, CipherInvertsTheLibrarysDecryption) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The lengths lie on and around the boundary of the eight-byte groups: 8 bytes grow to 9, but 9
  // bytes grow to 11 because a second group has started.
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 100u, 776u}) {
    std::vector<std::uint8_t> plain(length);
    for (auto &b : plain) b = static_cast<std::uint8_t>(random());
    const std::vector<std::uint8_t> cipher = w::EncipherBytes(plain);
    EXPECT_EQ(cipher.size(), length + (length + 7) / 8);
    // The extra byte keeps the buffer from being empty when the text has length 0.
    std::vector<unsigned char> out(cipher.size() + 1);
    // Starting from -1 shows that the call sets the count itself, even for the empty text, where 0
    // is expected.
    int count = -1;
    ASSERT_EQ(decrypt_bytes(cipher.data(), static_cast<int>(cipher.size()), 0, &count, out.data()), 1) << length;
    ASSERT_EQ(count, static_cast<int>(length));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + count), plain) << length;
  }
}

TEST(NodeArrayWriter, DescriptionCarriesEverything) {
  std::istringstream text(
      "# a grammar\n"
      "version 4\n"
      "shared 1\n"
      "encrypted 3\n"
      "label NAMES\n"
      "words spare\n"
      "array .main initial 0 final 2\n"
      "node flags=0x1 succs=1:0,2:-4\n"
      "node word=hi model=h flags=6 constraints=1,2,3,4,5,0xFFFF succs=2:9  # trailing comment\n"
      "node flags=0x0C00 link=0\n"
      "phonological 16 1 3\n"
      "start 8 0\n"
      "end 8\n");
  w::Grammar g;
  int version = 0;
  std::string error;
  ASSERT_TRUE(w::ParseDescription(text, &g, &version, &error)) << error;
  EXPECT_EQ(version, 4);
  EXPECT_TRUE(g.shared);
  EXPECT_EQ(g.encrypted, 3);
  EXPECT_EQ(g.labels, std::vector<std::string>{"NAMES"});
  EXPECT_EQ(g.extra_words, std::vector<std::string>{"spare"});
  ASSERT_EQ(g.arrays.size(), 1u);
  EXPECT_EQ(g.arrays[0].final, 2);
  ASSERT_EQ(g.arrays[0].nodes.size(), 3u);
  // A node line belongs to the array line before it, and nodes are numbered in the order of their
  // lines, so this is the second one.
  const w::Node &hi = g.arrays[0].nodes[1];
  EXPECT_EQ(hi.word, "hi");
  EXPECT_EQ(hi.flags, 6);
  EXPECT_EQ(hi.constraints[5], 0xFFFF);
  ASSERT_EQ(g.arrays[0].nodes[0].succs.size(), 2u);
  // A successor is written as destination:weight, so "2:-4" leads to node 2 with weight -4.
  EXPECT_EQ(g.arrays[0].nodes[0].succs[1].weight, -4);
  EXPECT_EQ(g.arrays[0].nodes[2].flags, 0x0C00);
  ASSERT_TRUE(g.constraints.has_value());
  // The first number is the size of the set and the rest are its members, so "16 1 3" has size 16
  // and holds 1 and 3. The "end 8" line has no members and still gives a set of size 8.
  EXPECT_EQ(g.constraints->phonological[0].set, (std::vector<int>{1, 3}));
  EXPECT_EQ(g.constraints->end_acoustic[0].n, 8);
}

TEST(NodeArrayWriter, DescriptionErrorsNameTheirLine) {
  struct Case {
    const char *text;
    const char *error;
  } cases[] = {
      {"node word=a\n", "line 1: a node outside an array"},
      {"array a initial 0 final 0\nnode colour=red\n", "line 2: bad node field colour=red"},
      {"\n\narray a initial x final 0\n", "line 3: array NAME initial I final F"},
      {"array a initial 0 final 0\nnode succs=1\n", "line 2: bad node field succs=1"},
      {"array a initial 0 final 0\nnode flags=0x10000\n", "line 2: bad node field flags=0x10000"},
      {"array a initial 0 final 0\nnode constraints=1,2\n", "line 2: bad node field constraints=1,2"},
      {"start 8 9\n", "line 1: start N BIT..."},
      {"version four\n", "line 1: version takes one number"},
      {"frobnicate\n", "line 1: unknown directive frobnicate"},
  };
  for (const Case &c : cases) {
    std::istringstream text(c.text);
    w::Grammar g;
    int version = 0;
    std::string error;
    EXPECT_FALSE(w::ParseDescription(text, &g, &version, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  long long value = 0;
  // The sign comes before the 0x prefix, so this is minus sixteen.
  EXPECT_TRUE(w::ParseInteger("-0x10", &value));
  EXPECT_EQ(value, -16);
  // The whole string must be a number: a lone sign or prefix, a leading space and trailing
  // characters are refused.
  for (const char *bad : {"", "-", "0x", "12a", " 1", "1.5"}) EXPECT_FALSE(w::ParseInteger(bad, &value)) << bad;
}

TEST(NodeArrayWriter, CommandLineWritesALoadableAndADamagedFile) {
  const std::string tool = std::string(MIVRA_BINARY_DIR) + "/tools/node-array-writer/node-array-writer";
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
  TempDir dir;
  const std::string description = dir.Write("g.txt",
                                            "version 4\n"
                                            "label NAMES\n"
                                            "array .main initial 0 final 2\n"
                                            "node flags=0x1 succs=1:0\n"
                                            "node word=hi model=h flags=0x4 succs=2:0\n"
                                            "node flags=0x1\n");
  const std::string good = dir.File("good.na"), bad = dir.File("bad.na"), fields = dir.File("fields.txt");
  ASSERT_EQ(std::system((tool + " " + description + " " + good).c_str()), 0);
  // The value 7 overwrites the whole successor field, which makes it destination 7 with weight 0.
  // The array has only nodes 0 to 2, so the loader must reject the file although the tool itself
  // succeeds.
  ASSERT_EQ(std::system((tool + " --set array[0].node[1].succ[0]=7 --list-fields " + description + " " + bad + " > " +
                         fields)
                            .c_str()),
            0);
  // The leading newline makes sure that the name starts a line of the listing.
  EXPECT_NE(mivra_test::ReadFile(fields).find("\narray_count "), std::string::npos);
  EXPECT_NE(std::system((tool + " --set no.such.field=1 " + description + " " + bad + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((tool + " " + description + " 2>/dev/null").c_str()), 0);

  PFSG_CONTROL *control = PfsgControlCreate();
  OutputCapture capture;
  // A refused file still yields an object, with valid set to 0, so both results can be
  // dereferenced and are owned here.
  std::unique_ptr<StaticNodes> loaded_set(NewStaticNodesFromFile(control, good.c_str()));
  std::unique_ptr<StaticNodes> damaged_set(NewStaticNodesFromFile(control, bad.c_str()));
  StaticNodes &loaded = *loaded_set;
  StaticNodes &damaged = *damaged_set;
  capture.Stop();
  ASSERT_EQ(loaded.valid, 1) << capture.err();
  EXPECT_EQ(loaded.HasDynamicGrammars(), 1);
  EXPECT_STREQ(get_symbol_name(loaded.word_symbols, loaded.arrays[0]->nodes[1].word), "hi");
  EXPECT_EQ(damaged.valid, 0);
  EXPECT_NE(capture.err().find("succs[0].to = 7 out of range"), std::string::npos) << capture.err();
  // The two sets are destroyed only at the end of the test, after the control is gone, so their
  // destructors must not depend on it.
  PfsgControlFree(control);
}

}  // namespace
