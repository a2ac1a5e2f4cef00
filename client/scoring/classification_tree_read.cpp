// Reading a classification tree's attribute file and tree file.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "client/scoring/classification_tree.h"
#include "client/scoring/ctree_exception.h"
#include "client/scoring/ctree_statements.h"
#include "utilities/c_locale.h"

namespace {

// Closes the file however the reading ends.
struct FileCloser {
  // unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches
  // fclose.
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsScanBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A cursor over one node line, reading the way the line's scan formats would.
class LineScanner {
 public:
  // Only a pointer into the line is kept, so the string must outlive the scanner and stay
  // unchanged.
  explicit LineScanner(const std::string &line) : p_(line.c_str()) {}
  void SkipBlanks() {
    while (IsScanBlank(*p_)) ++p_;
  }
  // Blanks are not skipped here; where they are allowed before a literal, the caller calls
  // SkipBlanks first.
  bool Literal(char c) {
    if (*p_ != c) return false;
    ++p_;
    return true;
  }
  // Reads an optional sign and decimal digits after any blanks. Without a digit the cursor goes
  // back to the sign, and *value is written only on success.
  bool Int(int *value) {
    SkipBlanks();
    const char *start = p_;
    bool negative = false;
    if (*p_ == '+' || *p_ == '-') negative = *p_++ == '-';
    const char *digits = p_;
    while (*p_ >= '0' && *p_ <= '9') ++p_;
    if (p_ == digits) {
      p_ = start;
      return false;
    }
    // The wider type holds 2147483648, so "-2147483648" can be negated and accepted while the same
    // digits without the sign are refused. Digits too many even for long long make from_chars
    // report an error.
    long long magnitude = 0;
    const auto [end, error] = std::from_chars(digits, p_, magnitude);
    (void)end;
    const long long signed_value = negative ? -magnitude : magnitude;
    if (error != std::errc() || signed_value < INT32_MIN || signed_value > INT32_MAX) return false;
    *value = static_cast<int>(signed_value);
    return true;
  }
  bool Float(float *value) {
    const char *end = nullptr;
    // The cursor moves only when a number was read.
    if (!ScanFloatC(p_, value, &end)) return false;
    p_ = end;
    return true;
  }

 private:
  const char *p_;
};

// The first two are the codes that open a node line; the other two name the kind of split on an
// internal node's line.
constexpr int kLeaf = 40000;
constexpr int kInternal = 100000;
constexpr int kThresholdSplit = 100;
constexpr int kDiscreteSplit = 40;

}  // namespace

void ClassificationTree::readAttr(const char *file_name) {
  FilePtr file(file_name != nullptr ? std::fopen(file_name, "rb") : nullptr);
  if (file == nullptr) throw ClassificationTreeException("readAttr: unable to open the file");
  const std::vector<std::string> statements = ParseStatements(file.get());
  // The statements are already in memory, so the file is closed before they are interpreted.
  file.reset();
  for (const std::string &statement : statements) {
    const std::size_t colon = statement.find(':');
    if (colon == std::string::npos) throw ClassificationTreeException("readAttr: illegal format");
    const std::string names = statement.substr(0, colon);
    const std::string definition = statement.substr(colon + 1);
    // Statements are handled in file order, and "contexts" and "prior" are passed over. An "asfor"
    // definition can therefore refer only to attributes declared before it.
    if (names == "class") {
      readClass(definition);
    } else if (names != "contexts" && names != "prior") {
      readAttributes(names, definition);
    }
  }
}

// Splits "a,b,c." into a, b and c. The first '.' ends the list and text after it is ignored;
// blanks are kept as part of a name.
void ClassificationTree::readClass(const std::string &definition) {
  const std::size_t stop = definition.find('.');
  if (stop == std::string::npos) throw ClassificationTreeException("readClass: invalid format");
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = definition.find(',', start);
    // A comma beyond the stop is not a separator, so the item that ends at the stop is the last
    // one.
    if (comma == std::string::npos || comma > stop) {
      classes_.push_back(definition.substr(start, stop - start));
      break;
    }
    classes_.push_back(definition.substr(start, comma - start));
    start = comma + 1;
  }
  // Every class needs its slot in result_, because evaluation and classification index both by
  // class.
  result_.assign(classes_.size(), 0.0f);
}

