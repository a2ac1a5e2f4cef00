#pragma once
// The word of a grammar node, as the search that owns the node arrays names it. The result code
// only needs this one question answered, so the grammar processor implements it and passes
// itself; tests give a table of their own.

struct NODE;

class NodeWordSource {
 public:
  virtual ~NodeWordSource() = default;
  // The word of the node ("NULL" for a null node); never null.
  virtual const char *WordOfNode(const NODE *node) const = 0;
};
