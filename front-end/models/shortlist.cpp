/*
 * Loads Gaussian shortlists from files and tells which Gaussians are candidates for one region and
 * one codebook. Loading runs from the version line through a header parser and a shape check to
 * one of two bodies: bit lists, copied leaf by leaf into a block per codebook, or decision trees,
 * which are checked as they load. Lookup then either reads the bits of a leaf that the caller
 * supplies or walks a tree over the feature vector to find the leaf itself. The header's counts
 * size the codebook arrays and drive the loops that free them, so they must stay fixed once those
 * arrays exist.
 */
#include "front-end/models/shortlist.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "front-end/features/front_end.h"
#include "utilities/binary_io.h"
#include "utilities/c_locale.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// fgets with this size stores at most 999 characters and a terminator, which fits the buffers of
// kLineSize + 1. The tail of a longer line comes back from the next read as if it were a line of
// its own.
constexpr int kLineSize = 1000;
constexpr const char *kHeaderFunction = "read_shortlist_header";
constexpr const char *kReadFunction = "read_shortlistfile_into_bitlists";
constexpr const char *kTreeFunction = "ShortlistReadInitVersion4";
// With the carriage return among the separators, fields and values also parse from lines that end
// in \r\n.
constexpr const char *kSeparators = " \t\r\n";
// What a file of unknown size may make the reader allocate.
constexpr long long kUnknownSizeLimit = 64LL << 20;
// Far beyond the mixtures of any package.
constexpr int kMaxShortlistCodebooks = 1 << 20;

// Null stays null. The copies end up in fields of a shortlist, and free_shortlist releases them.
char *copy_text(const char *text) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  char *copy = static_cast<char *>(MALLOC(1, n, SHORTLIST_ACCOUNT));
  std::memcpy(copy, text, n);
  return copy;
}

// One header line split into its field name and its value.
struct HeaderLine {
  char text[kLineSize + 1] = {};
  char field[kLineSize + 1] = {};
  char value[kLineSize + 1] = {};
  bool read = false;
};

// Splits off the first two words of the next line and drops later ones. At the end of the stream
// the strings stay empty and read stays false, so a caller that only compares the field name still
// rejects the line.
HeaderLine next_line(std::FILE *stream) {
  HeaderLine line;
  if (std::fgets(line.text, kLineSize, stream) == nullptr) return line;
  line.read = true;
  // strtok_r writes terminators into the text it splits, so it gets a copy and text stays whole
  // for error messages.
  char copy[kLineSize + 1];
  std::memcpy(copy, line.text, sizeof copy);
  char *rest = nullptr;
  const char *field = strtok_r(copy, kSeparators, &rest);
  const char *value = field != nullptr ? strtok_r(nullptr, kSeparators, &rest) : nullptr;
  if (field != nullptr) std::strcpy(line.field, field);
  if (value != nullptr) std::strcpy(line.value, value);
  return line;
}

// "<field> %d": the integer after the named field.
bool int_field(std::FILE *stream, const char *field, int *value) {
  // The line is consumed even when its field does not match, so a caller cannot try a second name
  // on it.
  const HeaderLine line = next_line(stream);
  return line.read && std::strcmp(line.field, field) == 0 && ScanIntC(line.value, value);
}

// Stores a new copy only on success. On failure *value is left alone, so a field that was null
// stays null when the shortlist is freed.
bool text_field(std::FILE *stream, const char *field, char **value) {
  const HeaderLine line = next_line(stream);
  if (!line.read || std::strcmp(line.field, field) != 0 || line.value[0] == '\0') return false;
  *value = copy_text(line.value);
  return true;
}

// The zeroed allocation gives null pointers and zero counts, because free_shortlist is also handed
// shortlists abandoned halfway through a header.
SHORTLIST *new_shortlist(int method) {
  SHORTLIST *s = static_cast<SHORTLIST *>(CALLOC(1, sizeof(SHORTLIST), SHORTLIST_ACCOUNT));
  s->method = method;
  // Holds for headers that give no count of their own: versions 1.1 and 2, and version 3 without
  // its optional last line.
  s->gaussians_per_codebook = kDefaultGaussiansPerCodebook;
  s->max_feature_index = -1;
  return s;
}

