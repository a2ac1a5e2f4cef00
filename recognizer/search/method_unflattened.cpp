/*
 * Searches a network whose link nodes call other node arrays and whose network ends return through
 * gp->node_stack. A hypothesis is found by node index and context, the context being the stack
 * entry of the call it is in, or negative outside a call. ProcessEndsUnflattened walks an active
 * list and passes its hypotheses to ProcessStartsUnflattened, which takes the return and the
 * successors through Enter. Enter follows links and recurses through PassThrough where no
 * hypothesis is to be kept. The initial activation must come first in an utterance, since it
 * resets the null-walk counter.
 */
#include "recognizer/search/method_unflattened.h"

#include "lexicon/networks/node_array.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/final_hyps.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/gstate_map.h"
#include "recognizer/grammar/hyp_activation.h"
#include "recognizer/nbest/gp_nbest_grammar.h"
#include "recognizer/nbest/nbest_search.h"
#include "recognizer/pruning/pruning_data.h"
#include "recognizer/search/method_nbest.h"
#include "recognizer/search/node_stack.h"
#include "utilities/messages.h"

namespace {

using Score = std::int32_t;

constexpr const char *kStartsFunction = "ProcessStartsUnflattened";
// A successor word has a weight bit or the sign bit set; a node index has neither.
constexpr std::uint32_t kSuccWordBits = 0xFF800000u;

// A null base stands for the grammar's own node array, the one that calls return to.
NODE_ARRAY *BaseOf(GRAMMAR_PROCESSOR *gp, void *node_base) {
  return node_base != nullptr ? static_cast<NODE_ARRAY *>(node_base) : gp->grammar;
}

BacktraceTag *AsTag(HypTag tag) { return static_cast<BacktraceTag *>(tag); }

// Node, grammar score and context are read from `hyp`, and the result is the tag to build the next
// event on.
HypTag AddEvent(GRAMMAR_PROCESSOR *gp, HYP *hyp, HypTag previous, int frame, int type, Score score) {
  return add_backtrace(gp->pass.backtrace, AsTag(previous), frame, hyp->node, type, score, hyp->exit_grammar_score,
                       hyp->context);
}

// Without a loop that gains probability, a null walk improves each (node, call) at most once
// along a path; far more walks in one frame than nodes and calls mean such a loop, which the
// preparation's null-loop test cannot see through links.
bool NullWalksRunAway(GRAMMAR_PROCESSOR *gp, int frame) {
  if (gp->unflattened_null_frame != frame) {
    gp->unflattened_null_frame = frame;
    gp->unflattened_null_levels = 0;
  }
  // With 100 nodes and 5 stack entries the limit is 2 * 105 + 1000 = 1210, so walk 1211 of the
  // same frame is reported as a loop. The stack top is read anew on every walk, so the limit grows
  // with the calls made.
  const long long limit = 2 * (GpCallableNodeCount(gp) + gp->node_stack_top) + 1000;
  return ++gp->unflattened_null_levels > limit;
}

// `below` is the tag the event was built on. If the two are equal no event was added at this
// level, and the tag belongs to someone else.
void FreeUnused(GRAMMAR_PROCESSOR *gp, HypTag made, HypTag below, int used) {
  if (!used && made != nullptr && made != below) remove_backtrace(gp->pass.backtrace, AsTag(made));
}

// What one process-starts call hands on to every successor it enters.
struct Starts {
  GRAMMAR_PROCESSOR *gp;
  int frame;
  HypTag first_tag;
  HypTag second_tag;
  // These point at the caller's flags; entering successors only raises them, so one that took no
  // tag cannot undo the answer of another.
  int *first_used;
  int *second_used;
  int ppr_applies;
  int from_index;  // the node whose successors are entered
  // Grows by one with every PassThrough, so that kUnflattenedMaxNesting can end a chain of nodes
  // that leads back into itself.
  int nested;
  Score threshold;
};

// kOn goes on with the next successor, also when this one was skipped or gained nothing. kStop
// says that both scores fell below the threshold. kFailed means that a message is out and the
// whole call must return 0.
enum class Entered { kOn, kStop, kFailed };

// Runs process starts on a node without a hypothesis, one level deeper; the used answers add up.
bool PassThrough(const Starts &s, Score first, Score second, int index, int context, NODE_ARRAY *base) {
  // The nested call overwrites its flags at the start, so it gets its own pair; passing the
  // caller's pointers on would wipe out what earlier successors reported.
  int first_used = 0, second_used = 0;
  if (!ProcessStartsUnflattened(s.gp, nullptr, s.frame, first, s.first_tag, &first_used, second, s.second_tag,
                                &second_used, s.ppr_applies, index, context, base, s.nested + 1)) {
    report_nonfatal_error(kStartsFunction, "failed ProcessStartsUnflattened()\n");
    return false;
  }
  *s.first_used |= first_used;
  *s.second_used |= second_used;
  return true;
}

// Enters successor `target` (of `base`, in `context`) with its weighted score.
Entered Enter(const Starts &s, int target, Score weight, int context, NODE_ARRAY *base, Score first_score,
              Score second_score) {
  GRAMMAR_PROCESSOR *gp = s.gp;
  const Score first = weight + first_score;
  const Score second = weight + second_score;
  const NODE *succ_node = &base->nodes[target];
  // Null and reject nodes do not stop the loop unless prune_rejects is set, as a successor of
  // another kind may still follow. The flags are those of the target itself, before a link is
  // followed.
  if (first < s.threshold && second < s.threshold &&
      (gp->prune_rejects || (succ_node->flags & (NODE_NULL | NODE_REJECT)) == 0))
    return Entered::kStop;
  int index = target;
  int pushed = 0;
  // The push may replace base, context and index with those of the called network's entry. The
  // scores already hold the weight of the step into the link.
  if ((succ_node->flags & NODE_LINK) != 0) {
    // A label that resolves to nothing (an empty dynamic slot) is no way on.
    if (!ProcessPush(gp, &base, context, &index, &context, &pushed)) return Entered::kOn;
    // A null entry of a called network gets no hypothesis of its own; what lies behind it is
    // entered at once with the same scores and tags.
    if ((base->nodes[index].flags & NODE_NULL) != 0)
      return PassThrough(s, first, second, index, context, base) ? Entered::kOn : Entered::kFailed;
  }
  // Node 0 gets no hypothesis when reached from an index above 4; its successors are entered
  // directly. The nested call then has 0 as its own from_index, so a successor 0 found there takes
  // the ordinary way and does not nest again.
  if (index == 0 && s.from_index > 4)
    return PassThrough(s, first, second, 0, context, base) ? Entered::kOn : Entered::kFailed;
  // A call entered for the first time holds no hypothesis yet.
  HYP *succ = pushed ? nullptr : gp->method->map_lookup(gp, index, context);
  bool changed = false;
  if (succ == nullptr) {
    int error = 0;
    succ = ActiveHypActivate(gp, &base->nodes[index], index, first, second, s.first_tag, s.second_tag, context, base,
                             &error);
    if (succ == nullptr) {
      // The node was not taken up, but nothing failed, so the remaining successors are still
      // tried.
      if (!error) return Entered::kOn;
      report_nonfatal_error(kStartsFunction, "failed ActiveHypActivate()\n");
      report_nonfatal_error(kStartsFunction, "(%d, %d, %d, %d, %d, %d, %d)\n", index, first, second, s.frame, context,
                            s.nested, error);
      return Entered::kFailed;
    }
    succ->entry_grammar_score = 0;
    succ->exit_grammar_score = 0;
    *s.first_used = 1;
    *s.second_used = 1;
    changed = true;
  } else {
    // Ties keep the older entry.
    if (first > succ->entry_score1) {
      succ->entry_score1 = first;
      succ->entry_tag1 = s.first_tag;
      *s.first_used = 1;
      changed = true;
    }
    if (second > succ->entry_score2) {
      succ->entry_score2 = second;
      succ->entry_tag2 = s.second_tag;
      *s.second_used = 1;
      changed = true;
    }
  }
  // A successor that gained nothing is not counted and asks for no new null walk; this is what
  // lets the null walks of a frame come to an end.
  if (!changed) return Entered::kOn;
  GpStatistics *stats = gp->stats;
  if ((succ->flags & HYP_NULL) != 0) {
    // ProcessEndsUnflattened skips a null hypothesis already extended in this frame. Setting the
    // date one frame back lifts that, so the better score still travels on in the same frame.
    succ->last_extended_frame = s.frame - 1;
    gp->null_pending = 1;
    ++stats->null_starts;
  } else {
    ++stats->real_starts;
    if (gp->reject_flag && (succ->flags & HYP_REJECT) != 0) ++stats->reject_starts;
  }
  return Entered::kOn;
}

// The method record's process starts: a hypothesis leaving its node, not nested.
int ProcessStartsOfHypothesis(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, Score first_score, HypTag first_tag,
                              int *first_used, Score second_score, HypTag second_tag, int *second_used,
                              int ppr_applies) {
  // The method record's signature has no place for node, context and base, so they are read from
  // the hypothesis here.
  return ProcessStartsUnflattened(gp, hyp, frame, first_score, first_tag, first_used, second_score, second_tag,
                                  second_used, ppr_applies, hyp->gstate, hyp->context, hyp->node_base, 0);
}

}  // namespace

