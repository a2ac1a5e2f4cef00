#pragma once
// NLStaticGrammar: the interpretation grammar of a package, read from its "nl_server_info" (and
// its NLClient from "nl_shared_info"): rules and templates, the word and grammar tables, the
// network nodes with their commands, the accessible sets, dynamic labels, the word and call
// indexes and the empty derivations. Immutable once read; shared read-only between the
// recognizers of a client.
//
// The shared information is read first, so that the slot, class and function indices of the
// grammar file are checked against it.

#include <cstdint>

#include "nl/nl_client.h"
#include "nl/nl_grammar_records.h"
#include "utilities/lbuf.h"
#include "utilities/resource_pool.h"

class NLStaticGrammar : public SharedResource {
 public:
  // *status 0, 3, 110, 115 or 2 (a pool failed, or a command type outside the table).
  NLStaticGrammar(const char *directory, int *status);
  // Reports that a grammar is not copied, and yields an empty one.
  NLStaticGrammar(const NLStaticGrammar &other);
  ~NLStaticGrammar() override;
  NLStaticGrammar &operator=(const NLStaticGrammar &) = delete;

  // Linear searches over entries 1..size-1; 0 when absent.
  std::int32_t WordIndex(const char *word) const;
  std::int32_t GrammarIndex(const char *name) const;
  std::int32_t SlotIndex(const char *name) const { return client != nullptr ? client->SlotIndex(name) : 0; }

  std::int32_t node_count = 0;
  NLNode *nodes = nullptr;
  std::int32_t word_count = 0;     // W, entry 0 included
  std::int32_t grammar_count = 0;  // G, entry 0 included
  char **words = nullptr;
  char **grammars = nullptr;
  std::int32_t rule_count = 0;
  NLRule *rules = nullptr;
  std::int32_t template_count = 0;
  NLSlotCondition **templates = nullptr;
  std::int32_t **accessible = nullptr;  // per grammar, ending with -1; null when empty
  std::int32_t dynamic_count = 0;
  std::int32_t *dynamic_labels = nullptr;
  NLIndexPair **word_index = nullptr;   // per word, ending with (-1, -1); null when empty
  NLIndexPair **call_index = nullptr;   // per grammar, likewise
  NLEmptyDerivation **empty = nullptr;  // per grammar; null when it derives nothing empty
  std::int32_t debug_flags = 0;
  NLClient *client = nullptr;

 private:
  int Read(const char *directory);

  LBUF *commands_;
  LBUF *data_;
  LBUF *succs_;
  LBUF *index_;
  LBUF *strings_;
  LBUF *accessible_;
};