// Allocated copies rather than literals, since free_shortlist frees these fields. The consistency
// check looks for this very word to know that there is nothing to compare.
void set_unknown_names(SHORTLIST *s, bool with_feature) {
  if (with_feature) s->feature_name = copy_text("unknown");
  s->compute_structure_name = copy_text("unknown");
  s->attribute_name = copy_text("unknown");
  s->partitioning_file = copy_text("unknown");
}

// Common exit of the header parsers: it frees the half-built shortlist and returns null, so they
// can return its result directly. The text fills the one %s of a format that has it; other formats
// ignore the extra argument.
SHORTLIST *refuse(SHORTLIST *s, const char *format, const char *text = nullptr) {
  report_nonfatal_error(kHeaderFunction, format, text);
  free_shortlist(s);
  return nullptr;
}

// Versions 1.1 and 2 share these two fields in this order and differ only in the method the caller
// passes.
SHORTLIST *header_v1_or_v2(std::FILE *stream, int method) {
  SHORTLIST *s = new_shortlist(method);
  set_unknown_names(s, true);
  if (!int_field(stream, "NumLeaves", &s->num_partitions)) return refuse(s, "Couldn't find num_leaves\n");
  if (!int_field(stream, "NumCodebooks", &s->num_codebooks)) return refuse(s, "Couldn't find num_codebooks\n");
  return s;
}

SHORTLIST *header_v3(std::FILE *stream) {
  SHORTLIST *s = new_shortlist(SHORTLIST_BINARY_TREE);
  HeaderLine line = next_line(stream);
  if (std::strcmp(line.field, "Feature") != 0)
    return refuse(s, "looking for field \"Feature\"; don't recognize field: %s", line.text);
  if (line.value[0] == '\0') return refuse(s, "no feature name in field \"Feature\"\n");
  s->feature_name = copy_text(line.value);
  line = next_line(stream);
  if (std::strcmp(line.field, "PartitioningMethod") != 0) return refuse(s, "don't recognize field: %s", line.text);
  if (std::strcmp(line.value, "binary-tree") == 0)
    s->method = SHORTLIST_BINARY_TREE;
  else if (std::strcmp(line.value, "flat-VQ") == 0)
    s->method = SHORTLIST_FLAT_VQ;
  else
    return refuse(s, "don't recognize field: %s", line.text);
  // The order of the fields is fixed, since each helper takes the next line and compares it with a
  // single name. A value is one word and ends at the first white space.
  if (!text_field(stream, "ComputeStructureName", &s->compute_structure_name))
    return refuse(s, "couldn't find ComputeStructureName");
  if (!text_field(stream, "PartitioningASDFAttributeName", &s->attribute_name))
    return refuse(s, "couldn't find PartitioningASDFAttributeName");
  if (!text_field(stream, "PartitioningFilename", &s->partitioning_file))
    return refuse(s, "couldn't find PartitioningFilename");
  if (!int_field(stream, "PartitioningFileHash", &s->partitioning_file_hash))
    return refuse(s, "couldn't find PartitioningFileHash");
  if (!int_field(stream, "NumPartitions", &s->num_partitions)) return refuse(s, "couldn't find NumPartitions");
  if (!int_field(stream, "NumCodebooks", &s->num_codebooks)) return refuse(s, "couldn't find NumCodebooks");
  // The last field is optional, so one character is looked at and put back. A 'G' can only start
  // that field, as the body starts with "Leaf"; putting it back keeps the first line of the body
  // whole for read_leaves.
  const int c = std::getc(stream);
  if (c != EOF) std::ungetc(c, stream);
  if (c == 'G' && !int_field(stream, "GaussiansPerCodebook", &s->gaussians_per_codebook))
    return refuse(s, "couldn't find GaussiansPerCodebook");
  return s;
}

