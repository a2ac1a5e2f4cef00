#pragma once
// The package's node-array file as a shared object of the resource pool ("Nodes: " and the file
// name): read and prepared by the first grammar processor of the pool, handed out to the others.

#include <string>

#include "utilities/resource_pool.h"

class StaticNodes;
struct PFSG_CONTROL;

class StaticNodesRes : public SharedResource {
 public:
  explicit StaticNodesRes(StaticNodes *read_nodes) : nodes(read_nodes) {}
  ~StaticNodesRes() override;
  StaticNodesRes(const StaticNodesRes &) = delete;
  StaticNodesRes &operator=(const StaticNodesRes &) = delete;

  StaticNodes *nodes;  // owned
};

std::string StaticNodesResIdentifier(const char *path);

// Called on a newly read set before it is shared: it may rewrite the records in place. 1/0.
using StaticNodesPrepareFn = int (*)(StaticNodes *nodes, void *context);

// The shared set of the file, read (and prepared) when the pool has none; null after a message
// on failure. A failed read or preparation releases the name, so the next caller reads again.
StaticNodes *GetStaticNodes(ResourcePoolClient *pool, const char *path, PFSG_CONTROL *control,
                            StaticNodesPrepareFn prepare, void *context);
