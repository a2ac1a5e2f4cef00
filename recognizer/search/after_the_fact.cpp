/*
 * Chooses word predecessors late, from stored endings. GpInitializeMethodAtf installs the
 * callbacks and the control, and ActivateInitialHypothesisAtf empties the endings and the cache,
 * seeds "<s>" at frame 0 and maps words to LLLM indices. From then on ProcessEndsAtf asks
 * get_best_pred about each word end, adds a backtrace tag for it and stores that tag through
 * record_ending, where later words look for their predecessors. The endings refer to tags of the
 * backtrace, so AtfMarkEndingTags has to mark them before unused tags are freed.
 */
#include "recognizer/search/after_the_fact.h"

#include <cmath>
#include <cstring>
#include <new>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/node_flags.h"
#include "lexicon/networks/symbol_table.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/final_hyps.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/gstate_map.h"
#include "recognizer/ngram/lllm.h"
#include "recognizer/pruning/pruning_data.h"
#include "recognizer/search/propagation.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/qss2_hash.h"

namespace {

constexpr const char *kStart = "<s>";
constexpr const char *kEnd = "</s>";
constexpr int kCacheSlots = 10000;

ATF_CONTROL *Control(GRAMMAR_PROCESSOR *gp) { return static_cast<ATF_CONTROL *>(gp->atf_control); }

bool IsPauseName(const char *name) {
  if (std::strcmp(name, "-pau-") == 0) return true;
  // Accepts names that end in "-pau"; "-pau-" does not and needs its own test above. The length
  // check keeps the pointer from moving before the start of a shorter name.
  const std::size_t n = std::strlen(name);
  return n >= 4 && std::strcmp(name + n - 4, "-pau") == 0;
}

// Words that never end a language-model word: pauses and the sentence markers.
bool IsSilentName(const char *name) {
  return IsPauseName(name) || std::strcmp(name, kStart) == 0 || std::strcmp(name, kEnd) == 0;
}

// Symbols outside the table, including ones added after it was built, give 0, the same value as an
// unmapped word.
int Lllm(const ATF_CONTROL *control, int symbol) {
  return symbol > 0 && symbol < control->map_size ? control->sym_to_lllm[symbol] : 0;
}

// (f + w) | (w << 16), in unsigned arithmetic: w << 16 leaves the int range for w above 32767.
int CacheKey(int word, int frame) {
  const std::uint32_t w = static_cast<std::uint32_t>(word);
  // Word 3 at frame 5 gives 8 | 196608 = 196616. Within the limits get_best_pred enforces, frame +
  // word is at most 60000 and fits in the low 16 bits, so the high half gives the word back, the
  // low half then gives the frame, and no two pairs share a key.
  return static_cast<int>((static_cast<std::uint32_t>(frame) + w) | (w << 16));
}

void FreeAtf(void *control) { free_atf_control(static_cast<ATF_CONTROL *>(control)); }

}  // namespace

ATF_CONTROL *create_atf_control() {
  void *block = CALLOC(1, sizeof(ATF_CONTROL), ATF_CONTROL_ACCOUNT);
  if (block == nullptr) {
    report_nonfatal_error("create_atf_control",
                          "Failed to allocate the Grammar Processor after-the-fact method control structure.\n");
    return nullptr;
  }
  // Constructs the vectors inside the raw block, which is why free_atf_control must run the
  // destructor by hand before it returns the memory.
  auto *control = new (block) ATF_CONTROL();
  // The per-frame arrays have no initialisers of their own; this gives them their starting values.
  reset_endings_lists(control);
  control->cache = make_qss2_hash("for get_best_pred()", kCacheSlots);
  if (control->cache == nullptr) {
    free_atf_control(control);
    return nullptr;
  }
  return control;
}

void free_atf_control(ATF_CONTROL *control) {
  if (control == nullptr) return;
  free_qss2_hash(control->cache);
  FREE(control->sym_to_lllm);
  // Releases the storage of the endings and cache_tags vectors, which freeing the block alone
  // would leak.
  control->~ATF_CONTROL();
  // The size and account repeat those given to CALLOC in create_atf_control and have to change
  // together with them.
  FREEAndCheck(control, sizeof(ATF_CONTROL), ATF_CONTROL_ACCOUNT);
}

