/*
 * Checks node arrays and binds them to their phonetic models so that the search can follow plain
 * pointers. For each array, index and link checks come first, then the test for null loops, then
 * the model binding, the initialization through the grammar processor's PPR and, on request, the
 * word-boundary analysis. Binding replaces the model symbol in each node by a pointer, so it must
 * not run twice on the same records. The set's prepared mark guards against that.
 */
#include "recognizer/grammar/node_preparation.h"

#include <vector>

#include "front-end/models/phonetic_models.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/symbol_table.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/word_boundary_analysis.h"
#include "recognizer/ppr/ppr.h"
#include "utilities/messages.h"

namespace {

bool HasNoModel(const NODE &node) { return (node.flags & (NODE_NULL | NODE_LINK)) != 0; }

const char *ArrayName(const NODE_ARRAY *array) { return array->name != nullptr ? array->name : ""; }

}  // namespace

int GpNodeArrayLinksAreSound(const NODE_ARRAY *array) {
  const int n = array->num_nodes;
  for (int i = 0; i < n; ++i) {
    const NODE &node = array->nodes[i];
    for (int k = 0; k < node.num_succs; ++k)
      if (NaSuccIndex(node.succs[k]) >= n) return 0;
    // A static link keeps the index of its target node in the word field, so that field gets the
    // same range check as a successor.
    if (NodeFlagsAreStaticLink(node.flags) && (node.word < 0 || node.word >= n)) return 0;
  }
  // A chain of static links is followed until it leaves the links; a chain longer than the
  // number of nodes has come back to a link it passed.
  for (int i = 0; i < n; ++i) {
    // This relies on the loop above having proved each target to be in range. With two nodes
    // linking to each other, n is 2 and the walk goes 0, 1, 0, 1 until steps reaches 3 and the
    // array is refused.
    int at = i;
    for (int steps = 0; NodeFlagsAreStaticLink(array->nodes[at].flags); ++steps) {
      if (steps > n) return 0;
      at = array->nodes[at].word;
    }
  }
  return 1;
}

int GpSetModelInfoForNodeArray(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *nodes, NODE_ARRAY *array) {
  constexpr const char *kFunction = "GpSetModelInfoForNodeArray";
  // In a prepared set the model fields hold pointers, which the lookup below would misread as
  // symbol numbers.
  if (nodes->prepared) return 1;
  PhoneticModelRes *res = nullptr;
  PhoneticModelResType holder(&res);
  const char *resource = gp->pass.phonetic_models_resource;
  if (pool == nullptr || resource == nullptr || pool->LockThenGet(holder, resource) != RESOURCE_POOL_OK ||
      res == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't get the phonetic models \"%s\".\n", resource != nullptr ? resource : "");
    return 0;
  }
  // Every model is found before any record is rewritten, so that a refused array keeps its
  // model symbols.
  std::vector<PHONETIC_MODEL *> models(static_cast<std::size_t>(array->num_nodes), nullptr);
  bool ok = true;
  for (int i = 0; ok && i < array->num_nodes; ++i) {
    const NODE &node = array->nodes[i];
    if (HasNoModel(node)) continue;
    const char *name = get_symbol_name(nodes->model_symbols, static_cast<int>(node.model));
    models[i] = lookup_phonetic_model(name, res);
    if (models[i] == nullptr) {
      report_nonfatal_error(kFunction, "cannot find phonetic model (%s, %s)\n", NaGetNodeWord(&node, nodes->word_symbols),
                            name);
      // Clearing ok, instead of returning here, ends both loops and still lets control reach the
      // call that returns and unlocks the models.
      ok = false;
    }
  }
  for (int i = 0; ok && i < array->num_nodes; ++i) {
    NODE &node = array->nodes[i];
    // Compiled and written networks leave the topology bits zero; a file's bits there are not
    // trusted, so the search never meets a class it has no recurrence for.
    node.flags = static_cast<std::uint16_t>(node.flags & ~NODE_TOPOLOGY_MASK);
    // Null and link nodes have a null entry in the vector, so they get zero here, the value
    // ActiveHypActivate tests before it asks for a state count.
    node.model = reinterpret_cast<std::intptr_t>(models[i]);
    if (models[i] != nullptr)
      node.flags |= static_cast<std::uint16_t>((PhoneticModelGetTopology(models[i]) & 0xF) << NODE_TOPOLOGY_SHIFT);
  }
  // A failure here is only reported; the result depends on the model lookups alone.
  if (pool->ReturnAndUnlock(holder) != RESOURCE_POOL_OK)
    report_nonfatal_error(kFunction, "Couldn't return the phonetic models \"%s\".\n", resource);
  return ok ? 1 : 0;
}

int GpPrepareNodeArrayForRecognition(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *nodes, int index,
                                     int analyse) {
  constexpr const char *kFunction = "GpPrepareNodeArrayForRecognition";
  if (nodes == nullptr || index < 0 || index >= nodes->num_arrays || nodes->arrays[index] == nullptr) {
    report_nonfatal_error(kFunction, "No node array %d to prepare.\n", index);
    return 0;
  }
  NODE_ARRAY *array = nodes->arrays[index];
  // This has to come first, because later steps such as the word-boundary analysis index the nodes
  // by these successors and link targets without checking them again.
  if (!GpNodeArrayLinksAreSound(array)) {
    report_nonfatal_error(kFunction, "Node array \"%s\" has a link or successor outside it, or a cycle of links.\n",
                          ArrayName(array));
    return 0;
  }
  if (NaFindNullLoops(array)) {
    report_nonfatal_error(kFunction, "Node array \"%s\" has a loop of null nodes that gains probability.\n",
                          ArrayName(array));
    return 0;
  }
  if (!GpSetModelInfoForNodeArray(pool, gp, nodes, array)) {
    report_info(kFunction, "Couldn't set model info for node array \"%s\".\n", ArrayName(array));
    return 0;
  }
  PprInitializeNodeArray(array, static_cast<PPR *>(gp->ppr));
  if (analyse) GpAnalyseWordBoundaries(array);
  return 1;
}

int GpPrepareNodesForRecognition(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *nodes) {
  // Arrays that share their records are bound once through the first of them; a second pass would
  // take the new pointers for symbols. An empty set gives a count of zero and succeeds.
  const int count = nodes->shared ? (nodes->num_arrays > 0 ? 1 : 0) : nodes->num_arrays;
  for (int i = 0; i < count; ++i) {
    if (nodes->arrays[i] == nullptr) continue;
    if (!GpPrepareNodeArrayForRecognition(pool, gp, nodes, i, 0)) {
      report_nonfatal_error("GpPrepareNodesForRecognition", "Couldn't prepare nodes \"%s\" for recognition.\n",
                            nodes->name != nullptr ? nodes->name : "");
      return 0;
    }
  }
  // The mark waits for the last array, since GpSetModelInfoForNodeArray returns early once it is
  // set and would leave the remaining arrays unbound.
  nodes->prepared = 1;
  return 1;
}
