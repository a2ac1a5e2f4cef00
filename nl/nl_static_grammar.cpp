/*
 * Loads the compiled interpretation grammar of a package into memory in one pass and answers name
 * lookups on it. Read builds the NLClient first and then takes the sections of nl_server_info in
 * file order, with the sizes of earlier tables bounding the indices in later ones. Records and
 * tables are carved from six pools that the object owns and its destructor frees. The first
 * failure ends the read, and its status reaches the caller through the constructor, which still
 * leaves an object to be deleted.
 */
#include "nl/nl_static_grammar.h"

#include <cstring>
#include <functional>
#include <string>

#include "nl/nl_file_reader.h"
#include "nl/nl_record_reader.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

const char *const kWho = "NLStaticGrammar";

LBUF *Pool(const char *account) {
  LBUF *pool = new_lbuf(account);
  set_lbuf_block_size(pool, 5000);
  return pool;
}

// Returns 0 for a null or unknown name, which no real entry can have because entry 0 is a
// placeholder. With size 4 the loop compares entries 1, 2 and 3. A table that was not read has
// size 0, so its null pointer is not touched.
std::int32_t Lookup(char *const *table, std::int32_t size, const char *name) {
  if (name == nullptr) return 0;
  for (std::int32_t i = 1; i < size; ++i)
    if (std::strcmp(table[i], name) == 0) return i;
  return 0;
}

}  // namespace

NLStaticGrammar::NLStaticGrammar(const char *directory, int *status)
    : commands_(Pool("NL Command Account")),
      data_(Pool("NL Data Account")),
      succs_(Pool("NL Succ Account")),
      index_(Pool("NL Index Account")),
      strings_(Pool("NL String Handling Account")),
      accessible_(Pool("NL Accessible Account")) {
  report_info(kWho, "Reading compiled NL grammar\n");
  int result = Read(directory);
  if (status != nullptr) *status = result;
}

// Makes its own six pools because the destructor frees all six; the tables keep their null and 0
// defaults, so lookups find nothing.
NLStaticGrammar::NLStaticGrammar(const NLStaticGrammar &)
    : SharedResource(),
      commands_(Pool("NL Command Account")),
      data_(Pool("NL Data Account")),
      succs_(Pool("NL Succ Account")),
      index_(Pool("NL Index Account")),
      strings_(Pool("NL String Handling Account")),
      accessible_(Pool("NL Accessible Account")) {
  report_nonfatal_error("NLStaticGrammar::NLStaticGrammar", "You don't want to call this function!\n");
}

// The client is a separate heap object and needs its own delete; the records and tables lie in the
// pools and go with them.
NLStaticGrammar::~NLStaticGrammar() {
  delete client;
  for (LBUF *pool : {commands_, data_, succs_, index_, strings_, accessible_}) free_lbuf(pool);
}

std::int32_t NLStaticGrammar::WordIndex(const char *word) const { return Lookup(words, word_count, word); }

std::int32_t NLStaticGrammar::GrammarIndex(const char *name) const { return Lookup(grammars, grammar_count, name); }