// Enters what follows a node: first the way back to the caller, if the node ends a called network,
// then its own successors. `hyp` may be null; node_index, context and node_base then say where the
// search stands, and the scores are those of the path so far. Returns 0 after a message.
int ProcessStartsUnflattened(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, Score first_score, HypTag first_tag,
                             int *first_used, Score second_score, HypTag second_tag, int *second_used,
                             int ppr_applies, int node_index, int context, void *node_base, int nested) {
  // With n-best on, both tags are reported as used whatever happens, so ProcessEndsUnflattened
  // removes no event and the histories stay readable at the end of the sentence.
  const int used = gp->do_nbest ? 1 : 0;
  *first_used = used;
  *second_used = used;
  if (nested > kUnflattenedMaxNesting) {
    report_nonfatal_error(kStartsFunction, "Calls nested deeper than %d levels at node %d (context %d).\n",
                          kUnflattenedMaxNesting, node_index, context);
    return 0;
  }
  NODE_ARRAY *base = BaseOf(gp, node_base);
  const NODE *node = &base->nodes[node_index];
  const Starts s{gp,       frame,      first_tag, second_tag, first_used, second_used, ppr_applies,
                 node_index, nested, PruningGetThreshold(gp->pass.pruning)};

  // A hypothesis carries its own exit flag; a node passed through without one is judged by the
  // node's flag. Outside a call, with a negative context, there is nowhere to return to and the
  // flag has no effect.
  const bool exit = hyp != nullptr ? (hyp->flags & HYP_DYNAMIC_EXIT) != 0 : (node->flags & NODE_NETWORK_END) != 0;
  if (context >= 0 && exit) {
    if (context >= gp->node_stack_top) {
      report_nonfatal_error(kStartsFunction, "No node stack entry %d to return through.\n", context);
      return 0;
    }
    // Copied by value, so the return word and the context below stay as they are even if entering
    // the next nodes pushes onto the stack.
    const GpNodeStackEntry entry = gp->node_stack[context];
    const auto word = static_cast<SUCC>(entry.return_word);
    NODE_ARRAY *caller = gp->grammar;
    // The return word takes two forms. With a weight or sign bit it is a successor word, entered
    // like an ordinary step with its own weight. Without one, as in 0x00000005, it is the plain
    // index of node 5, whose successors are entered with the scores unchanged. Either way the
    // context becomes the one below.
    if ((word & kSuccWordBits) != 0) {
      const int target = GpSuccTarget(word);
      if (target >= caller->num_nodes) {
        report_nonfatal_error(kStartsFunction, "Return node %d is outside the node array.\n", target);
        return 0;
      }
      // Only a failure ends the call here. A return cut by the threshold says nothing about the
      // node's own successors, which still have their turn below.
      if (Enter(s, target, GpWeightedSuccScore(word, gp->grammar_weight), entry.below, caller, first_score,
                second_score) == Entered::kFailed)
        return 0;
    } else if (!PassThrough(s, first_score, second_score, static_cast<int>(word), entry.below, caller)) {
      return 0;
    }
  }

  // The stored successor belongs to the hypothesis's own node, so it is used only at the outermost
  // level; a node passed through reads its successors from the node array.
  const bool cached = hyp != nullptr && nested == 0 && (hyp->flags & HYP_SINGLE_SUCC) != 0;
  const int count = cached ? 1 : node->num_succs;
  for (int i = 0; i < count; ++i) {
    const int target = cached ? hyp->succ_node : GpSuccTarget(node->succs[i]);
    const Score weight = cached ? hyp->succ_score : GpWeightedSuccScore(node->succs[i], gp->grammar_weight);
    const Entered result = Enter(s, target, weight, context, base, first_score, second_score);
    if (result == Entered::kFailed) return 0;
    // Successors are ordered by weight: none after this one can do better.
    if (result == Entered::kStop) break;
  }
  return 1;
}

