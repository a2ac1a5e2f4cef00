/*
 * Hands out one node set per file through the resource pool, reading the file only when the pool
 * asks for it to be created. The creating caller reads the set, runs the optional prepare
 * callback, and then shares either the finished object or null. Preparation comes before sharing
 * because it may rewrite records that other users would already be reading.
 */
#include "recognizer/grammar/static_nodes_res.h"

#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array_file.h"
#include "lexicon/networks/nodes.h"
#include "utilities/messages.h"

namespace {

// The constraint record is the set's user's to detach and free.
void DeleteStaticNodes(StaticNodes *nodes) {
  if (nodes == nullptr) return;
  // The constraints are freed separately and the field cleared, so the set's destructor does not
  // meet a freed pointer.
  PfsgFreeConstraintsBitarrays(nodes->constraints);
  nodes->constraints = nullptr;
  delete nodes;
}

}  // namespace

StaticNodesRes::~StaticNodesRes() { DeleteStaticNodes(nodes); }

std::string StaticNodesResIdentifier(const char *path) { return std::string("Nodes: ") + (path != nullptr ? path : ""); }

StaticNodes *GetStaticNodes(ResourcePoolClient *pool, const char *path, PFSG_CONTROL *control,
                            StaticNodesPrepareFn prepare, void *context) {
  constexpr const char *kFunction = "GpInitializeModules";
  const std::string identifier = StaticNodesResIdentifier(path);
  StaticNodesRes *res = nullptr;
  ResourceType<StaticNodesRes> holder(&res);
  // There are three outcomes: the set exists and is returned, this caller must create it and later
  // call ShareAndUnlock, or the request is refused. A null pool counts as refused.
  const int got = pool != nullptr ? pool->GetOrLock(holder, identifier.c_str()) : RESOURCE_POOL_REFUSED;
  if (got == RESOURCE_POOL_OK) return res != nullptr ? res->nodes : nullptr;
  if (got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kFunction, "Couldn't GetOrLock StaticNodes\n");
    return nullptr;
  }
  StaticNodes *nodes = NewStaticNodesFromFile(control, path);
  bool ok = nodes != nullptr && nodes->valid != 0;
  if (!ok) {
    report_nonfatal_error(kFunction, "Failed to read binary array of node arrays from file \"%s\".\n", path);
  } else if (prepare != nullptr && !prepare(nodes, context)) {
    report_nonfatal_error(kFunction, "Couldn't prepare static nodes \"%s\" for recognition.\n", path);
    ok = false;
  }
  if (ok) res = new StaticNodesRes(nodes);
  else DeleteStaticNodes(nodes);
  // Shared even when null, which releases the name for the next attempt.
  if (pool->ShareAndUnlock(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
    report_nonfatal_error(kFunction, "Couldn't ShareAndUnlock StaticNodes\n");
    // When sharing fails the object still belongs to this function; deleting it also deletes the
    // node set.
    delete res;
    return nullptr;
  }
  return res != nullptr ? res->nodes : nullptr;
}
