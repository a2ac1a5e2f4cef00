/*
 * Loads a set of node arrays from a binary file in one of four format versions.
 * NewStaticNodesFromFile goes through ReadBinaryStaticNodes_v4, which picks the version from the
 * opening line and treats an unknown line as version 1. Versions 1 and 2 spell out names at each
 * node and build the symbol tables as they go; versions 3 and 4 store the tables first and symbol
 * numbers in the nodes. A reader owns an array until AddNodeArray accepts it, and frees it itself
 * on failure. Node and successor counts are held against the bytes left in the file before memory
 * is taken for them.
 */
#include "lexicon/networks/node_array_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "utilities/input_file.h"
#include "lexicon/networks/symbol_table.h"
#include "utilities/binary_io.h"
#include "utilities/logprob.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// A file with an unknown opening line is read as version 1, so its first bytes may be no count at
// all. These limits refuse implausible values before anything is built from them.
constexpr int kMaxV1Arrays = 10000;
constexpr int kMaxV1Nodes = 1000000;
// Targets in versions 1 and 2 are 24-bit values; weights are byte logs 0..255.
constexpr std::int32_t kMaxStoredTarget = 0xFFFFFF;
// The least a node takes in the file: versions 1 and 2 four 32-bit fields, versions 3 and 4
// two 32-bit and two 16-bit fields.
constexpr long kMinNodeBytesV12 = 16;
constexpr long kMinNodeBytesV34 = 12;
// The least an array takes: a name length and the three counts.
constexpr long kMinArrayBytes = 16;

// A node-array file open for reading; every read says whether it was whole.
class In {
 public:
  // The file is borrowed: this class does not close it, and the function that opened it must.
  explicit In(std::FILE *file) : file_(file) {}
  bool I32(std::int32_t *value) { return mi_fread(value, 4, 1, file_) == 1; }
  bool U16(std::uint16_t *value) { return mi_fread(value, 2, 1, file_) == 1; }
  bool U16s(std::uint16_t *values, std::size_t n) { return mi_fread(values, 2, n, file_) == n; }
  // Zero items succeed without a read, so values may be null then, as it is for a node without
  // successors.
  bool I32s(std::int32_t *values, std::size_t n) { return n == 0 || mi_fread(values, 4, n, file_) == n; }
  bool U32s(std::uint32_t *values, std::size_t n) { return n == 0 || mi_fread(values, 4, n, file_) == n; }
  bool Bytes(void *buffer, std::size_t n) { return n == 0 || std::fread(buffer, 1, n, file_) == n; }
  // Whether n more bytes are there.
  bool Holds(long long n) const {
    const long left = bytes_left_in_file(file_);
    // A negative size means that it is unknown. The answer is then yes, and a short file shows up
    // in the read itself.
    return n >= 0 && (left < 0 || n <= left);
  }
  long Left() const { return bytes_left_in_file(file_); }
  std::FILE *file() const { return file_; }

  // A 32-bit length and that many bytes, NUL-terminated in a buffer of kSymbolTextLimit bytes.
  // `length_message` reports a length that cannot be read, `text_message` a text that cannot be
  // read or is outside the format (negative, 1000 bytes or more, longer than the file).
  bool Text(const char *who, char *buffer, const char *length_message, const char *text_message, int node = -1) {
    std::int32_t length = 0;
    if (!I32(&length)) {
      Report(who, length_message, node);
      return false;
    }
    // The order of the tests matters: the length is known to be in range before it is turned into
    // a size_t, and the largest accepted length leaves one byte of the buffer for the terminator.
    if (length < 0 || length >= kSymbolTextLimit || !Holds(length) || !Bytes(buffer, static_cast<std::size_t>(length))) {
      Report(who, text_message, node);
      return false;
    }
    buffer[length] = '\0';
    return true;
  }

 private:
  static void Report(const char *who, const char *format, int node) {
    // Without a node number the message is printed as plain text. With one it serves as the
    // format, so it must contain exactly one %d.
    if (node < 0) {
      report_nonfatal_error(who, "%s", format);
    } else {
      report_nonfatal_error(who, format, node);
    }
  }
  std::FILE *file_;
};

void FreeUnaddedArray(NODE_ARRAY *array) {
  if (array == nullptr) return;
  // The constraint records go first, because NaNodeDelete does not free them and warns about those
  // it finds. The count is max_nodes, so nodes not yet reached are included; they are still
  // zeroed.
  NaFreeNodeConstraints(array->nodes, array->max_nodes);
  NaNodeArrayDelete(array, 1);
}

