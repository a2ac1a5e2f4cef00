/*
 * Builds a tree from its two files and answers queries by letting the root write a distribution
 * into result_. The attribute file is read first because parsing tree nodes needs the class and
 * attribute lists. Each query overwrites result_, so a returned reference or pointer shows the
 * latest evaluation, and calls on one tree must not overlap.
 */
#include "client/scoring/classification_tree.h"

#include <cstdio>

#include "client/scoring/ctree_exception.h"

ClassificationTree::ClassificationTree(const char *attribute_file, const char *tree_file) {
  // Members clean up after themselves when a reader throws.
  readAttr(attribute_file);
  readTree(tree_file);
}

const std::vector<float> &ClassificationTree::Evaluate(CTreeValues values) {
  root_->Evaluate(values);
  return result_;
}

std::size_t ClassificationTree::Classify(CTreeValues values) {
  Evaluate(values);
  std::size_t best = 0;
  // Running downward with >= moves ties to lower indices: {0.2, 0.4, 0.4} picks 2, then 1. As
  // index 0 is the start value, {0.4, 0.4, 0.2} also gives 1.
  for (std::size_t c = result_.size(); c-- > 1;) {
    if (result_[c] >= result_[best]) best = c;
  }
  return best;
}

float ClassificationTree::ExpectedValue(float value) {
  if (result_.empty()) return -1.0f;
  // The array needs a slot per attribute because nodes index it directly; the slots left null
  // count as missing values.
  std::vector<const void *> values(attributes_.empty() ? 1 : attributes_.size(), nullptr);
  values[0] = &value;
  Evaluate(values.data());
  float sum = 0.0f;
  // Class index 0 has weight 1, so {0.2, 0.3, 0.5} gives 0.2 + 0.6 + 1.5 = 2.3.
  for (std::size_t k = result_.size(); k >= 1; --k) sum += static_cast<float>(k) * result_[k - 1];
  return sum;
}

void ClassificationTree::Print() const { root_->Print(0); }

ClassificationTree *CTreeCreate(const char *attribute_file, const char *tree_file) {
  try {
    return new ClassificationTree(attribute_file, tree_file);
  } catch (const ClassificationTreeException &e) {
    std::fprintf(stderr, "Error: Creation of CTree failed in %s\n", e.message());
    return nullptr;
  }
}

void CTreeDestroy(ClassificationTree *tree) { delete tree; }

const char *CTreeClassify(ClassificationTree *tree, CTreeValues values) {
  return tree->classes()[tree->Classify(values)].c_str();
}

// The array belongs to the tree: it must not be freed, and it dies with the tree.
const float *CTreeClassDistribution(ClassificationTree *tree, CTreeValues values) {
  return tree->Evaluate(values).data();
}

int CTreeNumClasses(const ClassificationTree *tree) { return static_cast<int>(tree->classes().size()); }

float CTreeExpectedValue(ClassificationTree *tree, float value) { return tree->ExpectedValue(value); }
