/*
 * Compiles a grammar text into node arrays ready for the writer. The parsed grammar supplies the
 * vocabulary, the dictionary and the model list turn that vocabulary into word networks, and the
 * rules become PFSGs that are compiled over those networks. The finished nodes are then flagged
 * and copied, with symbol numbers replaced by names, into the output grammar. Each stage needs the
 * result of the one before it, and the first failure ends the run with a reason in *error.
 */
#include "grammar-compiler/compile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lexicon/dictionary/dictionary.h"
#include "lexicon/networks/grammar_list.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/dictionary/pause_phones.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/compile/word_grammar_compile.h"
#include "lexicon/compile/word_networks.h"
#include "lexicon/dictionary/sorted_words.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"

namespace grammar_compiler {
namespace {

// Splits the file at white space into a set, so repeated names count once. A name of exactly
// kMaxNameLength characters passes; the next character makes it fail. A file without names is an
// error too.
bool ReadModels(const std::string &path, std::set<std::string> *models, std::string *error) {
  std::FILE *file = open_input_file(path.c_str());
  if (file == nullptr) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string name;
  bool ok = true;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (!name.empty()) models->insert(name);
      name.clear();
    } else if (name.size() >= grammar_text::kMaxNameLength) {
      *error = "a model name in " + path + " is longer than " + std::to_string(grammar_text::kMaxNameLength) +
               " characters";
      ok = false;
      break;
    } else {
      name.push_back(static_cast<char>(c));
    }
  }
  // The last name may end at the end of the file with no white space after it, so the loop has not
  // stored it yet.
  if (ok && !name.empty()) models->insert(name);
  if (ok && std::ferror(file)) {
    *error = "cannot read " + path;
    ok = false;
  }
  std::fclose(file);
  if (ok && models->empty()) {
    *error = "no model names in " + path;
    ok = false;
  }
  return ok;
}

// One overload per library type lets Owned release each through its own function on every early
// return of Compile.
struct Deleters {
  void operator()(Dictionary *d) const { DictionaryFree(d); }
  void operator()(PFSG_ARRAY *p) const { PfsgDeletePfsgArray(p); }
  void operator()(PFSG_CONTROL *c) const { PfsgControlFree(c); }
  void operator()(GRAMMAR_LIST *g) const { FreeGrammarList(g); }
  void operator()(PausePhones *p) const { PauseFreePausePhones(p); }
  // The strings are STRDUP copies made in Compile, so they are freed one by one before the array
  // that holds them.
  void operator()(ResizableArray<char *> *labels) const {
    for (int i = 0; i < labels->Count(); ++i) FREE((*labels)[i]);
    delete labels;
  }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleters>;

// Appends to out and clears nothing. The cast is unchecked, so set has to be a StaticNodes. Names
// are copied into strings, which lets out outlive set.
void Translate(Nodes *set, nawriter::Grammar *out) {
  const auto *labels = static_cast<StaticNodes *>(set)->labels;
  for (int i = 0; i < labels->Count(); ++i) out->labels.emplace_back(labels->Data()[i]);
  for (int a = 0; a < set->num_arrays; ++a) {
    const NODE_ARRAY *array = set->arrays[a];
    nawriter::Array written;
    written.name = array->name != nullptr ? array->name : "";
    written.initial = array->initial;
    written.final = array->final;
    for (int n = 0; n < array->num_nodes; ++n) {
      const NODE &node = array->nodes[n];
      nawriter::Node w;
      w.flags = node.flags;
      if ((node.flags & NODE_LINK) != 0) {
        // For a link, word holds a number and not a word symbol, so no name is looked up. A
        // dynamic slot is stored as its complement and turned back here: -1 becomes 0, -3 becomes
        // 2.
        w.link = NodeFlagsAreDynamicSlot(node.flags) ? ~node.word : node.word;
      } else if (node.word != 0) {
        w.word = get_symbol_name(set->word_symbols, node.word);
      }
      // Model 0 stands for no model, as word 0 does for no word; the written name then stays
      // empty.
      if (node.model != 0) w.model = get_symbol_name(set->model_symbols, static_cast<int>(node.model));
      for (int k = 0; k < node.num_succs; ++k) {
        w.succs.push_back({static_cast<std::uint32_t>(NaSuccIndex(node.succs[k])), NaSuccWeight(node.succs[k])});
      }
      written.nodes.push_back(std::move(w));
    }
    out->arrays.push_back(std::move(written));
  }
}

}  // namespace