// Brings the endings back to the state before frame 0. It leaves the predecessor cache alone, so a
// caller starting a new utterance must clear that too.
void reset_endings_lists(ATF_CONTROL *control) {
  static const char *const kNames[2] = {"init even_lbuf", "init odd_lbuf"};
  for (int parity = 1; parity >= 0; --parity) {
    // The flag limits the message to the first reset of a control; later resets just empty the
    // list.
    if (!control->parity_made[parity]) {
      report_info("reset_endings_lists", "%s\n", kNames[parity]);
      control->parity_made[parity] = true;
    }
    control->endings[parity].clear();
  }
  for (int f = 0; f < kAtfMaxFrames; ++f) {
    control->first[f] = -1;
    control->count[f] = 0;
    control->best[f] = kAtfNoBestScore;
  }
  // Both values lie beyond the last valid frame, 4999, so the first ending of either parity is
  // seen as a new frame and opens its own run.
  control->last_frame[0] = 5002;
  control->last_frame[1] = 5001;
}

// ProcessEndsAtf records endings for a frame and the one after it in turn. Those two differ in
// parity, so frames 10 and 11 go to lists 0 and 1 and neither breaks up the other's run.
int record_ending(ATF_CONTROL *control, SYMBOL_TABLE *words, int word, BacktraceTag *tag, int score, int frame) {
  constexpr const char *kFunction = "record_ending";
  // The exception for frame 0 lets ActivateInitialHypothesisAtf store "<s>" as the first
  // predecessor.
  if (frame != 0 && IsSilentName(get_symbol_name(words, word))) return 1;
  if (frame < 0 || frame >= kAtfMaxFrames) {
    report_nonfatal_error(kFunction, "can't handle %d frames\n", frame);
    return 0;
  }
  // get_best_pred later subtracts this maximum, so it must cover every ending stored for the
  // frame.
  if (score > control->best[frame]) control->best[frame] = score;
  const int parity = frame & 1;
  std::vector<AtfEnding> &list = control->endings[parity];
  if (frame != control->last_frame[parity]) {
    // A frame's endings must form one unbroken run, since they are found by first and count alone.
    // Going back to frame 10 after frame 12 has started would split the run of frame 10.
    if (control->count[frame] != 0)
      report_fatal_error(kFunction, "Transition from frame %d to %d, but %d already filled\n",
                         control->last_frame[parity], frame, frame);
    // Kept as an index because push_back may move the list's storage.
    control->first[frame] = static_cast<int>(list.size());
    control->last_frame[parity] = frame;
  }
  list.push_back(AtfEnding{word, score, tag});
  ++control->count[frame];
  return 1;
}

// Builds the table that Lllm reads. A single word unknown to the language model fails the whole
// map, so the search does not start with words it cannot score.
int map_syms_to_lllm(ATF_CONTROL *control, SYMBOL_TABLE *words, const NODE_ARRAY *array) {
  constexpr const char *kFunction = "map_syms_to_lllm";
  const int symbols = get_num_symbols(words);
  report_info(kFunction, "%d syms in table\n", symbols);
  FREE(control->sym_to_lllm);
  // Cleared together with the old table, so that if the allocation fails Lllm answers 0 and does
  // not index a null pointer.
  control->map_size = 0;
  control->mapped_array = nullptr;
  control->sym_to_lllm = static_cast<int *>(CALLOC(static_cast<std::size_t>(symbols) + 1, sizeof(int),
                                                   "node_array_sym->lllm_sym array"));
  if (control->sym_to_lllm == nullptr) return 0;
  // Symbols count from 1, so slot 0 is spare and the highest symbol still fits.
  control->map_size = symbols + 1;
  auto map = [&](int symbol) {
    if (symbol < 1 || symbol > symbols) {
      report_nonfatal_error(kFunction, "Symbol %d out of range (1..%d)\n", symbol, symbols);
      return false;
    }
    const char *name = get_symbol_name(words, symbol);
    if (name[0] == '\0') {
      report_nonfatal_error(kFunction, "Couldn't translate NA symbol %d\n", symbol);
      return false;
    }
    const int index = lllm_get_word_index(control->lllm, name);
    // Index 0 stands for "unmapped" throughout, so it cannot be accepted as a word's index.
    if (index == 0) {
      report_nonfatal_error(kFunction, "lllm has no symbol for word \"%s\"\n", name);
      return false;
    }
    control->sym_to_lllm[symbol] = index;
    return true;
  };
  // Several nodes may carry the same word; mapping it again merely stores the same index.
  for (int i = array->num_nodes - 1; i >= 0; --i) {
    const NODE &node = array->nodes[i];
    // A link's word field is a node index, not a symbol.
    if ((node.flags & NODE_WORD_FINAL) == 0 || (node.flags & (NODE_NULL | NODE_LINK)) != 0) continue;
    if (!map(node.word)) return 0;
  }
  // "<s>" may stand at no node, yet it is the first ending and the fallback of
  // atf_word_before_tag, so it needs an index as well.
  if (!map(control->start_symbol)) return 0;
  // Set last, so after a failure the next activation sees no match and builds the map again.
  control->mapped_array = array;
  return 1;
}