// This header has no partition count or partitioning names, so num_partitions stays 0 and the
// other three names stay null. Code that compares those names must test the method first.
SHORTLIST *header_v4(std::FILE *stream) {
  SHORTLIST *s = new_shortlist(SHORTLIST_DECISION_TREES);
  const HeaderLine line = next_line(stream);
  if (std::strcmp(line.field, "Feature") != 0)
    return refuse(s, "expected field \"Feature\" and read field %s\n", line.field);
  if (line.value[0] == '\0') return refuse(s, "no feature name in field \"Feature\" \n");
  s->feature_name = copy_text(line.value);
  if (!int_field(stream, "NumCodebooks", &s->num_codebooks)) return refuse(s, "couldn't find NumCodebooks");
  if (!int_field(stream, "GaussiansPerCodebook", &s->gaussians_per_codebook))
    return refuse(s, "couldn't find GaussiansPerCodebook");
  return s;
}

// Counts that size allocations and candidate bytes.
SHORTLIST *check_shape(SHORTLIST *s) {
  // A codebook costs a slot even without leaves to read, so the count is bounded on its own.
  if (s->num_partitions < 0 || s->num_codebooks < 0 || s->num_codebooks > kMaxShortlistCodebooks) {
    report_nonfatal_error(kHeaderFunction, "count of partitions (%d) or codebooks (%d) out of range\n", s->num_partitions,
                          s->num_codebooks);
    free_shortlist(s);
    return nullptr;
  }
  const int g = s->gaussians_per_codebook;
  if (g < 1 || g > kMaxGaussiansPerCodebook) {
    report_nonfatal_error(kHeaderFunction, "GaussiansPerCodebook %d outside 1 .. %d\n", g, kMaxGaussiansPerCodebook);
    free_shortlist(s);
    return nullptr;
  }
  // Both sizes round up to whole units: 48 Gaussians take (48 + 7) / 8 = 6 bytes in a bit list and
  // (48 + 31) / 32 = 2 words in a row of a tree's table. The body readers and the lookups all
  // compute their offsets from these two values.
  s->bytes_per_list = (g + 7) / 8;
  s->words_per_row = (g + 31) / 32;
  return s;
}

// The array is allocated zeroed, so after a load that stopped early the later trees hold null
// pointers. Setting trees to null makes a second call do nothing, which happens when
// free_shortlist follows tree_error.
void free_trees(SHORTLIST *s) {
  if (s->trees == nullptr) return;
  for (int k = 0; k < s->num_codebooks; ++k) {
    FREE(s->trees[k].nodes);
    FREE(s->trees[k].active);
  }
  FREE(s->trees);
  s->trees = nullptr;
}

// Single blocks may be null, for codebooks that were not asked for.
void free_bitlists(SHORTLIST *s) {
  if (s->bitlists == nullptr) return;
  for (int k = 0; k < s->num_codebooks; ++k) FREE(s->bitlists[k]);
  FREE(s->bitlists);
  s->bitlists = nullptr;
}

// Drops every tree, including those already read, so that a shortlist never keeps a partial set.
// The 0 is the loader's own failure result.
int tree_error(SHORTLIST *s, const char *message) {
  report_nonfatal_error(kTreeFunction, "%s", message);
  free_trees(s);
  return 0;
}

