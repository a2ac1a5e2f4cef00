// The front-end control file: its syntax, its keys and their order rules, variable expansion,
// the objects it loads and shares through the pool, and the refusals of faulty packages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asdf_fixture.h"
#include "front-end/dsp/f_matrix.h"
#include "front-end/record/fe_pooled_objects.h"
#include "front-end/vq/weighted_vq.h"
#include "platform/environment.h"
#include "support/be_writer.h"
#include "support/capture.h"

namespace asdf_test {
namespace {

using mivra_test::OutputCapture;
using Lines = std::vector<std::string>;

// Tests of the loader that look at the attributes it fills and at the exact messages it prints. A
// failed load shows as a null record, and the last captured line is the reason the loader gives.
class ControlFileTest : public AsdfTest {
 protected:
  // Loads the text with every message captured.
  ASDF *load_captured(const std::string &control, Lines *err) {
    // The capture covers the load alone and must be stopped before its lines are read.
    OutputCapture capture;
    ASDF *record = load(control, false);
    capture.Stop();
    *err = capture.ErrLines();
    return record;
  }
  // Writes `count` matrices of the given size with values counting up from 0. The tests look at
  // the sizes, so the values don't matter.
  std::string write_matrices(const std::string &name, int count, int rows, int columns) {
    mivra_test::BeWriter writer;
    writer.Bytes("3622\n").I32(count).I32(rows).I32(columns);
    for (int i = 0; i < count * rows * columns; ++i) writer.F32(static_cast<float>(i));
    const std::string path = dir_.File(name);
    writer.WriteFile(path);
    return path;
  }
};

TEST_F(ControlFileTest, CommentsValuesAndTrailingWords) {
  Lines err;
  // The commented entry would set 11025 if it were read. The type may follow its key on another
  // line, words after the value are skipped, a carriage return does no harm, and the last line
  // needs no line end.
  ASDF *record = load_captured(
      "#sampling_rate int 11025\n"
      "sampling_rate int 8000 # eight kHz\n"
      "   preemphasis\n\tfloat -0.97 and more\r\n"
      "num_c0_energy_bins int 16\n"
      "# a comment at the end without a line end",
      &err);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(err, Lines{});
  EXPECT_EQ(record->attributes.sampling_rate, 8000);
  EXPECT_FLOAT_EQ(record->attributes.preemphasis, -0.97f);
  EXPECT_EQ(record->attributes.num_c0_energy_bins, 16);
}

TEST_F(ControlFileTest, EveryPlainKeySetsItsField) {
  // None of these entries needs a data file. The values differ from 0 where possible, so that a
  // key that sets nothing is noticed.
  ASDF *record = load(
      "c0_energy_bin_size float 4\ndc0_denergy_bottom_value float -20\ndc0_denergy_bin_size float 2.5\n"
      "ddc0_denergy_bottom_value float -10\nddc0_denergy_bin_size float 1.25\nrasta_time_constant float 0.94\n"
      "delta_cepstrum_frame_difference int 2\ndelta_delta_cepstrum_frame_difference int 3\n"
      "num_dc0_denergy_bins int 17\nnum_ddc0_denergy_bins int 18\nrasta_filt int 1\n"
      "use_norm_egy_in_augmented_cepstrum int 1\nuse_remove_sentence_mean int 0\nwindow_size int 200\n"
      "noise_robust_estimation_p int 0\ndiscriminant_window_size int 4\nframe_advance_num_samples int 80\n"
      "zero_mean int 0\nrasta_across_sentences int 0\n");
  ASSERT_NE(record, nullptr);
  const FE_FAST_ATTRIB &a = record->attributes;
  EXPECT_EQ(a.c0_energy_bin_size, 4.0f);
  EXPECT_EQ(a.dc0_denergy_bottom_value, -20.0f);
  EXPECT_EQ(a.dc0_denergy_bin_size, 2.5f);
  EXPECT_EQ(a.ddc0_denergy_bottom_value, -10.0f);
  EXPECT_EQ(a.ddc0_denergy_bin_size, 1.25f);
  EXPECT_EQ(a.rasta_time_constant, 0.94f);
  EXPECT_EQ(a.delta_cepstrum_frame_difference, 2);
  EXPECT_EQ(a.delta_delta_cepstrum_frame_difference, 3);
  EXPECT_EQ(a.num_dc0_denergy_bins, 17);
  EXPECT_EQ(a.num_ddc0_denergy_bins, 18);
  EXPECT_EQ(a.rasta_filt, 1);
  EXPECT_EQ(a.rasta_filt_given, 1);
  EXPECT_EQ(a.use_norm_egy_in_augmented_cepstrum, 1);
  EXPECT_EQ(a.use_remove_sentence_mean, 0);
  // The `_given` fields tell an entry of 0 from a missing one, which the value alone can't do.
  EXPECT_EQ(a.use_remove_sentence_mean_given, 1);
  EXPECT_EQ(a.window_size, 200);
  EXPECT_EQ(a.noise_robust_estimation_p_given, 1);
  EXPECT_EQ(a.discriminant_window_size, 4);
  EXPECT_EQ(a.frame_advance_num_samples, 80);
  EXPECT_EQ(a.zero_mean_given, 1);
  EXPECT_EQ(a.rasta_across_sentences_given, 1);
  EXPECT_EQ(a.rasta_across_sentences, 0);
  // Switching the carry-over off needs no filterbank and allocates no buffers. Switching it on
  // needs both, as OrderRulesAreMetByTheKeysBefore shows.
  EXPECT_EQ(a.rasta_saved_input, nullptr);
}

TEST_F(ControlFileTest, UnknownKeysAndKnownKeysOfAnotherTypeAreIgnored) {
  Lines err;
  // Each type has its own loader with its own keys, so window_size as a float is reported as
  // unknown by the float loader even though the int loader knows it. The load goes on past such
  // entries.
  ASDF *record = load_captured("window_size float 256\nfft_size string 256\nno_such_key int 3\nsampling_rate int 8000\n", &err);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(err, (Lines{"WARNING: LoadFloatFEObj: Unknown control-file key 'window_size'",
                        "WARNING: LoadStringFEObj: Unknown control-file key 'fft_size'",
                        "WARNING: LoadIntFEObj: Unknown control-file key 'no_such_key'"}));
  // The misdeclared entries leave their fields at 0, while the valid entry after them still
  // counts.
  EXPECT_EQ(record->attributes.window_size, 0);
  EXPECT_EQ(record->attributes.fft_size, 0);
  EXPECT_EQ(record->attributes.sampling_rate, 8000);
}

TEST_F(ControlFileTest, FaultyEntriesFailTheLoad) {
  // Valid by itself; the fault lies in pairing it with the codebook below.
  const std::string weights = dir_.Write("w.txt", mivra_test::VectorFileText({1, 1}));
  // Codewords of three values for two weights.
  const std::string wide_codebook = dir_.Write("cb3.txt", mivra_test::VectorOfVectorsFileText({{1, 2, 3}}));
  struct Case {
    std::string text;
    std::string message;
  };
  // The order cases name files such as cb.txt that this test doesn't write, and still the order
  // message is the final one. A value has to stand on the same line as its type, so a number on
  // the next line is refused. The digits of the last case exceed the limit of 1023 characters, so
  // it fails on length before any conversion.
  const Case cases[] = {
      {"preemphasis_delay int 2\n",
       "NON-FATAL ERROR: LoadIntFEObj: Only acceptable value of 'preemphasis_delay' is 1"},
      {"rasta_across_sentences int 1\n",
       "NON-FATAL ERROR: LoadIntFEObj: filterbank_energy_integration_filename must appear before "
       "rasta_across_sentences in control file; Sorry for the temporary inconvenience"},
      {"mel_codebook_filename string cb.txt\n",
       "NON-FATAL ERROR: LoadStringFEObj: mel_vq_weight_vector_filename must appear before mel_codebook_filename in "
       "control file; Sorry for the temporary inconvenience"},
      {"delta_mel_codebook_filename string cb.txt\n",
       "NON-FATAL ERROR: LoadStringFEObj: delta_mel_vq_weight_vector_filename must appear before "
       "delta_mel_codebook_filename in control file; Sorry for the temporary inconvenience"},
      {"delta_delta_mel_codebook_filename string cb.txt\n",
       "NON-FATAL ERROR: LoadStringFEObj: delta_delta_mel_vq_weight_vector_filename must appear before "
       "delta_delta_mel_codebook_filename in control file; Sorry for the temporary inconvenience"},
      {"single_feature_codebook_filename string cb.txt\n",
       "NON-FATAL ERROR: LoadStringFEObj: single_feature_vq_weight_vector_filename must appear before "
       "single_feature_codebook_filename in control file; Sorry for the temporary inconvenience"},
      {"linear_discriminants_filename string lda.bin\n",
       "NON-FATAL ERROR: LoadStringFEObj: mel_cepstra_cosine_transform_filename must appear before "
       "linear_discriminants_filename in control file; Sorry for the temporary inconvenience"},
      {"linear_discriminants_2_filename string lda.bin\n",
       "NON-FATAL ERROR: LoadStringFEObj: mel_cepstra_cosine_transform_filename must appear before "
       "linear_discriminants_2_filename in control file; Sorry for the temporary inconvenience"},
      {"linear_discriminants_3_filename string lda.bin\n",
       "NON-FATAL ERROR: LoadStringFEObj: mel_cepstra_cosine_transform_filename must appear before "
       "linear_discriminants_3_filename in control file; Sorry for the temporary inconvenience"},
      {"mel_vq_weight_vector_filename string " + weights + "\nmel_codebook_filename string " + wide_codebook + "\n",
       "NON-FATAL ERROR: LoadStringFEObj: Couldn't load \"" + wide_codebook + "\" for key \"mel_codebook_filename\""},
      {"sampling_rate int\n8000\n",
       "NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: Couldn't read int value for key \"sampling_rate\" type "
       "\"int\"!"},
      {"preemphasis float x\n",
       "NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: Couldn't read float value for key \"preemphasis\" type "
       "\"float\"!"},
      {"window_filename string   \n",
       "NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: Couldn't read string value for key \"window_filename\" "
       "type \"string\"!"},
      {"sampling_rate double 8000\n",
       "NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: Illegal type \"double\" for key \"sampling_rate\"!"},
      {"sampling_rate\n\n  ",
       "NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: premature EOF in control file \"" + dir_.File("fe.ctl") +
           "\" just after \"sampling_rate\"!"},
      {"zero_mean int 1\n", "NON-FATAL ERROR: LoadIntFEObj: Consider cepstral zero-mean broken"},
      {"fft_size int 200\n", "NON-FATAL ERROR: LoadIntFEObj: fft_size 200 is not a power of two between 2 and 1048576"},
      {"sampling_rate int " + std::string(1100, '1') + "\n",
       "NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: Couldn't read the value for key \"sampling_rate\" type "
       "\"int\" (at most 1023 characters)"},
  };
  for (const Case &c : cases) {
    Lines err;
    // A valid entry stands in front of each faulty one, so the null result shows that one fault
    // rejects the whole file, whatever was read before it.
    EXPECT_EQ(load_captured("sampling_rate int 8000\n" + c.text, &err), nullptr) << c.text;
    ASSERT_FALSE(err.empty()) << c.text;
    // Functions below the loader may print messages of their own first, so the last line is the
    // one compared.
    EXPECT_EQ(err.back(), c.message) << c.text;
  }
}

TEST_F(ControlFileTest, OrderRulesAreMetByTheKeysBefore) {
  // standard_entries already names the filterbank, so the appended key finds the channel count
  // that sizes its buffers.
  ASDF *record = load(standard_entries() + "rasta_across_sentences int 1\n");
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->attributes.rasta_saved_input, nullptr);
  // One saved value for each of the 8 channels.
  EXPECT_EQ(record->attributes.rasta_saved_input->length, 8);
  EXPECT_EQ(record->attributes.rasta_saved_output->length, 8);
  // The saved output must start at zero, as there is no earlier sentence to carry over; the last
  // element is checked as the far end of the buffer.
  EXPECT_EQ(record->attributes.rasta_saved_output->values[7], 0.0f);
  EXPECT_EQ(record->attributes.rasta_across_sentences, 1);
  // The accepted counterpart of the delay of 2 that FaultyEntriesFailTheLoad sees refused.
  EXPECT_NE(load("preemphasis_delay int 1\n", true, "delay.ctl"), nullptr);
}

TEST_F(ControlFileTest, TheEndOfTheFileInsideAValueKeepsWhatWasRead) {
  Lines err;
  // The text stops after the type. This is reported but keeps the record, unlike a file that stops
  // right after a key, which fails the load.
  ASDF *record = load_captured("sampling_rate int 8000\nfft_size int", &err);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(err, Lines{"NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: End of Front-end control file "
                       "encountered while reading value for key \"fft_size\" type \"int\"!"});
  EXPECT_EQ(record->attributes.sampling_rate, 8000);
  // The unfinished entry leaves its field at 0.
  EXPECT_EQ(record->attributes.fft_size, 0);
}

TEST_F(ControlFileTest, VariablesExpandThroughTheLibrarysEnvironment) {
  const std::string window = dir_.Write("dir/w.txt", mivra_test::VectorFileText({0.5f, 1.0f}));
  // The override lives in the library's own environment. It is removed right after each load, so
  // that it doesn't leak into later tests.
  platform_set_env_override("FE_DIR", (dir_.path() / "dir").c_str());
  // The first entry could be loaded; the unset variable in the second is what makes the load fail.
  ASDF *record = load("window_filename string ${FE_DIR}/w.txt\nfft_size int $FE_SIZE_UNSET\n", true);
  platform_remove_env_override("FE_DIR");
  // $FE_SIZE_UNSET is literal text, which is no int.
  EXPECT_EQ(record, nullptr);

  platform_set_env_override("FE_DIR", (dir_.path() / "dir").c_str());
  Lines err;
  // The form without braces ends at the slash, so the name is FE_DIR and the rest stays part of
  // the path.
  record = load_captured("window_filename string $FE_DIR/w.txt\n", &err);
  platform_remove_env_override("FE_DIR");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(err, Lines{});
  ASSERT_NE(record->attributes.window, nullptr);
  EXPECT_EQ(record->attributes.window->length, 2);
  EXPECT_EQ(record->attributes.window->values[1], 1.0f);

  // Unresolved: the literal text is tried as the path, which fails after the opener's attempts.
  platform_hide_env("FE_DIR");
  record = load_captured("window_filename string ${FE_DIR}/w.txt\n", &err);
  platform_unhide_env("FE_DIR");
  EXPECT_EQ(record, nullptr);
  // The warning, at least one line from the opener and the final refusal. The number of opener
  // lines in between is left open.
  ASSERT_GE(err.size(), 3u);
  EXPECT_EQ(err[0], "WARNING: ReadControlFileAndLoadAllObjects: Failed to resolve \"${FE_DIR}/w.txt\"!  Using the "
                    "literal value instead.");
  EXPECT_EQ(err[1], "Can't open ${FE_DIR}/w.txt...abort");
  EXPECT_EQ(err.back(), "NON-FATAL ERROR: LoadStringFEObj: Couldn't load \"${FE_DIR}/w.txt\" for key \"window_filename\"");
}

TEST_F(ControlFileTest, MissingOrMalformedDataFilesFailTheLoad) {
  // This file and the next one exist and can be opened, so their cases fail on the contents,
  // whereas absent.txt fails on opening.
  const std::string bad_window = dir_.Write("bad.txt", "0 3 0.5 1.0");
  const std::string wrong_type = dir_.Write("type1.txt", mivra_test::VectorOfVectorsFileText({{1, 2}}));
  const std::string keys[][2] = {
      {"window_filename", bad_window},
      {"window_filename", wrong_type},
      {"filterbank_energy_integration_filename", dir_.File("absent.txt")},
      {"mel_cepstra_cosine_transform_filename", bad_window},
      {"mel_vq_weight_vector_filename", wrong_type},
      {"mel_binary_tree_filename", bad_window},
      {"mel_binary_tree_to_flat_vq_mapping_filename", bad_window},
      {"single_feature_binary_tree_filename", bad_window},
  };
  // Whatever the reader of a file complains about first, the refusal ends with the same line,
  // naming the path and the key.
  for (const auto &[key, path] : keys) {
    Lines err;
    EXPECT_EQ(load_captured(key + " string " + path + "\n", &err), nullptr) << key << " " << path;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "NON-FATAL ERROR: LoadStringFEObj: Couldn't load \"" + path + "\" for key \"" + key + "\"");
  }
  // An empty control file is valid: no key is required for a load to succeed.
  EXPECT_NE(load("", true, "empty.ctl"), nullptr);
  OutputCapture capture;
  EXPECT_EQ(load_file(dir_.File("none.ctl"), false), nullptr);
  capture.Stop();
  const Lines err = capture.ErrLines();
  // The exact count includes the lines printed by the opener, so a change to how often it tries or
  // reports has to be matched here.
  ASSERT_EQ(err.size(), 12u);
  EXPECT_EQ(err[0], "Can't open " + dir_.File("none.ctl") + "...abort");
  EXPECT_EQ(err.back(), "NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: Unable to open control file \"" +
                            dir_.File("none.ctl") + "\"!  Exiting");
}