// Takes the start and sentence-end handling from the base method and supplies its own activation,
// word ends and tag marking. The grammar processor's lllm_control has to be in place before this
// runs.
int GpInitializeMethodAtf(GRAMMAR_PROCESSOR *gp, VoxiraConfig *) {
  constexpr const char *kFunction = "GpInitializeMethodAtf";
  GP_METHOD *method = gp != nullptr ? gp->method : nullptr;
  if (method == nullptr) {
    report_nonfatal_error(kFunction, "NULL method object input.");
    return 0;
  }
  GpMethodSetName(method, "after-the-fact");
  method->activate_initial = ActivateInitialHypothesisAtf;
  method->process_starts = ProcessStartsBase;
  method->process_ends = ProcessEndsAtf;
  method->end_sentence = EndSentenceBase;
  method->mark_held_tags = AtfMarkEndingTags;
  gp->map = GstateToActiveMapNew(GSTATE_MAP_ARRAY);
  if (gp->map == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't create the gstate_to_active_map.");
    return 0;
  }
  // The lookup must suit the kind of map created above, here the array kind.
  method->map_lookup = GstateToActiveMapArrayLookup;
  ATF_CONTROL *control = create_atf_control();
  if (control == nullptr) {
    report_nonfatal_error(kFunction, "Failed to create the ATF control structure!\n");
    return 0;
  }
  // Stored along with its release function before the next check, so a failure below leaves the
  // control with gp and does not free it here.
  gp->atf_control = control;
  gp->atf_control_free = FreeAtf;
  if (gp->lllm_control == nullptr) {
    report_nonfatal_error(kFunction, "Found NULL lllm_control in the GRAMMAR_PROCESSOR.\n");
    return 0;
  }
  control->lllm = static_cast<LLLM_CONTROL *>(gp->lllm_control);
  return 1;
}

int ActivateInitialHypothesisAtf(GRAMMAR_PROCESSOR *gp) {
  constexpr const char *kFunction = "ActivateInitialHypothesisAtf";
  ATF_CONTROL *control = Control(gp);
  if (control == nullptr || gp->word_symbols == nullptr || gp->grammar == nullptr) return 0;
  reset_endings_lists(control);
  // The cached entries are indices into cache_tags, and those tags belong to the previous
  // utterance; the hash and the vector must be emptied together.
  clear_qss2_hash(control->cache);
  control->cache_tags.clear();
  SYMBOL_TABLE *words = gp->word_symbols;
  control->start_symbol = get_symbol(words, kStart);
  if (control->start_symbol == 0) {
    // Added before map_syms_to_lllm sizes its table, so a map built below has a slot for the new
    // symbol.
    control->start_symbol = add_symbol(words, kStart);
    report_info(kFunction, "no symbol for <s>; now = %d\n", control->start_symbol);
  }
  BacktraceTag *initial = get_backtrace_initial_tag(gp->pass.backtrace);
  // With score 0 at frame 0, this is the ending found by a word whose path began there.
  if (!record_ending(control, words, control->start_symbol, initial, 0, 0)) return 0;
  // Made again whenever the current node array is another one than it was made for, so that a
  // grammar chosen later has its words mapped too.
  if (control->mapped_array != gp->grammar && !map_syms_to_lllm(control, words, gp->grammar)) return 0;
  if (!ActivateInitialHypothesisBase(gp)) {
    report_info(kFunction, "Couldn't perform base activation.\n");
    return 0;
  }
  return 1;
}

