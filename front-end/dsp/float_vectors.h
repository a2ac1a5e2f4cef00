#pragma once
// Float-vector objects of the feature classes, read from text vector files and shared read-only
// through the resource pool under their file names: a vector (file type 0), a vector of vectors
// (type 1) and a vector of offset vectors (type 2), whose members each carry the index of the
// larger array that their first value applies to.
//
// A file that can't be opened, has another type, or holds a value or count that can't be read is
// refused with a NON-FATAL error and null. Values are charged to the account "FrontEnd".

#include <vector>

#include "utilities/resource_pool.h"

// The values of one vector.
class FloatValues {
 public:
  FloatValues() = default;
  FloatValues(const float *values, int count);
  virtual ~FloatValues();
  FloatValues(const FloatValues &) = delete;
  FloatValues &operator=(const FloatValues &) = delete;

  int Count() const { return count_; }
  float operator[](int i) const { return values_[i]; }
  const float *Data() const { return values_; }

 private:
  float *values_ = nullptr;
  int count_ = 0;
};

class FVector : public SharedResource, public FloatValues {
 public:
  static constexpr int FILE_TYPE = 0;
  static FVector *read(const char *path);
  FVector(const float *values, int count) : FloatValues(values, count) {}
};

class OffsetFVector : public FloatValues {
 public:
  static constexpr int TYPE_CODE = 3;
  OffsetFVector(int first_index, const float *values, int count) : FloatValues(values, count), offset(first_index) {}
  int offset;
};

// Owns its members.
template <typename Member>
class VectorOfMembers {
 public:
  VectorOfMembers() = default;
  virtual ~VectorOfMembers() {
    for (Member *member : members_) delete member;
  }
  VectorOfMembers(const VectorOfMembers &) = delete;
  VectorOfMembers &operator=(const VectorOfMembers &) = delete;

  int Count() const { return static_cast<int>(members_.size()); }
  const Member &operator[](int i) const { return *members_[static_cast<std::size_t>(i)]; }
  void Append(Member *member) { members_.push_back(member); }

 private:
  std::vector<Member *> members_;
};

class VectorOfFVector : public SharedResource, public VectorOfMembers<FVector> {
 public:
  static constexpr int FILE_TYPE = 1;
  static VectorOfFVector *read(const char *path);
};

class VectorOfOffsetFVector : public SharedResource, public VectorOfMembers<OffsetFVector> {
 public:
  static constexpr int FILE_TYPE = 2;
  static VectorOfOffsetFVector *read(const char *path);
};