// Gives all the blank-separated names one shared definition: continuous, the values of an earlier
// attribute, or a new value list.
void ClassificationTree::readAttributes(const std::string &names, const std::string &definition) {
  const std::size_t word_end = definition.find_first_of(" ,.");
  if (word_end == std::string::npos) throw ClassificationTreeException("readAttributes: invalid format");
  const std::string word = definition.substr(0, word_end);
  const std::vector<std::string> *values = nullptr;
  if (word == "cont") {
    values = nullptr;
  } else if (word == "asfor") {
    const std::size_t stop = definition.find('.', word_end);
    if (stop == std::string::npos) throw ClassificationTreeException("readAttributes: invalid format");
    // When the stop directly follows the word, starting one further on would make stop - from wrap
    // around; this way the name is just empty.
    const std::size_t from = definition[word_end] == '.' ? word_end : word_end + 1;
    const std::string other = definition.substr(from, stop - from);
    const CTreeAttribute *found = nullptr;
    // The search runs to the end, so the latest attribute of that name wins. Its values pointer is
    // copied before attributes_ grows, since growth could invalidate found.
    for (const CTreeAttribute &attribute : attributes_) {
      if (attribute.name == other) found = &attribute;
    }
    if (found == nullptr) throw ClassificationTreeException("readAttributes: unknown attribute");
    values = found->values;
  } else {
    // A list with a single value and no separator is refused.
    if (definition[word_end] == '.') throw ClassificationTreeException("readAttributes: invalid format");
    auto list = std::make_unique<std::vector<std::string>>();
    // A "?" takes no place in the list, so "?,a,b." numbers a as 0 and b as 1. These positions are
    // the indices a discrete node expects.
    if (word != "?") list->push_back(word);
    std::size_t start = word_end + 1;
    while (true) {
      // A '(' also ends the list, and whatever follows it is ignored.
      const std::size_t end = definition.find_first_of(",(.", start);
      if (end == std::string::npos) throw ClassificationTreeException("readAttributes: invalid format");
      const std::string item = definition.substr(start, end - start);
      if (item != "?") list->push_back(item);
      if (definition[end] != ',') break;
      start = end + 1;
    }
    values = list.get();
    // The list lives on the heap behind a unique_ptr, so the values pointer stays valid when
    // value_lists_ grows.
    value_lists_.push_back(std::move(list));
  }
  std::size_t start = 0;
  while (start < names.size()) {
    std::size_t end = names.find(' ', start);
    if (end == std::string::npos) end = names.size();
    // Runs of blanks between names give empty pieces, which are skipped.
    if (end > start) attributes_.push_back(CTreeAttribute{names.substr(start, end - start), values});
    start = end + 1;
  }
}

