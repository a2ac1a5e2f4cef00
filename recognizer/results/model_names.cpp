/*
 * Finds the display name for a traced network node: the word for kind 'w', the phonetic model's
 * name for 'p' and 's'. Bad arguments are reported and answered with a placeholder, so the result
 * can be printed without a null check on those paths. The caller must not free it.
 */
#include "recognizer/results/model_names.h"

#include "front-end/models/phonetic_models.h"
#include "lexicon/networks/node_array.h"
#include "recognizer/results/node_names.h"
#include "recognizer/results/result_list.h"
#include "utilities/messages.h"

namespace {
constexpr char kNone[] = "(NULL)";
}  // namespace

const char *model_name_from_result_entry(const NodeWordSource *words, const RESULT_ENTRY *entry) {
  if (entry == nullptr) {
    report_nonfatal_error("model_name_from_result_entry", "passed null RESULT_ENTRY!\n");
    return kNone;
  }
  return model_name_from_NODE_and_type(words, entry->node, entry->kind);
}

const char *model_name_from_NODE_and_type(const NodeWordSource *words, const NODE *node, int kind) {
  static const char kFunction[] = "model_name_from_NODE_and_type";
  if (words == nullptr) {
    report_nonfatal_error(kFunction, "passed null GRAMMAR_PROCESSOR!\n");
    return kNone;
  }
  if (node == nullptr) {
    report_nonfatal_error(kFunction, "passed null NODE!\n");
    return kNone;
  }
  switch (kind) {
    case 0:
      report_nonfatal_error(kFunction, "passed null type!\n");
      return kNone;
    case 'w':
      // The word source decides this result; no placeholder is put in its place here.
      return words->WordOfNode(node);
    case 'p':
    case 's': {
      // By the time tags are traced the search has replaced the model symbol by the model.
      const auto *model = reinterpret_cast<const PHONETIC_MODEL *>(node->model);
      // A missing model or name is not reported and gives "NULL" without brackets, which tells it
      // apart from the "(NULL)" of a bad call.
      return model != nullptr && model->name != nullptr ? model->name : "NULL";
    }
    default:
      report_nonfatal_error(kFunction, "bad type %d!\n", kind);
      return kNone;
  }
}