// Extends the hypotheses of one active list: the null list from their entry scores, the real list
// from their exit scores with backtrace events added on the way. The caller repeats the null walk
// as long as null_pending comes back set.
int ProcessEndsUnflattened(GRAMMAR_PROCESSOR *gp, int frame, int null_list) {
  constexpr const char *kFunction = "ProcessEndsUnflattened";
  const Score threshold = PruningGetThreshold(gp->pass.pruning);
  // Cleared before the walk, because a null hypothesis improved during the walk sets it again;
  // clearing it afterwards would lose that request.
  if (null_list) gp->null_pending = 0;
  ACTIVE_HYP_LIST *list = null_list ? gp->null_list : gp->real_list;
  GpStatistics *stats = gp->stats;
  if (null_list && NullWalksRunAway(gp, frame)) {
    report_nonfatal_error(kFunction, "Null hypotheses keep improving in frame %d: a loop through calls gains "
                                     "probability.\n", frame);
    return 0;
  }
  HYP *previous = nullptr;
  for (HYP *hyp = list->last; hyp != nullptr; hyp = previous) {
    previous = hyp->prev;
    const bool is_null = (hyp->flags & HYP_NULL) != 0;
    if (is_null && !null_list) {
      report_warning(kFunction, "non-REAL hypothesis found in REAL active list");
      continue;
    }
    if (!is_null && null_list) {
      report_warning(kFunction, "non-NULL hypothesis found in NULL active list");
      continue;
    }
    Score first, second;
    HypTag first_tag, second_tag;
    if (is_null) {
      // Already extended in this frame and not improved since; Enter would otherwise have set the
      // date back.
      if (hyp->last_extended_frame == frame) continue;
      hyp->last_extended_frame = frame;
      first = hyp->entry_score1, first_tag = hyp->entry_tag1;
      second = hyp->entry_score2, second_tag = hyp->entry_tag2;
    } else {
      first = hyp->exit_score1, first_tag = hyp->exit_tag1;
      second = hyp->exit_score2, second_tag = hyp->exit_tag2;
    }
    // Tested before gp->wtw is added, so that term does not decide whether a word end is extended.
    // Null and reject hypotheses pass unless prune_rejects is set.
    if (first < threshold && second < threshold &&
        (gp->prune_rejects || (hyp->flags & (HYP_REJECT | HYP_NULL)) == 0))
      continue;

    // Up to three tags per entry score are remembered: the one the hypothesis came with, the phone
    // event built on it and the word event built on that. Without phone events phone1 equals own1,
    // and without a word end word1 stays null, which tells FreeUnused that there is nothing to
    // remove.
    HypTag phone1 = first_tag, phone2 = second_tag;
    HypTag word1 = nullptr, word2 = nullptr;
    const HypTag own1 = first_tag, own2 = second_tag;
    if (is_null) {
      ++stats->null_ends;
      if (gp->reject_flag && (hyp->flags & HYP_REJECT) != 0) ++stats->reject_ends;
    } else {
      if (gp->phone_backtrace) {
        phone1 = AddEvent(gp, hyp, first_tag, frame, 'p', first);
        phone2 = AddEvent(gp, hyp, second_tag, frame + 1, 'p', second);
        hyp->exit_tag1 = first_tag = phone1;
        hyp->exit_tag2 = second_tag = phone2;
      }
      if ((hyp->node->flags & NODE_WORD_FINAL) != 0) {
        // Added before the word events, so that they and the successors see the same score: -1200
        // with a wtw of -50 goes on as -1250. Both scores get it, so their distance stays the
        // same.
        if ((hyp->flags & (HYP_NO_WTW | HYP_REJECT)) == 0) {
          first += gp->wtw;
          second += gp->wtw;
        }
        // Built on first_tag, which is by now the phone event if there is one, so the chain runs
        // from own tag to phone to word.
        word1 = AddEvent(gp, hyp, first_tag, frame, 'w', first);
        word2 = AddEvent(gp, hyp, second_tag, frame + 1, 'w', second);
        hyp->exit_tag1 = first_tag = word1;
        hyp->exit_tag2 = second_tag = word2;
        ++stats->word_ends;
      }
      ++stats->real_ends;
    }
    int first_used = 0, second_used = 0;
    if (!ProcessStartsUnflattened(gp, hyp, frame, first, first_tag, &first_used, second, second_tag, &second_used, 0,
                                  hyp->gstate, hyp->context, hyp->node_base, 0))
      return 0;
    if (!is_null) {
      // Newest first: the word event was built on the phone event, so it has to go before the one
      // it refers to. The tag the hypothesis came with is not removed here.
      FreeUnused(gp, word1, phone1, first_used);
      FreeUnused(gp, word2, phone2, second_used);
      FreeUnused(gp, phone1, own1, first_used);
      FreeUnused(gp, phone2, own2, second_used);
      // The events behind these tags may just have been removed, so the hypothesis must not keep
      // pointing at them.
      hyp->exit_tag1 = nullptr;
      hyp->exit_tag2 = nullptr;
    }
  }
  // The size of the list is added once per real walk; the null list is counted by whoever drives
  // the null walks, since it may be walked many times in a frame.
  if (!null_list) stats->real_active += list->count;
  return 1;
}

