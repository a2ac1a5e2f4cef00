/*
 * Keeps a flat list of owned segments and derives from it a tree of words, phones and states, with
 * counts and summed scores. Segments are appended first; SetComplete then runs ConnectSegments and
 * ComputeTopLevel, and only after that do the word, phone and state lookups answer. The tree
 * consists of bare pointers to segments in the same list, so destroying the segments must also
 * empty the word list. The complete flag ties these steps together: appending, clearing or a
 * failed rebuild leaves it off.
 */
#include "client/results/segment_info.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "utilities/messages.h"

namespace {

// The initial capacity is a hint from the caller (a host may pass anything): only this much is
// reserved up front, the list grows as segments arrive.
constexpr int kMaxReservedSegments = 1 << 16;

// Brings a 64-bit sum into the int range: 2500000000 becomes 2147483647.
int saturate(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

SegmentInfo::SegmentInfo(int initial_capacity) {
  // A negative hint reserves nothing and one above 65536 is cut to that; neither limits how many
  // segments can be added later.
  segments.reserve(static_cast<std::size_t>(std::clamp(initial_capacity, 0, kMaxReservedSegments)));
  validity = kSegmentInfoValid;
}

SegmentInfo::SegmentInfo(const SegmentInfo &source) : AccountedObject() {
  // The source's list may be read only after its validity mark has been tested; Copy repeats the
  // test and reports a bad source.
  if (IsValid(&source)) {
    segments.reserve(std::min<std::size_t>(source.segments.size(), kMaxReservedSegments));
  }
  // Must come before Copy, which calls Clear on this object, and Clear refuses an invalid one.
  validity = kSegmentInfoValid;
  if (Copy(&source) != 0) {
    report_nonfatal_error("SegmentInfo::SegmentInfo", "Error copying input SegmentInfo!\n");
    // Copy may have stopped after some of the segments, so those are destroyed here.
    Clear();
    return;
  }
  SetComplete();
}

SegmentInfo::~SegmentInfo() {
  if (!IsValid(this)) return;
  DestroySegments();
  FreeWordConfidences();
  complete = 0;
  validity = 0;
}

void SegmentInfo::DestroySegments() {
  // Deleting through this list alone is enough, as words only points to segments that are also in
  // it.
  for (Segment *segment : segments) delete segment;
  segments.clear();
  words.clear();
}

void SegmentInfo::FreeWordConfidences() {
  if (word_confidences != nullptr) {
    FREEAndCheck(word_confidences, sizeof(int) * static_cast<std::size_t>(num_word_confidences), "SegmentInfo");
  }
  word_confidences = nullptr;
  num_word_confidences = 0;
}

// The counts and top-level frames and scores keep their old values; with complete at 0 the plain
// getters answer 0 for them.
int SegmentInfo::Clear() {
  if (!IsValid(this)) return 1;
  DestroySegments();
  confidence = 0;
  FreeWordConfidences();
  complete = 0;
  return 0;
}

// The source tests come before the clear, so a refused source leaves this segmentation untouched.
// A failure later, in the loop, leaves a partly filled and incomplete one.
int SegmentInfo::Copy(const SegmentInfo *source) {
  if (!IsValid(source)) {
    report_nonfatal_error("SegmentInfo::Copy", "Invalid input\n");
    return 1;
  }
  if (!source->complete) {
    report_nonfatal_error("SegmentInfo::Copy", "Can only copy full segmentations!\n");
    return 1;
  }
  // Clearing first would destroy the source itself.
  if (source == this) return 0;
  if (Clear() != 0) {
    report_nonfatal_error("SegmentInfo::Copy", "this is invalid\n");
    return 1;
  }
  for (std::size_t i = 0; i < source->segments.size(); ++i) {
    const Segment *from = source->segments[i];
    if (!Segment::IsValid(from)) {
      report_nonfatal_error("SegmentInfo::Copy", "Error getting input segment %d\n", static_cast<int>(i));
      return 1;
    }
    // The new segment has no children or parent, as the source's links point to the source's own
    // segments. SetComplete below rebuilds the links among the copies.
    auto *copy = new Segment(*from);
    if (!Segment::IsValid(copy)) {
      delete copy;
      return 1;
    }
    segments.push_back(copy);
  }
  if (SetComplete() != 0) return 1;
  // Has to follow Clear, which sets it to 0. The summed scores and counts are computed afresh
  // instead of being copied.
  confidence = source->confidence;
  if (source->num_word_confidences > 0 && source->word_confidences != nullptr) {
    std::size_t n = static_cast<std::size_t>(source->num_word_confidences);
    word_confidences = static_cast<int *>(MALLOC(n, sizeof(int), "SegmentInfo"));
    std::memcpy(word_confidences, source->word_confidences, n * sizeof(int));
    num_word_confidences = source->num_word_confidences;
  }
  return 0;
}

int SegmentInfo::SetComplete() {
  if (!IsValid(this)) return 1;
  // Both steps below return early with success while complete is set, so it must be 0 here for a
  // real rebuild.
  complete = 0;
  words.clear();
  if (ConnectSegments() == 0) return 1;
  if (ComputeTopLevel() == 0) return 1;
  complete = 1;
  return 0;
}

// Works in one pass over the list: states wait until a phone takes them, and phones until a word
// does. With state, state, phone, state, phone, word, the first phone gets 2 states, the second
// gets 1 and the word gets both phones. Children must therefore come before their parent in the
// list.
int SegmentInfo::ConnectSegments() {
  if (segments.empty()) return 0;
  if (complete) return 1;
  words.clear();
  std::vector<Segment *> pending_states, pending_phones;
  bool have_states = false, have_phones = false;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment *segment = segments[i];
    // Drops the links of an earlier run; otherwise completing twice would append the same children
    // again.
    segment->children.reset();
    segment->parent = nullptr;
    switch (segment->type) {
      case SEGMENT_TYPE_STATE:
        pending_states.push_back(segment);
        have_states = true;
        break;
      case SEGMENT_TYPE_PHONE:
        // A phone without pending states gets an empty child list; that is no failure.
        segment->AddChildren(have_states ? &pending_states : nullptr);
        pending_states.clear();
        have_states = false;
        if (!have_phones) pending_phones.reserve(10);
        pending_phones.push_back(segment);
        have_phones = true;
        break;
      case SEGMENT_TYPE_WORD:
        segment->AddChildren(have_phones ? &pending_phones : nullptr);
        pending_phones.clear();
        have_phones = false;
        if (words.empty()) words.reserve(10);
        words.push_back(segment);
        break;
      default:
        report_nonfatal_error("SegmentInfo::ConnectSegments", "Unknown backtrace type for result segment %d!\n",
                              static_cast<int>(i));
        break;
    }
  }
  // Phones and states alone make no tree; they stay in the list, but the segmentation does not
  // become complete.
  if (words.empty()) {
    report_nonfatal_error("SegmentInfo::ConnectSegments", "Didn't find any words in result list!\n");
    return 0;
  }
  for (Segment *word : words) word->parent = nullptr;
  for (Segment *segment : segments) {
    // Parent links are taken from the finished child lists. A phone that follows the last word is
    // in no such list and keeps a null parent.
    if ((segment->type == SEGMENT_TYPE_PHONE || segment->type == SEGMENT_TYPE_WORD) && segment->children) {
      for (Segment *child : *segment->children) child->parent = segment;
    }
  }
  return 1;
}

int SegmentInfo::ComputeTopLevel() {
  if (segments.empty()) return 0;
  if (complete) return 1;
  // Relies on the list being in time order, as the outer frames are taken from the first and last
  // segments and not searched for. A first start of 0 and a last end of 99 give a duration of 100.
  start_frame = segments.front()->start_frame;
  end_frame = segments.back()->end_frame;
  duration = saturate(static_cast<int64_t>(end_frame) - start_frame + 1);
  // Counted afresh, so that completing twice does not count twice.
  int64_t word_probability = 0, word_grammar_probability = 0;
  num_words = num_phones = num_states = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment *segment = segments[i];
    switch (segment->type) {
      // Only words add to the scores: two words with -1200 and -800 give -2000, whatever their
      // phones and states hold.
      case SEGMENT_TYPE_WORD:
        ++num_words;
        word_probability += segment->probability;
        word_grammar_probability += segment->grammar_probability;
        break;
      case SEGMENT_TYPE_PHONE:
        ++num_phones;
        break;
      case SEGMENT_TYPE_STATE:
        ++num_states;
        break;
      default:
        report_warning("SegmentInfo::ComputeTopLevel", "Segment %d has invalid type!\n", static_cast<int>(i));
        break;
    }
  }
  probability = saturate(word_probability);
  grammar_probability = saturate(word_grammar_probability);
  return 1;
}

