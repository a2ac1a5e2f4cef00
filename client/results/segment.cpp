/*
 * Builds, copies and destroys single segments and gives hosts status-returning access to their
 * fields. Both constructors set a validity mark as their last step, and the plain functions test
 * it before they touch a segment, the simple getters through shared helpers. The child list holds
 * bare pointers that are dropped, not deleted, with the segment. The element array is sized from
 * the duration, so the frames must be known before it is allocated, and its stored count is needed
 * again when it is freed.
 */
#include "client/results/segment.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "utilities/messages.h"
#include "utilities/string_utils.h"

namespace {

// Passed to both the CALLOC and the FREEAndCheck of the element array; keep the two the same.
constexpr const char *kElementAccount = "segment";

// Frames come from hosts too: the span of INT_MIN to INT_MAX must not overflow.
int frame_span(int start, int end) {
  // Widening end first makes the whole sum 64-bit. Frames 5 to 9 give 5; INT_MIN to INT_MAX gives
  // 4294967296, which the next test cuts to INT_MAX. An end before the start gives 0 or less, and
  // that is kept.
  int64_t span = static_cast<int64_t>(end) - start + 1;
  if (span > INT_MAX) return INT_MAX;
  if (span < INT_MIN) return INT_MIN;
  return static_cast<int>(span);
}

// The member pointer picks the field, so the getters share one check. On a failure the caller's
// value is left as it was.
int get_field(const Segment *segment, int *value, int Segment::*field) {
  if (!Segment::IsValid(segment) || value == nullptr) return 1;
  *value = segment->*field;
  return 0;
}

// An unknown kind is no error: each of the three type tests then answers status 0 with a flag of
// 0.
int type_is(const Segment *segment, int *flag, int type) {
  if (!Segment::IsValid(segment) || flag == nullptr) return 1;
  *flag = segment->type == type ? 1 : 0;
  return 0;
}

}  // namespace

Segment::Segment(const char *segment_name, int segment_model, int segment_type, int start, int end,
                 int segment_probability, int segment_grammar_probability, int segment_confidence,
                 int segment_posterior)
    : name(segment_name != nullptr ? segment_name : ""),
      model(segment_model),
      type(segment_type),
      start_frame(start),
      end_frame(end),
      duration(frame_span(start, end)),
      probability(segment_probability),
      grammar_probability(segment_grammar_probability),
      confidence(segment_confidence),
      posterior(segment_posterior) {
  validity = kSegmentValid;
}

// Validity stays 0 until the last line, so each early return leaves a copy that IsValid refuses.
// Callers must test the copy before using it.
Segment::Segment(const Segment &source)
    : AccountedObject(),
      model(0),
      type(0),
      start_frame(0),
      end_frame(0),
      duration(0),
      probability(0),
      grammar_probability(0),
      confidence(0),
      posterior(0) {
  if (!IsValid(&source)) {
    report_nonfatal_error("Segment::Segment", "Invalid source segment object for copy constructor\n");
    return;
  }
  name = source.name;
  model = source.model;
  type = source.type;
  start_frame = source.start_frame;
  end_frame = source.end_frame;
  duration = source.duration;
  probability = source.probability;
  grammar_probability = source.grammar_probability;
  confidence = source.confidence;
  posterior = source.posterior;
  if (source.classes_per_frame > 0) {
    // Needs the duration copied above, as the count is derived from it: 10 frames and 4 classes
    // give 10 x 4 x 3 = 120 elements. The memcpy below needs both arrays to have the same length,
    // so a differing count gives up the copy.
    if (AllocPPRElements(source.classes_per_frame) == 0 || num_ppr_elements != source.num_ppr_elements) return;
    if (num_ppr_elements > 0) {
      std::memcpy(ppr_elements, source.ppr_elements, sizeof(int) * static_cast<std::size_t>(num_ppr_elements));
    }
  }
  std::memcpy(ppr_name, source.ppr_name, sizeof ppr_name);
  ppr_index = source.ppr_index;
  validity = kSegmentValid;
}

Segment::~Segment() {
  if (validity != kSegmentValid) {
    // A copy that failed half-way may still hold elements.
    if (ppr_elements != nullptr) FreePPRElements();
    // Also reached when a caller deletes a failed copy, so this message can follow an earlier
    // error.
    report_nonfatal_error("Segment::~Segment", "Invalid object\n");
    return;
  }
  FreePPRElements();
  children.reset();
  parent = nullptr;
  validity = 0;
}

Segment *Segment::GetChild(int index) const {
  if (!children) {
    report_nonfatal_error("Segment::GetChild", "Segments haven't been connected yet!\n");
    return nullptr;
  }
  int n = NumChildren();
  if (index < 0 || index >= n) {
    report_nonfatal_error("Segment::GetChild", "Input index %d out of range [0, %d]\n", index, n);
    return nullptr;
  }
  return (*children)[static_cast<std::size_t>(index)];
}

// The child's parent pointer is not set here; whoever connects the segments must do that.
int Segment::AddChild(Segment *child) {
  if (!children) {
    children.emplace();
    children->reserve(10);
  }
  children->push_back(child);
  return 1;
}

