/*
 * Reads binary mixture records in sequence: compact ones, whose sums are re-estimated into
 * Gaussians on loading, full ones, whose values are taken from the file, and extended ones, also
 * as a labelled array. A mixture is a header followed by its Gaussians, and each of those starts
 * with type and dimension. Sizes from the file are held against the bytes left before memory is
 * taken for them. Every field must be read or stepped over, or the next record starts at the wrong
 * place. A failed reader frees what it built and leaves the stream where it stopped.
 */
#include "front-end/models/gaussian_records.h"

#include <cstddef>
#include <cstring>

#include "front-end/dsp/f_matrix.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/binary_io.h"
#include "utilities/c_locale.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// A negative count of bytes left means the size is unknown. The test then passes, and a short file
// shows up later as a failed read.
bool data_holds(std::FILE *stream, long long bytes) {
  const long long left = bytes_left_in_file(stream);
  return left < 0 || bytes <= left;
}

void cut_short(const char *function) {
  report_nonfatal_error(function, "record cut short or malformed\n");
}

// The header fields that some forms keep.
struct MixtureHeader {
  int m = 0;
  float *weights = nullptr;
  float *log_weights = nullptr;
  float extra1 = 0.0f;
  float *extras = nullptr;
  float extra2 = 0.0f;
};

// Resets the fields as well, so a caller left with a failed header holds no stale pointers and has
// nothing to free.
void free_header(MixtureHeader &h) {
  FREE(h.weights);
  FREE(h.log_weights);
  FREE(h.extras);
  h = MixtureHeader();
}

// Reads the count and the unused word, then either keeps the rest (keep) or steps over it. The
// count is checked against the data before anything of its size is allocated: the header and the
// smallest Gaussian record (type, dimension, two floats, two floats of one dimension) per entry.
bool read_mixture_header(std::FILE *stream, bool keep, MixtureHeader *h, const char *function) {
  std::int32_t m;
  std::int32_t unused;
  if (!read_record_int(stream, &m) || !read_record_int(stream, &unused)) return false;
  // The sum covers what follows the two words just read: three arrays of m floats, two single
  // floats and 24 bytes per Gaussian. For m = 2 that is 24 + 8 + 48 = 80 bytes. The 12LL and 24LL
  // make the products 64-bit.
  if (m < 0 || m > kMaxMixtureSize || !data_holds(stream, 12LL * m + 8 + 24LL * m)) {
    report_nonfatal_error(function, "mixture of %d Gaussians does not fit the file\n", static_cast<int>(m));
    return false;
  }
  h->m = m;
  // Weights, log weights, extras and the two single floats: for m = 2 that is 8 floats, or 32
  // bytes.
  if (!keep) return skip_floats(stream, 3L * m + 2);
  bool ok = true;
  // The order of these reads is the order on file. A short array is still returned allocated, so a
  // failure at any step goes through free_header.
  h->weights = fread_float_array(stream, m, nullptr, &ok);
  if (ok) h->log_weights = fread_float_array(stream, m, nullptr, &ok);
  if (ok) ok = read_record_float(stream, &h->extra1);
  if (ok) h->extras = fread_float_array(stream, m, nullptr, &ok);
  if (ok) ok = read_record_float(stream, &h->extra2);
  if (!ok) free_header(*h);
  return ok;
}

// Callers allocate from n and square it, so its range has to be settled here before they use it.
bool read_type_and_dimension(std::FILE *stream, std::int32_t *type, std::int32_t *n, const char *function) {
  if (!read_record_int(stream, type) || !read_record_int(stream, n)) return false;
  if (*type != DIAGONAL_COVARIANCE_TYPE_NUM && *type != FULL_COVARIANCE_TYPE_NUM) {
    report_nonfatal_error(function, "unknown covariance type %d\n", static_cast<int>(*type));
    return false;
  }
  if (*n < 1 || *n > kMaxGaussianDimension) {
    report_nonfatal_error(function, "Gaussian dimension %d out of range\n", static_cast<int>(*n));
    return false;
  }
  return true;
}

