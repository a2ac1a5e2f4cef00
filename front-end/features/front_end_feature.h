#pragma once
// The base of every feature of the name-keyed front end, and the factories that create features
// by name. A feature keeps its most recent frames in a ring and computes later frames on demand,
// in strictly increasing order from frame 0 after each reset, pulling what it needs from the
// features it reads.

#include "front-end/features/named_object.h"
#include "utilities/containers.h"
#include "utilities/memory.h"

class FrontEnd;
class FrontEndFeature;

// A factory registered under one feature name. `create` gives a new feature with a ring of at
// least `capacity` frames, or null when the feature cannot be made (an input or a setting it
// needs is missing, or the feature's class is not part of this build).
class FrontEndFeatureType : public NamedObject {
 public:
  using Creator = FrontEndFeature *(*)(FrontEnd *front_end, int capacity);

  FrontEndFeatureType(const char *name, Creator creator, NamedObjectTable *table)
      : NamedObject(name, table), creator_(creator) {}
  ~FrontEndFeatureType() override = default;

  virtual FrontEndFeature *create(FrontEnd *front_end, int capacity);

 private:
  Creator creator_;
};

class FrontEndFeature : public AccountedObject {
 public:
  // A capacity of 0 is raised to 1: a ring must hold at least one frame.
  FrontEndFeature(int integer_valued, int element_size, int capacity, int dimension);
  virtual ~FrontEndFeature();
  FrontEndFeature(const FrontEndFeature &) = delete;
  FrontEndFeature &operator=(const FrontEndFeature &) = delete;

  // Writes frame `frame` into `out` and returns `out`, or null when it cannot be computed yet.
  virtual void *compute(FrontEnd *front_end, int frame, void *out) = 0;
  // Where frame `frame` lives in the ring.
  virtual void *frame_address(int frame);
  // What a feature carries across utterances is cleared here (at each hand-out by the pool).
  virtual void reset_for_reuse() {}
  // Empties the ring: the next frame computed is frame 0.
  virtual void reset();
  virtual String get_state();
  virtual int set_state(const String &state);
  virtual int get_checksum();
  virtual int count_leaves();

  // Frame `frame` from the ring, computing forward to it when it is newer than what the ring
  // holds; null when it is older than the ring holds or cannot be computed yet (the frames
  // computed before stay in the ring).
  void *get_frame(FrontEnd *front_end, int frame);
  // Sets the ring's size (a capacity of 0 is raised to 1) and allocates it; the ring counters
  // are left as they are.
  void allocate(int capacity, int dimension);

  // The frame's values: floats, or 32-bit integers when integer_valued is 1. Reading the
  // integers goes through this copy, never through a float pointer.
  static int frame_int(const void *frame, int index);

  int arg = 0;
  unsigned char *buffer = nullptr;
  int capacity = 0;
  int dimension = 0;
  int element_size = 4;
  const char *name = nullptr;
  int integer_valued = 0;
  int first = 0;
  int count = 0;
  int offset = 0;
  int stride = 0;
};

// The creator of a feature class whose objects are made empty and then built from the front
// end's settings and inputs: null, after the class's own messages, when building fails.
template <class T, class... Args>
FrontEndFeature *create_front_end_feature(FrontEnd *front_end, int capacity, Args... args) {
  T *feature = new ("FrontEnd") T(args...);
  if (!feature->build(front_end, capacity)) {
    delete feature;
    return nullptr;
  }
  return feature;
}
