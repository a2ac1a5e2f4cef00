/*
 * Keeps named feature streams, each a compute function with a ring of its latest frames, and
 * computes frames on demand. A read by name finds the structure and returns the frame if the ring
 * holds it; otherwise the compute function runs for each frame after the newest one up to the
 * frame wanted. Reads must move forward, because a frame that has left its ring is refused. The
 * record owns its structures, their names and the queue of raw samples. Starting again at frame 0
 * takes a reset of the structures and, by a separate call, one of the queue.
 */
#include "front-end/record/asdf.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "front-end/record/asdf_sample_queue.h"
#include "front-end/vq/binary_tree.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/vq/weighted_vq.h"
#include "utilities/hash_table.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/string_utils.h"

namespace {

constexpr int NAME_TABLE_SIZE = 1000;

// The format must contain exactly one %s.
void print_error_line(const char *format, const char *text) {
  std::fprintf(stderr, format, text);
  std::fflush(stderr);
}

// Gives null for an unknown type. The result must be released by free_value_vector with the same
// type, which picks the matching free function.
void *new_value_vector(int type, int length, const char *name) {
  switch (type) {
    case CS_FLOAT_VALUES:
      return alloc_named_f_vector(length, name);
    case CS_I16_VALUES:
      return alloc_i16_vector(length, name);
    case CS_I32_VALUES:
    case CS_I32_SECOND_VALUES:
      return alloc_i32_vector(length, name, type);
    default:
      return nullptr;
  }
}

void free_value_vector(int type, void *vector) {
  switch (type) {
    case CS_FLOAT_VALUES:
      free_f_vector(static_cast<F_VECTOR *>(vector));
      break;
    case CS_I16_VALUES:
      free_i16_vector(static_cast<I16_VECTOR *>(vector));
      break;
    case CS_I32_VALUES:
    case CS_I32_SECOND_VALUES:
      free_f_vector(static_cast<I32_VECTOR *>(vector));
      break;
    default:
      break;
  }
}

// Copies only as many values as both vectors have, so a source of 13 values fills the first 13 of
// a target of 39 and the rest keep their old contents. The lengths are not changed.
template <class Vector>
void copy_values(const void *from, void *to) {
  const auto *source = static_cast<const Vector *>(from);
  auto *target = static_cast<Vector *>(to);
  const int n = source->length < target->length ? source->length : target->length;
  if (n > 0) std::memcpy(target->values, source->values, static_cast<std::size_t>(n) * sizeof *target->values);
}

// The values of `from` that fit `to`, both of the value type.
void copy_value_vector(int type, const void *from, void *to) {
  switch (type) {
    case CS_FLOAT_VALUES:
      copy_values<F_VECTOR>(from, to);
      break;
    case CS_I16_VALUES:
      copy_values<I16_VECTOR>(from, to);
      break;
    default:
      copy_values<I32_VECTOR>(from, to);
      break;
  }
}

void run_hook(void (*hook)(ASDF *), ASDF *record) {
  if (hook != nullptr) hook(record);
}

bool known_value_type(int type) {
  return type == CS_FLOAT_VALUES || type == CS_I16_VALUES || type == CS_I32_VALUES || type == CS_I32_SECOND_VALUES;
}

}  // namespace

void init_fe_fast_cs(FE_FAST_CS *fast) { std::memset(fast, 0, sizeof *fast); }

void init_fe_func_data(FE_FUNC_DATA *data) { std::memset(data, 0, sizeof *data); }

// The names are kept twice: the table finds a structure by its name, and the list gives an order
// to walk when resetting or freeing. A queue that cannot be made brings only a warning, and the
// record is still returned.
ASDF *create_asdf() {
  auto *record = static_cast<ASDF *>(CALLOC(1, sizeof(ASDF), FRONT_END_ACCOUNT));
  init_fe_fast_attrib(&record->attributes);
  record->names = make_string_hash("asdf compted", NAME_TABLE_SIZE);
  record->name_list = make_list(NAME_TABLE_SIZE);
  init_fe_fast_cs(&record->fast);
  init_fe_func_data(&record->function_data);
  record->queue = FeRawSampleQueueNew();
  if (record->queue == nullptr) report_warning("create_asdf", "Couldn't create raw sample queue.\n");
  return record;
}

