#pragma once
// The four data files of a control file that records share through the resource pool: the
// window (FVectorRes), the cosine transform (VectorOfFVectorsRes), the filterbank
// (VectorOfOffsetFVectorsRes) and the single-feature binary tree with its file's checksum
// (BinaryTreeRes). Each holds the record-form object read from the file and frees it with
// itself; the pool keeps it for its whole life.
//
// The pool knows objects by identifier only, so each kind's identifier is its class name, ":"
// and the path: the same file loaded as two kinds (or by the feature classes, which pool their
// own objects under the bare path) gives two objects rather than a clash.

#include <string>

#include "front-end/vq/binary_tree.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/resource_pool.h"

template <class T, T *(*Read)(const char *), void (*Free)(T *)>
class RecordFileResource : public SharedResource {
 public:
  // Null when the reader refused the file (it has said why).
  static RecordFileResource *read(const char *path) {
    T *object = Read(path);
    return object != nullptr ? new RecordFileResource(object) : nullptr;
  }
  ~RecordFileResource() override { Free(object); }
  RecordFileResource(const RecordFileResource &) = delete;
  RecordFileResource &operator=(const RecordFileResource &) = delete;

  T *object;
  int checksum = 0;

 private:
  explicit RecordFileResource(T *read_object) : object(read_object) {}
};

using FVectorRes = RecordFileResource<F_VECTOR, read_f_vector_file, free_f_vector>;
using VectorOfFVectorsRes =
    RecordFileResource<VECTOR_OF_F_VECTORS, read_vector_of_f_vectors_file, free_vector_of_f_vectors>;
using VectorOfOffsetFVectorsRes = RecordFileResource<VECTOR_OF_OFFSET_F_VECTORS, read_vector_of_offset_f_vectors_file,
                                                     free_vector_of_offset_f_vectors>;
using BinaryTreeRes = RecordFileResource<BINARY_TREE, read_binary_tree_from_file, free_binary_tree>;

// The pool identifiers, by kind.
inline std::string fvector_res_identifier(const char *path) { return std::string("FVectorRes:") + path; }
inline std::string vector_of_fvectors_res_identifier(const char *path) {
  return std::string("VectorOfFVectorsRes:") + path;
}
inline std::string vector_of_offset_fvectors_res_identifier(const char *path) {
  return std::string("VectorOfOffsetFVectorsRes:") + path;
}
inline std::string binary_tree_res_identifier(const char *path) { return std::string("BinaryTreeRes:") + path; }