// Every internal index names a node, no walk can come back to a node it passed, and every leaf
// reached has its whole row inside the table (row offsets fit 15 bits). Also records the largest
// feature index tested.
bool tree_is_sound(const ShortlistTree &tree, int words_per_row, int *max_feature) {
  // Needs at least one node, which the caller ensures by testing the pointers first. The search is
  // depth first with a stack of its own, because 32768 nodes may form a single chain, which would
  // make recursion very deep.
  const int n = tree.num_nodes;
  std::vector<unsigned char> state(static_cast<std::size_t>(n), 0);  // 0 new, 1 on the path, 2 done
  std::vector<std::pair<int, int>> stack;  // node, children visited
  stack.push_back({0, 0});
  state[0] = 1;
  while (!stack.empty()) {
    auto &[node, visited] = stack.back();
    // Both children are finished, so no cycle runs through this node. Mark 2 lets another parent
    // lead to it without a second visit.
    if (visited == 2) {
      state[static_cast<std::size_t>(node)] = 2;
      stack.pop_back();
      continue;
    }
    const ShortlistTreeNode &record = tree.nodes[node];
    if (visited == 0 && record.feature > *max_feature) *max_feature = record.feature;
    const unsigned child = visited == 0 ? record.greater : record.not_greater;
    // Has to happen before push_back below, which may move the stack's storage and leave node and
    // visited dangling.
    ++visited;
    if (child >= kShortlistLeafBase) {
      // With 2 words per row and a table of 6 words, index 32770 is leaf 2 at offset 4 and ends
      // exactly at 6, which passes. Index 32771 is leaf 3 at offset 6 and would end at 8, which is
      // refused.
      const long offset = static_cast<long>(child - kShortlistLeafBase) * words_per_row;
      if (offset + words_per_row > tree.table_size || offset >= 32768) return false;
      continue;
    }
    // A child in state 1 is an ancestor on the current path, so following it would never end.
    if (child >= static_cast<unsigned>(n) || state[child] == 1) return false;
    if (state[child] == 0) {
      state[child] = 1;
      stack.push_back({static_cast<int>(child), 0});
    }
  }
  return true;
}

bool read_u16(std::FILE *stream, std::uint16_t *value) {
  return mi_fread(value, 2, 1, stream) == 1;
}

// The bit-list body of versions 1.1 to 3.
bool read_leaves(SHORTLIST *s, std::FILE *stream, const char *file) {
  // One leaf in the file is a row with the lists of all codebooks side by side, so a whole row is
  // read at a time, whether or not all of its codebooks are wanted.
  const std::size_t row = static_cast<std::size_t>(s->num_codebooks) * static_cast<std::size_t>(s->bytes_per_list);
  unsigned char *buffer = static_cast<unsigned char *>(MALLOC(row > 0 ? row : 1, 1, "buffer for reading from file"));
  bool ok = true;
  for (int p = 0; ok && p < s->num_partitions; ++p) {
    char line[kLineSize + 1];
    int number = -1;
    char *rest = nullptr;
    const char *field = std::fgets(line, kLineSize, stream) != nullptr ? strtok_r(line, kSeparators, &rest) : nullptr;
    const char *value = field != nullptr ? strtok_r(nullptr, kSeparators, &rest) : nullptr;
    // Leaves must be numbered 0, 1, 2 and so on in file order. The fgets above has taken the
    // newline too, so the raw bytes start right at the stream's position.
    if (field == nullptr || std::strcmp(field, "Leaf") != 0 || value == nullptr || !ScanIntC(value, &number) ||
        number != p) {
      report_nonfatal_error(kReadFunction, "FORMAT ERROR reading file %s\n", file);
      ok = false;
    } else if (std::fread(buffer, 1, row, stream) != row) {
      report_nonfatal_error(kReadFunction, "ran out of data reading leaf %d\n", p);
      ok = false;
    } else {
      // Turns the file's order, by leaf and then codebook, into one block per codebook. With lists
      // of 6 bytes, the list of codebook 2 in leaf 5 goes from buffer + 12 to bitlists[2] + 30.
      for (int k = 0; k < s->num_codebooks; ++k) {
        // A null block marks a codebook that is not needed; its bytes were read with the row and
        // are dropped here.
        if (s->bitlists[k] == nullptr) continue;
        std::memcpy(s->bitlists[k] + static_cast<std::size_t>(p) * s->bytes_per_list,
                    buffer + static_cast<std::size_t>(k) * s->bytes_per_list, static_cast<std::size_t>(s->bytes_per_list));
      }
    }
  }
  // The body must end with the last leaf; a single further byte means that the header's counts do
  // not describe this file.
  if (ok && std::getc(stream) != EOF) {
    report_nonfatal_error(kReadFunction, "file too long\n");
    ok = false;
  }
  FREE(buffer);
  return ok;
}