// The target must be non-null and hold n floats; with null the reader would allocate an array
// whose pointer is dropped here.
bool read_floats(std::FILE *stream, long n, float *into) {
  bool ok = true;
  fread_float_array(stream, n, into, &ok);
  return ok;
}

// A compact Gaussian: type, dimension, occupancy, constant (replaced), then the sums, which go
// into the mean and inverse-deviation arrays for re-estimation.
CONT_DIST *read_compact_gaussian(std::FILE *stream, const float *mean_bins, const float *inverse_deviation_bins,
                                 int num_bins) {
  const char *function = "read_compact_continuous_distribution";
  std::int32_t type;
  std::int32_t n;
  if (!read_type_and_dimension(stream, &type, &n, function)) return nullptr;
  const long long square = static_cast<long long>(n) * n;
  const long long second = type == DIAGONAL_COVARIANCE_TYPE_NUM ? n : square;
  // Occupancy and constant, n first-order sums, then the second-order sums. With n = 3 a diagonal
  // record needs 8 + 12 + 12 = 32 bytes, a full one 8 + 12 + 36 = 56.
  if (!data_holds(stream, 8 + 4LL * n + 4 * second)) return nullptr;
  CONT_DIST *g = alloc_zeroed_continuous_distribution(n);
  bool ok = read_record_float(stream, &g->occupancy) && read_record_float(stream, &g->constant) &&
            read_floats(stream, n, g->mean);
  if (ok && type == DIAGONAL_COVARIANCE_TYPE_NUM) {
    ok = read_floats(stream, n, g->inverse_deviations);
  } else if (ok) {
    g->type = FULL_COVARIANCE_TYPE_NUM;
    g->inverse_deviation_matrix = alloc_f_matrix(n, n);
    // The matrix is read as one run of n * n floats starting at row 0, which needs its rows to lie
    // next to each other in memory.
    ok = read_floats(stream, static_cast<long>(square), g->inverse_deviation_matrix[0]);
  }
  // Floored and never-winning Gaussians are kept; just the refusal of full covariance with data
  // drops the record, and with it the mixture being read.
  if (ok) ok = reestimate_continous_distribution_in_place(g) != REESTIMATE_UNSUPPORTED;
  if (!ok) {
    free_continuous_distribution(g);
    return nullptr;
  }
  // Has to follow re-estimation, because until then the two arrays hold sums and not the values to
  // be coded. With num_bins of 0 the Gaussian keeps its plain form.
  if (num_bins > 0) quantize_continuous_distribution(g, mean_bins, inverse_deviation_bins, num_bins);
  return g;
}

// Steps over exactly what read_compact_gaussian would read. With n = 3 that is 5 floats and then 3
// more for a diagonal record or 9 for a full one.
bool skip_compact_gaussian(std::FILE *stream) {
  const char *function = "read_skip_compact_continuous_distribution_vector_internals_v2";
  std::int32_t type;
  std::int32_t n;
  if (!read_type_and_dimension(stream, &type, &n, function)) return false;
  if (!skip_floats(stream, 2L + n)) return false;
  if (type == DIAGONAL_COVARIANCE_TYPE_NUM) return skip_floats(stream, n);
  report_warning(function, "This branch untested\n");
  return skip_floats(stream, static_cast<long>(n) * n);
}