// Writes the score only on success; a symbol without a name or a word without a unigram returns 0
// and leaves it untouched.
int get_unigram_reclog(ATF_CONTROL *control, SYMBOL_TABLE *words, int word, int *score) {
  constexpr const char *kFunction = "get_unigram_reclog";
  const char *name = get_symbol_name(words, word);
  if (name[0] == '\0') {
    report_nonfatal_error(kFunction, "No translation for symbol %d\n", word);
    return 0;
  }
  ScaledLogProb value = 0;
  if (!lllm_get_unigram_reclog(control->lllm, name, &value)) {
    report_nonfatal_error(kFunction, "No unigram for word \"%s\"\n", name);
    return 0;
  }
  *score = value;
  return 1;
}

// Gives the oldest word of the trigram by stepping back one tag from the ending. An ending with no
// earlier tag, or whose earlier tag has no node, counts as following "<s>".
int atf_word_before_tag(ATF_CONTROL *control, BACKTRACE *bt, BacktraceTag *tag) {
  BacktraceTag *previous = tag != nullptr ? backtrace_prev_tag(bt, tag) : nullptr;
  const NODE *node = previous != nullptr ? backtrace_node(bt, previous) : nullptr;
  return node != nullptr ? node->word : control->start_symbol;
}

// The answer depends on the word and its start frame, not on the asking hypothesis, so it is
// worked out once and cached. An ending added to that frame afterwards does not change a cached
// answer; the frame's endings should be complete before the first query.
int get_best_pred(GRAMMAR_PROCESSOR *gp, BACKTRACE *bt, SYMBOL_TABLE *words, float grammar_weight, int word,
                  int frame, BacktraceTag **tag, int *lm_score) {
  constexpr const char *kFunction = "get_best_pred";
  ATF_CONTROL *control = Control(gp);
  // Outside these limits two different pairs could share a cache key.
  if (word > kAtfMaxCacheWord || frame > kAtfMaxCacheFrame || word < 0 || frame < 0) {
    report_nonfatal_error(kFunction, "word2_sym=%d, frame=%d; out of hashtable range\n", word, frame);
    return 0;
  }
  const int key = CacheKey(word, frame);
  int cached_tag = 0;
  int cached_score = 0;
  if (qss2_gethash(key, control->cache, &cached_tag, &cached_score)) {
    *tag = control->cache_tags[static_cast<std::size_t>(cached_tag)];
    *lm_score = cached_score;
    return 1;
  }
  // Frames from 5000 to 10000 pass the key check above but have no slot in the per-frame arrays,
  // so the range is tested before count is read.
  if (frame >= kAtfMaxFrames || control->count[frame] == 0) {
    report_nonfatal_error(kFunction, "No endings for frame %d\n", frame);
    return 0;
  }
  // Needed for the score returned at the end, which is the best total less the weighted unigram
  // and less the frame's best ending score. With a total of -2600, a unigram of -400, a weight of
  // 2 and a best ending of -1900 it is -2600 + 800 + 1900 = 100.
  int unigram = 0;
  if (!get_unigram_reclog(control, words, word, &unigram)) return 0;
  const double g = grammar_weight;
  const int w = Lllm(control, word);
  // Valid only while nothing is appended to this list; the loop below just reads it.
  const AtfEnding *endings = control->endings[frame & 1].data() + control->first[frame];
  const int n = control->count[frame];
  int best = -1;
  int best_total = 0;
  for (int i = 0; i < n; ++i) {
    const AtfEnding &e = endings[i];
    const int e_word = Lllm(control, e.word);
    ScaledLogProb lm = 0;
    // A bigram sees the ending's word alone. A trigram also looks at the word before it, so two
    // endings of the same word can get different language-model scores.
    if (!gp->lm_use_trigrams) {
      if (!lllm_get_bigram_reclog(control->lllm, e_word, w, &lm)) {
        report_nonfatal_error(kFunction, "Bigram failed for words \"%s\" (%d), \"%s\" (%d)\n",
                              get_symbol_name(words, e.word), e_word, get_symbol_name(words, word), w);
        return 0;
      }
    } else {
      const int before = atf_word_before_tag(control, bt, e.tag);
      const int b_word = Lllm(control, before);
      if (!get_trigram_reclog_internal(control->lllm, b_word, e_word, w, &lm)) {
        report_nonfatal_error(kFunction, "Trigram failed for words \"%s\" (%d), \"%s\" (%d), \"%s\" (%d)\n",
                              get_symbol_name(words, before), b_word, get_symbol_name(words, e.word), e_word,
                              get_symbol_name(words, word), w);
        return 0;
      }
    }
    // The weighted part is truncated toward zero before the sum: -101 at weight 1.5 becomes -151,
    // and with an ending score of -2000 the total is -2151.
    const int total = static_cast<int>(std::trunc(lm * g)) + e.score;
    // The first ending is taken whatever its score; after that only a strictly better total wins,
    // so a tie keeps the earlier ending.
    if (best < 0 || total > best_total) {
      best = i;
      best_total = total;
    }
  }
  *tag = endings[best].tag;
  *lm_score = static_cast<int>(
      std::trunc(static_cast<double>(best_total) - unigram * g - static_cast<double>(control->best[frame])));
  // Pushed before the hash entry is written, which stores its index, size() - 1. Every cached tag
  // comes from an ending, so marking the endings keeps the cached ones too.
  control->cache_tags.push_back(*tag);
  qss2_puthash(key, static_cast<int>(control->cache_tags.size() - 1), *lm_score, control->cache);
  return 1;
}