// With two classes, "40000,3+1=4" is a leaf with counts 3 and 1 and total 4. "100000,3+1=4 (0,0) 0
// 40 2" is a discrete split on the second attribute.
std::unique_ptr<CTreeNode> ClassificationTree::readNode(const std::string &line) {
  LineScanner scan(line);
  int kind = 0;
  if (!scan.Int(&kind) || (kind != kLeaf && kind != kInternal)) {
    throw ClassificationTreeException("readTree: unknown node type");
  }
  if (!scan.Literal(',')) throw ClassificationTreeException("readTree: invalid node line");
  std::vector<float> counts(classes_.size());
  for (std::size_t c = 0; c < counts.size(); ++c) {
    // The first count has no '+' before it. A count too many is caught below, where '=' is
    // expected but '+' is found.
    if ((c > 0 && !scan.Literal('+')) || !scan.Float(&counts[c])) {
      throw ClassificationTreeException("readTree: fewer class counts than classes");
    }
  }
  float count = 0.0f;
  scan.SkipBlanks();
  if (!scan.Literal('=') || !scan.Float(&count)) throw ClassificationTreeException("readTree: invalid node line");
  if (kind == kLeaf) return std::make_unique<CTreeLeaf>(&classes_, &result_, std::move(counts), count);

  // These fields are parsed only to move the cursor to the split code and are then dropped.
  float unused_float = 0.0f;
  int unused_int = 0;
  int split = 0;
  scan.SkipBlanks();
  if (!scan.Literal('(') || !scan.Float(&unused_float) || !scan.Literal(',') || !scan.Float(&unused_float) ||
      !scan.Literal(')') || !scan.Int(&unused_int) || !scan.Int(&split)) {
    throw ClassificationTreeException("readTree: invalid node line");
  }
  if (split != kThresholdSplit && split != kDiscreteSplit) {
    throw ClassificationTreeException("readTree: Unknown attribute type");
  }
  int number = 0;
  if (!scan.Int(&number)) throw ClassificationTreeException("readTree: invalid node line");
  // The file numbers attributes from 1, while attributes_ and the value array count from 0.
  if (number < 1 || static_cast<std::size_t>(number) > attributes_.size()) {
    throw ClassificationTreeException("readTree: attribute number out of range");
  }
  const std::size_t index = static_cast<std::size_t>(number - 1);
  // Nodes keep this address, so attributes_ must not grow once tree reading has begun.
  const CTreeAttribute *attribute = &attributes_[index];
  if (split == kThresholdSplit) {
    if (attribute->values != nullptr) throw ClassificationTreeException("readTree: threshold on a discrete attribute");
    float threshold = 0.0f;
    if (!scan.Float(&threshold)) throw ClassificationTreeException("readTree: invalid node line");
    return std::make_unique<CTreeThresholdNode>(&classes_, &result_, std::move(counts), count, attribute, index,
                                                threshold);
  }
  if (attribute->values == nullptr) throw ClassificationTreeException("readTree: discrete split on a continuous attribute");
  // The node gets one child per value, and its evaluation relies on having at least one.
  if (attribute->values->empty()) throw ClassificationTreeException("readTree: discrete split on an attribute without values");
  return std::make_unique<CTreeDiscreteNode>(&classes_, &result_, std::move(counts), count, attribute, index);
}

void ClassificationTree::readTree(const char *file_name) {
  FilePtr file(file_name != nullptr ? std::fopen(file_name, "rb") : nullptr);
  if (file == nullptr) throw ClassificationTreeException("readTree: unable to open the file");
  std::string text;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
  file.reset();
  // Nothing to classify into: every evaluation would index an empty class list.
  if (classes_.empty()) throw ClassificationTreeException("readTree: no classes declared");

  std::size_t pos = 0;
  // The first two lines are skipped without looking at their content.
  for (int header = 0; header < 2 && pos < text.size(); ++header) {
    const std::size_t end = text.find('\n', pos);
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.find_first_not_of(" \t\r\v\f") == std::string::npos) continue;
    // The scanner stops at the first NUL, so the rest of such a line would go unread.
    if (line.find('\0') != std::string::npos) throw ClassificationTreeException("readTree: invalid node line");
    std::unique_ptr<CTreeNode> node = readNode(line);
    // The first node becomes the root, and each later one is offered to it. Line order alone
    // decides the shape: AddChild fills the last child's subtree first.
    if (root_ == nullptr) {
      root_ = std::move(node);
    } else {
      root_->AddChild(node, 0);  // a node without a free place is dropped
    }
  }
  if (root_ == nullptr) throw ClassificationTreeException("readTree: no node");
  // Evaluation follows child pointers without testing them, so each child place must be filled
  // before the tree is used.
  if (!root_->Complete()) throw ClassificationTreeException("readTree: incomplete tree");
  // This must come after the last node is attached, as leaves build their distributions here. The
  // root is measured against its own count, giving it probability 1 unless that count is 0.
  root_->SetProbability(root_->count());
}