int NLStaticGrammar::Read(const char *directory) {
  int status = VOXIRA_OK;
  // Kept in the member even when reading it fails, so the destructor still releases it.
  client = new NLClient(directory, &status);
  if (status != VOXIRA_OK) return status;

  const std::string path = std::string(directory != nullptr ? directory : "") + "/nl_server_info";
  NLFileReader file(path);
  if (!file.IsOpen()) {
    report_nonfatal_error(kWho, "Failed to open file %s for reading!\n", path.c_str());
    return VOXIRA_CANNOT_OPEN_FILE;
  }
  status = file.ReadHeader(path.c_str(), "nl_server_info", kWho);
  if (status != VOXIRA_OK) return status;
  NLReadLimits limits;
  limits.slot_count = client->slot_count;
  limits.class_table_size = client->class_table_size;
  limits.function_count = client->function_count;
  NLRecordReader records(file, data_, strings_, limits);
  // Takes zero-filled, aligned memory for `count` elements from a pool. The 64-bit count lets
  // callers pass count + 1 without overflow, and the division keeps the byte total within an int:
  // at 8 bytes each the limit is 268435455 elements. A count of 0 also registers as a pool
  // failure, so callers test for it first.
  auto carve = [&](LBUF *pool, std::int64_t count, int size) -> void * {
    void *block =
        count > 0 && count <= INT32_MAX / size ? calloc_in_lbuf_aligned(pool, static_cast<int>(count), size) : nullptr;
    if (block == nullptr) records.PoolFailed();
    return block;
  };
  auto failed = [&] { return records.Status(); };

  // 1, 2. Rules and templates.
  std::int32_t count = 0;
  if (!file.ReadCount(&count, 8, kWho)) return failed();
  if (count > 0 && (rules = static_cast<NLRule *>(carve(data_, count, sizeof(NLRule)))) == nullptr) return failed();
  // The rule count rises only after a record is complete, so after a failed read it covers whole
  // rules and nothing half read.
  for (std::int32_t r = 0; r < count; ++r) {
    if (!records.ReadExpr(&rules[r].trigger) || !records.ReadExpr(&rules[r].condition)) return failed();
    rule_count = r + 1;
  }
  if (!file.ReadCount(&count, 4, kWho)) return failed();
  if (count > 0 && (templates = static_cast<NLSlotCondition **>(carve(data_, count, sizeof(NLSlotCondition *)))) == nullptr)
    return failed();
  for (std::int32_t t = 0; t < count; ++t) {
    if (!records.ReadSlotCondition(&templates[t])) return failed();
    template_count = t + 1;
  }

  // 3. Word and grammar tables, entry 0 empty in each.
  std::int32_t w = 0, g = 0;
  // Both sizes include the empty entry 0, which is not in the file: w = 5 and g = 3 leave 4 + 2 =
  // 6 strings to read. When a check fails without a status on record, Fail is called before the
  // status is asked for again.
  if (!file.ReadCount(&w, 4, kWho) || !file.ReadCount(&g, 4, kWho) ||
      !file.CheckRange(w, 1, INT32_MAX, "Word table size", kWho) ||
      !file.CheckRange(g, 1, INT32_MAX, "Grammar table size", kWho) ||
      !file.CanHold(static_cast<std::int64_t>(w) + g - 2, 4))
    return failed() != VOXIRA_OK ? failed() : (file.Fail(kWho, "Failed to read int\n"), failed());
  auto **word_table = static_cast<char **>(carve(strings_, w, sizeof(char *)));
  auto **grammar_table = static_cast<char **>(carve(strings_, g, sizeof(char *)));
  if (word_table == nullptr || grammar_table == nullptr) return failed();
  for (std::int32_t i = 1; i < w; ++i)
    if (!records.ReadString(&word_table[i])) return failed();
  for (std::int32_t i = 1; i < g; ++i)
    if (!records.ReadString(&grammar_table[i])) return failed();
  // Published only after both tables are complete, so a lookup after a failed read sees size 0
  // instead of entries without text.
  words = word_table;
  grammars = grammar_table;
  word_count = w;
  grammar_count = g;

  // 4. Nodes: flags, commands when flagged, successors, label.
  std::int32_t n = 0;
  // The 8 equals the smallest node record: 2 bytes of flags, 2 of successor count and 4 of label.
  if (!file.ReadCount(&n, 8, kWho)) return failed();
  if (n > 0 && (nodes = static_cast<NLNode *>(carve(data_, n, sizeof(NLNode)))) == nullptr) return failed();
  for (std::int32_t k = 0; k < n; ++k) {
    NLNode &node = nodes[k];
    if (!file.ReadShort(&node.flags)) return failed();
    if (node.flags & kNLCommandsFlag) {
      std::int16_t commands = 0;
      if (!file.ReadShort(&commands) || !records.ReadCommands(commands, commands_, &node.commands)) return failed();
    }
    std::int16_t succ_count = 0;
    if (!file.ReadShort(&succ_count)) return failed();
    // Takes the 16 bits as unsigned, so a stored -2 means 65534 successors and not a negative
    // count.
    node.succ_count = static_cast<std::uint16_t>(succ_count);
    if (!file.CanHold(node.succ_count, 4)) return file.Refuse(kWho, "Failed to read int\n"), failed();
    if (node.succ_count > 0 &&
        (node.succs = static_cast<std::int32_t *>(carve(succs_, node.succ_count, sizeof(std::int32_t)))) == nullptr)
      return failed();
    // Node numbers start at 0, and a successor may lie further on in the table, since n is known
    // before the first node is read.
    for (std::int32_t s = 0; s < node.succ_count; ++s)
      if (!file.ReadInt(&node.succs[s]) || !file.CheckRange(node.succs[s], 0, n - 1, "Successor", kWho))
        return failed();
    if (!file.ReadInt(&node.label)) return failed();
    // The flags decide which table the label indexes: a word node must name a word and a call node
    // a grammar, in both cases not the empty entry 0. A node with neither flag keeps its label as
    // read.
    if ((node.flags & kNLWordNodeFlag) && !file.CheckRange(node.label, 1, w - 1, "Word label", kWho)) return failed();
    if ((node.flags & kNLCallNodeFlag) && !file.CheckRange(node.label, 1, g - 1, "Call label", kWho)) return failed();
    node_count = k + 1;
  }

  // 5. Accessible sets per grammar, each ending with -1 in memory.
  if ((accessible = static_cast<std::int32_t **>(carve(accessible_, g, sizeof(std::int32_t *)))) == nullptr)
    return failed();
  for (std::int32_t i = 1; i < g; ++i) {
    if (!file.ReadCount(&count, 4, kWho)) return failed();
    if (count == 0) continue;
    // One extra element holds the end mark: a set of 3 and 5 is stored as 3, 5, -1. Grammar
    // numbers start at 1, so the mark cannot be mistaken for a member.
    auto *set =
        static_cast<std::int32_t *>(carve(accessible_, static_cast<std::int64_t>(count) + 1, sizeof(std::int32_t)));
    if (set == nullptr) return failed();
    for (std::int32_t j = 0; j < count; ++j)
      if (!file.ReadInt(&set[j]) || !file.CheckRange(set[j], 1, g - 1, "Accessible grammar", kWho)) return failed();
    set[count] = -1;
    accessible[i] = set;
  }

  // 6. Dynamic labels.
  if (!file.ReadCount(&count, 4, kWho)) return failed();
  if (count > 0 && (dynamic_labels = static_cast<std::int32_t *>(carve(data_, count, sizeof(std::int32_t)))) == nullptr)
    return failed();
  for (std::int32_t d = 0; d < count; ++d) {
    if (!file.ReadInt(&dynamic_labels[d]) || !file.CheckRange(dynamic_labels[d], 1, g - 1, "Dynamic label", kWho))
      return failed();
    dynamic_count = d + 1;
  }

  // 7, 8. Word and call indexes: (node, grammar) pairs ending with (-1, -1).
  auto read_pairs = [&](std::int32_t size, NLIndexPair ***table) {
    if ((*table = static_cast<NLIndexPair **>(carve(index_, size, sizeof(NLIndexPair *)))) == nullptr) return false;
    for (std::int32_t i = 1; i < size; ++i) {
      std::int32_t pairs = 0;
      if (!file.ReadCount(&pairs, 8, kWho)) return false;
      if (pairs == 0) continue;
      auto *list = static_cast<NLIndexPair *>(carve(index_, static_cast<std::int64_t>(pairs) + 1, sizeof(NLIndexPair)));
      if (list == nullptr) return false;
      // Nodes are numbered from 0 and grammars from 1, so the closing pair of -1 can match
      // neither.
      for (std::int32_t j = 0; j < pairs; ++j)
        if (!file.ReadInt(&list[j].node) || !file.ReadInt(&list[j].grammar) ||
            !file.CheckRange(list[j].node, 0, n - 1, "Index node", kWho) ||
            !file.CheckRange(list[j].grammar, 1, g - 1, "Index grammar", kWho))
          return false;
      list[pairs] = NLIndexPair{-1, -1};
      (*table)[i] = list;
    }
    return true;
  };
  if (!read_pairs(w, &word_index) || !read_pairs(g, &call_index)) return failed();

  // 9. Empty derivations per grammar.
  if ((empty = static_cast<NLEmptyDerivation **>(carve(data_, g, sizeof(NLEmptyDerivation *)))) == nullptr)
    return failed();
  // A std::function, because the lambda calls itself for the children. A root has depth 1, and the
  // limit bounds the recursion whatever nesting the file holds. The 8 equals the smallest tree
  // record, a value and a child count.
  std::function<bool(NLTree &, int)> read_tree = [&](NLTree &tree, int depth) {
    if (depth > kNLMaxNesting) return file.Refuse(kWho, "Records nested more than %d deep!\n", kNLMaxNesting);
    if (!file.ReadInt(&tree.value) || !file.ReadCount(&tree.child_count, 8, kWho)) return false;
    if (tree.child_count > 0 &&
        (tree.children = static_cast<NLTree *>(carve(data_, tree.child_count, sizeof(NLTree)))) == nullptr)
      return false;
    for (std::int32_t c = 0; c < tree.child_count; ++c)
      if (!read_tree(tree.children[c], depth + 1)) return false;
    return true;
  };
  for (std::int32_t i = 1; i < g; ++i) {
    std::int32_t alternatives = 0, trees = 0;
    if (!file.ReadCount(&alternatives, 8, kWho) || !file.ReadCount(&trees, 8, kWho)) return failed();
    if (alternatives == 0 && trees == 0) continue;
    auto *record = static_cast<NLEmptyDerivation *>(carve(data_, 1, sizeof(NLEmptyDerivation)));
    if (record == nullptr) return failed();
    if (alternatives > 0 && (record->alternatives = static_cast<NLAlternative *>(
                                 carve(data_, alternatives, sizeof(NLAlternative)))) == nullptr)
      return failed();
    for (std::int32_t a = 0; a < alternatives; ++a) {
      NLAlternative &alternative = record->alternatives[a];
      std::int32_t commands = 0;
      if (!file.ReadCount(&commands, 2, kWho) || !records.ReadCommands(commands, commands_, &alternative.commands) ||
          !records.ReadData(&alternative.value))
        return failed();
      record->alternative_count = a + 1;
    }
    if (trees > 0 && (record->trees = static_cast<NLTree *>(carve(data_, trees, sizeof(NLTree)))) == nullptr)
      return failed();
    for (std::int32_t t = 0; t < trees; ++t) {
      if (!read_tree(record->trees[t], 1)) return failed();
      record->tree_count = t + 1;
    }
    // Linked in only when complete, so after a failure a half-read record is not reachable from
    // the table.
    empty[i] = record;
  }
  return VOXIRA_OK;
}