// Walks one list from its end and passes each surviving hypothesis to process_starts. Null and
// real hypotheses are never mixed in a walk; one found in the wrong list is reported and skipped.
int ProcessEndsAtf(GRAMMAR_PROCESSOR *gp, int frame, int null_list) {
  constexpr const char *kFunction = "ProcessEndsAtf";
  using Score = std::int32_t;
  ATF_CONTROL *control = Control(gp);
  BACKTRACE *bt = gp->pass.backtrace;
  SYMBOL_TABLE *words = gp->word_symbols;
  const Score threshold = PruningGetThreshold(gp->pass.pruning);
  // Cleared before the walk, so a request raised while successors are entered is still there when
  // the caller decides on another round.
  if (null_list) gp->null_pending = 0;
  ACTIVE_HYP_LIST *list = null_list ? gp->null_list : gp->real_list;
  GpStatistics *stats = gp->stats;
  HYP *previous = nullptr;
  for (HYP *hyp = list->last; hyp != nullptr; hyp = previous) {
    // Read now, so the walk does not depend on this link after process_starts has run.
    previous = hyp->prev;
    const bool is_null = (hyp->flags & HYP_NULL) != 0;
    if (is_null && !null_list) {
      report_warning(kFunction, "NULL hypothesis found in REAL active list");
      continue;
    }
    if (!is_null && null_list) {
      report_warning(kFunction, "REAL hypothesis found in NULL active list");
      continue;
    }
    Score scores[2];
    HypTag tags[2];
    if (is_null) {
      // The null list may be walked several times in one frame; this mark skips hypotheses already
      // extended in an earlier round.
      if (hyp->last_extended_frame == frame) continue;
      hyp->last_extended_frame = frame;
      // A null hypothesis passes on what entered it in the same step, while a real one passes on
      // its exit scores.
      scores[0] = hyp->entry_score1, tags[0] = hyp->entry_tag1;
      scores[1] = hyp->entry_score2, tags[1] = hyp->entry_tag2;
    } else {
      scores[0] = hyp->exit_score1, tags[0] = hyp->exit_tag1;
      scores[1] = hyp->exit_score2, tags[1] = hyp->exit_tag2;
    }
    // One slot at or above the threshold is enough to go on. With prune_rejects off, reject and
    // null hypotheses continue however low they score.
    if (scores[0] < threshold && scores[1] < threshold &&
        (gp->prune_rejects || (hyp->flags & (HYP_REJECT | HYP_NULL)) == 0))
      continue;
    if (is_null) {
      ++stats->null_ends;
      if (gp->reject_flag && (hyp->flags & HYP_REJECT) != 0) ++stats->reject_ends;
    } else {
      if ((hyp->node->flags & NODE_WORD_FINAL) != 0 && (hyp->flags & (HYP_NO_WTW | HYP_REJECT)) == 0) {
        const int word = hyp->node->word;
        if (!IsSilentName(get_symbol_name(words, word))) {
          for (int s = 0; s < 2; ++s) {
            // A slot at the floor holds no path, so there is no start frame to look up.
            if (scores[s] <= kGpScoreFloor) continue;
            // The second slot ends one frame later than the first, which is why two neighbouring
            // frames receive endings in the same step.
            const int at = frame + s;
            // The tag carried through the word dates from its entry, so its frame is where the
            // word began.
            const int start = backtrace_frame(bt, static_cast<BacktraceTag *>(tags[s]));
            BacktraceTag *pred = nullptr;
            int lm = 0;
            if (!get_best_pred(gp, bt, words, gp->grammar_weight, word, start, &pred, &lm)) return 0;
            // Added before the tag is made, so the backtrace, the ending and the successors all
            // see the same score: -5000 with a word weight of -50 and a language-model part of 100
            // becomes -4950.
            scores[s] += gp->wtw + lm;
            BacktraceTag *made =
                add_backtrace(bt, pred, at, hyp->node, 'w', scores[s], hyp->exit_grammar_score, -1);
            if (!record_ending(control, words, word, made, scores[s], at)) return 0;
            tags[s] = made;
          }
          // The tags made here link to the chosen predecessors and replace those the word carried;
          // process_starts receives the hypothesis with them in place.
          hyp->exit_tag1 = tags[0];
          hyp->exit_tag2 = tags[1];
          ++stats->word_ends;
        }
      }
      ++stats->real_ends;
    }
    int used[2] = {0, 0};
    if (!gp->method->process_starts(gp, hyp, frame, scores[0], tags[0], &used[0], scores[1], tags[1], &used[1], 0))
      return 0;
    // A word tag the successors did not take stays: it is an ending, which a later word may still
    // take as its predecessor, and tag collection keeps it through AtfMarkEndingTags.
    if (!is_null) {
      // GpMarkActiveTags reads both exit tags, so leaving them set would keep tags alive that have
      // already been passed on.
      hyp->exit_tag1 = nullptr;
      hyp->exit_tag2 = nullptr;
    }
  }
  if (!null_list) stats->real_active += list->count;
  return 1;
}

// Covers the endings of every frame so far, since a word ending now may have begun at any of them.
// Tags go out in groups of 64: 150 endings make two full calls and a last one of 22.
void AtfMarkEndingTags(GRAMMAR_PROCESSOR *gp, BACKTRACE *bt) {
  ATF_CONTROL *control = Control(gp);
  if (control == nullptr || bt == nullptr) return;
  BacktraceTag *batch[64];
  int n = 0;
  for (const std::vector<AtfEnding> &list : control->endings) {
    for (const AtfEnding &e : list) {
      batch[n++] = e.tag;
      if (n == 64) {
        BacktraceMarkPreviousSet(bt, batch, n);
        n = 0;
      }
    }
  }
  if (n > 0) BacktraceMarkPreviousSet(bt, batch, n);
}

namespace {
// Registers the installer during static initialisation, before any code looks the method up by
// name. Linked from a static library, this object has to be pulled in or the registration does not
// happen.
[[maybe_unused]] const bool kRegistered = GpSetMethodInstaller("after-the-fact", GpInitializeMethodAtf) != 0;
}  // namespace
