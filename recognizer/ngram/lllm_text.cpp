/*
 * Reads the text form of the model as a stream of whitespace-free tokens, moving forward only. It
 * finds two counters in the preamble, skips to the second data marker, takes the n-gram counts and
 * then reads one section per order. Words are lowercased and turned into indices through the
 * unigram table, so the unigrams have to be loaded before the longer n-grams. Helpers that expect
 * a particular token push a different one back for the next reader. Messages about missing text
 * are held back when the token source has already failed.
 */
#include "recognizer/ngram/lllm_text.h"

#include <cctype>
#include <cstring>
#include <string>

#include "recognizer/ngram/lllm_builder.h"
#include "recognizer/ngram/lllm_progress.h"
#include "recognizer/ngram/lllm_tokens.h"
#include "utilities/c_locale.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kWho = "read_lllm_file";
// Least bytes of one text entry: three or four one-character tokens and their separators.
constexpr int kMinUnigram = 6;
// The four tokens of a bigram are the probability, two words and the back-off; a trigram has three
// words and no back-off.
constexpr int kMinBigram = 8;
constexpr int kMinTrigram = 8;

// Skips tokens until one starts with the prefix, then reads the number attached to it:
// "nwtoken=250" gives 250. The first match decides, so a bare prefix, an unreadable number or a
// value below 1 fails without searching further.
bool FindPrefixed(LllmTokens &tokens, const char *prefix, int *value) {
  const std::size_t length = std::strlen(prefix);
  std::string token;
  while (tokens.Next(&token)) {
    if (token.compare(0, length, prefix) != 0) continue;
    if (token.size() <= length) {
      report_nonfatal_error(kWho, "%s string too short\n", token.c_str());
      return false;
    }
    int number = 0;
    if (!ScanIntC(token.c_str() + length, &number)) number = 0;
    if (number <= 0) {
      report_nonfatal_error(kWho, "bad value (%d) for substring %s search which got %s\n", number, prefix,
                            token.c_str());
      return false;
    }
    *value = number;
    return true;
  }
  if (!tokens.failed()) report_nonfatal_error(kWho, "failed looking for prefix %s\n", prefix);
  return false;
}

// The first marker is passed over and reading goes on after the second, so a file with just one
// fails.
bool SkipData(LllmTokens &tokens) {
  std::string token;
  int seen = 0;
  while (seen < 2 && tokens.Next(&token)) {
    if (token == "\\data\\") ++seen;
  }
  if (seen < 2 && !tokens.failed()) report_nonfatal_error(kWho, "failed looking for %s\n", "\\data\\");
  return seen == 2;
}

// "<order>=N" with only the first two characters checked.
bool ReadCount(LllmTokens &tokens, char order, int *count) {
  std::string token;
  int number = 0;
  // The count has to be joined to its order: "2=700" is accepted for order '2' and gives 700,
  // while "2 = 700" fails. Zero is allowed.
  if (!tokens.Next(&token) || token.size() < 2 || token[0] != order || token[1] != '=' ||
      !ScanIntC(token.c_str() + 2, &number) || number < 0) {
    if (!tokens.failed()) report_nonfatal_error(kWho, "Out of sync--expected %c=NUMBER\n", order);
    return false;
  }
  *count = number;
  return true;
}

// False means either another token, which is pushed back, or no token at all; callers ask failed()
// to tell a read failure apart.
bool NextIs(LllmTokens &tokens, const char *expected) {
  std::string token;
  if (!tokens.Next(&token)) return false;
  if (token == expected) return true;
  tokens.PushBack(std::move(token));
  return false;
}

bool ReadCounts(LllmTokens &tokens, int *n1, int *n2, int *n3) {
  *n1 = *n2 = *n3 = 0;
  // Unigram counts are required, while the higher orders may be absent and then stay 0.
  if (!NextIs(tokens, "ngram")) {
    if (!tokens.failed()) report_nonfatal_error(kWho, "Number of unigrams missing\n");
    return false;
  }
  if (!ReadCount(tokens, '1', n1)) return false;
  if (NextIs(tokens, "ngram")) {
    if (!ReadCount(tokens, '2', n2)) return false;
    // A trigram count is looked for only after a non-zero bigram count.
    if (*n2 != 0 && NextIs(tokens, "ngram") && !ReadCount(tokens, '3', n3)) return false;
  }
  // A read failure inside NextIs looks like a missing optional line, so it is checked once more
  // here.
  return !tokens.failed();
}

bool Header(LllmTokens &tokens, const char *header, const char *name) {
  if (NextIs(tokens, header)) return true;
  if (!tokens.failed()) report_nonfatal_error(kWho, "Failed looking for %s\n", name);
  return false;
}

