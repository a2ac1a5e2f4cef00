/*
 * Serialises a Grammar into two Image objects, field by field; no offsets are passed, so the order
 * of the Put calls is the file layout. Write calls WriteShared and WriteServer, which begin with
 * the same header and then walk the grammar through recursive Put functions, building each field's
 * name as a dotted path on the way down. The server half first gets the global numbering from
 * LayOut, and its node loop must visit the nodes in that same order. Nothing here touches the
 * disk: the caller receives both images or an exception.
 */
#include "nl-grammar-writer/nl_grammar_writer.h"

#include <cstring>
#include <stdexcept>

#include "nl-grammar-writer/derivations.h"
#include "node-array-writer/symbol_cipher.h"

namespace nlwriter {

namespace {

using nawriter::Image;

// Builds one step of a field path, and nested calls extend it: At("function[0]", ".row", 1) gives
// "function[0].row[1]". An empty part adds a bare index, as in "membership[2][0]". The damage
// options address fields by these names, so changing a part here or in a caller breaks the targets
// that tests use.
std::string At(const std::string &prefix, const char *part, std::size_t i) {
  return prefix + part + "[" + std::to_string(i) + "]";
}

// The cast keeps the two's complement bits, so a next_marker of -1 goes out as 0xFFFFFFFF.
void PutInt(Image &image, const std::string &name, std::int32_t value) {
  image.Put32(name, static_cast<std::uint32_t>(value));
}

// Takes 32 bits so that callers can pass counts and flags directly, but keeps the low 16 alone: -1
// becomes 0xFFFF, and a count has to fit in 16 bits.
void PutShort(Image &image, const std::string &name, std::int32_t value) {
  image.Put16(name, static_cast<std::uint16_t>(value));
}

// Records the four length bytes and the cipher bytes as two fields, so that a test can falsify the
// length while the bytes stay as they were.
void PutString(Image &image, const std::string &name, const std::string &plain) {
  const std::vector<std::uint8_t> stored = StoredString(plain);
  std::vector<std::uint8_t> length, bytes;
  for (std::size_t i = 0; i < stored.size(); ++i) (i < 4 ? length : bytes).push_back(stored[i]);
  image.Put(name + ".length", length);
  image.Put(name + ".bytes", bytes);
}

// Writes the tag and then just the members of Value that belong to that tag. Nested values recurse
// and have their count in front, since nothing marks where they end. An absent value is its tag
// alone, which the empty default case provides; a tag outside the enum is written the same way.
void PutValue(Image &image, const std::string &name, const Value &value) {
  PutInt(image, name + ".tag", value.tag);
  switch (value.tag) {
    case kInt:
      PutInt(image, name + ".int", value.integer);
      break;
    case kString:
      PutString(image, name + ".text", value.text);
      break;
    case kStructure:
      PutInt(image, name + ".count", static_cast<std::int32_t>(value.features.size()));
      for (std::size_t i = 0; i < value.features.size(); ++i) {
        PutString(image, At(name, ".feature", i) + ".name", value.features[i].first);
        PutValue(image, At(name, ".feature", i) + ".value", value.features[i].second);
      }
      break;
    case kList:
      PutInt(image, name + ".count", static_cast<std::int32_t>(value.items.size()));
      for (std::size_t i = 0; i < value.items.size(); ++i) PutValue(image, At(name, ".item", i), value.items[i]);
      break;
    case kVariable:
      // The index and the path length take 16 bits each here, while the counts of the other kinds
      // of value take 32.
      PutShort(image, name + ".variable", value.variable);
      PutShort(image, name + ".count", static_cast<std::int32_t>(value.path.size()));
      for (std::size_t i = 0; i < value.path.size(); ++i) PutString(image, At(name, ".path", i), value.path[i]);
      break;
    case kCall:
      PutInt(image, name + ".builtin", value.builtin);
      PutInt(image, name + ".code", value.code);
      PutInt(image, name + ".count", static_cast<std::int32_t>(value.items.size()));
      for (std::size_t i = 0; i < value.items.size(); ++i) PutValue(image, At(name, ".arg", i), value.items[i]);
      break;
    case kFloat: {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value.real, sizeof bits);
      std::vector<std::uint8_t> bytes(8);
      // Shifts the bits out from the top, so the most significant byte comes first whatever the
      // host's byte order: 1.0 is 0x3FF0000000000000 and gives 3F F0 followed by six zero bytes.
      for (int b = 0; b < 8; ++b) bytes[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (56 - 8 * b));
      image.Put(name + ".real", bytes);
      break;
    }
    default:
      break;
  }
}

// Puts no count itself. The callers write it beforehand, in 16 bits for a node and in 32 for an
// empty alternative.
void PutCommands(Image &image, const std::string &name, const std::vector<Command> &commands) {
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const Command &command = commands[i];
    const std::string at = At(name, ".command", i);
    PutShort(image, at + ".type", command.type);
    // The type decides what follows it: 0 and 2 to 4 have an operand and a value, 1 a value alone,
    // 5 and 6 an operand alone, and other types nothing. This test and the next must change
    // together with that table.
    if (command.type >= 0 && command.type <= 6 && command.type != 1) PutShort(image, at + ".operand", command.operand);
    if (command.type >= 0 && command.type <= 4) PutValue(image, at + ".value", command.expression);
  }
}

