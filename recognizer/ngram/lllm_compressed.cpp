/*
 * Reads the compressed form of the model: a marker line, eight named header values, then binary
 * sections of unigrams, bigrams and trigrams. The header supplies the code constants and the
 * counts, so it has to be read before the body. Body decodes single codes and values from the
 * stream, and the section readers pass the results to the builder functions. Word codes are
 * unigram indices, which is why the unigram section must be complete before a bigram or trigram is
 * read. The sections have no length fields: the counts drive the loops, and end-of-list codes
 * separate the groups.
 */
#include "recognizer/ngram/lllm_compressed.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "recognizer/ngram/lllm_builder.h"
#include "recognizer/ngram/lllm_progress.h"
#include "recognizer/ngram/lllm_tokens.h"
#include "utilities/c_locale.h"
#include "utilities/messages.h"

namespace {

// Compared with the whole first line, after a trailing carriage return is removed.
constexpr const char *kMarker = "COMPRESSED LLLM FILE V1.0";
// The header must give these names in this order, each followed by an integer; the position here
// is also the index into values.
constexpr const char *kKeys[8] = {"MAX_VAL", "EOL", "OOPS", "NEG_SCALE", "SCALE", "num_1grams", "num_2grams", "num_3grams"};
// Least bytes of one compressed entry: a length byte and two codes; three codes; two codes.
constexpr int kMinUnigram = 5;
constexpr int kMinBigram = 6;
constexpr int kMinTrigram = 4;

class Body {
 public:
  Body(LLLM_CONTROL *control, std::FILE *file, const char *who) : control_(control), file_(file), who_(who) {}

  // Puts two bytes together, low byte first: 0x34 then 0x12 gives 0x1234, or 4660. A file that
  // ends between the two bytes counts as a failure.
  bool Code(int *code) {
    const int low = std::getc(file_);
    const int high = low == EOF ? EOF : std::getc(file_);
    if (high == EOF) {
      report_nonfatal_error(who_, "unexpected end of the file\n");
      return false;
    }
    *code = low | high << 8;
    return true;
  }

  // A word code that must name a unigram.
  bool Word(int code, int *word) {
    // Codes are checked against the unigrams loaded so far, because the result indexes the words
    // array and selects trigram rows without another check there.
    if (code < 1 || code >= control_->next_free_index) {
      report_nonfatal_error(who_, "word code %d is not a unigram index (1 .. %d)\n", code,
                            control_->next_free_index - 1);
      return false;
    }
    *word = code;
    return true;
  }

  bool Prob(double *value) { return Value(true, value); }
  bool Backoff(double *value) { return Value(false, value); }

 private:
  // The escape code is tested before decoding, since it is itself a 16-bit number and would
  // otherwise decode to an ordinary value.
  bool Value(bool prob, double *value) {
    int code = 0;
    if (!Code(&code)) return false;
    if (code != control_->oops) {
      *value = prob ? lllm_decode_prob_code(control_, code) : lllm_decode_backoff_code(control_, code);
      return true;
    }
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file_) != 4) {
      // The value reads as 0, but a file that ends inside a value is not taken as a model.
      report_nonfatal_error(prob ? "get_scaled_neg_double" : "get_scaled_double", "ERROR READING FILE\n");
      *value = 0;
      return false;
    }
    // Assembling the bits by shifts makes the result independent of the host's byte order: 00 00
    // 80 BF gives 0xBF800000, which is -1.0.
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    const float single = std::bit_cast<float>(bits);
    // Infinities are let through here, and lllm_scale_log10 saturates them later.
    if (std::isnan(single)) {
      report_nonfatal_error(who_, "a stored value is not a number\n");
      return false;
    }
    *value = single;
    return true;
  }

  LLLM_CONTROL *control_;
  std::FILE *file_;
  const char *who_;
};

