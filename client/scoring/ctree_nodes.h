#pragma once
// The nodes of a classification tree. Every evaluation writes a class distribution into the
// tree's result array, which all nodes share.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/scoring/ctree_attribute.h"

// One value per attribute in declaration order: NULL when missing, else a float for a continuous
// attribute or a 32-bit value index (from 0) for a discrete one.
using CTreeValues = const void *const *;

class CTreeNode {
 public:
  // `counts` holds one count per class.
  CTreeNode(const std::vector<std::string> *classes, std::vector<float> *result, std::vector<float> counts,
            float count);
  virtual ~CTreeNode() = default;
  CTreeNode(const CTreeNode &) = delete;
  CTreeNode &operator=(const CTreeNode &) = delete;

  // Places the node below this one, in preorder with the last child first; false when there is no
  // free place. `depth` is this node's depth, so that a runaway file is refused.
  virtual bool AddChild(std::unique_ptr<CTreeNode> &node, int depth) = 0;
  virtual void SetProbability(float parent_count);
  virtual void Evaluate(CTreeValues values) const = 0;
  virtual void Print(int depth) const = 0;
  // True when every child slot below is filled.
  virtual bool Complete() const { return true; }

  float count() const { return count_; }
  float probability() const { return probability_; }

 protected:
  const std::vector<std::string> *classes_;
  std::vector<float> *result_;
  std::vector<float> counts_;
  float count_;
  float probability_ = 1.0f;
};

class CTreeInternalNode : public CTreeNode {
 public:
  CTreeInternalNode(const std::vector<std::string> *classes, std::vector<float> *result,
                    std::vector<float> counts, float count, std::size_t num_children);
  bool AddChild(std::unique_ptr<CTreeNode> &node, int depth) override;
  void SetProbability(float parent_count) override;
  bool Complete() const override;

 protected:
  void PrintCounts(int depth) const;
  std::vector<std::unique_ptr<CTreeNode>> children_;
  // The next slot to fill; children are filled from the last down.
  std::ptrdiff_t next_free_;
};

class CTreeThresholdNode : public CTreeInternalNode {
 public:
  CTreeThresholdNode(const std::vector<std::string> *classes, std::vector<float> *result,
                     std::vector<float> counts, float count, const CTreeAttribute *attribute,
                     std::size_t attribute_index, float threshold);
  void Evaluate(CTreeValues values) const override;
  void Print(int depth) const override;

 private:
  const CTreeAttribute *attribute_;
  std::size_t attribute_index_;
  float threshold_;
};

class CTreeDiscreteNode : public CTreeInternalNode {
 public:
  CTreeDiscreteNode(const std::vector<std::string> *classes, std::vector<float> *result,
                    std::vector<float> counts, float count, const CTreeAttribute *attribute,
                    std::size_t attribute_index);
  void Evaluate(CTreeValues values) const override;
  void Print(int depth) const override;

 private:
  const CTreeAttribute *attribute_;
  std::size_t attribute_index_;
};

class CTreeLeaf : public CTreeNode {
 public:
  using CTreeNode::CTreeNode;
  bool AddChild(std::unique_ptr<CTreeNode> &, int) override { return false; }
  void SetProbability(float parent_count) override;
  void Evaluate(CTreeValues values) const override;
  void Print(int depth) const override;
  const std::vector<float> &distribution() const { return distribution_; }

 private:
  std::vector<float> distribution_;
};

// Deeper trees are refused while reading, so that evaluation cannot exhaust the stack.
constexpr int kCTreeMaxDepth = 1000;
