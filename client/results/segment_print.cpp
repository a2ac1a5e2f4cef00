// The two printed forms of segments and segmentations: the tree form with the summary block, and
// the old style in seconds.
#include <charconv>
#include <cstdint>

#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "utilities/messages.h"

namespace {

// "%3.2f" whatever the process locale: a host may have set a comma-decimal one.
void print_seconds(std::FILE *stream, const char *label, int frames) {
  // The largest int of frames gives 21474836.47, so 64 bytes leave ample room for the digits, a
  // sign and the terminator.
  char text[64];
  // A frame counts as 0.01 s, so 150 frames print as 1.50. std::to_chars writes no terminator, so
  // one is stored at result.ptr before the text goes to fprintf.
  auto result = std::to_chars(text, text + sizeof text, frames * 0.01, std::chars_format::fixed, 2);
  *result.ptr = '\0';
  std::fprintf(stream, "( %s: %s ) ", label, text);
}

// Per-frame values of a segment that ends before it starts are printed as 0.
long long per_frame(long long value, int duration) { return duration > 0 ? value / duration : 0; }

// Walks depth first, each parent before its children and siblings in list order. The indentation
// comes from the segment's type in Print, not from the depth reached here.
void print_subtree(const Segment *segment, std::FILE *stream) {
  segment->Print(stream);
  if (!segment->children) return;
  for (const Segment *child : *segment->children) print_subtree(child, stream);
}

}  // namespace

void Segment::Print(std::FILE *stream) const {
  if (!IsValid(this)) {
    report_nonfatal_error("Segment::Print", "Invalid object\n");
    return;
  }
  switch (type) {
    case SEGMENT_TYPE_WORD:
      std::fprintf(stream, "%c:   %s", 'w', name.c_str());
      break;
    case SEGMENT_TYPE_PHONE:
      std::fprintf(stream, "%c:      %s", 'p', name.c_str());
      break;
    case SEGMENT_TYPE_STATE:
      std::fprintf(stream, "%c:         %s", 's', name.c_str());
      break;
    // A segment of another type gets a tab in place of its name.
    default:
      std::fprintf(stream, "%c:\t", 'u');
      break;
  }
  // Sums and differences of two ints need more than an int.
  long long acoustic = static_cast<long long>(probability) - grammar_probability;
  // With probability -1200, grammar_probability -200 and duration 10, the scores print as -1200
  // -120 -200 -20 -1000 -100: each total is followed by its per-frame value, which integer
  // division truncates toward zero.
  std::fprintf(stream, " %d %d %d %d %d %lld %d %lld %lld %lld [%d] {%d}", NumChildren(), start_frame, end_frame,
               duration, probability, per_frame(probability, duration), grammar_probability,
               per_frame(grammar_probability, duration), acoustic, per_frame(acoustic, duration), posterior,
               confidence);
  // The optional marks follow the fixed fields, so those keep their positions whether or not the
  // marks are present.
  if (ppr_elements != nullptr) std::fprintf(stream, " (%d)", classes_per_frame);
  if (user_data != nullptr) std::fputs(" UD", stream);
  std::fputs("\n", stream);
}

void Segment::PrintOldStyle(std::FILE *stream) const {
  if (!IsValid(this)) {
    report_nonfatal_error("Segment::PrintOldStyle", "Invalid object\n");
    return;
  }
  if (type == SEGMENT_TYPE_WORD || type == SEGMENT_TYPE_PHONE || type == SEGMENT_TYPE_STATE) {
    std::fprintf(stream, "%s ", name.c_str());
  } else {
    // The placeholder keeps one word at the start of the line for a type outside the three above.
    std::fputs("<unknown_word> ", stream);
  }
  print_seconds(stream, "st", start_frame);
  print_seconds(stream, "t", end_frame);
  print_seconds(stream, "d", duration);
  std::fprintf(stream, "( p: %d ) ( g: %d ) ( a: %lld ) ( c: %d ) ( P: %d ) \n", probability, grammar_probability,
               static_cast<long long>(probability) - grammar_probability, confidence, posterior);
}

// Returns 1 for an empty segmentation, after the count line alone, and 0 after the whole block.
int SegmentInfo::PrintSummary(std::FILE *stream) const {
  std::fprintf(stream, "PrintSegmentInfo:  NumSegments = %d\n", static_cast<int>(segments.size()));
  if (segments.empty()) return 1;
  std::fprintf(stream, "PrintSegmentInfo:  StartFrame  = %d\n", start_frame);
  std::fprintf(stream, "PrintSegmentInfo:  EndFrame = %d\n", end_frame);
  std::fprintf(stream, "PrintSegmentInfo:  Duration = %d\n", duration);
  std::fprintf(stream, "PrintSegmentInfo:  Probability = %d\n", probability);
  std::fprintf(stream, "PrintSegmentInfo:  GrammarProbability = %d\n", grammar_probability);
  std::fprintf(stream, "PrintSegmentInfo:  Confidence = %d\n", confidence);
  std::fprintf(stream, "PrintSegmentation:  ConfidenceNumWords = %d\n", num_word_confidences);
  // The null test is part of the loop condition, so a missing array prints no entries whatever
  // num_word_confidences says.
  for (int i = 0; word_confidences != nullptr && i < num_word_confidences; ++i) {
    std::fprintf(stream, "PrintSegmentation:  Confidence[%d] = %d\n", i, word_confidences[i]);
  }
  std::fprintf(stream, "PrintSegmentInfo:  Posterior = %d\n", posterior);
  std::fprintf(stream, "PrintSegmentInfo:  HasWords = %d, NumWords = %d\n", num_words > 0 ? 1 : 0, num_words);
  std::fprintf(stream, "PrintSegmentInfo:  HasPhones = %d, NumPhones = %d\n", num_phones > 0 ? 1 : 0, num_phones);
  std::fprintf(stream, "PrintSegmentInfo:  HasStates = %d, NumStates = %d\n", num_states > 0 ? 1 : 0, num_states);
  return 0;
}

// Returns 1 without output for an invalid or incomplete segmentation. A nonzero status from
// PrintSummary is passed on and no tree follows.
int SegmentInfo::Print(std::FILE *stream) const {
  if (!IsValid(this) || !complete) return 1;
  int status = PrintSummary(stream);
  if (status != 0) return status;
  // Only segments reachable from a word through the child lists appear here; PrintOldStyle goes
  // through the flat segments list instead.
  for (const Segment *word : words) print_subtree(word, stream);
  return 0;
}

// Unlike Print, this treats an empty segments list as success: nothing is written and 0 comes
// back.
int SegmentInfo::PrintOldStyle(std::FILE *stream) const {
  if (!IsValid(this) || !complete) return 1;
  for (const Segment *segment : segments) segment->PrintOldStyle(stream);
  return 0;
}