// Equal Gaussian counts also mean equal bytes_per_list, since check_shape derives one from the
// other, so offsets into the existing blocks are right for the new file.
bool same_shape(const SHORTLIST *a, const SHORTLIST *b) {
  return a->method == b->method && a->num_partitions == b->num_partitions && a->num_codebooks == b->num_codebooks &&
         a->gaussians_per_codebook == b->gaussians_per_codebook;
}

}  // namespace

// Accepts null and shortlists that are only partly filled. Both array loops run to num_codebooks,
// so the arrays go before the structure that holds the count.
void free_shortlist(SHORTLIST *s) {
  if (s == nullptr) return;
  free_bitlists(s);
  free_trees(s);
  FREE(s->feature_name);
  FREE(s->compute_structure_name);
  FREE(s->attribute_name);
  FREE(s->partitioning_file);
  FREE(s);
}

// On success the stream stands at the first byte of the body, where both body readers begin, and
// the caller owns the result.
SHORTLIST *read_shortlist_header(std::FILE *stream) {
  char first[kLineSize + 1] = {};
  // An empty stream is treated like an unknown version line and reported with an empty text.
  if (std::fgets(first, kLineSize, stream) == nullptr) first[0] = '\0';
  SHORTLIST *s;
  // The whole line is compared, newline included, so a version line with trailing blanks or a
  // carriage return is not recognized.
  if (std::strcmp(first, "ShortCutList v1.1\n") == 0) {
    s = header_v1_or_v2(stream, SHORTLIST_BINARY_TREE);
  } else if (std::strcmp(first, "ShortCutList v2\n") == 0) {
    std::fputs("NOTE: List is indexed by flat VQ, not tree VQ\n", stderr);
    s = header_v1_or_v2(stream, SHORTLIST_FLAT_VQ);
  } else if (std::strcmp(first, "ShortCutList v3\n") == 0) {
    s = header_v3(stream);
  } else if (std::strcmp(first, "ShortCutList v4\n") == 0) {
    s = header_v4(stream);
  } else {
    first[std::strcspn(first, "\n")] = '\0';
    report_nonfatal_error(kHeaderFunction, "expected \"ShortCutList v{1.1,2,3,4}\" found \"%s\"\n", first);
    return nullptr;
  }
  return s != nullptr ? check_shape(s) : nullptr;
}