// Starts an utterance at frame 0: follows a link at the initial node, activates one hypothesis and
// walks the null nodes until nothing is pending. Returns 0 after a message if there is nothing to
// start from.
int ActivateInitialHypothesisUnflattened(GRAMMAR_PROCESSOR *gp) {
  constexpr const char *kFunction = "ActivateInitialHypothesisUnflattened";
  if (gp->do_nbest) {
    const NBestSearchData *nbest = BacktraceNBestData(gp->pass.backtrace);
    if (nbest == nullptr || nbest->kind != kNBestQuick) {
      report_nonfatal_error(kFunction,
                            "Unflattened node arrays incompatible with standard N-Best (but are compatible with quick "
                            "N-Best)\n");
      return 0;
    }
  }
  // No frame has the number -1, so the first null walk at frame 0 starts a new count even if the
  // last utterance also ended its counting at frame 0.
  gp->unflattened_null_frame = -1;
  NODE_ARRAY *base = gp->grammar;
  int index = base->initial;
  int context = -1;
  // The initial node may itself be a call. The push then moves base, index and context into the
  // called network, and -1 as the context below says that there is no outer call to return to.
  if ((base->nodes[index].flags & NODE_LINK) != 0) {
    int pushed = 0;
    if (!ProcessPush(gp, &base, -1, &index, &context, &pushed)) {
      report_warning(kFunction, "Attempt to activate initial node of unset dynamic grammar\n");
      return 0;
    }
  }
  // Without a callback the history starts from a null tag; both entries share the same one.
  HypTag tag = gp->pass.initial_tag != nullptr ? gp->pass.initial_tag(gp->pass.pass) : nullptr;
  int error = 0;
  HYP *hyp = ActiveHypActivate(gp, &base->nodes[index], index, 0, kGpScoreFloor, tag, tag, context, base, &error);
  if (hyp == nullptr) {
    if (!error)
      report_warning(kFunction, "Initial node is inactive!\n");
    else
      report_nonfatal_error(kFunction, "failed ActiveHypActivate()(%p, %d, %d, %d, %p, %p, %d)\n",
                            static_cast<void *>(gp), index, 0, kGpScoreFloor, static_cast<void *>(tag),
                            static_cast<void *>(tag), context);
    return 0;
  }
  hyp->entry_grammar_score = 0;
  hyp->exit_grammar_score = 0;
  if ((hyp->flags & HYP_NULL) != 0) {
    gp->null_pending = 1;
    int level = 0;
    // Each round extends the null hypotheses changed in the round before. It ends when a walk
    // improves none, or with 0 when NullWalksRunAway sees too many walks. `level` only serves the
    // message.
    while (gp->null_pending) {
      if (!ProcessEndsUnflattened(gp, 0, 1)) {
        report_nonfatal_error(kFunction, "failed NULL ProcessEnds(%p, %d, %d)\n", static_cast<void *>(gp), 0, level);
        return 0;
      }
      ++level;
    }
    // Added once after the last round, so null hypotheses walked several times are not counted
    // again.
    gp->stats->null_active += gp->null_list->count;
  }
  return 1;
}