bool ReadUnis(LLLM_CONTROL *control, std::FILE *file, int n1) {
  if (!lllm_init_unigrams(control, n1)) return false;
  Body body(control, file, "read_unis");
  LllmProgress progress("read_unis", "unigrams", n1);
  char word[256];
  for (int i = 0; i < n1; ++i, progress.Tick()) {
    // The length is one byte, at most 255, so the word and its terminator fit the 256-byte buffer.
    // A length of 0 gives an empty word.
    const int length = std::getc(file);
    if (length == EOF || std::fread(word, 1, static_cast<std::size_t>(length), file) != static_cast<std::size_t>(length)) {
      report_nonfatal_error("read_unis", "unexpected end of the file\n");
      return false;
    }
    word[length] = '\0';
    double prob = 0;
    double backoff = 0;
    // The order of the calls is the order in the file: probability first, then back-off. The word
    // gets the next free index, so its position in the file becomes its code.
    if (!body.Prob(&prob) || !body.Backoff(&backoff) || !lllm_add_unigram(control, word, prob, backoff)) return false;
  }
  return true;
}

// Reads the end markers after a section: a warning for each one missing.
bool EndMarkers(LLLM_CONTROL *control, Body &body, const char *who, const char *section, int count) {
  for (int i = 1; i <= count; ++i) {
    int code = 0;
    if (!body.Code(&code)) return false;
    // A wrong code is consumed and only warned about; the section still succeeds, because its
    // entries have already been read.
    if (code != control->eol) report_warning(who, "Out of sync at end of %s, #%d\n", section, i);
  }
  return true;
}

// The section is a list of rows: a first word, then triples of second word, probability and
// back-off, then EOL. Two EOLs in a row end the section. For two rows the codes run w1, triples,
// EOL, w1, triples, EOL, EOL.
bool ReadBis(LLLM_CONTROL *control, std::FILE *file, int n2) {
  if (!lllm_init_bigrams(control, n2)) return false;
  Body body(control, file, "read_bis");
  LllmProgress progress("read_bis", "bigrams", n2);
  int code = 0;
  int w1 = -9999;
  bool row_empty = true;
  if (!body.Code(&code) || !body.Word(code, &w1)) return false;
  // The counter advances only for a stored bigram, so row changes do not use up the count.
  for (int i = 0; i < n2;) {
    if (!body.Code(&code)) return false;
    if (code == control->eol) {
      // A row must hold at least one bigram; an EOL directly after its first word means the stream
      // is out of step.
      if (row_empty) {
        report_nonfatal_error("read_bis", "Problem in 2gram table\n");
        return false;
      }
      if (!body.Code(&code)) return false;
      // A second EOL here is the end of the section, reached while bigrams are still owed.
      if (code == control->eol) {
        report_nonfatal_error("read_bis", "the bigrams end after %d of %d\n", i, n2);
        return false;
      }
      if (!body.Word(code, &w1)) return false;
      row_empty = true;
      continue;
    }
    int w2 = 0;
    double prob = 0;
    double backoff = 0;
    if (!body.Word(code, &w2) || !body.Prob(&prob) || !body.Backoff(&backoff) ||
        !lllm_add_bigram(control, w1, w2, prob, backoff)) {
      return false;
    }
    row_empty = false;
    ++i;
    progress.Tick();
  }
  lllm_freeze_bigrams(control);
  // The loop stops right after the last bigram, so the EOL of its row and the EOL of the section
  // are both still unread.
  return EndMarkers(control, body, "read_bis", "bis", 2);
}