// Works on a shortlist that has passed check_shape, as it needs num_codebooks and words_per_row.
// Each tree is stored as table size, table, node count and nodes; trees from an earlier load are
// freed first and replaced.
int ShortlistReadInitVersion4(SHORTLIST *s, std::FILE *stream) {
  free_trees(s);
  const long long left = bytes_left_in_file(stream);
  const long long trees = s->num_codebooks;
  // A tree takes at least 6 bytes, 2 for its table size and 4 for its node count, so 100 trees
  // need 600 bytes left in the file. A negative left means an unknown size; then the array of
  // trees itself is held to the fixed limit. Zero codebooks are refused as well.
  if (trees < 1 || (left >= 0 ? 6 * trees > left
                              : trees * static_cast<long long>(sizeof(ShortlistTree)) > kUnknownSizeLimit))
    return tree_error(s, "Unable to allocate memory for trees\n");
  s->trees = static_cast<ShortlistTree *>(
      CALLOC(static_cast<std::size_t>(s->num_codebooks), sizeof(ShortlistTree), SHORTLIST_ACCOUNT));
  for (int k = 0; k < s->num_codebooks; ++k) {
    ShortlistTree &tree = s->trees[k];
    std::int16_t size;
    if (mi_fread(&size, 2, 1, stream) != 1 || size < 0) return tree_error(s, "reading active status table size\n");
    const long long left = bytes_left_in_file(stream);
    if (left >= 0 && 4LL * size > left) return tree_error(s, "allocating active status table\n");
    // The size was read as a signed 16-bit number and is not negative here, so a table has at most
    // 32767 words.
    tree.table_size = static_cast<std::uint16_t>(size);
    if (size > 0) {
      tree.active = static_cast<std::uint32_t *>(MALLOC(static_cast<std::size_t>(size), 4, SHORTLIST_ACCOUNT));
      if (mi_fread(tree.active, 4, static_cast<std::size_t>(size), stream) != static_cast<std::size_t>(size))
        return tree_error(s, "reading active status table\n");
    }
    std::int32_t nodes;
    if (mi_fread(&nodes, 4, 1, stream) != 1) return tree_error(s, "reading number of decision nodes\n");
    const long long after = bytes_left_in_file(stream);
    // Node indices below the leaf base address nodes, so no tree has more nodes than that.
    if (nodes < 0 || nodes > static_cast<std::int32_t>(kShortlistLeafBase) || (after >= 0 && 10LL * nodes > after))
      return tree_error(s, "allocating tree nodes\n");
    // The largest count let through is 32768, which still fits the unsigned 16-bit field.
    tree.num_nodes = static_cast<std::uint16_t>(nodes);
    if (nodes > 0)
      tree.nodes = static_cast<ShortlistTreeNode *>(
          MALLOC(static_cast<std::size_t>(nodes), sizeof(ShortlistTreeNode), SHORTLIST_ACCOUNT));
    for (int i = 0; i < nodes; ++i) {
      // A node takes 10 bytes in the file, 4 for the threshold and 2 for each index, but the
      // structure may be padded to more, so its fields are read one by one.
      ShortlistTreeNode &node = tree.nodes[i];
      if (mi_fread(&node.threshold, 4, 1, stream) != 1) return tree_error(s, "reading threshold\n");
      if (!read_u16(stream, &node.feature)) return tree_error(s, "reading feature index\n");
      if (!read_u16(stream, &node.greater)) return tree_error(s, "reading feature yes index\n");
      if (!read_u16(stream, &node.not_greater)) return tree_error(s, "reading feature no index\n");
    }
    // A tree without nodes or table is reported once all are read.
    if (tree.nodes != nullptr && tree.active != nullptr && !tree_is_sound(tree, s->words_per_row, &s->max_feature_index))
      return tree_error(s, "decision tree has a bad node index, a cycle or a leaf outside its table\n");
  }
  // ShortlistApplyVersion4 starts at node 0 and ends by reading a table row, so it needs both
  // arrays in every tree. Trees lacking one were also passed over by the check above.
  for (int k = 0; k < s->num_codebooks; ++k)
    if (s->trees[k].nodes == nullptr || s->trees[k].active == nullptr)
      return tree_error(s, "trees not assigne correctly\n");
  return 1;
}

