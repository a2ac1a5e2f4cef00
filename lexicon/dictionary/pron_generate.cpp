/*
 * Turns a spelled word into ranked phone strings. The engine is filled first: letters, then rules
 * over those letters, and the token statistics that both stages score with. PronGenerate then runs
 * two searches: FindAllParses rewrites the letters into token sequences, and
 * GeneratePronunciations chooses a phone for each token and ranks the combinations. The result
 * object keeps the parses and candidates, and PronGetIthPronAndProb turns a candidate into text. A
 * result points to its engine without owning it, so the engine must outlive the reading of the
 * result.
 */
#include "lexicon/dictionary/pron_generate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "lexicon/networks/symbol_table.h"
#include "utilities/int3_hash.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr int kMaxTokens = 100;

// Runs of blanks and tabs give no empty tokens, and null text gives an empty list. The terminator
// is handled inside the loop so that the last token is stored before the loop ends.
std::vector<std::string> SplitBlanks(const char *text) {
  std::vector<std::string> out;
  std::string current;
  for (const char *p = text != nullptr ? text : ""; ; ++p) {
    if (*p == '\0' || *p == ' ' || *p == '\t') {
      if (!current.empty()) out.push_back(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current.push_back(*p);
    }
  }
  return out;
}

// Keeps the terminal table long enough to be indexed by each symbol added here. A new slot is 0,
// so a symbol counts as no letter until PronEngineAddLetters marks it.
int Symbol(PronEngine *engine, const std::string &name) {
  const int s = add_symbol(engine->symbols, name.c_str());
  if (s > 0 && static_cast<std::size_t>(s) >= engine->terminal.size()) engine->terminal.resize(static_cast<std::size_t>(s) + 1, 0);
  return s;
}

// The hash stores the distributions as integers, and the found flag tells a missing key from a
// stored value. A 0 for l or r asks for the entry whose context on that side was left open.
const PronTokenDistribution *Distribution(const PronEngine *engine, int c, int l, int r) {
  const int key[3] = {c, l, r};
  int found = 0;
  const std::intptr_t value = get_int3_list_hash(key, engine->stats, &found);
  return found ? reinterpret_cast<const PronTokenDistribution *>(value) : nullptr;
}

// A missing distribution or an unlisted phone counts as 0, so a sparse context just adds nothing
// to the weighted sum in TpdistPhoneProb.
double PhoneIn(const PronTokenDistribution *d, int phone) {
  if (d == nullptr) return 0;
  for (const auto &[p, probability] : d->phones) {
    if (p == phone) return probability;
  }
  return 0;
}

}  // namespace

PronEngine *PronEngineNew(int max_prons, double ratio_threshold, double parse_weight, double phone_weight) {
  auto *engine = new PronEngine;
  engine->symbols = make_symbol_table("pron symbols", 64);
  engine->phones = make_symbol_table("pron phones", 64);
  engine->stats = make_int3_list_hash("pron token statistics", 64);
  if (engine->symbols == nullptr || engine->phones == nullptr || engine->stats == nullptr) {
    PronEngineFree(engine);
    return nullptr;
  }
  // The boundary is never marked as a letter, so it cannot be part of a word. GetCLRTokens
  // supplies it as the neighbour beyond either end, and statistics for word edges are therefore
  // added with "#" as context.
  engine->boundary = Symbol(engine, "#");
  engine->max_prons = max_prons;
  engine->ratio_threshold = ratio_threshold;
  engine->parse_weight = parse_weight;
  engine->phone_weight = phone_weight;
  return engine;
}

void PronEngineFree(PronEngine *engine) {
  if (engine == nullptr) return;
  free_symbol_table(engine->symbols);
  free_symbol_table(engine->phones);
  if (engine->stats != nullptr) free_int3_list_hash(engine->stats);
  // The hash holds the distributions only as integers; this list is what owns them.
  for (PronTokenDistribution *d : engine->distributions) delete d;
  delete engine;
}

