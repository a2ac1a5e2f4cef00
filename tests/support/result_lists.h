#pragma once
// Result lists and node words built by hand, for the tests of the backtrace and its results.

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "recognizer/backtrace/backtrace_host.h"
#include "recognizer/results/result_list.h"
#include "utilities/memory.h"

namespace mivra_test {

// Word nodes named by their word field, which indexes the table's names; it also plays the
// recognizer that adopts a partial-result list made on the fly.
class WordTable : public BacktraceHost {
 public:
  ~WordTable() override {
    for (RESULT_LIST *list : adopted) ResultListFree(list);
  }
  // A node whose word is `name`; the node lives as long as the table.
  NODE *Word(const std::string &name) {
    names_.push_back(name);
    NODE &node = nodes_.emplace_back();
    node.word = static_cast<int>(names_.size()) - 1;
    return &node;
  }
  const char *WordOfNode(const NODE *node) const override {
    return node->word >= 0 && node->word < static_cast<int>(names_.size()) ? names_[node->word].c_str() : "NULL";
  }
  void AdoptPartialResultList(RESULT_LIST *list) override { adopted.push_back(list); }

  std::vector<RESULT_LIST *> adopted;

 private:
  std::vector<std::string> names_;
  std::deque<NODE> nodes_;
};

struct ListDeleter {
  void operator()(RESULT_LIST *list) const { ResultListFree(list); }
};
using ListPtr = std::unique_ptr<RESULT_LIST, ListDeleter>;

// Appends an entry as a trace would make it.
inline RESULT_ENTRY *AddEntry(RESULT_LIST *list, char kind, const char *name, int start, int end, int score,
                              int grammar_score = 0) {
  RESULT_ENTRY *entry = ResultListGetSpareEntry(list);
  entry->kind = kind;
  const std::size_t size = std::strlen(name) + 1;
  entry->name = static_cast<char *>(MALLOC(size, 1, "backtrace-results"));
  std::memcpy(entry->name, name, size);
  entry->start_frame = start;
  entry->end_frame = end;
  entry->duration = end - start + 1;
  entry->score = score;
  entry->grammar_score = grammar_score;
  ResultListAppendEntry(list, entry);
  return entry;
}

// A list of words, each one frame after the other.
inline ListPtr WordList(const std::vector<std::string> &words) {
  ListPtr list(ResultListNew());
  int frame = 0;
  for (const std::string &word : words) {
    AddEntry(list.get(), 'w', word.c_str(), frame, frame + 9, -10);
    frame += 10;
  }
  return list;
}

}  // namespace mivra_test