// Without a table each component is read and owned by the mixture. With one, component k uses
// entry component_map[k]: the first use reads the Gaussian into the table, and later uses skip
// their own record and share the pointer. With a map of {4, 4}, component 0 fills table[4], and
// component 1 steps over its bytes and points to the same Gaussian.
CONT_DIST_VECTOR *read_compact(std::FILE *stream, const float *mean_bins, const float *inverse_deviation_bins,
                               int num_bins, const std::uint16_t *component_map, int map_size, CONT_DIST **table,
                               int table_size) {
  const char *function = "read_compact_continuous_distribution_vector";
  MixtureHeader header;
  if (!read_mixture_header(stream, false, &header, function)) {
    cut_short(function);
    return nullptr;
  }
  CONT_DIST_VECTOR *v = alloc_cont_dist_vector(header.m);
  // Set before the loop because the failure path frees the mixture, which must not take the
  // table's Gaussians with it.
  v->owns_gaussians = table == nullptr;
  for (int k = 0; k < v->m; ++k) {
    if (table == nullptr) {
      v->gaussians[k] = read_compact_gaussian(stream, mean_bins, inverse_deviation_bins, num_bins);
    } else if (k >= map_size || component_map[k] >= table_size) {
      // An untied component carries 65535, which lies beyond a table of up to 65535 entries. Its
      // slot stays null, so the test below gives up the whole mixture.
      report_nonfatal_error(function, "component %d has no unique Gaussian in the cluster table\n", k);
    } else if (table[component_map[k]] != nullptr) {
      // The record has to be stepped over even though it is not used, or the next component would
      // be read from the middle of it. If that fails the slot stays null.
      if (skip_compact_gaussian(stream)) v->gaussians[k] = table[component_map[k]];
    } else {
      v->gaussians[k] = read_compact_gaussian(stream, mean_bins, inverse_deviation_bins, num_bins);
      // After a failed read this stores null, so the entry still counts as unread.
      table[component_map[k]] = v->gaussians[k];
    }
    if (v->gaussians[k] == nullptr) {
      cut_short(function);
      // In the tied case, Gaussians already placed in the table remain there for its owner.
      free_cont_dist_vector(v);
      return nullptr;
    }
  }
  return v;
}

// Five arrays of n floats in the order on file, 20n bytes in total, which the caller has checked
// against the data.
bool read_full_arrays(std::FILE *stream, CONT_DIST *g) {
  const int n = g->n;
  if (!read_floats(stream, n, g->mean) || !read_floats(stream, n, g->variances) ||
      !read_floats(stream, n, g->inverse_deviations) || !read_floats(stream, n, g->first_order) ||
      !read_floats(stream, n, g->second_order))
    return false;
  const float v = g->variances[0];
  const float d = g->inverse_deviations[0];
  // Tells whether the variance array really holds deviations, by testing whether its first value
  // is the reciprocal of the first inverse deviation. With v = 2 and d = 0.5, v - 1/d is 0 and the
  // array is squared, giving 4; with v = 4 and d = 0.5 the difference is 2 and it is kept. For v
  // below d the reciprocal of v is compared instead, so 0.5 against 2 is squared to 0.25.
  // Dimension 0 decides for the whole array.
  if ((v >= d && v - 1.0f / d < 1e-5f) || (v < d && 1.0f / v - d < 1e-5f)) {
    report_warning("read_continuous_distribution_vector_internals", "squaring diag_cov_array for gaussian\n");
    for (int i = 0; i < n; ++i) g->variances[i] *= g->variances[i];
  }
  return true;
}

// The Gaussians of a full or extended mixture.
bool read_full_gaussians(std::FILE *stream, int m, CONT_DIST **gaussians) {
  for (int k = 0; k < m; ++k) {
    gaussians[k] = read_continuous_distribution(stream);
    // Gaussians read so far stay in their slots, and the caller frees them with the mixture.
    if (gaussians[k] == nullptr) return false;
  }
  return true;
}

// Slot arrays grown with their new slots null.
template <class T>
T *grow_slots(T *slots, int count, int grown) {
  T *bigger = static_cast<T *>(REALLOC(slots, sizeof(*slots) * static_cast<std::size_t>(grown), LABELED_ARRAY_ACCOUNT,
                                       sizeof(*slots) * static_cast<std::size_t>(count)));
  // Needs grown >= count, since a negative difference would become a huge size. The old pointer
  // must not be used after the call, as the array may have moved.
  std::memset(bigger + count, 0, sizeof(*slots) * static_cast<std::size_t>(grown - count));
  return bigger;
}

