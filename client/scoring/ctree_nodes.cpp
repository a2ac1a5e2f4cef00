/*
 * Implements tree nodes that place their children, derive probabilities from counts, and evaluate
 * or print themselves recursively. Nodes are attached first, then SetProbability runs down from
 * the root, and only then do evaluation and printing have their numbers. The nodes write to one
 * result vector they do not own, so a parent that mixes several branches must save one branch's
 * output before evaluating the next.
 */
#include "client/scoring/ctree_nodes.h"

#include <cstdint>
#include <locale.h>

#include "client/scoring/ctree_exception.h"
#include "utilities/c_locale.h"

namespace {

// Node texts print with a "." decimal point whatever the host's locale.
class CLocaleScope {
 public:
  CLocaleScope() {
    locale_t c = CLocale();
    // uselocale changes only the calling thread and returns its former locale. Zero here means no
    // switch was made, so the destructor has nothing to restore.
    previous_ = c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0);
  }
  ~CLocaleScope() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }

 private:
  locale_t previous_;
};

void Indent(int depth) {
  for (int i = 0; i < depth; ++i) std::fputs("  ", stdout);
}

// A zero parent count (a file's counts) gives probability 0 rather than a division by zero.
float Ratio(float count, float parent_count) { return parent_count != 0.0f ? count / parent_count : 0.0f; }

}  // namespace

CTreeNode::CTreeNode(const std::vector<std::string> *classes, std::vector<float> *result, std::vector<float> counts,
                     float count)
    : classes_(classes), result_(result), counts_(std::move(counts)), count_(count) {}

// The probability is this node's share of its parent: a count of 6 under a parent count of 10
// gives 0.6.
void CTreeNode::SetProbability(float parent_count) { probability_ = Ratio(count_, parent_count); }

// All child places exist from the start but are empty. Filling begins at the last one.
CTreeInternalNode::CTreeInternalNode(const std::vector<std::string> *classes, std::vector<float> *result,
                                     std::vector<float> counts, float count, std::size_t num_children)
    : CTreeNode(classes, result, std::move(counts), count),
      children_(num_children),
      next_free_(static_cast<std::ptrdiff_t>(num_children) - 1) {}

// Puts the node into the first free place, searching from the last child down and going into a
// subtree before moving on. The node is taken over only when true is returned; after false the
// caller still owns it.
bool CTreeInternalNode::AddChild(std::unique_ptr<CTreeNode> &node, int depth) {
  if (next_free_ < 0) return false;
  if (children_[next_free_] != nullptr) {
    if (children_[next_free_]->AddChild(node, depth + 1)) return true;
    // A child that refuses has no room left, so its place is never tried again. With two places,
    // the node then goes into place 0, and once that refuses too, next_free_ is -1.
    --next_free_;
    if (next_free_ < 0) return false;
  }
  // The limit also bounds the recursion of the other methods, which descend one call per level.
  if (depth + 1 > kCTreeMaxDepth) throw ClassificationTreeException("readTree: tree too deep");
  children_[next_free_] = std::move(node);
  return true;
}

void CTreeInternalNode::SetProbability(float parent_count) {
  CTreeNode::SetProbability(parent_count);
  // Children are measured against this node's count, not against the parent_count passed in.
  for (std::size_t i = children_.size(); i-- > 0;) {
    if (children_[i] != nullptr) children_[i]->SetProbability(count_);
  }
}

bool CTreeInternalNode::Complete() const {
  for (const auto &child : children_) {
    if (child == nullptr || !child->Complete()) return false;
  }
  return true;
}

void CTreeInternalNode::PrintCounts(int depth) const {
  std::fputs("\n", stdout);
  Indent(depth);
  std::printf("count: %g prob: %g", static_cast<double>(count_), static_cast<double>(probability_));
}

CTreeThresholdNode::CTreeThresholdNode(const std::vector<std::string> *classes, std::vector<float> *result,
                                       std::vector<float> counts, float count, const CTreeAttribute *attribute,
                                       std::size_t attribute_index, float threshold)
    : CTreeInternalNode(classes, result, std::move(counts), count, 2),
      attribute_(attribute),
      attribute_index_(attribute_index),
      threshold_(threshold) {}

// The value must point to a float. One equal to the threshold goes to child 1, so with threshold
// 2.5 a 2.5 goes there and a 2.4 to child 0.
void CTreeThresholdNode::Evaluate(CTreeValues values) const {
  const void *value = values[attribute_index_];
  if (value != nullptr) {
    children_[*static_cast<const float *>(value) >= threshold_ ? 1 : 0]->Evaluate(values);
    return;
  }
  // Missing: the two branches mixed by their shares of this node's count.
  children_[1]->Evaluate(values);
  // The copy is needed because evaluating child 0 overwrites *result_. With shares 0.4 and 0.6,
  // {1, 0} from child 0 and {0.5, 0.5} from child 1 mix to {0.7, 0.3}.
  std::vector<float> held(*result_);
  const float upper = children_[1]->probability();
  for (float &p : held) p *= upper;
  children_[0]->Evaluate(values);
  const float lower = children_[0]->probability();
  for (std::size_t c = 0; c < result_->size(); ++c) (*result_)[c] = lower * (*result_)[c] + held[c];
}

