#pragma once
// Pronunciations for words that no dictionary lists, by letter-to-phone rules: the word's
// letters are rewritten into tokens by rules (every segmentation that the rules allow, best
// first), each segmentation is scored with context-dependent token statistics, and the best
// phone sequences of its tokens are enumerated. The engine is built in memory (PronEngineNew and
// the adders below); there is no file form of it.

#include <string>
#include <vector>

#include "utilities/voxira_status.h"

struct INT3_LIST_HASH;
struct SYMBOL_TABLE;

struct PronRule {
  std::vector<int> left;   // letter symbols
  std::vector<int> right;  // token symbols
};

// A token's phone distribution in one context.
struct PronTokenDistribution {
  double total = 0;  // the context's count
  std::vector<std::pair<int, double>> phones;  // (phone symbol, probability)
};

struct PronEngine {
  SYMBOL_TABLE *symbols = nullptr;  // letters, tokens and the boundary "#"
  std::vector<char> terminal;       // by symbol: 1 for a letter
  std::vector<PronRule> rules;
  int boundary = 0;
  // (centre, left, right) -> PronTokenDistribution*, 0 standing for a missing context.
  INT3_LIST_HASH *stats = nullptr;
  std::vector<PronTokenDistribution *> distributions;  // owned
  int uniform = 0;
  SYMBOL_TABLE *phones = nullptr;
  int max_prons = 0;        // N
  double ratio_threshold = 0;
  double parse_weight = 1;  // a
  double phone_weight = 1;  // b
};

// Building an engine. Names of letters are single characters; symbols and phones are added on
// first use. Each adder returns 1, or 0 (with a message) for what it cannot take.
PronEngine *PronEngineNew(int max_prons, double ratio_threshold, double parse_weight, double phone_weight);
void PronEngineFree(PronEngine *engine);
int PronEngineAddLetters(PronEngine *engine, const char *letters);
// Both sides blank-separated and not empty; the left side of letters only.
int PronEngineAddRule(PronEngine *engine, const char *left, const char *right);
// A context's distribution; a null or empty left or right is the missing context.
int PronEngineAddDistribution(PronEngine *engine, const char *centre, const char *left, const char *right,
                              double total, const std::vector<std::pair<std::string, double>> &phones);

// The context of token i of `length` tokens: the neighbours, or the boundary at either end.
int GetCLRTokens(const PronEngine *engine, const std::vector<int> &tokens, int i, int length, int *c, int *l, int *r);
double TpdistContextProb(const PronEngine *engine, int c, int l, int r);
double TpdistPhoneProb(const PronEngine *engine, int c, int l, int r, int phone);
// The n-th most probable phone of the token in context: its symbol and probability, or 0 and 0.
std::pair<int, double> TpdistNthPhone(const PronEngine *engine, int c, int l, int r, int n);

struct PronParse {
  std::vector<int> symbols;  // tokens before `position`, letters from it
  int position = 0;
  int offset = 0;
  std::vector<int> rules;  // the matches applied
  double score = 0;
};
// The log score of the rewritten prefix, or 1.0 for an impossible parse.
double ParseScore(const PronEngine *engine, const PronParse &parse);
// The complete segmentations, best first as found, each scored relative to the best (1.0).
std::vector<PronParse> FindAllParses(const char *word, const PronEngine *engine, int max = 100);

struct PronCandidate {
  int parse = 0;  // index into the result's parses
  std::vector<int> ranks;
  std::vector<int> phones;
  std::vector<double> probabilities;
  double parse_probability = 0;
  double product = 0;
  double total = 0;
};

struct PronResult {
  char *word = nullptr;
  std::vector<PronParse> parses;
  std::vector<PronCandidate> candidates;
  const PronEngine *engine = nullptr;
};

PronResult *PronNewResult(const PronEngine *engine);
void PronFreeResult(PronResult *result);
// 0, or 1 for a missing argument; a word the rules cannot segment has no candidates.
int PronGenerate(const PronEngine *engine, PronResult *result, const char *word);
int PronGetNumberOfProns(const PronResult *result);
// The i-th candidate's phones, blank-separated, and its score.
VoxiraStatus PronGetIthPronAndProb(const PronResult *result, int i, char *buffer, int size, double *probability);
