// Gaussian and mixture records from arbitrary bytes: every record reader over one stream.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "front-end/models/gaussian_records.h"
#include "utilities/messages.h"

// Runs each record reader in turn over one in-memory stream of the input and frees what it
// returns. The rewind between readers starts each at the first byte and clears the end-of-file or
// error state the previous one left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  if (size == 0) return 0;
  // The stream is opened for reading only, so the const_cast never leads to a write into the
  // input.
  std::FILE *stream = fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
  if (stream == nullptr) return 0;
  int count = 0;
  char **labels = nullptr;
  EXT_VECTOR_OF_CD_VECTORS **array = read_labeled_array_of_vector_of_cont_dist_vectors(nullptr, &count, &labels, stream);
  if (array != nullptr) free_labeled_array_of_vector_of_cont_dist_vectors(array, labels, count);
  std::rewind(stream);
  free_cont_dist_vector(read_compact_continuous_distribution_vector(stream, nullptr, nullptr, 0));
  std::rewind(stream);
  const float bins[] = {-1.0f, 0.0f, 1.0f};
  free_cont_dist_vector(read_compact_continuous_distribution_vector(stream, bins, bins, 3));
  std::rewind(stream);
  CONT_DIST *table[4] = {};
  // Six map entries index the four table slots, with 0 and 1 repeated, so two positions can share
  // one distribution. The slots are freed separately, after the vector.
  const std::uint16_t map[] = {0, 1, 2, 3, 0, 1};
  free_cont_dist_vector(read_tied_compact_continuous_distribution_vector(stream, nullptr, nullptr, 0, map, 6, table, 4));
  for (CONT_DIST *g : table) free_continuous_distribution(g);
  std::rewind(stream);
  skip_compact_continuous_distribution_vector(stream);
  std::rewind(stream);
  free_cont_dist_vector(read_continuous_distribution_vector(stream));
  std::rewind(stream);
  free_ext_vector_of_cd_vectors(read_ext_vector_of_cd_vectors(stream));
  std::fclose(stream);
  return 0;
}