// A line of up to 64 characters holding the file type.
bool read_file_type_line(std::FILE *stream, long *type) {
  // Reading stops right after the line feed, so the binary count is next in the stream.
  char line[65];
  if (std::fgets(line, sizeof line, stream) == nullptr) return false;
  int value;
  if (!ScanIntC(line, &value)) return false;
  *type = value;
  return true;
}

}  // namespace

// The value may be used just after a true result; callers pass variables that are not set
// beforehand.
bool read_record_int(std::FILE *stream, std::int32_t *value) {
  return mi_fread(value, 4, 1, stream) == 1;
}

bool read_record_float(std::FILE *stream, float *value) {
  return mi_fread(value, 4, 1, stream) == 1;
}

// With a null array a new one is allocated, which the caller must free. It is returned even when
// the data ran short, with its tail unset, so a caller has to look at complete before using the
// values. A count of 0 or less reads nothing, counts as complete and still gives a non-null array.
float *fread_float_array(std::FILE *stream, long n, float *array, bool *complete) {
  if (n < 0) n = 0;
  if (array == nullptr)
    array = static_cast<float *>(MALLOC(static_cast<std::size_t>(n > 0 ? n : 1), sizeof(float), FRONT_END_ACCOUNT));
  const std::size_t got = n > 0 ? mi_fread(array, 4, static_cast<std::size_t>(n), stream) : 0;
  const bool whole = got == static_cast<std::size_t>(n);
  if (!whole)
    report_warning("fread_float_array", "Error in trying to read float array from file of length %ld, only read %ld", n,
                   static_cast<long>(got));
  if (complete != nullptr) *complete = whole;
  return array;
}

// Reads the bytes and drops them, so it also works on a stream that cannot seek, and a file that
// ends too early is noticed. For n = 100 the 400 bytes go in pieces of 256 and 144.
bool skip_floats(std::FILE *stream, long n) {
  if (n < 0) return false;
  unsigned char piece[256];
  long long left = 4LL * n;
  while (left > 0) {
    const std::size_t want = left < 256 ? static_cast<std::size_t>(left) : sizeof piece;
    if (std::fread(piece, 1, want, stream) != want) return false;
    left -= static_cast<long long>(want);
  }
  return true;
}

// The leading word counts bytes, not floats. A negative count is refused, and 0 skips nothing
// more.
bool skip_counted_block(std::FILE *stream) {
  std::int32_t c;
  if (!read_record_int(stream, &c) || c < 0) return false;
  unsigned char piece[256];
  long long left = c;
  while (left > 0) {
    const std::size_t want = left < 256 ? static_cast<std::size_t>(left) : sizeof piece;
    if (std::fread(piece, 1, want, stream) != want) return false;
    left -= static_cast<long long>(want);
  }
  return true;
}

CONT_DIST_VECTOR *read_compact_continuous_distribution_vector(std::FILE *stream, const float *mean_bins,
                                                              const float *inverse_deviation_bins, int num_bins) {
  return read_compact(stream, mean_bins, inverse_deviation_bins, num_bins, nullptr, 0, nullptr, 0);
}

CONT_DIST_VECTOR *read_tied_compact_continuous_distribution_vector(std::FILE *stream, const float *mean_bins,
                                                                   const float *inverse_deviation_bins,
                                                                   int num_bins, const std::uint16_t *component_map,
                                                                   int map_size, CONT_DIST **table, int table_size) {
  // A null table would make read_compact ignore the map and read untied Gaussians, so it is
  // stopped here.
  if (table == nullptr) report_fatal_error("read_tied_compact_continuous_distribution_vector", "no Gaussian table\n");
  return read_compact(stream, mean_bins, inverse_deviation_bins, num_bins, component_map, map_size, table,
                      table_size);
}

