#pragma once
// Inputs for the pronunciation-scoring tests: grade trees, scoring configurations, priors files,
// segmentations of words with given phone posteriors and results with a given word count.

#include <string>
#include <vector>

#include "client/results/rec_result.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "client/scoring/pron_scoring.h"
#include "support/config_records.h"
#include "support/temp_dir.h"
#include "utilities/config.h"

namespace mivra_test {

inline const char kGradeAttributes[] = "class: 1,2,3,4,5.\npost: cont.\n";
// Grades 1 to 5 for posteriors below -5, from -5, -4, -3 and -2 on; each subtree of values at or
// above a threshold comes first.
inline const char kFiveGradeTree[] =
    "grade tree\n\n"
    "100000,10+10+10+10+10 = 50 (0,0) 0 100 1 -3\n"
    "100000,0+0+0+10+10 = 20 (0,0) 0 100 1 -2\n"
    "40000,0+0+0+0+10 = 10\n"
    "40000,0+0+0+10+0 = 10\n"
    "100000,10+10+10+0+0 = 30 (0,0) 0 100 1 -4\n"
    "40000,0+0+10+0+0 = 10\n"
    "100000,10+10+0+0+0 = 20 (0,0) 0 100 1 -5\n"
    "40000,0+10+0+0+0 = 10\n"
    "40000,10+0+0+0+0 = 10\n";
// One leaf whose counts are the distribution.
inline const char kFlatLeafTree[] = "h\nh\n40000,0.1+0.2+0.4+0.2+0.1 = 1\n";

struct WordSpec {
  const char *name;
  std::vector<int> posteriors;  // one phone each
  int frames_per_phone = 3;
};

// Words in order, each phone before its word, every phone `frames_per_phone` frames long; complete.
inline SegmentInfo *MakeSegmentation(const std::vector<WordSpec> &words) {
  SegmentInfo *info = SegmentInfoNew(20);
  int frame = 0;
  for (const WordSpec &w : words) {
    const int start = frame;
    for (std::size_t p = 0; p < w.posteriors.size(); ++p) {
      const std::string name = std::string(w.name) + "_p" + std::to_string(p);
      SegmentInfoAddSegment(info, name.c_str(), 0, SEGMENT_TYPE_PHONE, frame, frame + w.frames_per_phone - 1,
                            -300 * w.frames_per_phone, 0, 0, w.posteriors[p]);
      frame += w.frames_per_phone;
    }
    if (w.posteriors.empty()) frame += 2;
    SegmentInfoAddSegment(info, w.name, 0, SEGMENT_TYPE_WORD, start, frame - 1, -1000, -100, 0, 0);
  }
  SegmentInfoSetComplete(info);
  return info;
}

// One answer with `words` word confidences (the result's word count).
inline RecResult *MakeResult(const char *text, int words) {
  RecResult *result = RecResultNew();
  RRInternalSetNumAnswers(result, 1);
  RRInternalSetRes(result, 0, text, -1000, 70, nullptr);
  std::vector<int> confidences(static_cast<std::size_t>(words), 50);
  if (words > 0) RRInternalSetWordConfidence(result, 0, words, confidences.data());
  return result;
}

// Files of a scoring set-up in a directory of its own.
class ScoringFiles {
 public:
  ScoringFiles(const std::string &tree = kFiveGradeTree, const std::string &extra = "") {
    attributes_ = dir_.Write("grade.attr", kGradeAttributes);
    tree_ = dir_.Write("grade.tree", tree);
    config_ = dir_.Write("scoring.cfg", "Scoring.Attributes " + attributes_ + "\nScoring.Tree " + tree_ + "\n" + extra);
  }
  const std::string &config() const { return config_; }
  const std::string &attributes() const { return attributes_; }
  const std::string &tree() const { return tree_; }
  std::string Write(const std::string &name, const std::string &text) const { return dir_.Write(name, text); }

 private:
  TempDir dir_;
  std::string attributes_, tree_, config_;
};

struct ScoringDeleter {
  void operator()(PronScoring *scoring) const { ScoringFree(scoring); }
};
using ScoringPtr = std::unique_ptr<PronScoring, ScoringDeleter>;

struct SegmentationDeleter {
  void operator()(SegmentInfo *info) const { SegmentInfoDelete(info); }
};
using SegmentationPtr = std::unique_ptr<SegmentInfo, SegmentationDeleter>;

struct ResultDeleter {
  void operator()(RecResult *result) const { RecResultDelete(result); }
};
using ResultPtr = std::unique_ptr<RecResult, ResultDeleter>;

}  // namespace mivra_test