// Stops at the first letter it refuses, and the letters before it stay added. "#" is refused
// because it would be confused with the word edge.
int PronEngineAddLetters(PronEngine *engine, const char *letters) {
  if (engine == nullptr || letters == nullptr) return 0;
  for (const char *p = letters; *p != '\0'; ++p) {
    const int s = Symbol(engine, std::string(1, *p));
    if (s <= 0 || s == engine->boundary) {
      report_nonfatal_error("PronEngineAddLetters", "Letter '%c' cannot be added.\n", *p);
      return 0;
    }
    engine->terminal[static_cast<std::size_t>(s)] = 1;
  }
  return 1;
}

// The left side must consist of letters already added, so PronEngineAddLetters has to run first.
// Names on the right may be new and become symbols here. With left "p h" and right "ph", two
// letters turn into one token. Nothing is stored unless both sides pass.
int PronEngineAddRule(PronEngine *engine, const char *left, const char *right) {
  if (engine == nullptr) return 0;
  const std::vector<std::string> l = SplitBlanks(left), r = SplitBlanks(right);
  if (l.empty() || r.empty()) {
    report_nonfatal_error("PronEngineAddRule", "A rule needs both sides.\n");
    return 0;
  }
  PronRule rule;
  for (const std::string &name : l) {
    // Looks the name up without adding it, so a rejected rule leaves no new symbol from its left
    // side.
    const int s = get_symbol(engine->symbols, name.c_str());
    if (s <= 0 || !engine->terminal[static_cast<std::size_t>(s)]) {
      report_nonfatal_error("PronEngineAddRule", "The left side holds '%s', not a letter.\n", name.c_str());
      return 0;
    }
    rule.left.push_back(s);
  }
  for (const std::string &name : r) rule.right.push_back(Symbol(engine, name));
  engine->rules.push_back(rule);
  return 1;
}

int PronEngineAddDistribution(PronEngine *engine, const char *centre, const char *left, const char *right,
                              double total, const std::vector<std::pair<std::string, double>> &phones) {
  if (engine == nullptr || centre == nullptr) return 0;
  // A null or empty context becomes 0, the open context. The scoring functions look up (c,l,r),
  // (c,l,0), (c,0,r) and (c,0,0) separately, so each level must be added by its own call. A token
  // without the (c,0,0) entry gets probability 0 unless the engine is uniform.
  const auto context = [engine](const char *name) {
    return name == nullptr || name[0] == '\0' ? 0 : Symbol(engine, name);
  };
  const int key[3] = {Symbol(engine, centre), context(left), context(right)};
  auto *d = new PronTokenDistribution;
  d->total = total;
  for (const auto &[phone, probability] : phones) d->phones.emplace_back(add_symbol(engine->phones, phone.c_str()), probability);
  // The engine takes ownership only after the hash has accepted the entry; until then the
  // distribution is deleted here.
  if (!put_int3_list_hash(key, reinterpret_cast<std::intptr_t>(d), engine->stats)) {
    delete d;
    return 0;
  }
  engine->distributions.push_back(d);
  return 1;
}

// Gives token i with its neighbours, using the boundary outside 0 .. length - 1. For tokens {a, b}
// and i = 0 that is c = a, l = boundary, r = b. On failure the three outputs are not written.
int GetCLRTokens(const PronEngine *engine, const std::vector<int> &tokens, int i, int length, int *c, int *l, int *r) {
  const int n = static_cast<int>(tokens.size());
  if (n == 0) {
    report_nonfatal_error("GetCLRTokens", "NULL tokens was input.\n");
    return 0;
  }
  if (length < 0 || length > n) {
    report_nonfatal_error("GetCLRTokens", "Len (%d) out of range ([0..%d]).\n", length, n);
    return 0;
  }
  if (i < 0 || i >= length) {
    report_nonfatal_error("GetCLRTokens", "Index (%d) out of range ([0..%d]).\n", i, length - 1);
    return 0;
  }
  *c = tokens[static_cast<std::size_t>(i)];
  *l = i > 0 ? tokens[static_cast<std::size_t>(i - 1)] : engine->boundary;
  *r = i < length - 1 ? tokens[static_cast<std::size_t>(i + 1)] : engine->boundary;
  return 1;
}

