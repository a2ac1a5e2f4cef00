// Phone priors files of pronunciation scoring. A file that reads gives its phone classes to the
// per-phone analysis of a small segmentation, so that its priors and transitions meet the Viterbi
// pass and the frame posteriors.
#include <cstddef>
#include <cstdint>

#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "client/scoring/phone_analysis.h"
#include "client/scoring/pron_scoring.h"
#include "fuzz/fuzz_file.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  auto *scoring = new ("PronScoring") PronScoring;
  if (ScoringReadPriorsFile(scoring, path.c_str()) && scoring->num_phone_classes > 0) {
    const int classes = scoring->num_phone_classes;
    SegmentInfo *info = SegmentInfoNew(4);
    for (int d : {1, 4}) {
      SegmentInfoAddSegment(info, "ph", 0, SEGMENT_TYPE_PHONE, 0, d - 1, -5000, 0, 0, -100);
      Segment *phone = info->segments.back();
      SegmentAllocPPRElements(phone, classes);
      for (int e = 0; e < phone->num_ppr_elements; ++e) {
        const std::uint8_t byte = size > 0 ? data[static_cast<std::size_t>(e) % size] : 0;
        SegmentSetPPRElement(phone, e, byte == 0 ? -500000000 : -37 * static_cast<int>(byte) * (e % 7 + 1));
      }
      SegmentSetPPRIndex(phone, static_cast<int>(size % static_cast<std::size_t>(classes + 1)));
    }
    SegmentInfoAddSegment(info, "w", 0, SEGMENT_TYPE_WORD, 0, 3, -10000, 0, 0, 0);
    SegmentInfoSetComplete(info);
    scoring->segmentation = info;
    ScoringProcessSegments(scoring);
    char name[8];
    ScoringGetPhoneName(scoring, classes - 1, name, sizeof name);
  }
  ScoringFree(scoring);
  return 0;
}