TEST_F(ControlFileTest, SizesThatTheComputationsRelyOnAreChecked) {
  const std::string short_window = dir_.Write("w200.txt", mivra_test::VectorFileText(hamming(200)));
  // Nine values from bin 120 on end at bin 128, one past the last of the 128 bins that an FFT of
  // 256 points gives.
  const std::string wide = dir_.Write("wide.txt", mivra_test::OffsetVectorsFileText({{120, {0.5f, 1, 0.5f, 0.2f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}}}));
  // One channel, against which the cosine row of three values below is too long.
  const std::string single = dir_.Write("one.txt", mivra_test::OffsetVectorsFileText({{3, {0.5f, 1}}}));
  const std::string rows = dir_.Write("rows.txt", mivra_test::VectorOfVectorsFileText({{1, 2, 3}}));
  struct Case {
    std::string text;
    std::string message;
  };
  // These messages name the control file and not a key, since each fault lies in how two entries
  // fit together.
  const std::string where = " in " + dir_.File("fe.ctl");
  const Case cases[] = {
      {"fft_size int 256\nwindow_filename string " + short_window + "\n",
       "mis match in sample and fft array sizes: window of 200 values, fft_size 256" + where},
      {"fft_size int 256\nwindow_size int 300\n", "window_size 300 lies outside 0 to fft_size (256)" + where},
      {"fft_size int 256\nfilterbank_energy_integration_filename string " + wide + "\n",
       "filterbank channel 0 lies outside the spectrum of 128 bins" + where},
      {"filterbank_energy_integration_filename string " + single + "\nmel_cepstra_cosine_transform_filename string " +
           rows + "\n",
       "cosine transform row 0 does not have one value per filterbank channel (1)" + where},
  };
  for (const Case &c : cases) {
    Lines err;
    // Each entry is acceptable alone, as none is refused by its own key's loader; the mismatch is
    // what fails the load.
    EXPECT_EQ(load_captured(c.text, &err), nullptr) << c.text;
    ASSERT_FALSE(err.empty()) << c.text;
    EXPECT_EQ(err.back(), "NON-FATAL ERROR: ReadControlFileAndLoadAllObjects: " + c.message) << c.text;
  }
  // A window of N + 1 values has the same half length as one of N.
  const std::string odd = dir_.Write("w257.txt", mivra_test::VectorFileText(hamming(257)));
  EXPECT_NE(load("fft_size int 256\nwindow_filename string " + odd + "\n", true, "odd.ctl"), nullptr);
}