// Mixes the exact context with the one-sided contexts and a constant. With totals of 100 for the
// token, 20 for the exact context, 40 for the left and 50 for the right, this gives 0.96 * 0.2 +
// 0.019 * (0.4 + 0.5) + 0.002 = 0.2111. The constant keeps an unseen context at 0.002, so its
// logarithm stays finite.
double TpdistContextProb(const PronEngine *engine, int c, int l, int r) {
  if (engine->uniform) return 1.0;
  const PronTokenDistribution *base = Distribution(engine, c, 0, 0);
  if (base == nullptr) return 0;
  const auto ratio = [&](int x, int y) {
    const PronTokenDistribution *d = Distribution(engine, c, x, y);
    return d == nullptr || base->total == 0 ? 0.0 : d->total / base->total;
  };
  return 0.96 * ratio(l, r) + 0.019 * (ratio(l, 0) + ratio(0, r)) + 0.002;
}

// Uses the same weights on the phone's own probabilities. With 0.5 in the exact context, 0.4 left,
// 0.2 right and 0.3 in the open one, the result is 0.48 + 0.0114 + 0.0006 = 0.492.
double TpdistPhoneProb(const PronEngine *engine, int c, int l, int r, int phone) {
  if (engine->uniform) return 1.0;
  const PronTokenDistribution *base = Distribution(engine, c, 0, 0);
  if (base == nullptr) return 0;
  return 0.96 * PhoneIn(Distribution(engine, c, l, r), phone) +
         0.019 * (PhoneIn(Distribution(engine, c, l, 0), phone) + PhoneIn(Distribution(engine, c, 0, r), phone)) +
         0.002 * PhoneIn(base, phone);
}

// Only phones of the open-context distribution are ranked, so a phone listed just in a narrower
// context is not offered. A rank past the end gives phone 0 with probability 0, which the
// candidate search takes as "no further choice".
std::pair<int, double> TpdistNthPhone(const PronEngine *engine, int c, int l, int r, int n) {
  const PronTokenDistribution *base = Distribution(engine, c, 0, 0);
  if (base == nullptr || n < 0 || static_cast<std::size_t>(n) >= base->phones.size()) return {0, 0.0};
  std::vector<std::pair<int, double>> ranked;
  for (const auto &entry : base->phones) ranked.emplace_back(entry.first, TpdistPhoneProb(engine, c, l, r, entry.first));
  // A stable sort keeps equal phones in their listed order, so a given rank means the same phone
  // on each call. In a uniform engine the rank is simply the list position.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
  return ranked[static_cast<std::size_t>(n)];
}

// Sums log probabilities over the tokens already settled, those before parse.position. Logs of
// values up to 1 add up to 0 or less, which lets 1.0 serve as the mark of an impossible parse.
double ParseScore(const PronEngine *engine, const PronParse &parse) {
  double score = 0;
  const int length = static_cast<int>(parse.symbols.size());
  for (int i = 0; i < parse.position; ++i) {
    int c = 0, l = 0, r = 0;
    if (!GetCLRTokens(engine, parse.symbols, i, length, &c, &l, &r)) return 1.0;
    // The symbol after the last settled token is still a letter that a rule may rewrite, so that
    // context is left open for now. The next extension scores the whole prefix again with the real
    // neighbour.
    if (i == parse.position - 1) r = parse.position < length ? 0 : engine->boundary;
    const double p = TpdistContextProb(engine, c, l, r);
    if (p <= 0) return 1.0;
    score += std::log(p);
  }
  return score;
}

