/*
 * Rebuilds the network of one dynamic label from a word list. NLSetWordGrammar finds the label,
 * empties its network, sizes it for the list and sets up one compile state that all items share;
 * AddEntry then turns each item into a word node, compiles its command into that node and links
 * it. The order matters: the compile state takes its command, data and string storage from the
 * network, so the network must be prepared first. The first item that fails ends the loop, but the
 * marker update and the release still run.
 */
#include "nl/nl_word_grammar.h"

#include <cstring>

#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "nl/nl_command_compiler.h"
#include "nl/nl_compile_info.h"
#include "nl/nl_interpreter.h"
#include "nl/nl_static_grammar.h"
#include "utilities/voxira_status.h"

namespace {

// The label's position among the grammar's dynamic labels into *position; 0, 35 or 129.
int FindLabel(const NLStaticGrammar &grammar, const char *label, std::int32_t *position) {
  // Index 0 means that no grammar has the name, so a null label shares that path and gets the same
  // status.
  std::int32_t g = label != nullptr ? grammar.GrammarIndex(label) : 0;
  if (g == 0) return VOXIRA_UNKNOWN_GRAMMAR;
  for (std::int32_t k = 0; k < grammar.dynamic_count; ++k) {
    if (grammar.dynamic_labels[k] == g) {
      *position = k;
      return VOXIRA_OK;
    }
  }
  return VOXIRA_GRAMMAR_NOT_DYNAMIC;
}

int AddEntry(const NLStaticGrammar &grammar, NLInterpreter &interpreter, std::int32_t label, std::int32_t node,
             const char *word, const char *command, NLCompileInfo *info) {
  NLDynamicLabels &dynamic = interpreter.dynamic();
  std::int32_t number = 0;
  if (word != nullptr) {
    number = grammar.WordIndex(word);
    // A word unknown to the static grammar is added to the dynamic words; one it knows keeps its
    // static number. An item without a word gets number 0.
    if (number == 0) number = dynamic.AddWord(word);
  }
  dynamic.SetWordNode(label, node, number);
  if (command != nullptr) {
    NLNode &n = dynamic.network(label).nodes[node];
    std::size_t position = 0;
    std::int32_t string_variable = 0;
    // Compiling may stop early and still succeed, so the position must have reached the end of the
    // string; text left over fails the item.
    if (!CompileNLCommandList(command, &position, &n.commands, &string_variable, info) || command[position] != '\0')
      return VOXIRA_BAD_NL_COMMAND_STRING;
    if (n.commands != nullptr) n.flags |= kNLCommandsFlag;
  }
  // Linking comes last, so an item whose command failed is never linked.
  dynamic.Link(label, node);
  return VOXIRA_OK;
}

}  // namespace

int NLSetWordGrammar(const char *label, const WordGrammarInfoList *list, const NLStaticGrammar *grammar,
                     NLInterpreter *interpreter) {
  const char *grammar_string = list != nullptr ? WGILGetGrammarString(list) : nullptr;
  if (grammar_string != nullptr && grammar_string[0] != '\0') list = nullptr;
  if (grammar == nullptr || interpreter == nullptr) return VOXIRA_INVALID_OBJECT;
  std::int32_t k = 0;
  int status = FindLabel(*grammar, label, &k);
  if (status != VOXIRA_OK) return status;
  NLDynamicLabels &dynamic = interpreter->dynamic();
  // Clearing precedes the test for a list, which is how a null list empties the label. Failures
  // after this point do not bring the old words back.
  dynamic.Clear(k);
  if (list == nullptr) return VOXIRA_OK;

  const std::int32_t items = WGILGetNumItems(list);
  dynamic.Prepare(k, items);
  const NLDynamicNetwork &network = dynamic.network(k);
  const NLClient *client = grammar->client;
  NLCompileInfo info;
  if (!InitializeNLCompileInfo(&info, client != nullptr ? client->slot_count : 0,
                               client != nullptr ? client->slot_names : nullptr,
                               client != nullptr ? client->class_names : nullptr,
                               client != nullptr ? client->class_table_size : 0, interpreter->next_marker(),
                               client != nullptr ? client->function_count : 0,
                               client != nullptr ? client->functions : nullptr, network.commands, network.data,
                               network.strings, 0))
    return VOXIRA_ERROR;
  for (std::int32_t i = 0; i < items && status == VOXIRA_OK; ++i) {
    const WordGrammarInfo *item = WGILGetItem(list, i);
    // Items take the nodes from 2 upwards: a list of three fills nodes 2, 3 and 4.
    status = AddEntry(*grammar, *interpreter, k, i + 2, WGIGetName(item), WGIGetNLCommand(item), &info);
  }
  // The counter goes back to the interpreter even after a failed item, so that the next
  // compilation starts past the markers already used by the items that stay.
  interpreter->set_next_marker(info.next_marker);
  ReleaseNLCompileInfo(&info);
  return status;
}
