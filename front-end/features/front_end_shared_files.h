#pragma once
// The front end's shared data files by kind: the window, the trimmed filterbank, the cosine
// transform and the single feature's binary tree. Each handle holds the object for as long as the
// feature that made it lives: a shared one stays in the pool, a private one is deleted with the
// handle.

#include "front-end/vq/binary_tree.h"
#include "front-end/dsp/float_vectors.h"
#include "front-end/features/shared_file_object.h"

template <class T>
class SharedFile {
 public:
  SharedFile() = default;
  ~SharedFile() {
    if (owned_) delete object_;
  }
  SharedFile(const SharedFile &) = delete;
  SharedFile &operator=(const SharedFile &) = delete;
  const T *get() const { return object_; }

 protected:
  void obtain(FrontEnd *front_end, const char *path, const SharedFileKind &kind, const char *reporter,
              T *(*read)(const char *), T *(*prepare)(T *)) {
    object_ = obtain_shared_file_object<T>(front_end, path, kind, reporter, read, prepare, &owned_);
  }

 private:
  T *object_ = nullptr;
  bool owned_ = false;
};

class SharedWindow : public SharedFile<FVector> {
 public:
  SharedWindow() = default;
  SharedWindow(FrontEnd *front_end, const char *path, const char *reporter) { open(front_end, path, reporter); }
  void open(FrontEnd *front_end, const char *path, const char *reporter);
};

// Channels keep only their weights from the first to the last non-zero one; the start bin moves
// past the leading zeros dropped. A channel of zeros only becomes empty with its start unchanged.
VectorOfOffsetFVector *trim_filterbank(VectorOfOffsetFVector *filterbank);

class SharedFilterbank : public SharedFile<VectorOfOffsetFVector> {
 public:
  void open(FrontEnd *front_end, const char *path, const char *reporter);
};

class SharedTransform : public SharedFile<VectorOfFVector> {
 public:
  void open(FrontEnd *front_end, const char *path, const char *reporter);
};

class SharedTree : public SharedFile<FrontEndBinaryTree> {
 public:
  void open(FrontEnd *front_end, const char *path, const char *reporter);
};