// Keeps nothing of the header, so there is nothing to free on either path. On success the stream
// stands just past the mixture.
bool skip_compact_continuous_distribution_vector(std::FILE *stream) {
  MixtureHeader header;
  if (!read_mixture_header(stream, false, &header, "read_skip_compact_continuous_distribution_vector_internals_v2"))
    return false;
  for (int k = 0; k < header.m; ++k)
    if (!skip_compact_gaussian(stream)) return false;
  return true;
}

// Takes the constant and the arrays as they are on file, with no re-estimation. A full-covariance
// record is refused before its data is read, so the stream is left inside it.
CONT_DIST *read_continuous_distribution(std::FILE *stream) {
  const char *function = "read_continuous_distribution";
  std::int32_t type;
  std::int32_t n;
  if (!read_type_and_dimension(stream, &type, &n, function)) return nullptr;
  if (type == FULL_COVARIANCE_TYPE_NUM) {
    report_nonfatal_error("create_continuous_distribution", "FULL_COVARIANCE_TYPE_NUM no longer supported\n");
    return nullptr;
  }
  // Two single floats and five arrays of n floats: 68 bytes for n = 3.
  if (!data_holds(stream, 8 + 20LL * n)) {
    cut_short(function);
    return nullptr;
  }
  CONT_DIST *g = alloc_zeroed_continuous_distribution(n);
  if (!read_record_float(stream, &g->occupancy) || !read_record_float(stream, &g->constant) ||
      !read_full_arrays(stream, g)) {
    cut_short(function);
    free_continuous_distribution(g);
    return nullptr;
  }
  return g;
}

CONT_DIST_VECTOR *read_continuous_distribution_vector(std::FILE *stream) {
  const char *function = "read_continuous_distribution_vector";
  MixtureHeader header;
  if (!read_mixture_header(stream, true, &header, function)) {
    cut_short(function);
    return nullptr;
  }
  CONT_DIST_VECTOR *v = alloc_cont_dist_vector(header.m);
  // The mixture takes over the header's arrays, so the header must not be freed from here on, and
  // a later failure releases them through the mixture.
  v->weights = header.weights;
  v->log_weights = header.log_weights;
  // The plain mixture has no field for the extras; the two single extra values are dropped too.
  FREE(header.extras);
  if (!read_full_gaussians(stream, v->m, v->gaussians)) {
    free_cont_dist_vector(v);
    return nullptr;
  }
  return v;
}

EXT_VECTOR_OF_CD_VECTORS *read_ext_vector_of_cd_vectors(std::FILE *stream) {
  const char *function = "read_ext_vector_of_cd_vectors";
  MixtureHeader header;
  if (!read_mixture_header(stream, true, &header, function)) {
    cut_short(function);
    return nullptr;
  }
  EXT_VECTOR_OF_CD_VECTORS *v = alloc_ext_vector_of_cd_vectors(header.m);
  // The allocator has already made default arrays. They are released before the pointers are
  // replaced by the header's, or they would leak.
  FREE(v->weights);
  FREE(v->log_weights);
  FREE(v->occupancies);
  v->weights = header.weights;
  v->log_weights = header.log_weights;
  v->weight_exponent = header.extra1;
  v->occupancies = header.extras;
  v->total_occupancy = header.extra2;
  if (!read_full_gaussians(stream, v->m, v->gaussians)) {
    free_ext_vector_of_cd_vectors(v);
    return nullptr;
  }
  return v;
}