int GpInitializeMethodUnflattened(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config) {
  constexpr const char *kFunction = "GpInitializeMethodUnflattened";
  GP_METHOD *method = gp != nullptr ? gp->method : nullptr;
  if (method == nullptr) {
    report_nonfatal_error(kFunction, "NULL method object input.\n");
    return 0;
  }
  GpMethodSetName(method, "unflattened");
  method->activate_initial = ActivateInitialHypothesisUnflattened;
  method->process_starts = ProcessStartsOfHypothesis;
  method->process_ends = ProcessEndsUnflattened;
  // Chosen at installation, so do_nbest must have its final value before this runs; a later change
  // would leave the wrong sentence end in place.
  method->end_sentence = gp->do_nbest ? EndSentenceNBest : EndSentenceBase;
  gp->map = GstateToActiveMapNew(GSTATE_MAP_UF_HASH);
  if (gp->map == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't create the gstate_to_active_map.\n");
    return 0;
  }
  method->map_lookup = GstateToActiveMapUfHashLookup;
  // Calls are pushed from the first activation on, so the stack has to exist before the method is
  // used. A failure here ends the installation.
  if (!GpNodeStackCreate(gp)) {
    report_nonfatal_error(kFunction, "Memory allocation failed!\n");
    return 0;
  }
  // The new grammar passes to gp inside GpNBestSetUp, even when that fails, so nothing is left to
  // free here.
  return gp->do_nbest ? GpNBestSetUp(gp, config, new GpNBestGrammar(gp)) : 1;
}

namespace {
// Runs during static initialisation; the constant exists only to give the registering call a place
// at namespace scope.
[[maybe_unused]] const bool kRegistered = GpSetMethodInstaller("unflattened", GpInitializeMethodUnflattened) != 0;
}  // namespace