void PutSpec(Image &image, const std::string &name, const SlotSpec &condition) {
  PutInt(image, name + ".type", condition.type);
  if (condition.type == 1) {
    PutInt(image, name + ".index", condition.index);
    PutValue(image, name + ".pattern", condition.pattern);
  } else if (condition.type >= 2 && condition.type <= 4) {
    // Types 2 to 4 share this counted layout, even where the description allows one nested
    // condition. Type 0 ends after its type.
    PutInt(image, name + ".count", static_cast<std::int32_t>(condition.subs.size()));
    for (std::size_t i = 0; i < condition.subs.size(); ++i) PutSpec(image, At(name, ".spec", i), condition.subs[i]);
  }
}

// Neither the numbers nor the nested operands get a count, so their number has to follow from the
// type or, for type 4, from the code. A list of another length would shift the fields behind it.
void PutOperand(Image &image, const std::string &name, const Operand &operand) {
  PutInt(image, name + ".type", operand.type);
  if (operand.type == 1 || operand.type == 2) {
    for (std::size_t i = 0; i < operand.numbers.size(); ++i) PutInt(image, At(name, ".number", i), operand.numbers[i]);
  } else if (operand.type == 3) {
    PutValue(image, name + ".constant", operand.constant);
  } else if (operand.type == 4) {
    PutInt(image, name + ".code", operand.code);
    for (std::size_t i = 0; i < operand.subs.size(); ++i) PutOperand(image, At(name, ".operand", i), operand.subs[i]);
  }
}

void PutExpr(Image &image, const std::string &name, const Expr &expr) {
  PutInt(image, name + ".type", expr.type);
  // As with operands, no count is written for types 1 to 3: the type itself implies two, two or
  // one nested expressions.
  if (expr.type >= 1 && expr.type <= 3) {
    for (std::size_t i = 0; i < expr.subs.size(); ++i) PutExpr(image, At(name, ".expr", i), expr.subs[i]);
  } else if (expr.type == 4) {
    PutInt(image, name + ".code", expr.code);
    // This is the count given in the description, not the size of the operand list, so the two can
    // be made to differ.
    PutInt(image, name + ".count", expr.operand_count);
    for (std::size_t i = 0; i < expr.operands.size(); ++i) PutOperand(image, At(name, ".operand", i), expr.operands[i]);
  } else if (expr.type == 5) {
    PutSpec(image, name + ".spec", expr.condition);
  }
}

// Writes a node before its children: a value 5 with two leaves 6 and 7 comes out as 5, 2, 6, 0, 7,
// 0.
void PutTree(Image &image, const std::string &name, const Tree &tree) {
  PutInt(image, name + ".value", tree.value);
  PutInt(image, name + ".count", static_cast<std::int32_t>(tree.children.size()));
  for (std::size_t i = 0; i < tree.children.size(); ++i) PutTree(image, At(name, ".child", i), tree.children[i]);
}

// The version text has no length in front of it; the newline ends it. That newline is a field of
// its own, so it can be changed or cut separately.
void PutHeader(Image &image, const std::string &version_line) {
  image.Put("version", std::vector<std::uint8_t>(version_line.begin(), version_line.end()));
  image.Put("version.end", {'\n'});
  PutInt(image, "magic", 4545454);
}

void PutPairs(Image &image, const std::string &name,
              const std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> &index) {
  // Entry 0 is skipped because words and grammars are numbered from 1. An entry without pairs
  // still writes its count of 0, which keeps the following entries in their places.
  for (std::size_t k = 1; k < index.size(); ++k) {
    PutInt(image, At(name, "", k) + ".count", static_cast<std::int32_t>(index[k].size()));
    for (std::size_t i = 0; i < index[k].size(); ++i) {
      PutInt(image, At(At(name, "", k), ".pair", i) + ".node", index[k][i].first);
      PutInt(image, At(At(name, "", k), ".pair", i) + ".grammar", index[k][i].second);
    }
  }
}