// Version 1 and 2 flags: 0x01 null, 0x04 word_final, 0x10 word_initial.
std::uint16_t MapStoredFlags(std::int32_t stored) {
  // Bits outside these three are dropped, so a stored 0x05 becomes null plus word-final. Version 1
  // tests bit 0x02 separately for its final node.
  std::uint16_t flags = 0;
  if (stored & 0x01) flags |= NODE_NULL;
  if (stored & 0x04) flags |= NODE_WORD_FINAL;
  if (stored & 0x10) flags |= NODE_WORD_INITIAL;
  return flags;
}

// A symbol of the name, or 0 for an empty name.
int SymbolOf(SYMBOL_TABLE *table, const char *text) { return text[0] == '\0' ? 0 : add_symbol(table, text); }

bool CheckEnds(const char *who, const NODE_ARRAY *array) {
  // An array without nodes has no valid end positions, so whatever is stored for them is accepted.
  if (array->num_nodes == 0) return true;
  if (array->initial < 0 || array->initial >= array->num_nodes) {
    report_nonfatal_error(who, "Initial node %d out of range (%d nodes).\n", array->initial, array->num_nodes);
    return false;
  }
  if (array->final < 0 || array->final >= array->num_nodes) {
    report_nonfatal_error(who, "Final node %d out of range (%d nodes).\n", array->final, array->num_nodes);
    return false;
  }
  return true;
}

bool ReadNodeCount(In &in, const char *who, std::int32_t *count, int limit) {
  if (!in.I32(count)) {
    report_nonfatal_error(who, "Couldn't read number of nodes.\n");
    return false;
  }
  // The upper limit depends on the version. For versions 2 to 4 it is the number of nodes that a
  // 23-bit target can address.
  if (*count < 0 || *count > limit) {
    report_nonfatal_error(who, "Strange number of nodes (%d)\n", *count);
    return false;
  }
  return true;
}

// The records made for an array of `count` nodes: no more than the rest of the file can hold
// (each node takes at least `min_node_bytes`), plus one. A count beyond that cannot be read
// whole, and the read fails at the node where the file ends, with that node's message.
int RecordsFor(const In &in, std::int32_t count, long min_node_bytes) {
  const long left = in.Left();
  if (left < 0) return count;
  // With 160 bytes left and 16 bytes per node, a claimed count of 1000000 makes 160 / 16 + 1 = 11
  // records. A count that fits is returned unchanged, so an array that was read to its end has
  // num_nodes equal to the stored count.
  return static_cast<int>(std::min<long long>(count, left / min_node_bytes + 1));
}

// Makes the array, with records only as far as the file can fill them.
NODE_ARRAY *NewArrayFor(const In &in, const char *name, std::int32_t count, int initial, int final, int shared,
                        long min_node_bytes) {
  return NaNodeArrayNew(name, RecordsFor(in, count, min_node_bytes), initial, final, shared);
}

// Room for the arrays of a count, no more than the file can hold.
int RoomFor(const In &in, std::int32_t count) {
  if (count < 1) return 0;
  const long left = in.Left();
  // With 1600 bytes left a huge count gets room for 1600 / 16 + 1 = 101 arrays. This is only the
  // starting room and not a limit on how many are read.
  return left < 0 ? count : static_cast<int>(std::min<long long>(count, left / kMinArrayBytes + 1));
}

// ---- Version 1 ---------------------------------------------------------------------------------

