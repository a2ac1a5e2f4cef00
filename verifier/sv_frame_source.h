#pragma once
// Where a verification kernel takes its feature vectors from: the "frame_single_feature" vectors
// of a record-based front end, or (for tests of the scoring and training logic) vectors given
// directly.

#include <vector>

struct ASDF;
struct F_VECTOR;
class ResourcePoolClient;
struct VoxiraConfig;

inline constexpr const char *kSvFeatureName = "frame_single_feature";

class SvFrameSource {
 public:
  virtual ~SvFrameSource() = default;
  virtual int sampling_rate() const = 0;
  // The frame's vector, or null when it cannot be delivered (yet).
  virtual const F_VECTOR *Frame(int frame) = 0;
  // No more samples come: the last frames become available.
  virtual void MarkEndOfData() = 0;
  // Ready for a new utterance.
  virtual void Reset() = 0;
  // The front end whose raw sample queue the claimant feeds; null for given vectors.
  virtual ASDF *front_end() { return nullptr; }
};

// Frames of a front end built from a front-end control file.
class SvFrontEndFrames : public SvFrameSource {
 public:
  ~SvFrontEndFrames() override;
  // 1 when the front end was built and has a sampling rate and the feature; 0 after the message
  // (under the function name given) otherwise.
  int Open(const char *control_file, VoxiraConfig *config, ResourcePoolClient *pool_client, const char *function);
  int sampling_rate() const override { return rate_; }
  const F_VECTOR *Frame(int frame) override;
  void MarkEndOfData() override;
  void Reset() override;
  ASDF *front_end() override { return front_end_; }

 private:
  ASDF *front_end_ = nullptr;
  int rate_ = 0;
};

// Frames given as vectors, all available at once; the end-of-data mark is recorded.
class SvGivenFrames : public SvFrameSource {
 public:
  explicit SvGivenFrames(int sampling_rate) : rate_(sampling_rate) {}
  ~SvGivenFrames() override;
  SvGivenFrames(const SvGivenFrames &) = delete;
  SvGivenFrames &operator=(const SvGivenFrames &) = delete;
  void Add(const std::vector<float> &values);
  int sampling_rate() const override { return rate_; }
  const F_VECTOR *Frame(int frame) override;
  void MarkEndOfData() override { ++end_marks_; }
  void Reset() override { ++resets_; }
  int end_marks() const { return end_marks_; }
  int resets() const { return resets_; }
  int size() const { return static_cast<int>(frames_.size()); }

 private:
  int rate_;
  std::vector<F_VECTOR *> frames_;
  int end_marks_ = 0;
  int resets_ = 0;
};