TEST_F(ControlFileTest, RecordsShareThePooledFilesAndOwnTheRest) {
  const std::string entries = standard_entries();
  const std::string weights = dir_.Write("w.txt", mivra_test::VectorFileText({1, 2, 3, 4}));
  const std::string mapping = dir_.Write("map.txt", mivra_test::VectorOfVectorsFileText({{0, 1}, {2}}));
  const std::string control = entries + "mel_vq_weight_vector_filename string " + weights +
                              "\nmel_binary_tree_to_flat_vq_mapping_filename string " + mapping + "\n";
  // Two control files with the same contents name the same data files, so the second load can find
  // the first one's objects in the pool.
  ASDF *one = load(control, true, "one.ctl");
  ASDF *two = load(control, true, "two.ctl");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  const FE_FAST_ATTRIB &a = one->attributes;
  const FE_FAST_ATTRIB &b = two->attributes;
  // Equal pointers, not just equal contents: the window, filterbank and transform exist once for
  // both records.
  EXPECT_EQ(a.window, b.window);
  EXPECT_EQ(a.filterbank, b.filterbank);
  EXPECT_EQ(a.cosine_transform, b.cosine_transform);
  const std::string window_path = dir_.File("hamming.txt");
  // The pool identifies an object by its kind and path, and each record holds one share, hence 2.
  EXPECT_EQ(pool_.ShareCount(fvector_res_identifier(window_path.c_str()).c_str()), 2);
  EXPECT_EQ(pool_.ShareCount(vector_of_offset_fvectors_res_identifier(dir_.File("mel.txt").c_str()).c_str()), 2);
  EXPECT_EQ(pool_.ShareCount(vector_of_fvectors_res_identifier(dir_.File("dct.txt").c_str()).c_str()), 2);
  // Weights and mappings are loaded anew for each record, so each record frees its own.
  EXPECT_NE(a.mel.weights, b.mel.weights);
  EXPECT_NE(a.mel.mapping, b.mel.mapping);
  EXPECT_EQ(a.mel.mapping_given, 1);
  ASSERT_NE(a.mel.mapping, nullptr);
  EXPECT_EQ(a.mel.mapping->length, 2);
  EXPECT_EQ(a.window->length, 256);
  EXPECT_EQ(a.filterbank_channels, 8);
  EXPECT_EQ(a.cepstra, 4);
  ASSERT_NE(a.fft_work, nullptr);
  // The work buffer has one value per FFT point and the power spectrum half as many.
  EXPECT_EQ(a.fft_work->length, 256);
  EXPECT_EQ(a.power_spectrum->length, 128);
  // The first record's own objects go with it; the shared ones stay for the second.
  free_asdf(one);
  // `one` was loaded first and so stands at the front of the list. Without the erase the teardown
  // would free it again.
  records_.erase(records_.begin());
  // Reads the window after its first holder is gone, which works only if freeing a record gives
  // back a share and leaves the object alive. The exact comparison also needs the text file to
  // keep full float precision.
  EXPECT_EQ(b.window->values[128], hamming(256)[128]);
}