void CTreeThresholdNode::Print(int depth) const {
  // The children open scopes of their own, and each restores the locale it found, so nesting
  // works.
  CLocaleScope c_locale;
  PrintCounts(depth);
  std::fputs("\n", stdout);
  Indent(depth);
  std::printf("%s < %g", attribute_->name.c_str(), static_cast<double>(threshold_));
  children_[0]->Print(depth + 1);
  std::fputs("\n", stdout);
  Indent(depth);
  std::printf("%s >= %g", attribute_->name.c_str(), static_cast<double>(threshold_));
  children_[1]->Print(depth + 1);
}

CTreeDiscreteNode::CTreeDiscreteNode(const std::vector<std::string> *classes, std::vector<float> *result,
                                     std::vector<float> counts, float count, const CTreeAttribute *attribute,
                                     std::size_t attribute_index)
    : CTreeInternalNode(classes, result, std::move(counts), count, attribute->values->size()),
      attribute_(attribute),
      attribute_index_(attribute_index) {}

// The value must point to a 32-bit index into the attribute's value list, which is also the
// child's index.
void CTreeDiscreteNode::Evaluate(CTreeValues values) const {
  const void *value = values[attribute_index_];
  if (value != nullptr) {
    const std::int32_t index = *static_cast<const std::int32_t *>(value);
    // An index outside the value list counts as missing.
    if (index >= 0 && static_cast<std::size_t>(index) < children_.size()) {
      children_[static_cast<std::size_t>(index)]->Evaluate(values);
      return;
    }
  }
  // Without a usable index, the result is the sum of the children's distributions weighted by
  // their probabilities. This vector gathers the sum because each child overwrites *result_.
  std::vector<float> held(result_->size(), 0.0f);
  // The unsigned counter stops at 1, as i >= 0 would always hold. Child 0 is added last, straight
  // into *result_.
  for (std::size_t i = children_.size() - 1; i >= 1; --i) {
    children_[i]->Evaluate(values);
    const float share = children_[i]->probability();
    for (std::size_t c = 0; c < held.size(); ++c) held[c] += share * (*result_)[c];
  }
  children_[0]->Evaluate(values);
  const float first = children_[0]->probability();
  for (std::size_t c = 0; c < result_->size(); ++c) (*result_)[c] = first * (*result_)[c] + held[c];
}

void CTreeDiscreteNode::Print(int depth) const {
  CLocaleScope c_locale;
  PrintCounts(depth);
  for (std::size_t i = 0; i < children_.size(); ++i) {
    std::fputs("\n", stdout);
    Indent(depth);
    std::printf("%s = %s", attribute_->name.c_str(), (*attribute_->values)[i].c_str());
    children_[i]->Print(depth + 1);
  }
}

// Prepares the distribution that Evaluate copies out, so it has to run before the first
// evaluation.
void CTreeLeaf::SetProbability(float parent_count) {
  CTreeNode::SetProbability(parent_count);
  float sum = 0.0f;
  for (float c : counts_) sum += c;
  // Counts that sum to about 1 are taken as a distribution and used unchanged; the margin absorbs
  // rounding. A leaf with the counts {1, 0} thus stays {1, 0}.
  if (sum < 1.1f) {
    distribution_ = counts_;
    return;
  }
  const float n = static_cast<float>(counts_.size());
  distribution_.resize(counts_.size());
  // Adding 1/n to each count keeps unseen classes above zero. Counts {3, 1} with count 4 give
  // 3.5/5 = 0.7 and 1.5/5 = 0.3, which still sum to 1.
  for (std::size_t c = 0; c < counts_.size(); ++c) distribution_[c] = Ratio(counts_[c] + 1.0f / n, count_ + 1.0f);
}

void CTreeLeaf::Evaluate(CTreeValues) const { *result_ = distribution_; }

// Continues the line its parent began. The class shown has the largest raw count, and ties go to
// the lowest index, 0 included, unlike in Classify.
void CTreeLeaf::Print(int) const {
  CLocaleScope c_locale;
  std::size_t best = 0;
  for (std::size_t c = 1; c < counts_.size(); ++c) {
    if (counts_[c] > counts_[best]) best = c;
  }
  std::printf(": %s (count: %g prob: %g)", (*classes_)[best].c_str(), static_cast<double>(count_),
              static_cast<double>(probability_));
}
