#pragma once
// The pronunciation-scoring object: its configuration, the per-word records of the last scoring,
// the phone classes of the priors file and the work matrices of the per-phone analysis.

#include <string>
#include <unordered_map>
#include <vector>

#include "client/scoring/segment_data.h"
#include "utilities/logprob.h"
#include "utilities/memory.h"

class ClassificationTree;
struct RecResult;
struct Segment;
struct SegmentInfo;
struct VoxiraConfig;

inline constexpr int kScoringMaxPhones = 100;
inline constexpr LogProb kScoringNoScore = -500000000;

// How a tree turns a posterior into a grade.
enum ScoringTreeMapping { SCORING_DONT_SCORE = 0, SCORING_OPTIMUM = 1, SCORING_EXPECTED_VALUE = 2 };

struct ScoredWord {
  int segmentation_index = -1;
  Segment *segment = nullptr;  // in the scored copy
  std::string name;
  int num_phones = 0;
  float raw_posterior = 0.0f;
  float posterior = 0.0f;  // smoothed
  float raw_grade = 0.0f;
  float smoothed_grade = 0.0f;  // before rescaling
  float grade = 0.0f;           // final
  float weight = 0.0f;
  float deviation = 0.0f;
};

// One phone class of the priors file: its prior and its three-state model's transitions (stay 1,
// 1 to 2, stay 2, 2 to 3, stay 3, leave 3).
struct ScoringPhone {
  std::string name;
  float prior = 0.0f;
  LogProb log_prior = kScoringNoScore;
  int for_confidence_flag = 7;
  int transitions[6] = {};
};

struct PronScoring : AccountedObject {
  SegmentInfo *segmentation = nullptr;  // the scored copy, owned
  RecResult *result = nullptr;          // not owned
  ClassificationTree *tree = nullptr;
  VoxiraConfig *config = nullptr;  // the scoring configuration, owned
  int segment_flags = 0;           // "rec.SegmentResults"; bit value 2: per-frame phone scores
  int num_segmentation_words = 0;
  // One record per scored (non-pause) word; grows as needed.
  std::vector<ScoredWord> words;
  float sentence_posterior = 0.0f;
  float sentence_grade = 0.0f;
  int total_phones = 0;
  std::string mapping_text = "optimum";
  int mapping = SCORING_OPTIMUM;
  float threshold = 0.1f;
  float num_phones_weight = 5.0f;
  int smoothing = 0;
  float weighted_average = 0.0f;
  float max_word_grade = 0.0f;
  float min_word_grade = 0.0f;
  int lowest_grade = 1;
  int highest_grade = 0;
  // Phone name to class index; the number of classes is fixed when the priors file has been read.
  std::unordered_map<std::string, int> phone_map;
  int num_phone_classes = 0;
  ScoringPhone phones[kScoringMaxPhones];
  // Work matrices of the per-phone analysis; they only grow.
  IntMatrix *work[3] = {};
  int work_rows = -1;
};
