#pragma once
// The front-end representation that serves features from a record-based front end built from a
// front-end control file. Feature names are the names of the record's compute structures; the
// feature index is the position of the name among those asked for.

#include "front-end/features/front_end.h"

class AsdfFrontEndRep : public FrontEndRep {
 public:
  // The record is created from the control file; check record() for none after construction.
  AsdfFrontEndRep(VoxiraConfig *config, ResourcePool *pool, const char *control_file);
  ~AsdfFrontEndRep() override;

  void reset_for_reuse() override;
  String get_state() override;
  int set_state(const String &state) override;
  int reset() override;
  int add_samples(int n, const short *samples) override;
  // Not served by this representation: they end the process (no caller of it uses them).
  int get_next_frame(float *out, int n, int advance) override;
  int length(int index) override;
  // 1 from set_end_of_data to the next reset: the scorer stops waiting for look-ahead frames.
  int end_of_data() override;
  // The index of the named structure, the same for the same name; -1 when the record has none.
  int get_feature_index(FrontEnd *front_end, const char *name, int capacity, int arg) override;
  void set_end_of_data() override;
  float *get_frame(FrontEnd *front_end, int index, int frame) override;
  int get_sampling_rate() override;
  // Both describe the single-feature tree, whatever the index.
  int get_checksum(int index) override;
  int count_leaves(int index) override;
  ASDF *get_asdf() override;

  ASDF *record() const { return asdf_; }
  // Capacity of the name list (grows by 32).
  int name_capacity() const { return names_.Count(); }

 private:
  void grow();

  ASDF *asdf_;
  int ended_ = 0;
  VectorOfPointers structures_;
  VectorOfPointers names_;  // own copies
  int requested_ = 0;
};
