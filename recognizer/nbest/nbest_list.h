#pragma once
// The n-best hypotheses handed from the quick n-best search to the rescoring pass: a list of
// hypotheses, each a sentence with its phone segments, their first-pass spans and scores and what
// the second pass needs to decode them again. Scores here are floats.

#include <string>
#include <vector>

struct ObsDistribution;

inline constexpr float kNBestRescoreWhenAdded = -900900900.0f;
inline constexpr float kNBestNoRescore = -987654321.0f;
inline constexpr int kNBestTextLimit = 255;

class NBestSegment {
 public:
  explicit NBestSegment(const char *name) : name_(name != nullptr ? name : "") {}

  const char *name() const { return name_.c_str(); }
  int start_frame = 0;
  int end_frame = 0;
  float score = 0.0f;
  float grammar_score = 0.0f;
  // The phonetic model's per-state distributions for the rescoring pass (not owned); null when
  // the model has none there.
  ObsDistribution *const *distributions = nullptr;
  // Self 0, 0 to 1, self 1, 1 to 2, self 2.
  float transitions[5] = {};
  float exit_weight = 0.0f;
  // 0 for phones that carry no word and for pauses.
  float word_transition_weight = 0.0f;
  // Kept for the rescoring pass: the entry that decodes this segment, or null.
  void *rescore_link = nullptr;

  void SetWeights(const int transitions_in[5], int exit_weight_in);

 private:
  std::string name_;
};

class NBestHypothesis {
 public:
  explicit NBestHypothesis(int capacity) : capacity_(capacity < 0 ? 0 : capacity) {}
  ~NBestHypothesis();
  NBestHypothesis(const NBestHypothesis &) = delete;
  NBestHypothesis &operator=(const NBestHypothesis &) = delete;

  // Takes ownership; beyond the capacity the segment is deleted and 0 returned.
  int AddSegment(NBestSegment *segment);
  int count() const { return static_cast<int>(segments_.size()); }
  NBestSegment *segment(int i) const { return i >= 0 && i < count() ? segments_[i] : nullptr; }
  // Longer texts keep their first 255 characters.
  void SetText(const char *text);
  const char *text() const { return text_.c_str(); }
  void Print(const char *label) const;

  int num_frames = 0;
  float ac_prob = 0.0f;
  float lm_prob = 0.0f;
  float rescore = 0.0f;

 private:
  int capacity_;
  std::vector<NBestSegment *> segments_;
  std::string text_;
};

class NBestList {
 public:
  explicit NBestList(int capacity) : capacity_(capacity < 0 ? 0 : capacity) {}
  ~NBestList();
  NBestList(const NBestList &) = delete;
  NBestList &operator=(const NBestList &) = delete;

  // Sets the hypothesis' rescore to the "just added" value in either case; stores (and takes
  // ownership of) it only below the capacity, else returns 0 and the caller keeps it.
  int Add(NBestHypothesis *hypothesis);
  int count() const { return static_cast<int>(hypotheses_.size()); }
  NBestHypothesis *hypothesis(int i) const { return i >= 0 && i < count() ? hypotheses_[i] : nullptr; }
  float Rescore(int i) const;
  void Print(const char *title) const;

 private:
  int capacity_;
  std::vector<NBestHypothesis *> hypotheses_;
};

// The plain functions the grammar processor's n-best method and the rescoring pass use.
NBestList *NBestListCreate(int capacity);
void NBestListDelete(NBestList *list);
int NBestListAdd(NBestList *list, NBestHypothesis *hypothesis);
int NBestListCount(const NBestList *list);
float NBestListGetRescore(const NBestList *list, int i);
// The rescore plus 0.5, truncated towards zero.
int NBestListGetRoundedRescore(const NBestList *list, int i);
NBestHypothesis *NBestHypothesisCreate(int capacity);
void NBestHypothesisSetText(NBestHypothesis *hypothesis, const char *text);
int NBestHypothesisAddSegment(NBestHypothesis *hypothesis, NBestSegment *segment);
NBestSegment *NBestSegmentCreate(const char *name);