// On false, out is untouched, because Translate is the last step and cannot fail.
bool Compile(const Inputs &inputs, nawriter::Grammar *out, std::string *error) {
  grammar_text::Grammar grammar;
  if (!grammar_text::ParseFile(inputs.grammar.c_str(), &grammar, error)) {
    *error = inputs.grammar + ": " + *error;
    return false;
  }
  std::set<std::string> model_names;
  if (!ReadModels(inputs.models, &model_names, error)) return false;
  SortedWords inventory(model_names.begin(), model_names.end());
  SortedWords vocabulary(grammar.words.begin(), grammar.words.end());
  Owned<PausePhones> pauses(inputs.pause_phones.empty() ? PauseOldDefaultPausePhones()
                                                        : PauseSetPausePhones(inputs.pause_phones.c_str()));
  if (pauses == nullptr) {
    *error = "no pause phones from " + inputs.pause_phones;
    return false;
  }
  // The vocabulary limits the work to words the grammar uses; it is handed both to the dictionary
  // reader and to the conversion below.
  Owned<Dictionary> dictionary(DictionaryNewFromFile(inputs.dictionary.c_str(), &vocabulary));
  if (dictionary == nullptr) {
    *error = "cannot read the dictionary " + inputs.dictionary;
    return false;
  }
  std::unique_ptr<StaticNodes> networks(ConvertDictionaryToStaticNodes(dictionary.get(), &vocabulary, &inventory));
  if (networks == nullptr) {
    *error = "the grammar's words cannot all be made into networks (see the messages above)";
    return false;
  }
  Owned<PFSG_ARRAY> pfsgs(grammar_text::ToPfsgs(grammar));
  Owned<GRAMMAR_LIST> names(NewGrammarList(static_cast<int>(grammar.rules.size())));
  Owned<ResizableArray<char *>> labels(NewDynamicGrammarLabels());
  Owned<PFSG_CONTROL> control(PfsgControlCreate());
  if (pfsgs == nullptr || names == nullptr || control == nullptr) {
    *error = "out of memory";
    return false;
  }
  // Names go in by rule order, the same order in which ToPfsgs fills its array.
  for (const grammar_text::Rule &rule : grammar.rules) AddToGrammarList(names.get(), rule.name.c_str());
  for (const std::string &label : grammar.labels) labels->Append(STRDUP(label.c_str()));
  // Stays empty without cross_word, so CompilePfsg gets a count of 0 and a null inventory;
  // otherwise every rule is listed.
  std::vector<const char *> expanded;
  if (inputs.cross_word)
    for (const grammar_text::Rule &rule : grammar.rules) expanded.push_back(rule.name.c_str());
  std::unique_ptr<Nodes> result(CompilePfsg(control.get(), pfsgs.get(), names.get(), networks.get(), &inventory, 2, 1,
                                            1, 0, 0, 0, labels.get(), inputs.cross_word ? &inventory : nullptr,
                                            static_cast<int>(expanded.size()), expanded.data(), 0));
  if (result == nullptr) {
    *error = "the grammar does not compile (see the messages above)";
    return false;
  }
  for (int a = 0; a < result->num_arrays; ++a) {
    NODE_ARRAY *array = result->arrays[a];
    // A final index outside 0 .. num_nodes - 1 marks no node. The flags have to be set before
    // Translate, which copies them.
    if (array->final >= 0 && array->final < array->num_nodes) array->nodes[array->final].flags |= NODE_NETWORK_END;
    PauseSetPauseAndRejectFlagsForNodeArray(result.get(), array, pauses.get());
  }
  Translate(result.get(), out);
  return true;
}

}  // namespace grammar_compiler