int Segment::AddChildren(const std::vector<Segment *> *list) {
  // An empty list and no list differ: GetChild reports the first as an index out of range and the
  // second as segments not yet connected.
  if (!children) {
    children.emplace();
    children->reserve(10);
  }
  if (list == nullptr || list->empty()) return 0;
  for (Segment *child : *list) {
    if (AddChild(child) == 0) return 0;
  }
  return 1;
}

void Segment::FreePPRElements() {
  if (ppr_elements != nullptr) {
    // The byte size comes from the stored count, so the count may be reset only after this call.
    FREEAndCheck(ppr_elements, sizeof(int) * static_cast<std::size_t>(num_ppr_elements), kElementAccount);
  }
  ppr_elements = nullptr;
  classes_per_frame = 0;
  num_ppr_elements = 0;
}

int Segment::AllocPPRElements(int classes) {
  // The old elements go first, so a refused request loses them too and leaves both counts at 0.
  FreePPRElements();
  if (classes < 0) return 0;
  if (classes > 0 && duration < 1) return 0;
  int64_t per_class = static_cast<int64_t>(duration) * classes;
  // Testing before the multiplication by 3 keeps the final count within int: INT_MAX / 3 is
  // 715827882, and three times that is 2147483646.
  if (per_class > INT_MAX / 3) return 0;
  int64_t count = per_class * 3;
  classes_per_frame = classes;
  // Only a class count of 0 gets here with nothing to allocate, since a positive one with a
  // duration below 1 was refused above.
  if (count == 0) return 1;
  ppr_elements = static_cast<int *>(CALLOC(static_cast<std::size_t>(count), sizeof(int), kElementAccount));
  if (ppr_elements == nullptr) {
    classes_per_frame = 0;
    return 0;
  }
  num_ppr_elements = static_cast<int>(count);
  return 1;
}

Segment *SegmentNew(const char *name, int model, int type, int start, int end, int probability, int grammar_probability,
                    int confidence, int posterior) {
  return new Segment(name, model, type, start, end, probability, grammar_probability, confidence, posterior);
}

int SegmentGetModel(const Segment *segment, int *value) { return get_field(segment, value, &Segment::model); }
int SegmentGetType(const Segment *segment, int *value) { return get_field(segment, value, &Segment::type); }
int SegmentGetStart(const Segment *segment, int *value) { return get_field(segment, value, &Segment::start_frame); }
int SegmentGetEnd(const Segment *segment, int *value) { return get_field(segment, value, &Segment::end_frame); }
int SegmentGetDuration(const Segment *segment, int *value) { return get_field(segment, value, &Segment::duration); }
int SegmentGetProb(const Segment *segment, int *value) { return get_field(segment, value, &Segment::probability); }
int SegmentGetGrammarProb(const Segment *segment, int *value) {
  return get_field(segment, value, &Segment::grammar_probability);
}
int SegmentGetConfidence(const Segment *segment, int *value) { return get_field(segment, value, &Segment::confidence); }
int SegmentGetPosterior(const Segment *segment, int *value) { return get_field(segment, value, &Segment::posterior); }

int SegmentTypeIsWord(const Segment *segment, int *flag) { return type_is(segment, flag, SEGMENT_TYPE_WORD); }
int SegmentTypeIsPhone(const Segment *segment, int *flag) { return type_is(segment, flag, SEGMENT_TYPE_PHONE); }
int SegmentTypeIsState(const Segment *segment, int *flag) { return type_is(segment, flag, SEGMENT_TYPE_STATE); }

int SegmentGetName(const Segment *segment, char *buffer, int size) {
  if (!Segment::IsValid(segment) || buffer == nullptr || size < 1) return 1;
  StringNCopy(buffer, segment->name.c_str(), size);
  return 0;
}

int SegmentAllocPPRElements(Segment *segment, int classes) {
  if (!Segment::IsValid(segment)) return 1;
  // Turns the method's 1 for success into the 0 that the plain functions use.
  return segment->AllocPPRElements(classes) == 1 ? 0 : 1;
}

// Gives a count of 0 with status 0 when no elements have been allocated.
int SegmentGetNumPPRElements(const Segment *segment, int *count) {
  return get_field(segment, count, &Segment::num_ppr_elements);
}

int SegmentSetPPRElement(Segment *segment, int index, int value) {
  if (!Segment::IsValid(segment) || segment->ppr_elements == nullptr) return 1;
  // The index is flat over frame, class and value. With 4 classes, the first value of class 1 in
  // frame 2, both counted from 0, is at (2 x 4 + 1) x 3 = 27.
  if (index < 0 || index >= segment->num_ppr_elements) return 1;
  segment->ppr_elements[index] = value;
  return 0;
}

int SegmentSetPPRName(Segment *segment, const char *text) {
  if (!Segment::IsValid(segment)) return 1;
  StringNCopy(segment->ppr_name, text, kSegmentPPRNameSize);
  return 0;
}

// The index is stored without a range check; it is -1 until it is set.
int SegmentSetPPRIndex(Segment *segment, int index) {
  if (!Segment::IsValid(segment)) return 1;
  segment->ppr_index = index;
  return 0;
}