TEST_F(ControlFileTest, CodebooksAreReadWithTheirWeights) {
  const std::string weights = dir_.Write("w.txt", mivra_test::VectorFileText({1, 2}));
  // The codewords are small whole numbers, so the norms and distances below can be worked out by
  // hand.
  const std::string codebook = dir_.Write("cb.txt", mivra_test::VectorOfVectorsFileText({{0, 0}, {1, 1}, {3, -1}}));
  std::string control;
  // The weights are written before the codebook for each prefix, since the codebook's loader needs
  // them for its norms.
  for (const char *prefix : {"mel", "delta_mel", "delta_delta_mel", "single_feature"}) {
    control += std::string(prefix) + "_vq_weight_vector_filename string " + weights + "\n" + prefix +
               "_codebook_filename string " + codebook + "\n";
  }
  ASDF *record = load(control);
  ASSERT_NE(record, nullptr);
  const FE_FAST_ATTRIB &a = record->attributes;
  for (const FE_CODEBOOK_OBJECTS *objects : {&a.mel, &a.delta, &a.delta_delta, &a.single_feature}) {
    ASSERT_NE(objects->codebook, nullptr);
    ASSERT_EQ(objects->codebook->length, 3);
    // Half norms with the weights: 0.5 * 2 * (-1)^2 for the second half of the third codeword.
    EXPECT_FLOAT_EQ(objects->codebook->codewords[2]->half_norm_1, 4.5f);
    EXPECT_FLOAT_EQ(objects->codebook->codewords[2]->half_norm_2, 1.0f);
  }
  for (const FE_CODEBOOK_OBJECTS *objects : {&a.mel, &a.delta, &a.delta_delta}) {
    ASSERT_NE(objects->distances, nullptr);
    ASSERT_EQ(objects->distances->count, 3);
    // Between codewords 1 and 2: 1 * (1 - 3)^2 + 2 * (1 + 1)^2.
    EXPECT_FLOAT_EQ(objects->distances->distances[1 * 3 + 2], 12.0f);
  }
  // The single-feature codebook gets no table of distances, unlike the other three.
  EXPECT_EQ(a.single_feature.distances, nullptr);
  int count = 0;
  ASSERT_EQ(AsdfGetNumLeavesForFeature(record, "single_feature_codebook", &count), 1);
  EXPECT_EQ(count, 3);
}

