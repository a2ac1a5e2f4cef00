#pragma once
// A decision tree mapping attribute values to a distribution over a fixed list of classes, read
// from an attribute file and a tree file; read-only after construction.

#include <memory>
#include <string>
#include <vector>

#include "client/scoring/ctree_attribute.h"
#include "client/scoring/ctree_nodes.h"

class ClassificationTree {
 public:
  // Throws ClassificationTreeException when either file cannot be read.
  ClassificationTree(const char *attribute_file, const char *tree_file);
  virtual ~ClassificationTree() = default;
  ClassificationTree(const ClassificationTree &) = delete;
  ClassificationTree &operator=(const ClassificationTree &) = delete;

  // Writes the distribution for the values into the result array and returns it.
  const std::vector<float> &Evaluate(CTreeValues values);
  // The index of the most probable class; ties go to the lowest index above 0.
  std::size_t Classify(CTreeValues values);
  // Σ k × p(k) over the classes from 1, with the value as the first attribute's only value; -1
  // when no classes were declared.
  float ExpectedValue(float value);
  void Print() const;

  const std::vector<std::string> &classes() const { return classes_; }
  const std::vector<CTreeAttribute> &attributes() const { return attributes_; }

 private:
  void readAttr(const char *file_name);
  void readClass(const std::string &definition);
  void readAttributes(const std::string &names, const std::string &definition);
  void readTree(const char *file_name);
  std::unique_ptr<CTreeNode> readNode(const std::string &line);

  std::unique_ptr<CTreeNode> root_;
  std::vector<std::string> classes_;
  std::vector<CTreeAttribute> attributes_;
  std::vector<std::unique_ptr<std::vector<std::string>>> value_lists_;
  std::vector<float> result_;
};

// The plain functions scoring calls. CTreeCreate prints the reason on the standard error stream
// and returns NULL when a file cannot be read.
ClassificationTree *CTreeCreate(const char *attribute_file, const char *tree_file);
void CTreeDestroy(ClassificationTree *tree);
const char *CTreeClassify(ClassificationTree *tree, CTreeValues values);
const float *CTreeClassDistribution(ClassificationTree *tree, CTreeValues values);
int CTreeNumClasses(const ClassificationTree *tree);
float CTreeExpectedValue(ClassificationTree *tree, float value);
