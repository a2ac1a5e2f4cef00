/*
 * Carries out one replace or clear on the dynamic grammars of a grammar processor. A replace first
 * prepares the compiled nodes for the search and then places them at the label among the static
 * and dynamic nodes; a clear goes straight to the node sets. GpUpdateDynamicGrammar wraps the
 * internal function and adds one more error report when it fails.
 */
#include "recognizer/grammar/dynamic_grammar_update.h"

#include <cstdint>

#include "front-end/models/phonetic_models.h"
#include "lexicon/compile/dynamic_grammars.h"
#include "lexicon/networks/nodes.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/node_preparation.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kFunction = "GpUpdateDynamicGrammarInternal";

// The lexicon marks pause and reject nodes by model name; a prepared node names its model.
const char *PreparedModelName(const Nodes *, std::intptr_t model, void *) {
  const auto *phonetic = reinterpret_cast<const PHONETIC_MODEL *>(model);
  return phonetic != nullptr && phonetic->name != nullptr ? phonetic->name : "";
}

const char *Shown(const char *label) { return label != nullptr ? label : "(null)"; }

int Replace(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *compiled, const char *label) {
  // Preparation comes before the replacement, so a set that can't be prepared leaves the installed
  // grammars untouched.
  if (compiled == nullptr || !GpPrepareNodeArrayForRecognition(pool, gp, compiled, 0, 1)) {
    report_nonfatal_error(kFunction, "Couldn't prepare node array for recognition.\n");
    return 0;
  }
  // Set only after preparation succeeded and before the nodes are installed; it stays set even if
  // the replacement then fails.
  compiled->prepared = 1;
  if (!ReplaceDynamicGrammar(gp->static_nodes, gp->dynamic_nodes, compiled, label, gp->pause_phones,
                             PreparedModelName, nullptr)) {
    report_nonfatal_error(kFunction, "Couldn't replace node array at label \"%s\".\n", Shown(label));
    return 0;
  }
  return 1;
}

}  // namespace

int GpUpdateDynamicGrammarInternal(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *compiled, const char *label,
                                   int operation) {
  if (gp == nullptr) {
    report_nonfatal_error(kFunction, "NULL gp input for label \"%s\".\n", Shown(label));
    return 0;
  }
  switch (operation) {
    case DYNAMIC_GRAMMAR_REPLACE:
      return Replace(pool, gp, compiled, label);
    case DYNAMIC_GRAMMAR_CLEAR:
      // A clear needs no nodes: a supplied set is reported, left alone and not freed here.
      if (compiled != nullptr)
        report_warning(kFunction, "Ignoring non-NULL d_nodes_to_add supplied for CLEAR operation at label \"%s\".\n",
                       Shown(label));
      // A null label widens the clear from one label to all dynamic grammars.
      return label != nullptr ? ClearDynamicGrammar(gp->static_nodes, gp->dynamic_nodes, label)
                              : ClearAllDynamicGrammars(gp->dynamic_nodes);
    default:
      report_nonfatal_error(kFunction, "Unknown dynamic grammar operation (%d) specified.\n", operation);
      return 0;
  }
}

int GpUpdateDynamicGrammar(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *compiled, const char *label,
                           int operation) {
  const int result = GpUpdateDynamicGrammarInternal(pool, gp, compiled, label, operation);
  if (!result) report_nonfatal_error("GpUpdateDynamicGrammar", "Couldn't perform specified operation.\n");
  return result;
}