Image WriteShared(const Grammar &grammar, const std::string &version_line) {
  Image image;
  PutHeader(image, version_line);
  // The plain number of slots, although their names run from slot[1]. The class, word and grammar
  // counts differ: they are one more than the entries written.
  PutInt(image, "slot_count", static_cast<std::int32_t>(grammar.slots.size()));
  for (std::size_t s = 0; s < grammar.slots.size(); ++s) PutString(image, At("", "slot", s + 1), grammar.slots[s]);
  PutInt(image, "function_count", static_cast<std::int32_t>(grammar.functions.size()));
  for (std::size_t f = 0; f < grammar.functions.size(); ++f) {
    const Function &function = grammar.functions[f];
    const std::string at = At("", "function", f);
    PutString(image, at + ".name", function.name);
    PutInt(image, at + ".arity", function.arity);
    PutInt(image, at + ".row_count", static_cast<std::int32_t>(function.rows.size()));
    for (std::size_t r = 0; r < function.rows.size(); ++r) {
      // The patterns of a row go out without a count, so each row must hold as many as the arity
      // written above.
      for (std::size_t a = 0; a < function.rows[r].first.size(); ++a)
        PutValue(image, At(At(at, ".row", r), ".pattern", a), function.rows[r].first[a]);
      PutValue(image, At(at, ".row", r) + ".result", function.rows[r].second);
    }
  }
  PutInt(image, "class_count", static_cast<std::int32_t>(grammar.classes.size() + 1));
  for (std::size_t k = 0; k < grammar.classes.size(); ++k)
    PutString(image, At("", "class", k + 1), grammar.classes[k].first);
  // Membership: every member of a class lists that class.
  const std::size_t range = grammar.slots.size() + grammar.classes.size();
  // One list for each slot and class, indexed from 1 with entry 0 unused. Classes are included
  // because a class may itself be a member of another class.
  std::vector<std::vector<std::int32_t>> membership(range + 1);
  for (std::size_t k = 0; k < grammar.classes.size(); ++k) {
    // Classes are numbered on from the slots: with 3 slots the first class (k = 0) has index 4.
    // Visiting them in order also leaves each membership list ascending.
    const auto class_index = static_cast<std::int32_t>(grammar.slots.size() + k + 1);
    for (const std::string &member : grammar.classes[k].second) {
      std::int32_t index = SlotOrClassIndex(grammar, member);
      if (index == 0) throw std::invalid_argument("no slot or class " + member);
      membership[static_cast<std::size_t>(index)].push_back(class_index);
    }
  }
  // The number of lists is not written. It equals slot_count + class_count - 1, because
  // class_count is one too high for the classes alone.
  for (std::size_t i = 1; i <= range; ++i) {
    PutInt(image, At("", "membership", i) + ".count", static_cast<std::int32_t>(membership[i].size()));
    for (std::size_t j = 0; j < membership[i].size(); ++j)
      PutInt(image, At(At("", "membership", i), "", j), membership[i][j]);
  }
  PutInt(image, "next_marker", grammar.next_marker);
  return image;
}

