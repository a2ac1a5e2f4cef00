// Creating, resetting and freeing a pronunciation-scoring object.
#include <cstring>

#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "client/scoring/classification_tree.h"
#include "client/scoring/phone_analysis.h"
#include "client/scoring/pron_scoring.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kInit = "ScoringInitialize";
constexpr int kPathSize = 512;

const char *StatusText(int status) { return VoxiraStatusMessage(static_cast<VoxiraStatus>(status)); }

// Frees the object and reports the failure's status.
PronScoring *Fail(PronScoring *scoring, VoxiraConfig *config, int *status, int value) {
  // The object, once it exists, already holds the configuration, so ScoringFree releases both. The
  // configuration is freed directly only while there is no object yet; callers that pass an object
  // pass null for config, which keeps it from being freed twice.
  if (scoring != nullptr) {
    ScoringFree(scoring);
  } else {
    VoxiraConfigFree(config);
  }
  if (status != nullptr) *status = value;
  return nullptr;
}

}  // namespace

PronScoring *ScoringInitializeFile(const char *file_name, VoxiraConfig *rec_config, int *status) {
  int local = VOXIRA_OK;
  // A null file name skips the load and ends in the same error as a failed load. The null pointer
  // alone decides failure; the local status is not passed on, and the caller gets VOXIRA_ERROR.
  VoxiraConfig *config = file_name != nullptr ? VoxiraConfigFromFilename(nullptr, file_name, "scoring", 0, 0, &local)
                                              : nullptr;
  if (config == nullptr) {
    report_nonfatal_error("ScoringInitializeFile", "Couldn't create scoring configuration from file \"%s\"\n",
                          file_name != nullptr ? file_name : "");
    if (status != nullptr) *status = VOXIRA_ERROR;
    return nullptr;
  }
  // Ownership passes on here, so the configuration must not be freed in this function, even when
  // the result is null.
  return ScoringInitialize(config, rec_config, status);
}