// Nests one level deeper than the bigrams: a first word, a second word, then pairs of third word
// and probability. One EOL ends the pairs and a new second word follows; two end the first word's
// row; three end the section. The first words must ascend, because LllmTrigramRows refuses to go
// back.
bool ReadTris(LLLM_CONTROL *control, std::FILE *file, int n3) {
  LllmTrigramRows rows(control);
  if (!rows.Init()) return false;
  Body body(control, file, "read_tris");
  LllmProgress progress("read_tris", "trigrams", n3);
  int code = 0;
  int w1 = -9999;
  int w2 = -9999;
  bool group_empty = true;
  // A second-word code; an EOL there is a format fault.
  auto second = [&]() {
    if (!body.Code(&code)) return false;
    if (code == control->eol) {
      report_nonfatal_error("read_tris", "Problem in 3gram table\n");
      return false;
    }
    group_empty = true;
    return body.Word(code, &w2);
  };
  if (!body.Code(&code) || !body.Word(code, &w1) || !second()) return false;
  for (int i = 0; i < n3;) {
    if (!body.Code(&code)) return false;
    if (code == control->eol) {
      if (group_empty) {
        report_nonfatal_error("read_tris", "Problem in 3gram table\n");
        return false;
      }
      if (!body.Code(&code)) return false;
      // After a single EOL the first word stays the same and this code is the next second word.
      if (code != control->eol) {
        group_empty = true;
        if (!body.Word(code, &w2)) return false;
        continue;
      }
      if (!body.Code(&code)) return false;
      // Two EOLs have been read by now, so this code is either a new first word or the third EOL,
      // which comes too early while i is below n3.
      if (code == control->eol) {
        report_nonfatal_error("read_tris", "the trigrams end after %d of %d\n", i, n3);
        return false;
      }
      if (!body.Word(code, &w1) || !second()) return false;
      continue;
    }
    int w3 = 0;
    double prob = 0;
    if (!body.Word(code, &w3) || !body.Prob(&prob) || !rows.Add(w1, w2, w3, prob)) return false;
    group_empty = false;
    ++i;
    progress.Tick();
  }
  // Three markers remain after the last trigram: for its pairs, for its first word and for the
  // section.
  return rows.Finish() && EndMarkers(control, body, "read_tris", "tris", 3);
}

// Characters beyond kLllmMaxToken are dropped but still consumed, so a long line cannot spill into
// the next read. False means that nothing was left; an empty line returns true.
bool ReadLine(std::FILE *file, std::string *line) {
  line->clear();
  int c = std::getc(file);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    if (line->size() < kLllmMaxToken) line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

bool Botch() {
  report_nonfatal_error("read_compressed_lllm_header", "Botch in reading header\n");
  return false;
}

}  // namespace

int read_compressed_lllm_header(LLLM_CONTROL *control, std::FILE *file, int *n1, int *n2, int *n3) {
  std::string line;
  // An empty file also returns 0 and is left for the text reader to refuse.
  if (!ReadLine(file, &line) || line != kMarker) return 0;
  LllmTokens tokens(file);
  int values[8];
  std::string token;
  for (int i = 0; i < 8; ++i) {
    if (!tokens.Next(&token) || token != kKeys[i] || !tokens.Next(&token) || !ScanIntC(token.c_str(), &values[i])) {
      Botch();
      return -1;
    }
  }
  // Discards what remains of the last header line, because the binary body follows it.
  ReadLine(file, &line);
  const auto code = [](int v) { return v >= 0 && v <= 0xFFFF; };
  // Codes must be 16-bit, the two markers distinct, and the scales usable as divisors.
  if (!code(values[0]) || !code(values[1]) || !code(values[2]) || values[1] == values[2] || values[3] == 0 ||
      values[4] == 0) {
    Botch();
    return -1;
  }
  // The control is changed only after the checks have passed, so a malformed header leaves its
  // defaults in place.
  control->max_val = values[0];
  control->eol = values[1];
  control->oops = values[2];
  control->neg_scale = values[3];
  control->scale = values[4];
  *n1 = values[5];
  *n2 = values[6];
  *n3 = values[7];
  report_info("read_compressed_lllm_header", "Compressed file: there are %d ugrams, %d bigrams, and %d trigrams\n",
              *n1, *n2, *n3);
  return 1;
}

bool lllm_read_compressed_body(LLLM_CONTROL *control, std::FILE *file, int n1, int n2, int n3, bool use_trigrams) {
  // When trigrams are not wanted their count is passed on as 0, and that part of the file stays
  // unread.
  const bool with_trigrams = use_trigrams && n3 != 0;
  // The counts come from the file, so they are compared with the least space their entries need
  // before arrays are sized from them.
  if (!lllm_counts_fit("read_lllm_file", n1, n2, with_trigrams ? n3 : 0, kMinUnigram, kMinBigram, kMinTrigram,
                       lllm_bytes_left(file))) {
    return false;
  }
  if (!ReadUnis(control, file, n1)) return false;
  if (n2 != 0 && !ReadBis(control, file, n2)) return false;
  if (with_trigrams && !ReadTris(control, file, n3)) return false;
  return true;
}