TEST_F(ControlFileTest, DiscriminantMatricesMustFitTheFeatures) {
  const std::string entries = standard_entries();  // K = 4
  // The widths are multiples of K + 1 = 5: 45 is 9 * 5, 15 is 3 * 5 and 25 is 5 * 5. The last
  // agrees with a discriminant_window_size of 2, taking 2 * 2 + 1 vectors.
  const std::string nine = write_matrices("lda1.bin", 1, 3, 45);
  const std::string three = write_matrices("lda2.bin", 2, 6, 15);
  const std::string multi = write_matrices("lda3.bin", 1, 2, 25);
  // The window size comes before the third matrix file, which is refused without it, as the end of
  // this test shows.
  ASDF *record = load(entries + "discriminant_window_size int 2\nlinear_discriminants_filename string " + nine +
                      "\nlinear_discriminants_2_filename string " + three + "\nlinear_discriminants_3_filename string " +
                      multi + "\n");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->attributes.linear_discriminant_rows[0], 3);
  EXPECT_EQ(record->attributes.linear_discriminant_rows[1], 6);
  EXPECT_EQ(record->attributes.linear_discriminant_rows[2], 2);
  // The second file holds two matrices, and the row count above is that of one of them, not the
  // sum.
  EXPECT_EQ(record->attributes.linear_discriminants[1]->count, 2);

  Lines err;
  // The file that fits the second key is given to the first, whose features need 45 columns where
  // it has 15.
  EXPECT_EQ(load_captured(entries + "linear_discriminants_filename string " + three + "\n", &err), nullptr);
  EXPECT_EQ(err.back(), "NON-FATAL ERROR: initialization_of_standard_front_end_function: bad number of columns in "
                        "linear discriminants file, 15 != 45");
  // standard_entries gives no discriminant_window_size, so the same file that loaded above is now
  // refused.
  EXPECT_EQ(load_captured(entries + "linear_discriminants_3_filename string " + multi + "\n", &err), nullptr);
  EXPECT_EQ(err.back(), "NON-FATAL ERROR: LoadStringFEObj: discriminant_window_size must appear before "
                        "linear_discriminants_3_filename in control file; Sorry for the temporary inconvenience");
}

TEST_F(ControlFileTest, APoolThatCantBeUsedFailsTheLoad) {
  const std::string window = dir_.Write("w.txt", mivra_test::VectorFileText({1, 1}));
  // Built by hand because load_file would use the fixture's working pool. The record is still
  // registered, so the teardown frees it.
  ASDF *record = create_asdf();
  records_.push_back(record);
  const std::string path = dir_.Write("fe.ctl", "window_filename string " + window + "\n");
  // A client without a pool makes the request for the window fail, although the file itself is
  // well formed.
  ResourcePoolClient no_pool(nullptr);
  OutputCapture capture;
  EXPECT_EQ(ReadControlFileAndLoadAllObjects(&record->attributes, path.c_str(), &no_pool), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), Lines{"NON-FATAL ERROR: LoadStringFEObj: Couldn't GetOrLock FVectorRes"});
  // The field stays null after the failure, so the teardown has no half-loaded window to give
  // back.
  EXPECT_EQ(record->attributes.window, nullptr);
}

}  // namespace
}  // namespace asdf_test