// Used on the words of each section, so that n-gram words are spelled like the unigrams they are
// looked up against. The cast to unsigned char is needed because tolower is undefined for negative
// values other than EOF.
std::string Lowered(std::string word) {
  for (char &c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

// The fields of one entry: a log10 value, `words` words, and a back-off when asked for.
struct Entry {
  double prob = 0;
  std::string words[3];
  double backoff = 0;
};

// Reads the fields in file order and stops at the first bad one. Without a back-off the entry
// keeps its old backoff value, which the trigram reader does not use.
bool ReadEntry(LllmTokens &tokens, const char *section, int words, bool with_backoff, Entry *entry) {
  std::string token;
  bool ok = tokens.Next(&token) && lllm_parse_log10(token, &entry->prob);
  for (int i = 0; ok && i < words; ++i) {
    ok = tokens.Next(&token);
    if (ok) entry->words[i] = Lowered(std::move(token));
  }
  if (ok && with_backoff) ok = tokens.Next(&token) && lllm_parse_log10(token, &entry->backoff);
  if (!ok && !tokens.failed()) {
    report_nonfatal_error(section, "unreadable or missing field \"%s\" in an entry\n", token.c_str());
  }
  return ok;
}

bool ReadUnis(LLLM_CONTROL *control, LllmTokens &tokens, int n1) {
  if (!Header(tokens, "\\1-grams:", "\\1-grams") || !lllm_init_unigrams(control, n1)) return false;
  LllmProgress progress("read_unis", "unigrams", n1);
  Entry entry;
  for (int i = 0; i < n1; ++i, progress.Tick()) {
    // The order of the entries fixes the word indices, starting at 1, and with them the order that
    // the trigram section has to follow.
    if (!ReadEntry(tokens, "read_unis", 1, true, &entry) ||
        !lllm_add_unigram(control, entry.words[0].c_str(), entry.prob, entry.backoff)) {
      return false;
    }
  }
  return true;
}

bool ReadBis(LLLM_CONTROL *control, LllmTokens &tokens, int n2) {
  if (!Header(tokens, "\\2-grams:", "\\2-grams") || !lllm_init_bigrams(control, n2)) return false;
  LllmProgress progress("read_bis", "bigrams", n2);
  Entry entry;
  for (int i = 0; i < n2; ++i, progress.Tick()) {
    if (!ReadEntry(tokens, "read_bis", 2, true, &entry)) return false;
    const int w1 = lllm_get_word_index(control, entry.words[0].c_str());
    const int w2 = lllm_get_word_index(control, entry.words[1].c_str());
    // A bigram with a word outside the vocabulary is left out, but it still counts as one of the
    // n2 entries.
    if (w1 == 0 || w2 == 0) continue;
    if (!lllm_add_bigram(control, w1, w2, entry.prob, entry.backoff)) return false;
  }
  lllm_freeze_bigrams(control);
  return true;
}

bool ReadTris(LLLM_CONTROL *control, LllmTokens &tokens, int n3) {
  // Made before the header is checked, but Init waits for the header, so no row array is allocated
  // when the section is missing.
  LllmTrigramRows rows(control);
  if (!Header(tokens, "\\3-grams:", "\\3-grams") || !rows.Init()) return false;
  LllmProgress progress("read_tris", "trigrams", n3);
  Entry entry;
  for (int i = 0; i < n3; ++i, progress.Tick()) {
    if (!ReadEntry(tokens, "read_tris", 3, false, &entry)) return false;
    int w[3];
    for (int k = 0; k < 3; ++k) w[k] = lllm_get_word_index(control, entry.words[k].c_str());
    if (w[0] == 0 || w[1] == 0 || w[2] == 0) continue;
    // The first words must appear in the order of the unigram section, because Add refuses an
    // index lower than the one before.
    if (!rows.Add(w[0], w[1], w[2], entry.prob)) return false;
  }
  return rows.Finish();
}

}  // namespace

bool lllm_read_text(LLLM_CONTROL *control, std::FILE *file, bool use_trigrams) {
  LllmTokens tokens(file);
  int unused = 0;
  int unknown = 0;
  // The search does not go back, so the nwtoken field must come before unk.cnt. The first value
  // only has to be present and positive.
  if (!FindPrefixed(tokens, "nwtoken=", &unused) || !FindPrefixed(tokens, "unk.cnt=", &unknown)) return false;
  report_info(kWho, "there are %d unknown word tokens\n", unknown);
  int n1 = 0;
  int n2 = 0;
  int n3 = 0;
  if (!SkipData(tokens) || !ReadCounts(tokens, &n1, &n2, &n3)) return false;
  std::string counts = "there are " + std::to_string(n1) + " ugrams";
  if (n2 != 0) counts += ", " + std::to_string(n2) + " bigrams";
  if (n3 != 0) counts += ", " + std::to_string(n3) + " trigrams";
  report_info(kWho, "%s\n", counts.c_str());
  // The trigram section follows the bigrams, so it is read only when both counts are non-zero and
  // the caller wants it.
  const bool with_trigrams = use_trigrams && n2 != 0 && n3 != 0;
  // Runs before the sections allocate anything from the counts. Trigrams that will not be read are
  // passed as 0, so their count cannot cause a refusal.
  if (!lllm_counts_fit(kWho, n1, n2, with_trigrams ? n3 : 0, kMinUnigram, kMinBigram, kMinTrigram,
                       lllm_bytes_left(file))) {
    return false;
  }
  if (!ReadUnis(control, tokens, n1)) return false;
  if (n2 != 0 && !ReadBis(control, tokens, n2)) return false;
  if (with_trigrams && !ReadTris(control, tokens, n3)) return false;
  return true;
}