SHORTLIST *read_shortlistfile_into_bitlists(SHORTLIST *existing, const char *file, const int *mixture_list,
                                            int num_mixtures) {
  if (file == nullptr || file[0] == '\0') {
    report_warning(kReadFunction, "No tree specified\n");
    return nullptr;
  }
  std::FILE *stream = open_input_file(file);
  if (stream == nullptr) {
    report_warning(kReadFunction, "couldn't open \"%s\"\n", file);
    return nullptr;
  }
  report_info(kReadFunction, "Reading %s\n", file);
  // The header is read even when a shortlist exists already: it brings the stream to the body and
  // gives the shape to compare.
  SHORTLIST *header = read_shortlist_header(stream);
  if (header == nullptr) {
    report_info(kReadFunction, existing != nullptr ? "Failed to skip shortlist header from %s: "
                                                   : "Failed to read shortlist header from %s: ",
                file);
    std::fclose(stream);
    return nullptr;
  }
  SHORTLIST *s = header;
  if (existing != nullptr) {
    // The body is read into the existing blocks, so it must have their shape.
    const bool fits = same_shape(existing, header);
    free_shortlist(header);
    if (!fits) {
      report_nonfatal_error(kReadFunction, "shortlist %s differs in shape from the one it adds to\n", file);
      std::fclose(stream);
      return nullptr;
    }
    s = existing;
  }
  // Frees what this call made: a new shortlist whole, or the blocks it added to an existing one.
  auto fail = [&](std::vector<int> added) {
    // The existing shortlist belongs to the caller and outlives a failure. Calls made before any
    // block was added pass an empty list.
    if (s != existing) {
      free_shortlist(s);
    } else {
      for (int k : added) {
        FREE(s->bitlists[k]);
        s->bitlists[k] = nullptr;
      }
    }
    std::fclose(stream);
    return static_cast<SHORTLIST *>(nullptr);
  };
  // Entry k of the list speaks for codebook k, so the lengths must agree before it is indexed. A
  // null list asks for every codebook.
  if (mixture_list != nullptr && num_mixtures != s->num_codebooks) {
    report_warning(kReadFunction, "Input number of codebooks (%d) differs from number of shortlists in file (%d)\n",
                   num_mixtures, s->num_codebooks);
    return fail({});
  }
  // All trees are loaded here; the entries of mixture_list select blocks only for the bit-list
  // versions.
  if (s->method == SHORTLIST_DECISION_TREES) {
    if (!ShortlistReadInitVersion4(s, stream)) return fail({});
    std::fclose(stream);
    return s;
  }
  // The bit lists alone must fit in what is left before blocks of their size are allocated.
  const long long left = bytes_left_in_file(stream);
  // At most 2^20 codebooks of 32 bytes give 2^25 here, so the product with an int count of leaves
  // stays within 64 bits. The text lines between the leaves are not counted, so read_leaves may
  // still run out of data.
  const long long per_leaf = static_cast<long long>(s->num_codebooks) * s->bytes_per_list;
  // A stream of unknown size (a pipe) is held to what a model could sensibly need.
  const long long limit = left >= 0 ? left : kUnknownSizeLimit;
  if (per_leaf > 0 && static_cast<long long>(s->num_partitions) * per_leaf > limit) {
    // Names the first leaf that cannot be complete: with 12 bytes per leaf and 1000 left, leaves 0
    // to 82 fit and leaf 83 is reported.
    report_nonfatal_error(kReadFunction, "ran out of data reading leaf %d\n", static_cast<int>(limit / per_leaf));
    return fail({});
  }
  if (s->bitlists == nullptr && s->num_codebooks > 0)
    s->bitlists = static_cast<unsigned char **>(
        CALLOC(static_cast<std::size_t>(s->num_codebooks), sizeof(unsigned char *), SHORTLIST_ACCOUNT));
  std::vector<int> added;
  const std::size_t block = static_cast<std::size_t>(s->num_partitions) * static_cast<std::size_t>(s->bytes_per_list);
  for (int k = 0; k < s->num_codebooks; ++k) {
    // Blocks from an earlier load are kept and stay out of added, so a failure does not free them.
    if (s->bitlists[k] != nullptr || (mixture_list != nullptr && mixture_list[k] == -1)) continue;
    // Without partitions a block of one byte is still made, because a null pointer means that the
    // codebook is not needed.
    s->bitlists[k] = static_cast<unsigned char *>(CALLOC(block > 0 ? block : 1, 1, SHORTLIST_ACCOUNT));
    added.push_back(k);
  }
  // Writes to every block present, those of an earlier load included.
  if (!read_leaves(s, stream, file)) return fail(added);
  std::fclose(stream);
  return s;
}

void shortlist_get_charlist(const SHORTLIST *s, int leaf, int codebook, unsigned char *components, int *count) {
  const char *function = "shortlist_get_charlist";
  *count = 0;
  // The lines below dereference what these two checks test, so they rely on report_fatal_error not
  // returning.
  if (s->bitlists == nullptr) report_fatal_error(function, "Bitlist is NULL in shortlist structure\n");
  if (codebook < 0 || codebook >= s->num_codebooks || s->bitlists[codebook] == nullptr)
    report_fatal_error(function, "Invalid shortlist index\n");
  // The leaf comes from the front end's tree, which an old-format file could not be checked against.
  if (leaf < 0 || leaf >= s->num_partitions) {
    report_nonfatal_error(function, "leaf %d outside 0 .. %d\n", leaf, s->num_partitions - 1);
    return;
  }
  // Lists of one codebook lie leaf after leaf: with 6 bytes per list, leaf 3 starts at byte 18.
  const unsigned char *bits = s->bitlists[codebook] + static_cast<std::size_t>(leaf) * s->bytes_per_list;
  int n = 0;
  // Bits count from the lowest of each byte, so Gaussian 10 is bit 2 of byte 1. The limit of 256
  // Gaussians keeps every k within a byte.
  for (int k = 0; k < s->gaussians_per_codebook; ++k)
    if (bits[k / 8] & (1u << (k % 8))) components[n++] = static_cast<unsigned char>(k);
  *count = n;
}