// Needs no completion, because it reads the list and not the tree.
Segment *SegmentInfo::SegmentAt(int index) const {
  if (!IsValid(this) || index < 0 || static_cast<std::size_t>(index) >= segments.size()) return nullptr;
  return segments[static_cast<std::size_t>(index)];
}

int SegmentInfo::GetWordSegment(int word, Segment **segment) const {
  if (segment != nullptr) *segment = nullptr;
  if (!IsValid(this) || segment == nullptr) return 1;
  // An incomplete segmentation counts as having 0 words, so each index is refused even while words
  // still holds entries from before an append.
  int n = complete ? static_cast<int>(words.size()) : 0;
  if (word < 0 || word >= n) {
    report_nonfatal_error("SegmentInfo::GetWordSegment", "Word index %d out of range [%d, %d]!\n", word, 0, n);
    return 1;
  }
  *segment = words[static_cast<std::size_t>(word)];
  return 0;
}

int SegmentInfo::GetPhoneSegmentInWord(int word, int phone, Segment **segment) const {
  if (segment == nullptr) return 1;
  *segment = nullptr;
  Segment *word_segment = nullptr;
  // Also covers the validity and completeness tests, which are therefore not repeated here.
  if (GetWordSegment(word, &word_segment) != 0) return 1;
  int n = word_segment->NumChildren();
  if (phone < 0 || phone >= n) {
    report_nonfatal_error("SegmentInfo::GetPhoneSegmentInWord", "Word %d Phone index %d out of range [%d, %d]!\n", word,
                          phone, 0, n);
    return 1;
  }
  *segment = (*word_segment->children)[static_cast<std::size_t>(phone)];
  return 0;
}

int SegmentInfo::GetStateSegmentInPhone(int word, int phone, int state, Segment **segment) const {
  if (segment == nullptr) return 1;
  *segment = nullptr;
  Segment *phone_segment = nullptr;
  // A bad word or phone index is reported at its own level, and the caller's pointer stays null.
  if (GetPhoneSegmentInWord(word, phone, &phone_segment) != 0) return 1;
  int n = phone_segment->NumChildren();
  if (state < 0 || state >= n) {
    report_nonfatal_error("SegmentInfo::GetStateSegmentInPhone",
                          "Word %d phone %d:  State index %d out of range [%d, %d]!\n", word, phone, state, 0, n);
    return 1;
  }
  *segment = (*phone_segment->children)[static_cast<std::size_t>(state)];
  return 0;
}

// The segment's place in the list decides which parent it gets, and nothing is sorted later. The
// tree and totals do not include it until SetComplete runs again.
void SegmentInfo::Append(Segment *segment) {
  segments.push_back(segment);
  complete = 0;
}