// Best-first search over partial parses. In each one the symbols before position are settled
// tokens and the rest are still letters. The word must not be null, and a single unknown character
// gives an empty list. The scores returned are relative to the best parse.
std::vector<PronParse> FindAllParses(const char *word, const PronEngine *engine, int max) {
  const char *function = "FindAllParses";
  std::vector<PronParse> results;
  PronParse start;
  for (const char *p = word; *p != '\0'; ++p) {
    const char name[2] = {*p, '\0'};
    const int s = get_symbol(engine->symbols, name);
    if (s <= 0) {
      report_nonfatal_error(function, "Unknown symbol '%s' in '%s'.\n", name, word);
    } else if (static_cast<std::size_t>(s) >= engine->terminal.size()) {
      report_nonfatal_error(function, "Bad symbol %d passed to Terminal symbol\n", s);
    } else if (!engine->terminal[static_cast<std::size_t>(s)]) {
      report_nonfatal_error(function, "Invalid symbol '%s' in '%s'.\n", name, word);
    } else {
      start.symbols.push_back(s);
      // Only an accepted letter skips the shared failure report below; the three error branches
      // fall through to it.
      continue;
    }
    report_info(function, "Couldn't parse \"%s\", bad characters?\n", word);
    return results;
  }
  const std::vector<int> &letters = start.symbols;
  struct Match {
    int position;
    int rule;
  };
  // Matches are found once, against the original letters, so rules never apply to tokens that
  // other rules produced.
  std::vector<Match> matches;
  for (std::size_t p = 0; p < letters.size(); ++p) {
    for (std::size_t k = 0; k < engine->rules.size(); ++k) {
      const std::vector<int> &left = engine->rules[k].left;
      if (p + left.size() <= letters.size() && std::equal(left.begin(), left.end(), letters.begin() + static_cast<long>(p))) {
        matches.push_back({static_cast<int>(p), static_cast<int>(k)});
      }
    }
  }
  std::vector<PronParse> agenda{start};
  double best = 0;
  bool have_best = false;
  while (!agenda.empty()) {
    std::size_t top = 0;
    for (std::size_t i = 1; i < agenda.size(); ++i) {
      if (agenda[i].score > agenda[top].score) top = i;
    }
    PronParse parse = std::move(agenda[top]);
    agenda.erase(agenda.begin() + static_cast<long>(top));
    if (parse.position < static_cast<int>(parse.symbols.size())) {
      for (std::size_t m = 0; m < matches.size(); ++m) {
        // Match positions count original letters, while parse.position counts rewritten symbols;
        // the offset converts between them. For letters p h a, turning "p h" into "ph" gives
        // position 1 and offset -1, so a match at letter 2 fits next, as 2 - 1 = 1.
        if (matches[m].position + parse.offset != parse.position) continue;
        const PronRule &rule = engine->rules[static_cast<std::size_t>(matches[m].rule)];
        PronParse next;
        // The new sequence is the settled tokens, then the rule's right side, then the letters the
        // rule did not consume.
        next.symbols.assign(parse.symbols.begin(), parse.symbols.begin() + parse.position);
        next.symbols.insert(next.symbols.end(), rule.right.begin(), rule.right.end());
        next.symbols.insert(next.symbols.end(),
                            parse.symbols.begin() + parse.position + static_cast<long>(rule.left.size()),
                            parse.symbols.end());
        // A word whose tokens would not fit a candidate is not segmented that way.
        if (static_cast<int>(next.symbols.size()) > kMaxTokens) continue;
        next.position = parse.position + static_cast<int>(rule.right.size());
        next.offset = parse.offset + static_cast<int>(rule.right.size()) - static_cast<int>(rule.left.size());
        next.rules = parse.rules;
        next.rules.push_back(static_cast<int>(m));
        next.score = ParseScore(engine, next);
        if (next.score == 1.0) continue;
        bool known = false;
        for (const PronParse &other : agenda) known = known || other.symbols == next.symbols;
        if (!known) agenda.push_back(std::move(next));
      }
    } else {
      bool known = false;
      // Different rules can lead to the same tokens; only the first such parse to finish is kept.
      for (const PronParse &other : results) known = known || other.symbols == parse.symbols;
      if (!known) {
        // The scores rest on totals supplied by the caller, so nothing forces the first finished
        // parse to be the best one; the maximum is tracked instead.
        if (!have_best || parse.score > best) best = parse.score;
        have_best = true;
        results.push_back(std::move(parse));
        if (static_cast<int>(results.size()) >= max) break;
      }
    }
  }
  // Turns log scores into ratios to the best parse: logs of -2 and -3 become 1 and about 0.368.
  for (PronParse &p : results) p.score = std::exp(p.score - best);
  return results;
}