NODE_ARRAY *ReadBinaryNodeArray_v1(In &in, SYMBOL_TABLE *words, SYMBOL_TABLE *models) {
  // Order in the file: name and node count, then for each node the model name, word name, flags,
  // successor count, the targets together and after them the weights together.
  const char *who = "ReadBinaryNodeArray_v1";
  char name[kSymbolTextLimit];
  if (!in.Text(who, name, "Couldn't read number of chars in name.\n", "Couldn't read name.\n")) return nullptr;
  std::int32_t count = 0;
  if (!ReadNodeCount(in, who, &count, kMaxV1Nodes)) return nullptr;
  // This version stores no end positions. The initial node is node 0, and the final one stays -1
  // until a node's flags name it.
  NODE_ARRAY *array = NewArrayFor(in, name, count, 0, -1, 0, kMinNodeBytesV12);
  if (array == nullptr) {
    report_nonfatal_error(who, "Couldn't create node array.\n");
    return nullptr;
  }
  report_info(who, "reading %s\n", name);
  char text[kSymbolTextLimit];
  for (int i = 0; i < count; ++i) {
    // Past the records made for the file's size the file must have ended (unless it grew).
    if (i >= array->max_nodes) {
      // Stopping here keeps the index within the block when count is larger than the number of
      // records made.
      report_nonfatal_error(who, "Couldn't read num chars in model name for %dth node .\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    NODE &node = array->nodes[i];
    if (!in.Text(who, text, "Couldn't read num chars in model name for %dth node .\n",
                 "Couldn't read model name for %dth node .\n", i)) {
      FreeUnaddedArray(array);
      return nullptr;
    }
    node.model = SymbolOf(models, text);
    if (!in.Text(who, text, "Couldn't read num chars in word name for %dth node .\n",
                 "Couldn't read word name for %dth node .\n", i)) {
      FreeUnaddedArray(array);
      return nullptr;
    }
    node.word = SymbolOf(words, text);
    std::int32_t stored = 0;
    if (!in.I32(&stored)) {
      report_nonfatal_error(who, "Couldn't read flags for %dth node .\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    node.flags = MapStoredFlags(stored);
    // With several nodes marked final, the last one is the array's final node.
    if (stored & 0x02) array->final = i;
    std::int32_t succ_count = 0;
    if (!in.I32(&succ_count)) {
      report_nonfatal_error(who, "Couldn't read num succs for %dth node .\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    // The count is stored in 32 bits but the low 16 are used, which is what num_succs can hold:
    // 0x10003 reads as 3.
    const int n = succ_count & 0xFFFF;
    // Each successor takes 8 bytes, a 4-byte target and a 4-byte weight. Asking for both parts now
    // means that the list is allocated only if the file can fill it.
    if (!in.Holds(8LL * n)) {
      report_nonfatal_error(who, "Couldn't read succ to's for %dth node .\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    if (n > 0) {
      // The count is set together with the list, so a node without successors keeps a zero count
      // and a null pointer.
      node.num_succs = static_cast<std::uint16_t>(n);
      node.succs = static_cast<SUCC *>(MALLOC(static_cast<std::size_t>(n), sizeof(SUCC), "node arrays"));
    }
    // The successor list doubles as the buffer for the raw targets, since both are 32 bits wide.
    // In the weight loop below, values[k] is read just before the packed word overwrites the same
    // slot, so no second buffer is needed.
    std::int32_t *values = reinterpret_cast<std::int32_t *>(node.succs);
    if (!in.I32s(values, static_cast<std::size_t>(n))) {
      report_nonfatal_error(who, "Couldn't read succ to's for %dth node .\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    for (int k = 0; k < n; ++k) {
      // The range is tested on the raw value because packing masks it: 0x800001 would silently
      // become target 1.
      if (values[k] < 0 || values[k] > kMaxStoredTarget || values[k] >= count) {
        report_nonfatal_error(who, "succs[%d].to = %d out of range\n", k, values[k]);
        FreeUnaddedArray(array);
        return nullptr;
      }
    }
    for (int k = 0; k < n; ++k) {
      std::int32_t probability = 0;
      if (!in.I32(&probability)) {
        report_nonfatal_error(who, "Couldn't read succ probs for %dth node .\n", i);
        FreeUnaddedArray(array);
        return nullptr;
      }
      const ByteLog weight = to_byte_log(probability);
      // A packed word has 8 bits for the magnitude. A weight of 256 shifted by 24 would leave the
      // word and read back as 0.
      if (weight < 0 || weight > 255) {
        report_nonfatal_error(who, "succs[%d].to = %d out of range\n", k, weight);
        FreeUnaddedArray(array);
        return nullptr;
      }
      node.succs[k] = NaMakeSucc(static_cast<std::uint32_t>(values[k]), weight);
    }
  }
  // If no node was marked final, final is still -1 and a non-empty array is refused here.
  if (!CheckEnds(who, array)) {
    FreeUnaddedArray(array);
    return nullptr;
  }
  if (!NaSortNodeArraySuccsByProbability(array)) {
    report_nonfatal_error(who, "Couldn't sort successors in node array \"%s\".\n", name);
    FreeUnaddedArray(array);
    return nullptr;
  }
  return array;
}

// ---- Version 2 ---------------------------------------------------------------------------------

// Null with *end_of_list set for the early end of the list.
NODE_ARRAY *ReadBinaryNodeArray_v2(In &in, SYMBOL_TABLE *words, SYMBOL_TABLE *models, bool *end_of_list) {
  // Order in the file: name, node count, initial and final node, then for each node the model
  // name, word name, flags, six constraint values if it starts or ends a word, successor count,
  // and target and weight in pairs.
  const char *who = "ReadBinaryNodeArray_v2";
  *end_of_list = false;
  char name[kSymbolTextLimit];
  if (!in.Text(who, name, "Couldn't read number of chars in name.\n", "Couldn't read name.\n")) return nullptr;
  // The end mark stands where a name would, so it is tested before the count is read, and nothing
  // after the mark is consumed.
  if (std::strcmp(name, kNodeArrayEndOfList) == 0) {
    *end_of_list = true;
    return nullptr;
  }
  std::int32_t count = 0, initial = 0, final = 0;
  if (!ReadNodeCount(in, who, &count, kMaxNodesPerArray)) return nullptr;
  if (!in.I32(&initial)) {
    report_nonfatal_error(who, "Couldn't read initial node.\n");
    return nullptr;
  }
  if (!in.I32(&final)) {
    report_nonfatal_error(who, "Couldn't read final node.\n");
    return nullptr;
  }
  NODE_ARRAY *array = NewArrayFor(in, name, count, initial, final, 0, kMinNodeBytesV12);
  if (array == nullptr) {
    report_nonfatal_error(who, "Couldn't create node array.\n");
    return nullptr;
  }
  report_info(who, "reading %s\n", name);
  char text[kSymbolTextLimit];
  for (int i = 0; i < count; ++i) {
    if (i >= array->max_nodes) {
      report_nonfatal_error(who, "Couldn't read number of chars in model name for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    NODE &node = array->nodes[i];
    bool ok = in.Text(who, text, "Couldn't read number of chars in model name for %dth node.\n",
                      "Couldn't read model name for %dth node.\n", i);
    if (ok) {
      // The model symbol is taken before the next read because both names pass through the same
      // text buffer.
      node.model = SymbolOf(models, text);
      ok = in.Text(who, text, "Couldn't read number of chars in word name for %dth node.\n",
                   "Couldn't read word name for %dth node.\n", i);
    }
    if (!ok) {
      FreeUnaddedArray(array);
      return nullptr;
    }
    node.word = SymbolOf(words, text);
    std::int32_t stored = 0;
    if (!in.I32(&stored)) {
      report_nonfatal_error(who, "Couldn't read flags for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    node.flags = MapStoredFlags(stored);
    // These flags decide whether the six values are present in the file. A wrong decision would
    // shift the reading of each field after them.
    if (node.flags & (NODE_WORD_INITIAL | NODE_WORD_FINAL)) {
      std::int32_t values[6];
      if (!in.I32s(values, 6)) {
        report_nonfatal_error(who, "Couldn't read constraint info for %dth node.\n", i);
        FreeUnaddedArray(array);
        return nullptr;
      }
      // Stored as c0, c2, c4, c1, c3, c5.
      static constexpr int kOrder[6] = {0, 2, 4, 1, 3, 5};
      node.constraints = NaNewNodeConstraints();
      // The second stored value goes to c[2] and the fourth to c[1]. Values are cut to their low
      // 16 bits. Unlike versions 3 and 4, a record is made even if the six values are zero.
      for (int k = 0; k < 6; ++k) node.constraints->c[kOrder[k]] = static_cast<std::uint16_t>(values[k]);
    }
    std::int32_t succ_count = 0;
    if (!in.I32(&succ_count)) {
      report_nonfatal_error(who, "Couldn't read num succs for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    const int n = succ_count & 0xFFFF;
    if (!in.Holds(8LL * n)) {
      report_nonfatal_error(who, "Couldn't read succs for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    if (n > 0) {
      node.num_succs = static_cast<std::uint16_t>(n);
      node.succs = static_cast<SUCC *>(MALLOC(static_cast<std::size_t>(n), sizeof(SUCC), "node arrays"));
    }
    for (int k = 0; k < n; ++k) {
      std::int32_t pair[2];
      if (!in.I32s(pair, 2)) {
        report_nonfatal_error(who, "Couldn't read succs for %dth node.\n", i);
        FreeUnaddedArray(array);
        return nullptr;
      }
      if (pair[0] < 0 || pair[0] > kMaxStoredTarget || pair[0] >= count) {
        report_nonfatal_error(who, "succs[%d].to = %d out of range\n", k, pair[0]);
        FreeUnaddedArray(array);
        return nullptr;
      }
      // Weights are stored as byte logs already, so they need no conversion as in version 1, only
      // the check that they fit 8 bits.
      if (pair[1] < 0 || pair[1] > 255) {
        report_nonfatal_error(who, "succs[%d].to = %d out of range\n", k, pair[1]);
        FreeUnaddedArray(array);
        return nullptr;
      }
      // Both halves of the pair have passed their checks, so packing loses no bits.
      node.succs[k] = NaMakeSucc(static_cast<std::uint32_t>(pair[0]), pair[1]);
    }
  }
  if (!CheckEnds(who, array)) {
    FreeUnaddedArray(array);
    return nullptr;
  }
  if (!NaSortNodeArraySuccsByProbability(array)) {
    report_warning(who, "Couldn't sort successors in node array \"%s\".\n", name);
  }
  return array;
}

// ---- Versions 3 and 4 --------------------------------------------------------------------------

struct TableSizes {
  // For words and models the count itself is still a valid symbol, because 0 stands for none. For
  // labels it is the first invalid index.
  int words;
  int models;
  int labels;
};

// Whether the node's word and model fields index what they name.
bool CheckNodeFields(const char *who, const NODE &node, int i, int num_nodes, const TableSizes &sizes) {
  bool word_ok;
  if (NodeFlagsAreDynamicSlot(node.flags)) {
    // Labels are stored inverted, so word -1 is label 0 and word -3 is label 2. A word of 0 or
    // more gives a negative label and is refused.
    const std::int32_t label = ~node.word;
    word_ok = label >= 0 && label < sizes.labels;
  } else if (NodeFlagsAreStaticLink(node.flags)) {
    // Here the word is a position in this array and not a symbol, so it is held against the node
    // count.
    word_ok = node.word >= 0 && node.word < num_nodes;
  } else {
    word_ok = node.word >= 0 && node.word <= sizes.words;
  }
  if (!word_ok) {
    report_nonfatal_error(who, "word symbol %d out of range for %dth node.\n", node.word, i);
    return false;
  }
  // The model test is the same for the three kinds of node; 0 passes as no model.
  if (node.model < 0 || node.model > sizes.models) {
    report_nonfatal_error(who, "model symbol %ld out of range for %dth node.\n", static_cast<long>(node.model), i);
    return false;
  }
  return true;
}

NODE_ARRAY *ReadBinaryNodeArray_v3_v4(In &in, int shared, const TableSizes &sizes) {
  // Order in the file: name, node count, initial and final node, then for each node the word,
  // model, flags, up to two constraint triples, a 16-bit successor count and the packed
  // successors. The end positions are not checked here: in a shared set they refer to the first
  // array's nodes, which only the caller knows.
  const char *who = "ReadBinaryNodeArray_v3_v4";
  char name[kSymbolTextLimit];
  if (!in.Text(who, name, "Couldn't read number of chars in name.\n", "Couldn't read name.\n")) return nullptr;
  std::int32_t count = 0, initial = 0, final = 0;
  if (!ReadNodeCount(in, who, &count, kMaxNodesPerArray)) return nullptr;
  if (!in.I32(&initial)) {
    report_nonfatal_error(who, "Couldn't read initial node.\n");
    return nullptr;
  }
  if (!in.I32(&final)) {
    report_nonfatal_error(who, "Couldn't read final node.\n");
    return nullptr;
  }
  NODE_ARRAY *array = NewArrayFor(in, name, count, initial, final, shared, kMinNodeBytesV34);
  if (array == nullptr) {
    report_nonfatal_error(who, "Couldn't create node array.\n");
    return nullptr;
  }
  report_info(who, "reading %s\n", name);
  for (int i = 0; i < count; ++i) {
    std::int32_t word = 0, model = 0;
    // The index test comes first, so a count beyond the records made fails with the same message
    // as a file that ends at this node.
    if (i >= array->max_nodes || !in.I32(&word)) {
      report_nonfatal_error(who, "Couldn't read word symbol for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    if (!in.I32(&model)) {
      report_nonfatal_error(who, "Couldn't read model symbol for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    // The node is taken only now, after the index test above has shown that the record exists.
    NODE &node = array->nodes[i];
    node.word = word;
    node.model = model;
    if (!in.U16(&node.flags)) {
      report_nonfatal_error(who, "Couldn't read flags for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    // The triples are read without a check of their own: a file cut short inside them fails at
    // the successor count that follows.
    std::uint16_t end[3] = {0, 0, 0}, start[3] = {0, 0, 0};
    // The end triple comes before the start triple in the file, and each is present only with its
    // flag.
    if (node.flags & NODE_WORD_FINAL) in.U16s(end, 3);
    if (node.flags & NODE_WORD_INITIAL) in.U16s(start, 3);
    const bool any_end = end[0] || end[1] || end[2];
    const bool any_start = start[0] || start[1] || start[2];
    // Triples of zeros create no record, so for these versions a null pointer can also mean that
    // zeros were stored.
    if (any_end || any_start) {
      node.constraints = NaNewNodeConstraints();
      // The end values fill the odd places and the start values the even ones: an end triple of 7,
      // 8, 9 gives c[1] = 7, c[3] = 8 and c[5] = 9.
      node.constraints->c[1] = end[0];
      node.constraints->c[3] = end[1];
      node.constraints->c[5] = end[2];
      node.constraints->c[0] = start[0];
      node.constraints->c[2] = start[1];
      node.constraints->c[4] = start[2];
    }
    std::uint16_t n = 0;
    if (!in.U16(&n)) {
      report_nonfatal_error(who, "Couldn't read num succs for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    // Successors are packed here, so each takes 4 bytes and not 8.
    if (!in.Holds(4LL * n)) {
      report_nonfatal_error(who, "Couldn't read succs for %dth node.\n", i);
      FreeUnaddedArray(array);
      return nullptr;
    }
    if (n > 0) {
      node.num_succs = n;
      node.succs = static_cast<SUCC *>(MALLOC(n, sizeof(SUCC), "node arrays"));
      // The words are stored in the SUCC layout and read straight into place. Any 8-bit magnitude
      // and either sign is a legal weight, so only the target needs a check afterwards.
      if (!in.U32s(node.succs, n)) {
        report_nonfatal_error(who, "Couldn't read succs for %dth node.\n", i);
        FreeUnaddedArray(array);
        return nullptr;
      }
    }
    for (int k = 0; k < n; ++k) {
      // A 23-bit index cannot be negative, so the upper bound is enough.
      if (NaSuccIndex(node.succs[k]) >= count) {
        report_nonfatal_error(who, "succs[%d].to = %d out of range\n", k, NaSuccIndex(node.succs[k]));
        FreeUnaddedArray(array);
        return nullptr;
      }
    }
    // The check uses the stored count, which tells whether a static link stays within the array.
    if (!CheckNodeFields(who, node, i, count, sizes)) {
      FreeUnaddedArray(array);
      return nullptr;
    }
  }
  if (!NaSortNodeArraySuccsByProbability(array)) {
    report_warning(who, "Couldn't sort successors in node array \"%s\".\n", name);
  }
  return array;
}

// Reads the labels of a version 4 file into the list; false with the message on failure.
bool ReadLabels(In &in, const char *who, ResizableArray<char *> *labels) {
  std::int32_t count = 0;
  // The list grows as labels arrive, so a count larger than the file allocates nothing.
  if (!in.I32(&count) || count < 0) {
    report_nonfatal_error(who, "Couldn't read num dyn grammars.\n");
    return false;
  }
  // Labels are stored with a terminator, unlike the texts that In::Text reads. A length of
  // kSymbolTextLimit - 1 therefore brings in kSymbolTextLimit bytes.
  char text[kSymbolTextLimit + 1];
  for (int i = 0; i < count; ++i) {
    std::int32_t length = 0;
    if (!in.I32(&length)) {
      report_nonfatal_error(who, "Couldn't read length of dyn gram name\n");
      return false;
    }
    // The sum is formed as a long long, and the terminator is part of what the file must still
    // hold.
    if (length < 0 || length >= kSymbolTextLimit || !in.Holds(length + 1LL) ||
        !in.Bytes(text, static_cast<std::size_t>(length) + 1)) {
      report_nonfatal_error(who, "Couldn't read dyn gram name\n");
      return false;
    }
    // The terminator is written again so that strlen stops inside the buffer whatever byte the
    // file had there.
    text[length] = '\0';
    // The copy is sized by strlen and not by the stored length, so a label with a zero byte inside
    // it ends at that byte.
    const std::size_t size = std::strlen(text) + 1;
    char *copy = static_cast<char *>(MALLOC(size, 1, "Dynamic Grammar Acct"));
    std::memcpy(copy, text, size);
    // The copies belong to the list from here on. If a later label fails, those already appended
    // stay in it.
    labels->Append(copy);
  }
  return true;
}

int ReadBinaryStaticNodes_v3_v4(StaticNodes *set, In &in, int version) {
  const char *who = "ReadBinaryStaticNodes_v3_v4";
  SYMBOL_TABLE *words = read_symbol_table(in.file());
  if (words == nullptr) return 0;
  SYMBOL_TABLE *models = read_symbol_table(in.file());
  if (models == nullptr) {
    // The word table has no other owner yet, so it must be freed here.
    free_symbol_table(words);
    return 0;
  }
  std::int32_t encrypted = 0;
  // Serves the failures up to and including that of Initialize. Once Initialize has succeeded the
  // set holds the tables, and the later error returns leave them alone.
  auto fail_before_set = [&]() {
    free_symbol_table(words);
    free_symbol_table(models);
    return 0;
  };
  // Version 4 adds the encrypted flag and the labels here, and the shared flag after the array
  // count. For version 3 both flags stay 0.
  if (version == 4) {
    if (!in.I32(&encrypted)) {
      report_nonfatal_error(who, "Couldn't read encrypted flag.\n");
      return fail_before_set();
    }
    if (!ReadLabels(in, who, set->labels)) return fail_before_set();
  }
  std::int32_t count = 0;
  if (!in.I32(&count)) {
    report_nonfatal_error(who, "Couldn't read num node arrays.\n");
    return fail_before_set();
  }
  std::int32_t shared = 0;
  if (version == 4 && !in.I32(&shared)) {
    report_nonfatal_error(who, "Couldn't read shared flag.\n");
    return fail_before_set();
  }
  // Any non-zero value counts as shared, and it is stored as exactly 1.
  shared = shared != 0 ? 1 : 0;
  // The sizes are taken after the labels have been read, since dynamic slots are checked against
  // that count.
  const TableSizes sizes{get_num_symbols(words), get_num_symbols(models), set->labels->Count()};
  // Room only for the arrays the file can hold; the set grows as arrays arrive.
  if (!set->Initialize(nullptr, RoomFor(in, count), shared, words, models)) {
    report_nonfatal_error(who, "Couldn't create static nodes object.\n");
    return fail_before_set();
  }
  set->encrypted = encrypted;
  for (int i = 0; i < count; ++i) {
    NODE_ARRAY *array = ReadBinaryNodeArray_v3_v4(in, shared, sizes);
    if (array == nullptr) {
      report_nonfatal_error(who, "Couldn't read %dth node array.\n", i);
      // Arrays added before the failure stay in the set, so the caller still has a set to dispose
      // of.
      return 0;
    }
    if (shared && i > 0) {
      // Later arrays use the first array's records; their own are dropped.
      NaFreeNodeConstraints(array->nodes, array->max_nodes);
      // The array's own records are released in order: the constraint records above, then the
      // successor lists, then the block. Keep_record is 1 because the records lie inside that
      // block.
      for (int k = 0; k < array->max_nodes; ++k) NaNodeDelete(&array->nodes[k], 1);
      FREE(array->nodes);
      const NODE_ARRAY *first = set->arrays[0];
      // From here the array borrows the first array's block. Its name, initial and final node
      // remain its own, so the arrays of a shared set are different entries into one network.
      array->nodes = first->nodes;
      array->num_nodes = first->num_nodes;
      array->max_nodes = first->max_nodes;
    }
    // The check comes after the exchange, so for a shared set the ends are measured against the
    // first array's node count.
    if (!CheckEnds(who, array)) {
      // The borrowed block is detached first; otherwise freeing this array would free the first
      // array's nodes, which the set still uses.
      if (shared && i > 0) array->nodes = nullptr;
      FreeUnaddedArray(array);
      return 0;
    }
    if (!set->AddNodeArray(array)) {
      report_nonfatal_error(who, "Couldn't add %dth node array to static nodes obj.\n", i);
      // As above, the borrowed block must not be freed along with the rejected array.
      if (shared && i > 0) array->nodes = nullptr;
      FreeUnaddedArray(array);
      return 0;
    }
  }
  return 1;
}

int ReadBinaryStaticNodes_v2(StaticNodes *set, In &in, const char *path) {
  const char *who = "ReadBinaryStaticNodes_v2";
  std::int32_t count = 0;
  if (!in.I32(&count)) {
    report_nonfatal_error(who, "Couldn't read num node arrays.\n");
    return 0;
  }
  // Both tables are filled while the arrays are read, and are shared by the arrays of the set, so
  // the same name gets its symbol from the same table throughout.
  SYMBOL_TABLE *words = make_symbol_table("word symbols", 1000);
  SYMBOL_TABLE *models = make_symbol_table("model symbols", 1000);
  // The list may end early, so a count larger than the file is not refused; the set has room
  // for what the file can hold and grows as arrays arrive.
  if (!set->Initialize(path, RoomFor(in, count), 0, words, models)) {
    report_nonfatal_error(who, "Couldn't initialize static nodes object.\n");
    free_symbol_table(words);
    free_symbol_table(models);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    bool end_of_list = false;
    NODE_ARRAY *array = ReadBinaryNodeArray_v2(in, words, models, &end_of_list);
    // The end mark also comes back as a null array, so it has to be tested before null is taken
    // for a failure. Ending early counts as success.
    if (end_of_list) break;
    if (array == nullptr) {
      report_nonfatal_error(who, "failed ReadBinaryNodeArray_v2(%d)\n", i);
      return 0;
    }
    if (!set->AddNodeArray(array)) {
      report_nonfatal_error(who, "Couldn't add %dth node array to static nodes object.\n", i);
      FreeUnaddedArray(array);
      return 0;
    }
  }
  return 1;
}

bool OpenRegularFile(const char *path, std::FILE **file) {
  // Counts are checked against the file's size, which a pipe or a device does not have; and
  // opening a pipe without a writer would wait for ever.
  *file = open_input_file(path);
  // A size that cannot be determined is refused here, so In::Left starts from a known value for
  // the readers that follow.
  if (*file != nullptr && bytes_left_in_file(*file) < 0) {
    std::fclose(*file);
    *file = nullptr;
  }
  return *file != nullptr;
}

}  // namespace

// Opens the file itself and reads from its first byte, because in version 1 the array count stands
// where later versions have their opening line.
int ReadBinaryStaticNodes_v1(StaticNodes *set, const char *path) {
  const char *who = "ReadBinaryStaticNodes_v1";
  std::FILE *file = nullptr;
  if (!OpenRegularFile(path, &file)) {
    report_nonfatal_error(who, "cannot open %s\n", path != nullptr ? path : "(null)");
    return 0;
  }
  In in(file);
  // An empty file gets its own message instead of being reported as a strange count.
  if (in.Left() == 0) {
    report_nonfatal_error(who, "File to read, \"%s\", appears to be empty.\n", path);
    std::fclose(file);
    return 0;
  }
  std::int32_t count = 0;
  int ok = 0;
  if (!in.I32(&count) || count < 0 || count > kMaxV1Arrays) {
    report_nonfatal_error(who, "strange number of node-arrays (%d)\n", count);
  } else {
    SYMBOL_TABLE *words = make_symbol_table("word symbols", 1000);
    SYMBOL_TABLE *models = make_symbol_table("model symbols", 1000);
    // The count is at most kMaxV1Arrays at this point, so it is passed on without being cut to the
    // file's size.
    if (!set->Initialize(path, count, 0, words, models)) {
      report_nonfatal_error(who, "Couldn't initialize StaticNodes object.\n");
      free_symbol_table(words);
      free_symbol_table(models);
    } else {
      ok = 1;
      // The first array that fails clears ok and ends the loop. Arrays added earlier stay in the
      // set, and the close below is reached either way.
      for (int i = 0; i < count && ok; ++i) {
        NODE_ARRAY *array = ReadBinaryNodeArray_v1(in, words, models);
        if (array == nullptr) {
          report_info(who, "Couldn't read %dth node array.\n", i);
          ok = 0;
        } else if (!set->AddNodeArray(array)) {
          report_info(who, "Couldn't add %dth node array.\n", i);
          FreeUnaddedArray(array);
          ok = 0;
        }
      }
    }
  }
  std::fclose(file);
  return ok;
}

// Despite the number in its name, this is the entry for each of the versions. It returns 1 on
// success and 0 on failure, and after a failure the set may be partly filled.
int ReadBinaryStaticNodes_v4(StaticNodes *set, PFSG_CONTROL *control, const char *path) {
  const char *who = "ReadBinaryStaticNodes_v4";
  if (set == nullptr) return 0;
  const char *shown = path != nullptr ? path : "(null)";
  // Every constraint record of a node is made here, so the set frees them.
  set->owns_node_constraints = 1;
  std::FILE *file = nullptr;
  if (!OpenRegularFile(path, &file)) {
    report_nonfatal_error(who, "Couldn't open node arrays file \"%s\"\n", shown);
    return 0;
  }
  char line[kNodeArrayFileLineLength] = {};
  // The opening line has a fixed length. A file shorter than that fails here, before any version
  // is chosen.
  if (std::fread(line, 1, sizeof line, file) != sizeof line) {
    report_nonfatal_error(who, "Couldn't read anything from node arrays file \"%s\"\n", shown);
    std::fclose(file);
    return 0;
  }
  // Version 1 has no line of its own, so it is what remains when none of the three comparisons
  // matches. They cover the whole fixed-length line, not just its beginning.
  int version = 1;
  if (std::memcmp(line, kNodeArrayFileLine4, sizeof line) == 0) {
    version = 4;
  } else if (std::memcmp(line, kNodeArrayFileLine3, sizeof line) == 0) {
    version = 3;
  } else if (std::memcmp(line, kNodeArrayFileLine2, sizeof line) == 0) {
    version = 2;
  }
  int ok = 0;
  if (version == 1) {
    report_info(who, "bad magic string\n");
    report_info(who, "attempting to read Version 1 node-array\n");
    // The version 1 reader opens the path again, so this handle is closed first. Setting it to
    // null keeps the common close below from closing it twice.
    std::fclose(file);
    file = nullptr;
    ok = ReadBinaryStaticNodes_v1(set, path);
  } else {
    In in(file);
    ok = version == 2 ? ReadBinaryStaticNodes_v2(set, in, path) : ReadBinaryStaticNodes_v3_v4(set, in, version);
    if (ok) {
      // The constraint data begins where the node readers stopped, so it must be read from the
      // same handle, before it is closed and only after a successful read. Version 1 does not come
      // this way.
      set->constraints = PfsgReadBinaryConstraintsBitarraysFromFile(file, control);
      PfsgAttachConstraintsToControl(control, set->constraints);
    }
  }
  if (file != nullptr) std::fclose(file);
  if (ok) {
    // The version 3 and 4 reader initialises the set without a path, while the others pass one.
    // Replacing the name here gives the set its own copy of the path in each case.
    FREE(set->name);
    const std::size_t length = std::strlen(path) + 1;
    set->name = static_cast<char *>(MALLOC(length, 1, "node array sets"));
    std::memcpy(set->name, path, length);
  } else {
    report_nonfatal_error(who, "Couldn't read static nodes file \"%s\".\n", shown);
  }
  return ok;
}

StaticNodes *NewStaticNodesFromFile(PFSG_CONTROL *control, const char *path) {
  // The set is returned even when reading fails, so the caller must test valid before using it.
  // The caller also takes over the object.
  auto *set = new StaticNodes();
  set->valid = ReadBinaryStaticNodes_v4(set, control, path);
  return set;
}