Image WriteServer(const Grammar &grammar, const std::string &version_line) {
  // Fixes the numbers of words, grammars and nodes that the rest of this function writes, so it
  // has to run before any index is derived.
  Layout layout = LayOut(grammar);
  Image image;
  PutHeader(image, version_line);
  PutInt(image, "rule_count", static_cast<std::int32_t>(grammar.rules.size()));
  for (std::size_t r = 0; r < grammar.rules.size(); ++r) {
    PutExpr(image, At("", "rule", r) + ".trigger", grammar.rules[r].trigger);
    PutExpr(image, At("", "rule", r) + ".condition", grammar.rules[r].condition);
  }
  PutInt(image, "template_count", static_cast<std::int32_t>(grammar.templates.size()));
  for (std::size_t t = 0; t < grammar.templates.size(); ++t)
    PutSpec(image, At("", "template", t), grammar.templates[t]);
  // Entry 0 of the table is counted but not written: with 5 words the vector holds 6 entries, the
  // count is 6, and strings 1 to 5 follow. The grammar table works alike.
  PutInt(image, "word_count", static_cast<std::int32_t>(layout.words.size()));
  PutInt(image, "grammar_count", static_cast<std::int32_t>(layout.grammars.size()));
  for (std::size_t w = 1; w < layout.words.size(); ++w) PutString(image, At("", "word", w), layout.words[w]);
  for (std::size_t g = 1; g < layout.grammars.size(); ++g) PutString(image, At("", "grammar", g), layout.grammars[g]);
  PutInt(image, "node_count", static_cast<std::int32_t>(layout.nodes.size()));
  // Runs on across the networks instead of restarting, since successors and indexes refer to nodes
  // by their global number.
  std::size_t n = 0;
  for (const Network &network : grammar.networks) {
    for (const Node &node : network.nodes) {
      const std::string at = At("", "node", n);
      std::uint16_t flags = node.flags;
      if (!node.commands.empty()) flags |= kHasCommands;
      PutShort(image, at + ".flags", flags);
      // Tests the flag, not the command list: a node whose flags were given as a number including
      // 32 but which has no commands still writes a count of 0, in agreement with its flag.
      if (flags & kHasCommands) {
        PutShort(image, at + ".command_count", static_cast<std::int32_t>(node.commands.size()));
        PutCommands(image, at, node.commands);
      }
      // The successors come from the layout as global numbers in their derived order, which may be
      // longer than node.succs because some call successors appear twice.
      std::vector<std::int32_t> succs = OrderedSuccessors(layout, static_cast<std::int32_t>(n));
      PutShort(image, at + ".succ_count", static_cast<std::int32_t>(succs.size()));
      for (std::size_t s = 0; s < succs.size(); ++s) PutInt(image, At(at, ".succ", s), succs[s]);
      PutInt(image, at + ".label", layout.nodes[n].label);
      ++n;
    }
  }
  std::vector<std::vector<std::int32_t>> accessible = AccessibleSets(layout);
  for (std::size_t g = 1; g < layout.grammars.size(); ++g) {
    PutInt(image, At("", "accessible", g) + ".count", static_cast<std::int32_t>(accessible[g].size()));
    for (std::size_t i = 0; i < accessible[g].size(); ++i)
      PutInt(image, At(At("", "accessible", g), "", i), accessible[g][i]);
  }
  PutInt(image, "dynamic_count", static_cast<std::int32_t>(grammar.dynamic.size()));
  for (std::size_t d = 0; d < grammar.dynamic.size(); ++d) {
    // Grammars are numbered from 1, so 0 can stand for a name that was not found.
    std::int32_t g = 0;
    for (std::size_t k = 1; k < layout.grammars.size(); ++k)
      if (layout.grammars[k] == grammar.dynamic[d]) g = static_cast<std::int32_t>(k);
    if (g == 0) throw std::invalid_argument("no grammar " + grammar.dynamic[d]);
    PutInt(image, At("", "dynamic", d), g);
  }
  PutPairs(image, "word_index", WordIndex(layout));
  PutPairs(image, "call_index", CallIndex(layout));
  for (std::size_t g = 1; g < layout.grammars.size(); ++g) {
    // Entry g of the layout belongs to networks[g - 1], as the layout counts from 1 and the vector
    // from 0.
    const Network &network = grammar.networks[g - 1];
    const std::string at = At("", "empty", g);
    // Both counts stand before the first alternative, and the trees follow after the last one.
    // Grammars without empty derivations write two zeros.
    PutInt(image, at + ".alternative_count", static_cast<std::int32_t>(network.empty.size()));
    PutInt(image, at + ".tree_count", static_cast<std::int32_t>(network.trees.size()));
    for (std::size_t a = 0; a < network.empty.size(); ++a) {
      const std::string alt = At(at, ".alternative", a);
      // Written even when it is 0, unlike a node's command count, because an alternative has no
      // flag to announce its commands.
      PutInt(image, alt + ".command_count", static_cast<std::int32_t>(network.empty[a].commands.size()));
      PutCommands(image, alt, network.empty[a].commands);
      PutValue(image, alt + ".value", network.empty[a].value);
    }
    for (std::size_t t = 0; t < network.trees.size(); ++t) PutTree(image, At(at, ".tree", t), network.trees[t]);
  }
  return image;
}

}  // namespace

// Enciphers the text and puts the length of the cipher, not of the plain text, in front. The limit
// is checked first: 776 bytes pass and 777 throw.
std::vector<std::uint8_t> StoredString(const std::string &plain) {
  if (plain.size() > 776) throw std::invalid_argument("string of " + std::to_string(plain.size()) + " bytes");
  const std::vector<std::uint8_t> cipher =
      nawriter::EncipherBytes(std::vector<std::uint8_t>(plain.begin(), plain.end()));
  const auto length = static_cast<std::uint32_t>(cipher.size());
  std::vector<std::uint8_t> stored;
  stored.reserve(cipher.size() + 4);
  // Most significant byte first: a cipher of 300 bytes gets the prefix 00 00 01 2C.
  for (int shift = 24; shift >= 0; shift -= 8) stored.push_back(static_cast<std::uint8_t>(length >> shift));
  for (std::uint8_t byte : cipher) stored.push_back(byte);
  return stored;
}

// The braces evaluate left to right, so an unknown class member in the shared half is reported
// before anything wrong in the server half.
Files Write(const Grammar &grammar, const std::string &version_line) {
  return Files{WriteShared(grammar, version_line), WriteServer(grammar, version_line)};
}

}  // namespace nlwriter