namespace {

// The candidate's phones and product for its ranks; false when a rank has no phone.
bool Fill(const PronEngine *engine, const PronParse &parse, PronCandidate *candidate) {
  const int n = static_cast<int>(parse.symbols.size());
  candidate->phones.assign(static_cast<std::size_t>(n), 0);
  candidate->probabilities.assign(static_cast<std::size_t>(n), 0);
  candidate->product = 1;
  for (int t = 0; t < n; ++t) {
    int c = 0, l = 0, r = 0;
    if (!GetCLRTokens(engine, parse.symbols, t, n, &c, &l, &r)) return false;
    // A rank beyond the last phone sets phone 0 and makes the product 0, but Fill still returns
    // true. The caller therefore checks the token whose rank it raised.
    const auto [phone, probability] = TpdistNthPhone(engine, c, l, r, candidate->ranks[static_cast<std::size_t>(t)]);
    candidate->phones[static_cast<std::size_t>(t)] = phone;
    candidate->probabilities[static_cast<std::size_t>(t)] = probability;
    candidate->product *= probability;
  }
  candidate->total = candidate->product * candidate->parse_probability;
  return true;
}

bool SameCandidate(const PronCandidate &a, const PronCandidate &b) { return a.parse == b.parse && a.phones == b.phones; }

// Starts each parse with the top phone for every token, then repeatedly takes the best open
// candidate and lowers one token's choice by one rank. Ranks {0, 0} lead to {1, 0} and {0, 1}, and
// both of those lead to {1, 1}, hence the check against known candidates.
void GeneratePronunciations(const PronEngine *engine, PronResult *result) {
  // Cleared before the early returns, so a word without pronunciations does not show those of the
  // word before it.
  result->candidates.clear();
  result->parses.clear();
  if (engine->max_prons <= 0) return;
  result->parses = FindAllParses(result->word, engine);
  if (result->parses.empty()) return;
  std::vector<PronCandidate> open;
  double best = 0;
  for (std::size_t p = 0; p < result->parses.size(); ++p) {
    PronCandidate candidate;
    candidate.parse = static_cast<int>(p);
    candidate.ranks.assign(result->parses[p].symbols.size(), 0);
    candidate.parse_probability = result->parses[p].score;
    Fill(engine, result->parses[p], &candidate);
    best = std::max(best, candidate.total);
    open.push_back(std::move(candidate));
  }
  if (best <= 0) return;
  std::vector<PronCandidate> finished;
  // Takes more candidates than requested, because those of different parses may share their phones
  // and merge later. A limit of 5 allows 50 steps, a limit of 30 allows 60.
  const int steps = engine->max_prons < 20 ? 50 : 2 * engine->max_prons;
  for (int step = 0; step < steps && !open.empty(); ++step) {
    std::size_t top = 0;
    for (std::size_t i = 1; i < open.size(); ++i) {
      if (open[i].total > open[top].total) top = i;
    }
    // Also keeps zero totals out of the finished list, whose members go through a logarithm below.
    if (open[top].total <= 0) break;
    PronCandidate taken = std::move(open[top]);
    open.erase(open.begin() + static_cast<long>(top));
    const PronParse &parse = result->parses[static_cast<std::size_t>(taken.parse)];
    for (std::size_t t = 0; t < taken.ranks.size(); ++t) {
      PronCandidate next = taken;
      ++next.ranks[t];
      if (!Fill(engine, parse, &next) || next.phones[t] == 0 || next.probabilities[t] == 0) continue;
      bool known = false;
      for (const PronCandidate &o : open) known = known || SameCandidate(o, next);
      for (const PronCandidate &f : finished) known = known || SameCandidate(f, next);
      if (!known) open.push_back(std::move(next));
    }
    finished.push_back(std::move(taken));
  }
  for (PronCandidate &c : finished) {
    // The search ranked by the plain product; the final order applies the weights as exponents.
    // With parse probability 0.5, product 0.2 and weights 1 and 2, the total is 0.5 * 0.04 = 0.02.
    c.total = std::exp(engine->parse_weight * std::log(c.parse_probability) + engine->phone_weight * std::log(c.product));
  }
  std::stable_sort(finished.begin(), finished.end(), [](const PronCandidate &a, const PronCandidate &b) { return a.total > b.total; });
  // The list is sorted by now, so the first of several candidates with equal phones has the
  // highest total. The others are dropped, and their totals are not added to it.
  std::vector<PronCandidate> distinct;
  for (PronCandidate &c : finished) {
    bool seen = false;
    for (const PronCandidate &d : distinct) seen = seen || d.phones == c.phones;
    if (!seen) distinct.push_back(std::move(c));
  }
  std::size_t k = std::min(distinct.size(), static_cast<std::size_t>(engine->max_prons));
  for (std::size_t i = 0; i < k; ++i) {
    // Totals fall along the list, so the first one below the threshold ends it. With a threshold
    // of 0.1 and a best total of 0.5, a total of 0.06 stays and 0.04 is cut.
    if (distinct[i].total / distinct[0].total < engine->ratio_threshold) {
      k = i;
      break;
    }
  }
  distinct.resize(k);
  result->candidates = std::move(distinct);
}

}  // namespace

