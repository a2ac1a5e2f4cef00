#include "front-end/dsp/float_vectors.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "front-end/dsp/f_vector.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *VALUES_ACCOUNT = "FrontEnd";

// Reads one file of a given type for a given class, reporting under the class's constructor.
class VectorFileReader {
 public:
  VectorFileReader(const char *path, const char *reporter) : path_(path != nullptr ? path : ""), reporter_(reporter) {}
  ~VectorFileReader() {
    if (file_ != nullptr) std::fclose(file_);
    delete reader_;
  }
  VectorFileReader(const VectorFileReader &) = delete;
  VectorFileReader &operator=(const VectorFileReader &) = delete;

  // Opens the file and checks its type.
  bool open(long expected_type) {
    file_ = open_data_file(path_);
    if (file_ == nullptr) {
      report_nonfatal_error(reporter_, "can't open file \"%s\" to construct\n", path_);
      return false;
    }
    reader_ = new VectorTextReader(file_);
    long type = 0;
    if (!reader_->read_long(&type) || type != expected_type) {
      report_nonfatal_error(reporter_, "File: \"%s\" error in header: trying to read vector with wrong file type\n",
                            path_);
      return false;
    }
    return true;
  }

  // A count that the rest of the file can hold; `element` names the place in messages.
  bool count(int element, int *value) {
    long n = 0;
    if (!reader_->read_long(&n) || !reader_->plausible_count(n)) return fail(element);
    *value = static_cast<int>(n);
    return true;
  }

  bool integer(int element, int *value) {
    long n = 0;
    if (!reader_->read_long(&n) || n < -2147483647L - 1 || n > 2147483647L) return fail(element);
    *value = static_cast<int>(n);
    return true;
  }

  // A count, then that many floats, gathered before anything is allocated for them: from a pipe
  // a count is believed only as far as the values arrive.
  bool values(std::vector<float> *out) {
    int n = 0;
    if (!count(0, &n)) return false;
    try {
      for (int i = 0; i < n; ++i) {
        float value = 0.0f;
        if (!reader_->read_float(&value)) return fail(i);
        out->push_back(value);
      }
    } catch (const std::bad_alloc &) {
      return fail(static_cast<int>(out->size()));
    }
    return true;
  }

 private:
  bool fail(int element) {
    report_nonfatal_error(reporter_, "error in reading in vector from file \"%s\" at element %d\n", path_, element);
    return false;
  }

  const char *path_;
  const char *reporter_;
  std::FILE *file_ = nullptr;
  VectorTextReader *reader_ = nullptr;
};

// Reads the m members of a vector of vectors with read_one; null after freeing what was read.
template <typename Vectors, typename ReadOne>
Vectors *read_members(VectorFileReader &reader, ReadOne read_one) {
  int m = 0;
  if (!reader.count(0, &m)) return nullptr;
  auto *vectors = new Vectors();
  for (int i = 0; i < m; ++i) {
    auto *member = read_one();
    if (member == nullptr) {
      delete vectors;
      return nullptr;
    }
    vectors->Append(member);
  }
  return vectors;
}

}  // namespace

FloatValues::FloatValues(const float *values, int count) {
  if (count <= 0) return;
  values_ = static_cast<float *>(CALLOC(static_cast<std::size_t>(count), sizeof(float), VALUES_ACCOUNT));
  std::memcpy(values_, values, sizeof(float) * static_cast<std::size_t>(count));
  count_ = count;
}

FloatValues::~FloatValues() {
  if (values_ != nullptr) FREE(values_);
}

FVector *FVector::read(const char *path) {
  VectorFileReader reader(path, "FVector::FVector");
  std::vector<float> values;
  if (!reader.open(FILE_TYPE) || !reader.values(&values)) return nullptr;
  return new FVector(values.data(), static_cast<int>(values.size()));
}

VectorOfFVector *VectorOfFVector::read(const char *path) {
  VectorFileReader reader(path, "VectorOfFVector::VectorOfFVector");
  if (!reader.open(FILE_TYPE)) return nullptr;
  return read_members<VectorOfFVector>(reader, [&reader]() -> FVector * {
    std::vector<float> values;
    if (!reader.values(&values)) return nullptr;
    return new FVector(values.data(), static_cast<int>(values.size()));
  });
}

VectorOfOffsetFVector *VectorOfOffsetFVector::read(const char *path) {
  VectorFileReader reader(path, "VectorOfOffsetFVector::VectorOfOffsetFVector");
  if (!reader.open(FILE_TYPE)) return nullptr;
  return read_members<VectorOfOffsetFVector>(reader, [&reader]() -> OffsetFVector * {
    int offset = 0;
    std::vector<float> values;
    if (!reader.integer(0, &offset) || !reader.values(&values)) return nullptr;
    return new OffsetFVector(offset, values.data(), static_cast<int>(values.size()));
  });
}
