/*
 * Fills an FE_FAST_ATTRIB record from a control file whose entries are a key, a type word and a
 * value up to the end of the line. ReadControlFileAndLoadAllObjects opens the file, read_entries
 * splits and expands each entry and hands it to the int, float or string loader by its type, and
 * check_dimensions compares the sizes once every entry is in. The entries work on the record in
 * file order, and some keys are refused until the keys they depend on have been applied. The
 * window, filterbank, cosine transform and single-feature tree are shared through the resource
 * pool, while the other loaded objects belong to the record and are released by
 * free_fe_fast_attrib.
 */
#include "front-end/record/fe_control_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "front-end/vq/binary_tree.h"
#include "front-end/dsp/f_matrix.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/record/fe_pooled_objects.h"
#include "front-end/dsp/fft.h"
#include "front-end/vq/weighted_vq.h"
#include "utilities/c_locale.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/timers.h"

namespace {

// Errors found by the helpers below are reported under the name of the public function that runs
// them.
constexpr const char *READER = "ReadControlFileAndLoadAllObjects";
constexpr const char *SORRY = "; Sorry for the temporary inconvenience\n";
// Longest key, type or value text that a control file may hold.
constexpr std::size_t MAX_TEXT = 1023;
// Limits of sizes that later become vector lengths: far beyond any real front end, low enough
// that the lengths made from them can't overflow.
constexpr int MAX_FFT_SIZE = 1 << 20;
constexpr int MAX_DISCRIMINANT_WINDOW = 10000;

// ---- Reading ------------------------------------------------------------------------------------

enum class Read { ok, end, too_long, error };

// The next white-space separated token; the character after it stays unread.
Read next_token(std::FILE *file, std::string *token) {
  token->clear();
  int c = std::getc(file);
  while (c != EOF && std::isspace(c)) c = std::getc(file);
  // White space alone up to the end of the file counts as a clean end, so trailing blank lines
  // don't disturb the caller.
  if (c == EOF) return std::ferror(file) ? Read::error : Read::end;
  while (c != EOF && !std::isspace(c)) {
    // Exactly 1023 characters are still accepted; the 1024th character makes the token too long.
    if (token->size() == MAX_TEXT) return Read::too_long;
    token->push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  // The separator goes back because it may be the line end. If it were swallowed here, a following
  // rest_of_line would take the next line as this entry's value or comment.
  if (c != EOF) std::ungetc(c, file);
  // A token that runs up to the end of the file is still complete; the end is reported by the next
  // call.
  return std::ferror(file) ? Read::error : Read::ok;
}

// The rest of the current line without its end; Read::end when the file ends before any
// character of it.
Read rest_of_line(std::FILE *file, std::string *text) {
  text->clear();
  int c = std::getc(file);
  // An empty line isn't the end: its first character is the newline, so the loop below doesn't run
  // and the result is ok with an empty text.
  if (c == EOF) return std::ferror(file) ? Read::error : Read::end;
  while (c != EOF && c != '\n') {
    if (text->size() == MAX_TEXT) return Read::too_long;
    text->push_back(static_cast<char>(c));
    c = std::getc(file);
  }
  // The newline has been consumed but not stored, so the next read starts on the following line. A
  // carriage return before it does stay in the text, until trimmed removes it.
  return std::ferror(file) ? Read::error : Read::ok;
}

// The text without leading and trailing white space.
std::string trimmed(const std::string &text) {
  // The casts to unsigned char are needed because isspace is undefined for negative values, which
  // bytes above 127 have where char is signed. A text of white space only gives an empty string.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The first white-space separated item of the text, as "%s" reads it.
std::string first_item(const std::string &text) {
  std::size_t begin = 0;
  while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  // Without any item, begin has reached the end of the text and the result is empty, which
  // read_entries treats as a missing value.
  std::size_t end = begin;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(begin, end - begin);
}

// ---- Objects ------------------------------------------------------------------------------------

void replace_f_vector(F_VECTOR **slot, F_VECTOR *vector) {
  // The slot must hold null or an object that the record owns, since the old object is freed here.
  // This lets a key appear twice in a control file without leaking its first object.
  free_f_vector(*slot);
  *slot = vector;
}

void replace_vectors(VECTOR_OF_F_VECTORS **slot, VECTOR_OF_F_VECTORS *vectors) {
  free_vector_of_f_vectors(*slot);
  *slot = vectors;
}

void replace_tree(BINARY_TREE **slot, BINARY_TREE *tree) {
  free_binary_tree(*slot);
  *slot = tree;
}

// A file that its reader refused (the reader has said why) fails the load.
template <class T>
T *require(T *object, const char *key, const char *path) {
  // The object is passed through unchanged, null included, so that callers can wrap the read call
  // and test the result once.
  if (object == nullptr) {
    report_nonfatal_error("LoadStringFEObj", "Couldn't load \"%s\" for key \"%s\"\n", path, key);
  }
  return object;
}

// Gets the shared object of the file from the pool, reading the file when nobody has yet. 0
// after a NON-FATAL error when the pool can't be used or the file is refused.
template <class Res>
int load_pooled(ResourcePoolClient *client, const std::string &identifier, const char *path, const char *kind,
                const char *key, const char *segment, Res **out) {
  static const char function[] = "LoadStringFEObj";
  Res *resource = nullptr;
  ResourceType<Res> holder(&resource);
  // The holder refers to the local variable, so an object that the pool already has arrives in
  // resource. Without a client the status is set to refused, which leads to the same error as a
  // pool that can't be used.
  const int status = client != nullptr ? client->GetOrLock(holder, identifier.c_str()) : RESOURCE_POOL_REFUSED;
  if (status == RESOURCE_POOL_OK && resource != nullptr) {
    *out = resource;
    return 1;
  }
  // Only the create status makes this client responsible for reading the file and publishing the
  // result. An ok status that came with no object also ends here as an error.
  if (status != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(function, "Couldn't GetOrLock %s\n", kind);
    return 0;
  }
  if (segment != nullptr) print_process_size_pre(segment);
  resource = Res::read(path);
  // The checksum is computed only for loads with a segment name, which here means the
  // single-feature tree alone.
  if (resource != nullptr && segment != nullptr) resource->checksum = static_cast<int>(perform_hash_on_file(path));
  // Printed before the result is tested, so that a refused file also gets its closing size report.
  if (segment != nullptr) print_process_size_post(segment);
  // A refused file leaves the entry checked out to this client: nothing was published.
  if (require(resource, key, path) == nullptr) return 0;
  // The object is published only after it is complete, checksum included, because other clients
  // may use it from then on.
  if (client->ShareAndUnlock(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
    report_nonfatal_error(function, "Couldn't ShareAndUnlock %s\n", kind);
    delete resource;  // a pool being destroyed has deleted it already and cleared the variable
    return 0;
  }
  *out = resource;
  return 1;
}

// ---- Keys ---------------------------------------------------------------------------------------

struct FloatKey {
  // The tables pair a key with a pointer to the record's field, so a new plain key needs only a
  // new row. Values stored through them get no range check at this point.
  const char *key;
  float FE_FAST_ATTRIB::*field;
};

const FloatKey FLOAT_KEYS[] = {
    {"c0_energy_bin_size", &FE_FAST_ATTRIB::c0_energy_bin_size},
    {"dc0_denergy_bottom_value", &FE_FAST_ATTRIB::dc0_denergy_bottom_value},
    {"dc0_denergy_bin_size", &FE_FAST_ATTRIB::dc0_denergy_bin_size},
    {"ddc0_denergy_bottom_value", &FE_FAST_ATTRIB::ddc0_denergy_bottom_value},
    {"ddc0_denergy_bin_size", &FE_FAST_ATTRIB::ddc0_denergy_bin_size},
    {"preemphasis", &FE_FAST_ATTRIB::preemphasis},
    {"rasta_time_constant", &FE_FAST_ATTRIB::rasta_time_constant},
};

// Integer keys that only store their value (and, for some, that they were given).
struct IntKey {
  const char *key;
  int32_t FE_FAST_ATTRIB::*field;
  // Null when nobody needs the flag. The record starts as zeros, so the flag is what tells an
  // explicit 0 in the control file from a key that was absent.
  int32_t FE_FAST_ATTRIB::*given;
};

const IntKey PLAIN_INT_KEYS[] = {
    {"sampling_rate", &FE_FAST_ATTRIB::sampling_rate, nullptr},
    {"delta_cepstrum_frame_difference", &FE_FAST_ATTRIB::delta_cepstrum_frame_difference, nullptr},
    {"delta_delta_cepstrum_frame_difference", &FE_FAST_ATTRIB::delta_delta_cepstrum_frame_difference, nullptr},
    {"noise_robust_estimation_p", &FE_FAST_ATTRIB::noise_robust_estimation_p,
     &FE_FAST_ATTRIB::noise_robust_estimation_p_given},
    {"num_c0_energy_bins", &FE_FAST_ATTRIB::num_c0_energy_bins, nullptr},
    {"num_dc0_denergy_bins", &FE_FAST_ATTRIB::num_dc0_denergy_bins, nullptr},
    {"num_ddc0_denergy_bins", &FE_FAST_ATTRIB::num_ddc0_denergy_bins, nullptr},
    {"rasta_filt", &FE_FAST_ATTRIB::rasta_filt, &FE_FAST_ATTRIB::rasta_filt_given},
    {"use_norm_egy_in_augmented_cepstrum", &FE_FAST_ATTRIB::use_norm_egy_in_augmented_cepstrum, nullptr},
    {"use_remove_sentence_mean", &FE_FAST_ATTRIB::use_remove_sentence_mean,
     &FE_FAST_ATTRIB::use_remove_sentence_mean_given},
    {"window_size", &FE_FAST_ATTRIB::window_size, nullptr},
};

// Gives 0 so that a loader can report the missing key and fail in one return statement.
int order_rule(const char *needed, const char *key) {
  report_nonfatal_error("LoadStringFEObj", "%s must appear before %s in control file%s", needed, key, SORRY);
  return 0;
}

// The third index selects the file: 0, 1 or 2 for the three linear-discriminant keys. The width is
// checked against the sizes read so far, which is why the cosine transform, and for index 2 the
// window size as well, must come earlier in the control file.
int load_discriminants(FE_FAST_ATTRIB &a, int which, const char *key, const char *path) {
  static const char *const previous_key = "mel_cepstra_cosine_transform_filename";
  if (a.cepstra < 1) return order_rule(previous_key, key);
  // A window size of 0 is accepted as a setting by LoadIntFEObj but doesn't satisfy this test, so
  // the third file needs a value of at least 1.
  if (which == 2 && a.discriminant_window_size < 1) return order_rule("discriminant_window_size", key);
  VECTOR_OF_F_MATRICES *matrices = require(read_vector_of_f_matrices(path), key, path);
  if (matrices == nullptr) return 0;
  const long long k1 = static_cast<long long>(a.cepstra) + 1;
  // With 12 cepstra k1 is 13, so the first file needs 9 * 13 = 117 columns and the second 3 * 13 =
  // 39. With a discriminant window size of 4 the third needs (2 * 4 + 1) * 13 = 117. The
  // arithmetic is in long long so that a large window times a large k1 can't overflow an int.
  const long long expected = which == 0 ? 9 * k1 : which == 1 ? 3 * k1 : (2LL * a.discriminant_window_size + 1) * k1;
  // A matrix of another width would be multiplied with a feature of the expected length and read
  // past it or leave part of it out: it is refused.
  if (matrices->columns != expected) {
    report_nonfatal_error("initialization_of_standard_front_end_function",
                          "bad number of columns in linear discriminants file, %d != %lld\n", matrices->columns,
                          expected);
    free_vector_of_f_matrices(matrices);
    return 0;
  }
  // The old matrices go only after the new ones have passed the check, so a refused file leaves
  // the record's earlier matrices and row count as they were.
  free_vector_of_f_matrices(a.linear_discriminants[which]);
  a.linear_discriminants[which] = matrices;
  a.linear_discriminant_rows[which] = matrices->rows;
  return 1;
}

// The key's codebook and what it needs first, for the four codebook keys.
struct CodebookKey {
  const char *key;
  const char *weights_key;
  FE_CODEBOOK_OBJECTS FE_FAST_ATTRIB::*objects;
  // False for the single feature, whose distances pointer therefore stays null.
  bool distance_table;
};

const CodebookKey CODEBOOK_KEYS[] = {
    {"mel_codebook_filename", "mel_vq_weight_vector_filename", &FE_FAST_ATTRIB::mel, true},
    {"delta_mel_codebook_filename", "delta_mel_vq_weight_vector_filename", &FE_FAST_ATTRIB::delta, true},
    {"delta_delta_mel_codebook_filename", "delta_delta_mel_vq_weight_vector_filename", &FE_FAST_ATTRIB::delta_delta,
     true},
    {"single_feature_codebook_filename", "single_feature_vq_weight_vector_filename", &FE_FAST_ATTRIB::single_feature,
     false},
};

int load_codebook(FE_CODEBOOK_OBJECTS &objects, const CodebookKey &entry, const char *path) {
  // The weights are passed to the codebook reader and to the maker of the distance table, so they
  // have to be loaded before the codebook.
  if (objects.weights == nullptr) return order_rule(entry.weights_key, entry.key);
  CODEBOOK *codebook = require(read_weighted_codebook(path, objects.weights), entry.key, path);
  if (codebook == nullptr) return 0;
  // A codebook without a table (the maker has said why) is still searched, plainly.
  CODEWORD_DISTANCES *table = entry.distance_table ? make_codeword_distances(codebook, objects.weights) : nullptr;
  // Codebook and table are replaced together, even when the new table is null, because a table
  // made for the old codebook must not be used with the new one.
  free_codebook(objects.codebook);
  free_codeword_distances(objects.distances);
  objects.codebook = codebook;
  objects.distances = table;
  return 1;
}

// The keys of each codebook's weights, tree and mapping files.
struct CodebookFileKeys {
  const char *weights;
  const char *tree;  // null for the single feature, whose tree is pooled
  const char *mapping;
  FE_CODEBOOK_OBJECTS FE_FAST_ATTRIB::*objects;
};

const CodebookFileKeys CODEBOOK_FILE_KEYS[] = {
    {"mel_vq_weight_vector_filename", "mel_binary_tree_filename", "mel_binary_tree_to_flat_vq_mapping_filename",
     &FE_FAST_ATTRIB::mel},
    {"delta_mel_vq_weight_vector_filename", "delta_mel_binary_tree_filename",
     "delta_mel_binary_tree_to_flat_vq_mapping_filename", &FE_FAST_ATTRIB::delta},
    {"delta_delta_mel_vq_weight_vector_filename", "delta_delta_mel_binary_tree_filename",
     "delta_delta_mel_binary_tree_to_flat_vq_mapping_filename", &FE_FAST_ATTRIB::delta_delta},
    {"single_feature_vq_weight_vector_filename", nullptr,
     "single_feature_binary_tree_to_flat_vq_mapping_filename", &FE_FAST_ATTRIB::single_feature},
};

// The sizes that the frame computations rely on, once the whole file has been applied: the
// window and the FFT length, the filterbank channels within the spectrum and the cosine
// transform's rows over the channels.
int check_dimensions(const FE_FAST_ATTRIB &a, const char *path) {
  // Zero when the control file gave no fft_size; the comparisons with the FFT length are then
  // skipped.
  const int N = a.fft_size;
  // Halving both sides lets a window be one value longer than the FFT. For an fft_size of 512,
  // windows of 512 and 513 values pass (both give 256), while 511 gives 255 and is refused.
  if (a.window != nullptr && N > 0 && a.window->length / 2 != N / 2) {
    report_nonfatal_error(READER, "mis match in sample and fft array sizes: window of %d values, fft_size %d in %s\n",
                          a.window->length, N, path);
    return 0;
  }
  // This matters when fft_size is absent: with one, which is at least 2, the comparison above
  // already demands a window of two values or more.
  if (a.window != nullptr && a.window->length < 2) {
    report_nonfatal_error(READER, "window of %d values in %s is too short for pre-emphasis\n", a.window->length,
                          path);
    return 0;
  }
  // A window_size that was never given is 0 and passes.
  if (N > 0 && (a.window_size < 0 || a.window_size > N)) {
    report_nonfatal_error(READER, "window_size %d lies outside 0 to fft_size (%d) in %s\n", a.window_size, N, path);
    return 0;
  }
  if (a.filterbank != nullptr && N > 0) {
    for (int c = 0; c < a.filterbank->length; ++c) {
      // Each channel covers length bins from its offset on and must end within the N / 2 values
      // allocated for the power spectrum. For an fft_size of 512 there are 256 bins: offset 250
      // with length 6 fits, length 7 doesn't. The sum is widened so that it can't wrap around and
      // pass.
      const OFFSET_F_VECTOR *channel = a.filterbank->vectors[c];
      if (channel == nullptr || channel->offset < 0 ||
          static_cast<long long>(channel->offset) + channel->length > N / 2) {
        report_nonfatal_error(READER, "filterbank channel %d lies outside the spectrum of %d bins in %s\n", c, N / 2,
                              path);
        return 0;
      }
    }
  }
  // Needs both objects, which may come in either order in the file; that is why this check waits
  // until all entries have been applied.
  if (a.cosine_transform != nullptr && a.filterbank != nullptr) {
    for (int k = 0; k < a.cosine_transform->length; ++k) {
      const F_VECTOR *row = a.cosine_transform->vectors[k];
      if (row == nullptr || row->length != a.filterbank_channels) {
        report_nonfatal_error(READER, "cosine transform row %d does not have one value per filterbank channel (%d) in %s\n",
                              k, a.filterbank_channels, path);
        return 0;
      }
    }
  }
  return 1;
}

// Gives 1 when the entries run out and 0 at the first entry that is refused. Whatever was applied
// before a refusal stays in the record, where free_fe_fast_attrib can release it.
int read_entries(FE_FAST_ATTRIB *attributes, std::FILE *file, const char *path, ResourcePoolClient *pool_client) {
  std::string key;
  std::string type;
  std::string value;
  for (;;) {
    Read got = next_token(file, &key);
    if (got == Read::end) return 1;
    if (got != Read::ok) {
      report_nonfatal_error(READER, "Couldn't read a key of control file \"%s\"\n", path);
      return 0;
    }
    // An ok token has at least one character, so key[0] exists. The test looks at the first
    // character only, so a comment needs no space after the sign; value merely serves as scratch
    // space for the rest of the line.
    if (key[0] == '#') {
      if (rest_of_line(file, &value) == Read::too_long) {
        // The rest of an overlong comment is skipped as well.
        int c;
        // The character that didn't fit has been consumed already and wasn't a newline, so reading
        // on from here can't miss the end of the comment's line.
        do c = std::getc(file);
        while (c != EOF && c != '\n');
      }
      continue;
    }
    // The type may stand on a later line than its key, because next_token skips newlines as white
    // space. The value, in contrast, has to be on the line of the type.
    got = next_token(file, &type);
    if (got == Read::end) {
      report_nonfatal_error(READER, "premature EOF in control file \"%s\" just after \"%s\"!\n", path, key.c_str());
      return 0;
    }
    if (got != Read::ok) {
      report_nonfatal_error(READER, "Couldn't read the type of key \"%s\" in control file \"%s\"\n", key.c_str(),
                            path);
      return 0;
    }
    got = rest_of_line(file, &value);
    // Reached when the file ends directly after the type, without even a newline. The entry is
    // dropped with a message, and the result is still 1 for the entries before it.
    if (got == Read::end) {
      report_nonfatal_error(READER,
                            "End of Front-end control file encountered while reading value for key \"%s\" type "
                            "\"%s\"!\n",
                            key.c_str(), type.c_str());
      return 1;
    }
    if (got != Read::ok) {
      report_nonfatal_error(READER, "Couldn't read the value for key \"%s\" type \"%s\" (at most %zu characters)\n",
                            key.c_str(), type.c_str(), MAX_TEXT);
      return 0;
    }
    // Removes the separator left unread after the type as well as any trailing blanks or carriage
    // return.
    value = trimmed(value);
    std::string expanded;
    // Variables are expanded after the length check, so MAX_TEXT limits the text in the file and
    // not the expanded value.
    if (!ResolveVariables(value.c_str(), &expanded)) {
      report_warning(READER, "Failed to resolve \"%s\"!  Using the literal value instead.\n", value.c_str());
      expanded = value;
    }
    int applied = 0;
    // The type word alone decides which loader sees the key. A key written with the wrong type,
    // such as preemphasis as int, is unknown to that loader and is skipped with a warning.
    if (type == "int") {
      int number = 0;
      if (!ScanIntC(expanded.c_str(), &number)) {
        report_nonfatal_error(READER, "Couldn't read int value for key \"%s\" type \"%s\"!\n", key.c_str(),
                              type.c_str());
        return 0;
      }
      applied = LoadIntFEObj(attributes, key.c_str(), number);
    } else if (type == "float") {
      float number = 0.0f;
      if (!ScanFloatC(expanded.c_str(), &number)) {
        report_nonfatal_error(READER, "Couldn't read float value for key \"%s\" type \"%s\"!\n", key.c_str(),
                              type.c_str());
        return 0;
      }
      applied = LoadFloatFEObj(attributes, key.c_str(), number);
    } else if (type == "string") {
      // Only the first item counts: "a.vec b.vec" loads a.vec, and a file name can't contain white
      // space.
      const std::string item = first_item(expanded);
      if (item.empty()) {
        report_nonfatal_error(READER, "Couldn't read string value for key \"%s\" type \"%s\"!\n", key.c_str(),
                              type.c_str());
        return 0;
      }
      applied = LoadStringFEObj(attributes, key.c_str(), item.c_str(), pool_client);
    } else {
      report_nonfatal_error(READER, "Illegal type \"%s\" for key \"%s\"!\n", type.c_str(), key.c_str());
      return 0;
    }
    if (!applied) return 0;
  }
}

}  // namespace

// Must run on a new record before anything is loaded, because the loaders free what a slot holds
// before they refill it. It releases nothing itself, so a filled record has to go through
// free_fe_fast_attrib instead.
void init_fe_fast_attrib(FE_FAST_ATTRIB *attributes) { std::memset(attributes, 0, sizeof *attributes); }

void free_fe_fast_attrib(FE_FAST_ATTRIB *a) {
  if (a == nullptr) return;
  // The window, filterbank, cosine transform and pooled single-feature tree are left out on
  // purpose of this function's frees: the record only borrows them from the pool, and other
  // clients may be using them. The tree slot of the single-feature group is not filled by any key
  // here.
  for (FE_CODEBOOK_OBJECTS *objects : {&a->mel, &a->delta, &a->delta_delta, &a->single_feature}) {
    free_binary_tree(objects->tree);
    free_vector_of_f_vectors(objects->mapping);
    free_codebook(objects->codebook);
    free_codeword_distances(objects->distances);
    free_f_vector(objects->weights);
  }
  free_f_vector(a->power_spectrum);
  free_f_vector(a->fft_work);
  free_f_vector(a->rasta_saved_input);
  free_f_vector(a->rasta_saved_output);
  free_vector_of_offset_f_vectors(a->first_pass_filterbank);
  for (VECTOR_OF_F_MATRICES *matrices : a->linear_discriminants) free_vector_of_f_matrices(matrices);
  // Clearing the record drops the borrowed pointers too and leaves no dangling ones, so the record
  // can be loaded again.
  init_fe_fast_attrib(a);
}

int LoadFloatFEObj(FE_FAST_ATTRIB *attributes, const char *key, float value) {
  for (const FloatKey &entry : FLOAT_KEYS) {
    if (std::strcmp(key, entry.key) == 0) {
      attributes->*entry.field = value;
      return 1;
    }
  }
  // An unknown key counts as applied, here as in the other two loaders, so it costs a warning but
  // doesn't stop the load.
  report_warning("LoadFloatFEObj", "Unknown control-file key '%s'\n", key);
  return 1;
}

int LoadIntFEObj(FE_FAST_ATTRIB *attributes, const char *key, int value) {
  static const char function[] = "LoadIntFEObj";
  FE_FAST_ATTRIB &a = *attributes;
  for (const IntKey &entry : PLAIN_INT_KEYS) {
    if (std::strcmp(key, entry.key) == 0) {
      a.*entry.field = value;
      // Set even when the value is 0, as the flag records the key's presence and not its value.
      if (entry.given != nullptr) a.*entry.given = 1;
      return 1;
    }
  }
  if (std::strcmp(key, "fft_size") == 0) {
    // The range is tested before the power of two, and it also keeps zero and negative values away
    // from the allocations below.
    if (value < 2 || value > MAX_FFT_SIZE || !fft_is_power_of_two(value)) {
      report_nonfatal_error(function, "fft_size %d is not a power of two between 2 and %d\n", value, MAX_FFT_SIZE);
      return 0;
    }
    a.fft_size = value;
    // The work buffers follow the FFT size: for 512 they hold 512 values for the transform and 256
    // for the power spectrum. Changing fft_size without replacing both would leave buffers of the
    // wrong length.
    replace_f_vector(&a.fft_work, alloc_f_vector(value));
    replace_f_vector(&a.power_spectrum, alloc_f_vector(value / 2));
    return 1;
  }
  if (std::strcmp(key, "preemphasis_delay") == 0) {
    if (value != 1) {
      report_nonfatal_error(function, "Only acceptable value of 'preemphasis_delay' is 1\n");
      return 0;
    }
    a.preemphasis_delay = value;
    return 1;
  }
  if (std::strcmp(key, "discriminant_window_size") == 0) {
    // The upper limit keeps 2 * size + 1, the number of frames that load_discriminants multiplies
    // by, at 20001 or less.
    if (value < 0 || value > MAX_DISCRIMINANT_WINDOW) {
      report_nonfatal_error(function, "discriminant_window_size %d lies outside 0 to %d\n", value,
                            MAX_DISCRIMINANT_WINDOW);
      return 0;
    }
    a.discriminant_window_size = value;
    return 1;
  }
  if (std::strcmp(key, "frame_advance_num_samples") == 0) {
    if (value < 0) {
      report_nonfatal_error(function, "frame_advance_num_samples %d is negative\n", value);
      return 0;
    }
    a.frame_advance_num_samples = value;
    return 1;
  }
  if (std::strcmp(key, "rasta_across_sentences") == 0) {
    if (value != 0) {
      // The saved filter state has one value per filterbank channel, so the channel count must be
      // known before the buffers can be allocated. A value of 0 allocates nothing and may
      // therefore come before the filterbank.
      if (a.filterbank_channels < 1) {
        report_nonfatal_error(function, "filterbank_energy_integration_filename must appear before rasta_across_sentences in control file%s",
                              SORRY);
        return 0;
      }
      replace_f_vector(&a.rasta_saved_input, alloc_f_vector(a.filterbank_channels));
      replace_f_vector(&a.rasta_saved_output, alloc_f_vector(a.filterbank_channels));
    }
    a.rasta_across_sentences = value;
    a.rasta_across_sentences_given = 1;
    return 1;
  }
  if (std::strcmp(key, "zero_mean") == 0) {
    // Every cepstrum of a record with the cepstral zero mean on is refused: refusing the file
    // says so before any frame is asked for.
    if (value == 1) {
      report_nonfatal_error(function, "Consider cepstral zero-mean broken\n");
      return 0;
    }
    // Values other than 1 are stored as given.
    a.zero_mean = value;
    a.zero_mean_given = 1;
    return 1;
  }
  report_warning(function, "Unknown control-file key '%s'\n", key);
  return 1;
}

int LoadStringFEObj(FE_FAST_ATTRIB *attributes, const char *key, const char *value, ResourcePoolClient *pool_client) {
  static const char function[] = "LoadStringFEObj";
  FE_FAST_ATTRIB &a = *attributes;
  if (std::strcmp(key, "window_filename") == 0) {
    FVectorRes *window = nullptr;
    // The identifier made from the file name is what the pool knows the object by. A null segment
    // means that no size report and no checksum are made.
    if (!load_pooled(pool_client, fvector_res_identifier(value), value, "FVectorRes", key, nullptr, &window)) return 0;
    a.window = window->object;
    return 1;
  }
  if (std::strcmp(key, "filterbank_energy_integration_filename") == 0) {
    VectorOfOffsetFVectorsRes *filterbank = nullptr;
    if (!load_pooled(pool_client, vector_of_offset_fvectors_res_identifier(value), value, "VectorOfOffsetFVectorsRes",
                     key, nullptr, &filterbank)) {
      return 0;
    }
    a.filterbank = filterbank->object;
    // The count is copied into the record because the rasta_across_sentences key and
    // check_dimensions rely on it.
    a.filterbank_channels = filterbank->object->length;
    return 1;
  }
  if (std::strcmp(key, "mel_cepstra_cosine_transform_filename") == 0) {
    VectorOfFVectorsRes *transform = nullptr;
    if (!load_pooled(pool_client, vector_of_fvectors_res_identifier(value), value, "VectorOfFVectorsRes", key, nullptr,
                     &transform)) {
      return 0;
    }
    a.cosine_transform = transform->object;
    // The number of rows is the number of cepstra, from which load_discriminants derives its
    // expected widths.
    a.cepstra = transform->object->length;
    return 1;
  }
  if (std::strcmp(key, "single_feature_binary_tree_filename") == 0) {
    BinaryTreeRes *tree = nullptr;
    if (!load_pooled(pool_client, binary_tree_res_identifier(value), value, "BinaryTreeRes", key,
                     "single_feature_binary_tree", &tree)) {
      return 0;
    }
    a.single_feature_tree = tree->object;
    // The checksum travels with the pooled object, so it is also available when another client
    // read the file.
    a.single_feature_tree_checksum = tree->checksum;
    return 1;
  }
  for (const CodebookFileKeys &entry : CODEBOOK_FILE_KEYS) {
    FE_CODEBOOK_OBJECTS &objects = a.*entry.objects;
    if (std::strcmp(key, entry.weights) == 0) {
      F_VECTOR *weights = require(read_f_vector_file(value), key, value);
      if (weights == nullptr) return 0;
      replace_f_vector(&objects.weights, weights);
      return 1;
    }
    // The null test must come first, as strcmp may not be given a null pointer; the single-feature
    // row has no tree key because its tree was handled above.
    if (entry.tree != nullptr && std::strcmp(key, entry.tree) == 0) {
      BINARY_TREE *tree = require(read_binary_tree_from_file(value), key, value);
      if (tree == nullptr) return 0;
      replace_tree(&objects.tree, tree);
      return 1;
    }
    if (std::strcmp(key, entry.mapping) == 0) {
      // True for the single feature only, whose mapping load is bracketed by size reports. The
      // closing report comes before the null test so that the pair is complete on failure too.
      const bool traced = entry.tree == nullptr;
      if (traced) print_process_size_pre("single_feature_binary_tree_to_flat_vq_mapping");
      VECTOR_OF_F_VECTORS *mapping = require(read_vector_of_f_vectors_file(value), key, value);
      if (traced) print_process_size_post("single_feature_binary_tree_to_flat_vq_mapping");
      if (mapping == nullptr) return 0;
      replace_vectors(&objects.mapping, mapping);
      objects.mapping_given = 1;
      return 1;
    }
  }
  for (const CodebookKey &entry : CODEBOOK_KEYS) {
    if (std::strcmp(key, entry.key) == 0) return load_codebook(a.*entry.objects, entry, value);
  }
  static const char *const DISCRIMINANT_KEYS[] = {"linear_discriminants_filename", "linear_discriminants_2_filename",
                                                  "linear_discriminants_3_filename"};
  // The position in the key list is also the index into the record's matrices and selects the
  // column rule, so the order of the names must not change.
  for (int which = 0; which < 3; ++which) {
    if (std::strcmp(key, DISCRIMINANT_KEYS[which]) == 0) return load_discriminants(a, which, key, value);
  }
  report_warning(function, "Unknown control-file key '%s'\n", key);
  return 1;
}

// The record must have been initialised, since loading frees the earlier contents of its slots. A
// null pool client is accepted and fails only when a key needs a pooled object. On failure the
// objects loaded so far remain in the record.
int ReadControlFileAndLoadAllObjects(FE_FAST_ATTRIB *attributes, const char *path, ResourcePoolClient *pool_client) {
  if (attributes == nullptr || path == nullptr) {
    report_nonfatal_error(READER, "No record or no control file name\n");
    return 0;
  }
  print_process_size_pre("read FE control file");
  std::FILE *file = open_data_file(path);
  int ok = 0;
  if (file == nullptr) {
    report_nonfatal_error(READER, "Unable to open control file \"%s\"!  Exiting\n", path);
  } else {
    ok = read_entries(attributes, file, path, pool_client);
    std::fclose(file);
    // The sizes are compared only when all entries were applied, as a load that stopped early may
    // lack some of them.
    if (ok) ok = check_dimensions(*attributes, path);
  }
  print_process_size_post("read FE control file");
  return ok;
}