void free_asdf(ASDF *record) {
  if (record == nullptr) return;
  // Unbinds the scale names first: they point at structures freed below.
  run_hook(record->vtn_hooks.release, record);
  free_fe_fast_attrib(&record->attributes);
  // Every structure is in the name list once; the table only maps names to them.
  if (record->name_list != nullptr) {
    for (int i = 0; i < record->name_list->count; ++i) {
      int found = 0;
      auto *cs = reinterpret_cast<COMPUTE_STRUCT *>(
          get_string_hash(static_cast<const char *>(record->name_list->items[i]), record->names, &found));
      if (found && cs != nullptr) free_compute_struct(cs);
    }
  }
  // Only now can the table go, since the loop above looks up each structure through it. The list's
  // strings are copies of their own and are freed separately from the names inside the structures.
  free_string_hash(record->names);
  for (int i = 0; record->name_list != nullptr && i < record->name_list->count; ++i) {
    FREE(record->name_list->items[i]);
  }
  free_list(record->name_list);
  FeRawSampleQueueFree(record->queue);
  // These two hooks run when the structures, the names and the queue are already gone, so they
  // must not use them. The record itself is still allocated.
  run_hook(record->lookahead_hooks.release, record);
  run_hook(record->mpvtn_hooks.release, record);
  FE_FUNC_DATA &data = record->function_data;
  free_f_vector(data.spectrum_scratch);
  for (int i = 0; i < 2; ++i) {
    free_f_vector(data.delta_cepstrum_scratch[i]);
    free_f_vector(data.delta_delta_cepstrum_scratch[i]);
    free_f_vector(data.delta_energy_scratch[i]);
    free_f_vector(data.delta_delta_energy_scratch[i]);
  }
  FREE(record);
}

// Empties every ring without freeing anything, so the next read computes from frame 0 into the
// same vectors. The raw sample queue is not touched directly here; AsdfResetRawSampleQueue does
// that.
void reset_asdf(ASDF *record) {
  if (record == nullptr || record->name_list == nullptr) return;
  for (int i = 0; i < record->name_list->count; ++i) {
    const auto *name = static_cast<const char *>(record->name_list->items[i]);
    int found = 0;
    auto *cs = reinterpret_cast<COMPUTE_STRUCT *>(get_string_hash(name, record->names, &found));
    if (found && cs != nullptr) {
      cs->first = 0;
      cs->count = 0;
      cs->offset = 0;
    } else {
      report_nonfatal_error("reset_asdf", "Compute method vanished for feature %s; ignoring\n", name);
    }
  }
  run_hook(record->lookahead_hooks.reset, record);
  run_hook(record->mpvtn_hooks.reset, record);
  run_hook(record->vtn_hooks.reset, record);
}

// The record owns the result, which free_asdf releases. The ring size must be at least 1 because
// frames are mapped to slots by a remainder; a length of 0 is accepted.
COMPUTE_STRUCT *new_compute_struct(ASDF *record, ComputeFunction compute, int ring_size, const char *name,
                                   int value_type, int length) {
  if (record == nullptr || name == nullptr || ring_size < 1 || length < 0) {
    std::fprintf(stderr, "Not enough mem for COMPUTE_STRUCT\n");
    std::fflush(stderr);
    return nullptr;
  }
  int exists = 0;
  get_string_hash(name, record->names, &exists);
  if (exists) {
    // Structures are freed through the list of names: a second one of a name would be lost.
    print_error_line("compute structure %s exists already\n", name);
    return nullptr;
  }
  auto *cs = static_cast<COMPUTE_STRUCT *>(CALLOC(1, sizeof(COMPUTE_STRUCT), FRONT_END_ACCOUNT));
  cs->value_type = value_type;
  cs->name = STRDUP(name);
  cs->ring_size = ring_size;
  cs->compute = compute;
  cs->length = length;
  if (known_value_type(value_type)) {
    cs->ring = static_cast<void **>(CALLOC(static_cast<std::size_t>(ring_size), sizeof(void *), FRONT_END_ACCOUNT));
    for (int i = 0; i < ring_size; ++i) cs->ring[i] = new_value_vector(value_type, length, cs->name);
  } else {
    // Without a ring every read of the structure gives none.
    std::fprintf(stderr, "unknown type not implemented: %d\n", value_type);
    std::fflush(stderr);
  }
  put_string_hash(cs->name, reinterpret_cast<std::intptr_t>(cs), 1, record->names);
  // The list gets its own copy, because free_asdf frees the structure's name before it frees the
  // list.
  add_to_list_fcn(STRDUP(name), record->name_list);
  // gsf_read tries this structure first, before it searches the table.
  record->last_created = cs;
  return cs;
}