PronScoring *ScoringInitialize(VoxiraConfig *scoring_config, VoxiraConfig *rec_config, int *status) {
  int flags = 0;
  // Checked before anything is allocated, so a failure up to the creation of the object has only
  // the configuration to release.
  int result = VoxiraConfigGetIntParameter(rec_config, "rec.SegmentResults", &flags);
  if (result != VOXIRA_OK) {
    report_nonfatal_error(kInit, "Couldn't get parameter '%s' because '%s'!\n", "rec.SegmentResults",
                          StatusText(result));
    return Fail(nullptr, scoring_config, status, result);
  }
  if (flags == 0) {
    report_nonfatal_error(kInit, "rec.SegmentResults must be true to perform scoring, please rerun!\n");
    return Fail(nullptr, scoring_config, status, VOXIRA_ERROR);
  }
  auto *scoring = new ("PronScoring") PronScoring;
  // The member initialisers have already set the segmentation to null, so this first reset
  // releases nothing.
  ScoringReset(scoring);
  // From this line on ScoringFree also frees the configuration, which is why the later failures
  // hand Fail a null config.
  scoring->config = scoring_config;
  scoring->segment_flags = flags;

  char text[kPathSize] = {};
  // Without this parameter the object keeps its default, SCORING_OPTIMUM with the text "optimum".
  // An unknown word ends creation instead of falling back to that default.
  if (VoxiraConfigParameterExists(scoring_config, "Scoring.TreeMapping")) {
    char mapping[100] = {};
    result = VoxiraConfigGetStringParameter(scoring_config, "Scoring.TreeMapping", mapping, sizeof mapping);
    if (result != VOXIRA_OK) {
      report_nonfatal_error(kInit, "Couldn't get 'Scoring.TreeMapping' from configuration because %s!\n",
                            StatusText(result));
      return Fail(scoring, nullptr, status, result);
    }
    if (std::strcmp(mapping, "optimum") == 0) {
      scoring->mapping = SCORING_OPTIMUM;
    } else if (std::strcmp(mapping, "expected_value") == 0) {
      scoring->mapping = SCORING_EXPECTED_VALUE;
    } else if (std::strcmp(mapping, "dont_score") == 0) {
      scoring->mapping = SCORING_DONT_SCORE;
    } else {
      report_nonfatal_error(kInit, "Invalid value (%s) for 'Scoring.TreeMapping'!\n", mapping);
      return Fail(scoring, nullptr, status, VOXIRA_ERROR);
    }
    scoring->mapping_text = mapping;
  }

  // With "dont_score" no tree is loaded and the grade range keeps its defaults, lowest 1 and
  // highest 0. The weight, threshold and smoothing settings are not read either.
  if (scoring->mapping != SCORING_DONT_SCORE) {
    if (!VoxiraConfigParameterExists(scoring_config, "Scoring.Attributes") ||
        !VoxiraConfigParameterExists(scoring_config, "Scoring.Tree")) {
      report_nonfatal_error(kInit,
                            "Must provide decision tree (Scoring.Attributes, Scoring.Tree) parameters to perform "
                            "scoring!\n");
      return Fail(scoring, nullptr, status, VOXIRA_ERROR);
    }
    char attributes[kPathSize] = {};
    char tree[kPathSize] = {};
    if ((result = VoxiraConfigGetStringParameter(scoring_config, "Scoring.Attributes", attributes,
                                                 sizeof attributes)) != VOXIRA_OK) {
      report_nonfatal_error(kInit, "Couldn't get decision tree attributes file from configuration because %s!\n",
                            StatusText(result));
      return Fail(scoring, nullptr, status, result);
    }
    if ((result = VoxiraConfigGetStringParameter(scoring_config, "Scoring.Tree", tree, sizeof tree)) != VOXIRA_OK) {
      report_nonfatal_error(kInit, "Couldn't get decision tree file from configuration because %s!\n",
                            StatusText(result));
      return Fail(scoring, nullptr, status, result);
    }
    // The value is read straight into the object. That is harmless on failure because the whole
    // object is then discarded; when the parameter is absent the default of 5.0 stays.
    if (VoxiraConfigParameterExists(scoring_config, "Scoring.NumPhones") &&
        (result = VoxiraConfigGetFloatParameter(scoring_config, "Scoring.NumPhones", &scoring->num_phones_weight)) !=
            VOXIRA_OK) {
      report_nonfatal_error(kInit, "Error retrieving value for float parameter 'Scoring.NumPhones'!\n");
      return Fail(scoring, nullptr, status, result);
    }
    if (VoxiraConfigParameterExists(scoring_config, "Scoring.Threshold")) {
      // Read through a local copy, because a failure here is only a warning and the object lives
      // on: the threshold must then still be the default 0.1.
      float threshold = scoring->threshold;
      if (VoxiraConfigGetFloatParameter(scoring_config, "Scoring.Threshold", &threshold) != VOXIRA_OK) {
        report_warning(kInit, "Couldn't get 'Scoring.Threshold' from configuration\n");
      } else {
        scoring->threshold = threshold;
      }
    }
    scoring->tree = CTreeCreate(attributes, tree);
    if (scoring->tree == nullptr) {
      report_nonfatal_error(kInit, "Couldn't allocate decision tree from files %s/%s!\n", attributes, tree);
      return Fail(scoring, nullptr, status, VOXIRA_ALLOCATE_FAILED);
    }
    // Grades run from 1 to the number of tree classes, so a tree with five classes grades from 1
    // to 5.
    scoring->lowest_grade = 1;
    scoring->highest_grade = CTreeNumClasses(scoring->tree);
    if (VoxiraConfigParameterExists(scoring_config, "Scoring.Smoothing") &&
        (result = VoxiraConfigGetIntParameter(scoring_config, "Scoring.Smoothing", &scoring->smoothing)) !=
            VOXIRA_OK) {
      report_nonfatal_error(kInit, "Couldn't get 'Scoring.Smoothing' from configuration\n");
      return Fail(scoring, nullptr, status, result);
    }
  }

  // The priors file is named by the recogniser's configuration, not the scoring one, and is read
  // whether or not a tree is used. A file that can't be read is reported but doesn't end creation;
  // the class count then stays 0 and ScoringGetPhoneName rejects every class.
  if (VoxiraConfigParameterExists(rec_config, "rec.pass1.gp.ppr_priors_file") &&
      VoxiraConfigGetStringParameter(rec_config, "rec.pass1.gp.ppr_priors_file", text, sizeof text) == VOXIRA_OK &&
      !ScoringReadPriorsFile(scoring, text)) {
    report_nonfatal_error(kInit, "Couldn't read priors file '%s'\n", text);
  }
  if (status != nullptr) *status = VOXIRA_OK;
  return scoring;
}

// Drops the results of the last scoring but keeps what was set up at creation: configuration,
// tree, phone classes and work matrices. The word records point into the segmentation copy deleted
// here, so a Segment obtained from the getters must not be used after a reset.
void ScoringReset(PronScoring *scoring) {
  if (scoring->segmentation != nullptr) {
    // The attached data has to come off while the segmentation still exists, hence before the
    // delete.
    ScoringDetachSegmentData(scoring->segmentation);
    SegmentInfoDelete(scoring->segmentation);
    scoring->segmentation = nullptr;
  }
  // The result belongs to someone else, so it is only forgotten, not freed.
  scoring->result = nullptr;
  scoring->words.clear();
  scoring->num_segmentation_words = 0;
  scoring->total_phones = 0;
  scoring->sentence_posterior = 0.0f;
  scoring->sentence_grade = 0.0f;
  scoring->weighted_average = 0.0f;
  scoring->max_word_grade = 0.0f;
  scoring->min_word_grade = 0.0f;
}

// Accepts null. The reset comes first because it needs the object intact to release the
// segmentation; the recogniser's configuration given at creation is not touched, as the object
// doesn't own it.
int ScoringFree(PronScoring *scoring) {
  if (scoring == nullptr) return VOXIRA_OK;
  ScoringReset(scoring);
  for (IntMatrix *&m : scoring->work) {
    IntMatrixFree(m);
    m = nullptr;
  }
  VoxiraConfigFree(scoring->config);
  CTreeDestroy(scoring->tree);
  delete scoring;
  return VOXIRA_OK;
}
