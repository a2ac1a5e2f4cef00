#pragma once
// The front end: a pooled handle over one representation that turns the 16-bit samples of an
// utterance into numbered frames of named features, computed on demand.
//
// The default representation (FrontEndRep) builds its features by name through a table of
// feature factories (the feature registry, given by whoever builds it); each feature's position
// in its list is the feature index that callers use. The record-based representation derives
// from FrontEndRep and serves the same operations. FrontEndCreate (front_end_factory.h) builds
// the representation that a package asks for.
//
// Frame values are 32-bit: floats for most features, 32-bit integers for the quantising ones,
// all returned through float*. Read integer values with FrontEndFeature::frame_int (or memcpy /
// std::bit_cast), never by dereferencing the float pointer.

#include "utilities/containers.h"
#include "utilities/resource_pool.h"

struct ASDF;
struct LBUF;
class NamedObjectTable;
struct VoxiraConfig;
class FrontEnd;
class FrontEndFeature;

// Owns the byte queue of raw 16-bit samples (an LBUF named "Raw Sample Queue").
class RawSampleQueue : public PooledResource {
 public:
  // A block size of 0 keeps the buffer's default.
  explicit RawSampleQueue(int block_size);
  ~RawSampleQueue() override;
  RawSampleQueue(const RawSampleQueue &) = delete;
  RawSampleQueue &operator=(const RawSampleQueue &) = delete;
  // Empties the queue.
  void reset_for_reuse() override;

  LBUF *queue;
};

class FrontEndRep {
 public:
  // Features are made by the factories of the table (FrontEndFeatureType entries); without one,
  // only a derived representation serves feature names.
  FrontEndRep(VoxiraConfig *config, ResourcePool *pool, int block_size, NamedObjectTable *feature_types = nullptr);
  virtual ~FrontEndRep();
  FrontEndRep(const FrontEndRep &) = delete;
  FrontEndRep &operator=(const FrontEndRep &) = delete;

  virtual void reset_for_reuse();
  virtual String get_state();
  // 1, or 0 when a feature refuses the state (reported NON-FATAL with the feature's name).
  virtual int set_state(const String &state);
  virtual int reset();
  virtual int add_samples(int n, const short *samples);
  virtual int get_next_frame(float *out, int n, int advance);
  virtual int get_feature_index(FrontEnd *front_end, const char *name, int capacity, int arg);
  virtual int end_of_data();
  virtual void set_end_of_data();
  // The accessors by feature index give null or 0 for an index that was never returned.
  virtual float *get_frame(FrontEnd *front_end, int index, int frame);
  virtual int length(int index);
  virtual int get_sampling_rate();
  virtual int get_checksum(int index);
  virtual int count_leaves(int index);
  virtual ASDF *get_asdf();

  ResourcePool *pool() const { return pool_; }
  VoxiraConfig *config() const { return config_; }
  // The number of features in the list, and the feature at an index (null when out of range).
  int feature_count() const { return features_.Count(); }
  FrontEndFeature *feature(int index) const;
  // Samples waiting in the queue.
  int queued_samples() const;

 private:
  RawSampleQueue *queue_holder_;
  NamedObjectTable *feature_types_;
  VoxiraConfig *config_;
  VectorOfPointers features_;
  int rate_ = 0;
  int end_of_data_ = 0;
  ResourcePool *pool_;
  VectorOf<short> scratch_;
};

class FrontEnd : public PooledResource {
 public:
  // Takes ownership of the representation.
  explicit FrontEnd(FrontEndRep *rep);
  ~FrontEnd() override;
  FrontEnd(const FrontEnd &) = delete;
  FrontEnd &operator=(const FrontEnd &) = delete;

  // The pool identifier: "FrontEnd:" and the control file name, then ":" and the value text of
  // each front-end setting that is set, in a fixed order.
  static String identifier(VoxiraConfig *config, const char *control_file);

  void reset_for_reuse() override;

  int add_samples(int n, const short *samples) { return rep_->add_samples(n, samples); }
  int reset() { return rep_->reset(); }
  int get_next_frame(float *out, int n, int advance) { return rep_->get_next_frame(out, n, advance); }
  int get_feature_index(const char *name, int capacity, int arg) {
    return rep_->get_feature_index(this, name, capacity, arg);
  }
  float *get_frame(int index, int frame) { return rep_->get_frame(this, index, frame); }
  int length(int index) { return rep_->length(index); }
  int end_of_data() { return rep_->end_of_data(); }
  void set_end_of_data() { rep_->set_end_of_data(); }
  int get_sampling_rate() { return rep_->get_sampling_rate(); }
  int get_checksum(int index) { return rep_->get_checksum(index); }
  int count_leaves(int index) { return rep_->count_leaves(index); }
  ASDF *get_asdf() { return rep_->get_asdf(); }
  String get_state() { return rep_->get_state(); }
  int set_state(const String &state) { return rep_->set_state(state); }
  ResourcePool *pool() { return rep_->pool(); }
  FrontEndRep *rep() { return rep_; }

  // Mandatory settings of the features: false after the NON-FATAL "Couldn't get Voxira
  // parameter: <name>" under the caller's name when the setting cannot be read.
  bool get_int(const char *name, const char *reporter, int *value);
  bool get_float(const char *name, const char *reporter, float *value);
  bool get_string(const char *name, const char *reporter, String *value);
  // Optional settings: the configuration getter's status (0 when found); the value is written
  // only when found, so the caller's initial value is the default.
  int try_get_int(const char *name, int *value);
  int try_get_float(const char *name, float *value);

 private:
  FrontEndRep *rep_;
};