// Does not remove the structure from the table or the list of its record, so it suits only a
// record that is being taken down or a structure that no record knows.
void free_compute_struct(COMPUTE_STRUCT *cs) {
  if (cs == nullptr) return;
  if (!known_value_type(cs->value_type)) {
    std::fprintf(stderr, "unknown type not implemented: %d\n", cs->value_type);
    std::fflush(stderr);
  }
  if (cs->ring != nullptr) {
    for (int i = 0; i < cs->ring_size; ++i) free_value_vector(cs->value_type, cs->ring[i]);
    FREE(cs->ring);
  }
  FREE(cs->name);
  FREE(cs);
}

COMPUTE_STRUCT *find_compute_structure(ASDF *record, const char *name) {
  int found = 0;
  auto *cs = record != nullptr && name != nullptr
                 ? reinterpret_cast<COMPUTE_STRUCT *>(get_string_hash(name, record->names, &found))
                 : nullptr;
  if (!found || cs == nullptr) {
    print_error_line("@102 Couldn't find compute_structure %s in ASDF\n", name != nullptr ? name : "(null)");
    return nullptr;
  }
  return cs;
}

void *gsf_read(ASDF *record, const char *name, int frame) {
  if (frame < 0) {
    std::fprintf(stderr, "@103 *** calling gsf_read with an invalid frame_index %d\n", frame);
    return nullptr;
  }
  COMPUTE_STRUCT *cs = record != nullptr ? record->last_created : nullptr;
  // A request for the structure created last needs just one string comparison; other names go
  // through the table, which also reports a missing one.
  if (cs == nullptr || name == nullptr || std::strcmp(cs->name, name) != 0) cs = find_compute_structure(record, name);
  if (cs == nullptr) {
    print_error_line("@103.1 *** Unable to find %s in asdf\n", name != nullptr ? name : "(null)");
    return nullptr;
  }
  return gsf_fast_read(record, cs, frame);
}

// The vector returned belongs to the ring and is overwritten when its slot comes round again, so a
// caller that needs it for longer must copy it.
void *gsf_fast_read(ASDF *record, COMPUTE_STRUCT *cs, int frame) {
  if (cs == nullptr) {
    std::fprintf(stderr, "gsf_fast_read has cs equal to NULL\n");
    return nullptr;
  }
  if (frame < 0 || cs->ring == nullptr) return nullptr;
  // The ring holds the frames from start up to but not including end. The sums are 64-bit, so they
  // cannot overflow near the largest int.
  const long long start = static_cast<long long>(cs->first) + cs->offset;
  const long long end = start + cs->count;
  if (frame < start) {
    // The queue keeps no samples of frames already consumed: computing the chain again from
    // frame 0 would serve later samples as the old frames. Such a frame is refused.
    std::fprintf(stderr, "@104 *** frame %d of %s is older than its ring holds (frames %lld to %lld)\n", frame,
                 cs->name, start, end - 1);
    std::fflush(stderr);
    return nullptr;
  }
  // With a ring of 3, first 0 and offset 2, the frames held are 2 to 4, and frame 4 is in slot 4 %
  // 3 = 1.
  if (frame < end) return cs->ring[(frame - cs->first) % cs->ring_size];
  // Here end is at most frame, so it fits an int.
  return compute_the_frames_within_a_circular_buffer(record, cs, static_cast<int>(end), frame);
}