PronResult *PronNewResult(const PronEngine *engine) {
  if (engine == nullptr) {
    report_nonfatal_error("PronNewResult", "NULL engine as input.\n");
    return nullptr;
  }
  auto *result = new PronResult;
  result->engine = engine;
  return result;
}

void PronFreeResult(PronResult *result) {
  if (result == nullptr) return;
  FREE(result->word);
  delete result;
}

// Returns 0 once the search has run, even if it found nothing, and 1 for a null argument. A caller
// learns from PronGetNumberOfProns whether there is a pronunciation. The same result can be used
// for one word after another.
int PronGenerate(const PronEngine *engine, PronResult *result, const char *word) {
  const char *function = "PronGenerate";
  if (engine == nullptr) {
    report_nonfatal_error(function, "NULL engine as input.\n");
    return 1;
  }
  if (result == nullptr) {
    report_nonfatal_error(function, "NULL result as input.\n");
    return 1;
  }
  if (word == nullptr) {
    report_nonfatal_error(function, "NULL word as input.\n");
    return 1;
  }
  FREE(result->word);
  result->word = STRDUP(word);
  result->engine = engine;
  GeneratePronunciations(engine, result);
  return 0;
}

int PronGetNumberOfProns(const PronResult *result) {
  if (result == nullptr) {
    report_nonfatal_error("PronGetNumberOfProns", "NULL result as input.\n");
    return -1;
  }
  return static_cast<int>(result->candidates.size());
}

// Candidates are numbered from 0, best first. An index out of range gives its status without a
// message, while a null or empty result is reported as an error.
VoxiraStatus PronGetIthPronAndProb(const PronResult *result, int i, char *buffer, int size, double *probability) {
  const char *function = "PronGetIthPronAndProb";
  if (result == nullptr) {
    report_nonfatal_error(function, "NULL result as input.\n");
    return VOXIRA_ERROR;
  }
  if (result->candidates.empty()) {
    report_nonfatal_error(function, "There are no prons in result.\n");
    return VOXIRA_ERROR;
  }
  if (i < 0 || static_cast<std::size_t>(i) >= result->candidates.size()) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  const PronCandidate &c = result->candidates[static_cast<std::size_t>(i)];
  std::string text;
  for (int phone : c.phones) {
    if (!text.empty()) text += ' ';
    text += get_symbol_name(result->engine->phones, phone);
  }
  // The size must cover the terminator: "k ae t" needs 7. The check comes before any output is
  // written, so a buffer that is too small leaves both the buffer and the probability unchanged.
  if (buffer == nullptr || size < 1 || text.size() + 1 > static_cast<std::size_t>(size)) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  if (probability != nullptr) *probability = c.total;
  return VOXIRA_OK;
}