// Reads from the given stream, which stays open for the caller, or else opens the path and closes
// it again. The result is null on failure, and labels is written on success alone.
EXT_VECTOR_OF_CD_VECTORS **read_labeled_array_of_vector_of_cont_dist_vectors(const char *path, int *count,
                                                                            char ***labels, std::FILE *stream) {
  const char *function = "read_labeled_array_of_vector_of_cont_dist_vectors";
  std::FILE *file = stream != nullptr ? stream : open_data_file(path);
  if (file == nullptr) return nullptr;
  const char *name = path != nullptr ? path : "(stream)";
  long type = 0;
  const bool have_type = read_file_type_line(file, &type);
  std::int32_t c = 0;
  EXT_VECTOR_OF_CD_VECTORS **mixtures = nullptr;
  char **names = nullptr;
  bool ok = read_record_int(file, &c);
  // Set as soon as it is read, before the type and the count are judged, so after a failure it
  // says nothing about the result.
  if (ok) *count = c;
  if (!have_type || type != kLabeledMixtureArrayFileType) {
    report_nonfatal_error(function, "error in header: trying to read vector with wrong file type %s\n", name);
    ok = false;
  } else if (!ok) {
    cut_short(function);
  } else if (c < 0 || !data_holds(file, 20LL * c)) {
    // Each entry takes at least a label length and a mixture header.
    report_nonfatal_error(function, "%d entries do not fit the file %s\n", static_cast<int>(c), name);
    ok = false;
  }
  int slots = 0;
  if (ok) {
    // Slots start null, so a failure part way frees what was filled whatever entry it stopped at.
    // From a stream of unknown size the count is believed only as far as entries arrive.
    slots = bytes_left_in_file(file) >= 0 ? (c > 0 ? c : 1) : (c > 0 && c < 1024 ? c : 1024);
    // An array of no entries still gets slots, so its result is non-null and can be told from a
    // failure.
    mixtures = static_cast<EXT_VECTOR_OF_CD_VECTORS **>(
        CALLOC(static_cast<std::size_t>(slots), sizeof(*mixtures), LABELED_ARRAY_ACCOUNT));
    names = static_cast<char **>(CALLOC(static_cast<std::size_t>(slots), sizeof(*names), LABELED_ARRAY_ACCOUNT));
    for (int i = 0; ok && i < c; ++i) {
      if (i == slots) {
        // Doubles until that would pass c, then goes straight to c. With c = 3000 and an unknown
        // size, the slots go 1024, 2048, 3000. Comparing with c / 2 keeps 2 * slots from
        // overflowing.
        const int grown = slots <= c / 2 ? 2 * slots : c;
        mixtures = grow_slots(mixtures, slots, grown);
        names = grow_slots(names, slots, grown);
        slots = grown;
      }
      std::int32_t length;
      // The length is bounded before one is added to it and memory is taken. It counts the bytes
      // of the label without a terminator, which is added below.
      if (!read_record_int(file, &length) || length < 0 || length >= kMaxMixtureLabelLength ||
          !data_holds(file, length)) {
        report_nonfatal_error(function, "bad label length in entry %d of %s\n", i, name);
        ok = false;
        break;
      }
      // Stored in its slot before the text is read, so a short read still gets it freed.
      names[i] = static_cast<char *>(MALLOC(1, static_cast<std::size_t>(length) + 1, LABELED_ARRAY_ACCOUNT));
      names[i][length] = '\0';
      if (length > 0 &&
          std::fread(names[i], 1, static_cast<std::size_t>(length), file) != static_cast<std::size_t>(length)) {
        cut_short(function);
        ok = false;
        break;
      }
      mixtures[i] = read_ext_vector_of_cd_vectors(file);
      ok = mixtures[i] != nullptr;
    }
  }
  if (stream == nullptr) std::fclose(file);
  if (!ok) {
    // Passes slots and not c, because the arrays may be shorter than the count in the file. When
    // the header itself failed, slots is 0 and both arrays are null.
    free_labeled_array_of_vector_of_cont_dist_vectors(mixtures, names, slots);
    return nullptr;
  }
  *labels = names;
  return mixtures;
}

void free_labeled_array_of_vector_of_cont_dist_vectors(EXT_VECTOR_OF_CD_VECTORS **mixtures, char **labels,
                                                       int count) {
  // The count may run past the filled entries as long as the slots exist and are null there;
  // either array may be null as a whole.
  for (int i = 0; i < count; ++i) {
    if (mixtures != nullptr) free_ext_vector_of_cd_vectors(mixtures[i]);
    if (labels != nullptr) FREE(labels[i]);
  }
  FREE(mixtures);
  FREE(labels);
}