// The first frame must be the one right after the newest held, as gsf_fast_read passes it, because
// each step counts one more frame without looking at its number.
void *compute_the_frames_within_a_circular_buffer(ASDF *record, COMPUTE_STRUCT *cs, int from, int to) {
  if (cs == nullptr || cs->ring == nullptr || cs->compute == nullptr) return nullptr;
  const int S = cs->ring_size;
  // Frames more than S + 1 before the target would fall out of the ring again, but every
  // compute function reads its inputs in frame order (the waveform from a queue without
  // history), so each frame is still computed.
  if (static_cast<long long>(from) < static_cast<long long>(to) - S - 1) {
    std::printf("Wasteful call to compute_the_frames_within_a_circular_buffer()\n");
  }
  if (from > to) return nullptr;
  void *last = nullptr;
  for (int f = from; f <= to; ++f) {
    const int slot = static_cast<int>((static_cast<long long>(f) - cs->first) % S);
    void *value = cs->compute(record, f, cs->ring[slot]);
    // The failed frame is not counted, so the next read tries it again, while frames finished
    // earlier in this loop stay available.
    if (value == nullptr) return nullptr;
    // The ring owns its vectors: a result handed back in another vector is copied into the slot's.
    if (value != cs->ring[slot]) copy_value_vector(cs->value_type, value, cs->ring[slot]);
    last = cs->ring[slot];
    // Once the ring is full, each new frame pushes out the oldest and moves offset on; after S
    // such moves first jumps by S. With S = 3, frame 3 goes into slot 0 and leaves frames 1 to 3
    // with offset 1; frame 5 brings offset back to 0 and first to 3, so frames 3 to 5 are held. As
    // first moves by whole rings, the slot of a frame never changes.
    if (++cs->count > S) {
      cs->count = S;
      if (++cs->offset == S) {
        cs->offset = 0;
        cs->first += S;
      }
    }
    // Stops before ++f would overflow.
    if (f == INT_MAX) break;
  }
  return last;
}

// A rate that is not positive counts as not yet known: it is returned all the same, but valid
// becomes 0. The valid pointer may be null.
int AsdfGetSamplingRate(ASDF *record, int *valid) {
  const int rate = record != nullptr ? record->attributes.sampling_rate : 0;
  if (valid != nullptr) *valid = rate > 0 ? 1 : 0;
  return rate;
}

// Answers for the single-feature tree alone, and only while one is loaded. A null checksum pointer
// turns the call into a plain test for support.
int AsdfGetChecksumForFeature(ASDF *record, const char *feature, int *checksum) {
  if (record != nullptr && feature != nullptr && std::strcmp(feature, "single_feature_binary_tree") == 0 &&
      record->attributes.single_feature_tree != nullptr) {
    if (checksum != nullptr) *checksum = record->attributes.single_feature_tree_checksum;
    return 1;
  }
  report_nonfatal_error("AsdfGetChecksumForFeature", "Feature '%s' not supported yet\n",
                        feature != nullptr ? feature : "(null)");
  return 0;
}

// For a tree the count is its number of leaves, for a flat codebook its number of codewords.
// Either must be loaded, or the name is reported as unsupported.
int AsdfGetNumLeavesForFeature(ASDF *record, const char *feature, int *count) {
  if (record != nullptr && feature != nullptr && std::strcmp(feature, "single_feature_binary_tree") == 0 &&
      record->attributes.single_feature_tree != nullptr) {
    if (count != nullptr) *count = binary_tree_count_leaves(record->attributes.single_feature_tree);
    return 1;
  }
  if (record != nullptr && feature != nullptr && std::strcmp(feature, "single_feature_codebook") == 0 &&
      record->attributes.single_feature.codebook != nullptr) {
    if (count != nullptr) *count = record->attributes.single_feature.codebook->length;
    return 1;
  }
  report_nonfatal_error("AsdfGetNumLeavesForFeature", "Feature '%s' not supported yet\n",
                        feature != nullptr ? feature : "(null)");
  return 0;
}

int AsdfResetRawSampleQueue(ASDF *record) {
  if (record == nullptr) {
    report_nonfatal_error("FeRawSampleQueueReset", "NULL input ASDF.\n");
    return 0;
  }
  return FeRawSampleQueueReset(record->queue);
}

// Samples wait in the record's queue until compute functions take them, so they must be added
// before the frames that need them are read.
int AsdfAddSamples(ASDF *record, const short *samples, int count) {
  if (record == nullptr) {
    report_nonfatal_error("FeRawSampleQueueAddShorts", "NULL input ASDF.\n");
    return 0;
  }
  return FeRawSampleQueueAddShorts(record->queue, samples, count);
}