int ShortlistApplyVersion4(const SHORTLIST *s, const float *x, int x_length, int codebook,
                           unsigned char *components, int *count) {
  *count = 0;
  if (s->trees == nullptr || codebook < 0 || codebook >= s->num_codebooks)
    report_fatal_error("ShortlistApplyVersion4", "Invalid shortlist index\n");
  // max_feature_index covers the trees of all codebooks, so a vector too short for one tree is
  // refused for each of them. This single test replaces a bounds check at every node.
  if (s->max_feature_index >= x_length) {
    report_nonfatal_error("ShortlistApplyVersion4", "tree tests feature %d of a vector of %d\n", s->max_feature_index,
                          x_length);
    return 0;
  }
  const ShortlistTree &tree = s->trees[codebook];
  unsigned index = 0;
  // Ends because tree_is_sound found no cycle reachable from node 0 when the trees were loaded. A
  // feature value that is not a number compares as not greater.
  while (index < kShortlistLeafBase) {
    const ShortlistTreeNode &node = tree.nodes[index];
    index = x[node.feature] > node.threshold ? node.greater : node.not_greater;
  }
  const int leaf = static_cast<int>(index - kShortlistLeafBase);
  // Index 32771 is leaf 3; with 2 words per row its row starts at word 6 of the table.
  const std::uint32_t *row = tree.active + static_cast<std::size_t>(leaf) * s->words_per_row;
  int n = 0;
  for (int w = 0; w < s->words_per_row; ++w)
    for (int b = 0; b < 32; ++b)
      if (row[w] & (1u << b)) {
        // The last word may have more bits than there are Gaussians: with 48 of them a row has 64
        // bits, and 48 to 63 are ignored even if set.
        const int k = 32 * w + b;
        if (k < s->gaussians_per_codebook) components[n++] = static_cast<unsigned char>(k);
      }
  *count = n;
  return 1;
}

int shortlist_is_consistent_with_front_end(const SHORTLIST *s, FrontEnd *front_end, int index, const char *name) {
  const char *function = "shortlist_is_consistent_with_front_end";
  if (std::strcmp(s->feature_name, "unknown") != 0 && std::strcmp(s->feature_name, name) != 0) {
    report_nonfatal_error(function, "shortlist feature %s inconsistent with desired feature %s\n", s->feature_name,
                          name);
    return 0;
  }
  // Must come before the partitioning checks, since a version-4 header leaves partitioning_file
  // null and strcmp cannot take that.
  if (s->method == SHORTLIST_DECISION_TREES) return 1;
  if (std::strcmp(s->partitioning_file, "unknown") != 0) {
    // The checksum is compared before the leaf count, so a different partitioning file is reported
    // as such even when its number of leaves happens to match.
    if (front_end->get_checksum(index) != s->partitioning_file_hash) {
      report_nonfatal_error(function,
                            "Shortlist was created with %s_filename=\"%s\", whose contents are not identical to the "
                            "file specified in the FE control file\n",
                            s->attribute_name, s->partitioning_file);
      return 0;
    }
    const int leaves = front_end->count_leaves(index);
    if (leaves != s->num_partitions) {
      report_nonfatal_error(function, "shortlist has %d leaves/codewords, but front_end->%s has %d leaves/codewords\n",
                            s->num_partitions, s->compute_structure_name, leaves);
      return 0;
    }
    return 1;
  }
  report_warning(function,
                 "couldn't verify that shortlist and current front end use the same binary tree, due to old format\n");
  return 1;
}
