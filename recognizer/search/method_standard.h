#pragma once
// The standard search method: hypotheses on one node are kept apart by the constraint pair of
// the word they follow, and a transition into a constrained entry is tested against the node
// array's constraint bit arrays. With "rec.pass1.gp.IgnoreConstraints" on, the context is always
// 0 and every transition is allowed.

#include <cstdint>

#include "lexicon/networks/node_flags.h"
#include "recognizer/grammar/hyp.h"

struct GRAMMAR_PROCESSOR;
struct VoxiraConfig;

// The search context of a constraint pair: the first value in the upper 16 bits, formed unsigned
// so that no value smears its sign into the other.
inline int GpConstraintContext(std::uint16_t first, std::uint16_t second) {
  return static_cast<int>((static_cast<std::uint32_t>(first) << 16) | static_cast<std::uint32_t>(second));
}
// The pair a word end hands on to the words after it: c3 and c5 of its record.
inline std::uint16_t GpConstraintFirst(const NODE_CONSTRAINTS &record) { return record.c[3]; }
inline std::uint16_t GpConstraintSecond(const NODE_CONSTRAINTS &record) { return record.c[5]; }

int GpInitializeMethodStandard(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);
int ActivateInitialHypothesisStandard(GRAMMAR_PROCESSOR *gp);
int ProcessStartsStandard(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, std::int32_t first_score, HypTag first_tag,
                          int *first_used, std::int32_t second_score, HypTag second_tag, int *second_used,
                          int ppr_applies);
