/*
 * Reads and writes the fields of the PPR object that hangs on a grammar processor. Each call runs
 * the table checks, finds the object with PprOf and maps the name to a field pointer with IntField
 * or FloatField; a null at either step gives VOXIRA_IRRELEVANT_PARAMETER. The owner code is not
 * looked up, as the field names decide. Setting "rec.PPR" is the one write that also updates a
 * second field.
 */
#include "recognizer/parameters/ppr_parameters.h"

#include <cstring>

#include "recognizer/grammar/gp_record.h"
#include "recognizer/ppr/ppr.h"
#include "utilities/messages.h"
#include "utilities/run_time_parameter_checks.h"
#include "utilities/voxira_status.h"

namespace {

// Merges a missing grammar processor and a missing PPR object into one null. The cast is
// unchecked, so gp->ppr must point to a PPR.
PPR *PprOf(GRAMMAR_PROCESSOR *gp) { return gp != nullptr ? static_cast<PPR *>(gp->ppr) : nullptr; }

// One lookup serves both setter and getter, so they cannot disagree about a name. ppr must not be
// null; the callers test it first.
int *IntField(PPR *ppr, const char *name) {
  if (std::strcmp(name, "rec.PPR") == 0) return &ppr->ppr_flag;
  if (std::strcmp(name, "rec.pass1.gp.ppr_startup_pruning") == 0) return &ppr->startup_pruning;
  if (std::strcmp(name, "rec.pass1.gp.ppr_standard_pruning") == 0) return &ppr->standard_pruning;
  if (std::strcmp(name, "rec.pass1.gp.ppr_window_size") == 0) return &ppr->window_size;
  if (std::strcmp(name, "rec.pass1.gp.ppr_window_increment") == 0) return &ppr->window_increment;
  if (std::strcmp(name, "rec.pass1.gp.ppr_use_beam_probability") == 0) return &ppr->use_beam_probability;
  if (std::strcmp(name, "rec.pass1.gp.ppr_average_frames") == 0) return &ppr->average_frames;
  return nullptr;
}

float *FloatField(PPR *ppr, const char *name) {
  if (std::strcmp(name, "rec.pass1.gp.ppr_startup_pruning_threshold") == 0) return &ppr->startup_prune_threshold;
  if (std::strcmp(name, "rec.pass1.gp.ppr_standard_pruning_threshold") == 0) return &ppr->standard_prune_threshold;
  if (std::strcmp(name, "rec.pass1.gp.ppr_beam_probability_scale") == 0) return &ppr->beam_probability_scale;
  if (std::strcmp(name, "rec.pass1.gp.ppr_max_threshold") == 0) return &ppr->maximum_threshold;
  return nullptr;
}

// Setting "rec.PPR" also decides whether the unused confidence phones are charged.
void PprSetInt_rec_PPR(PPR *ppr, int value) {
  // With 12 unused phones at 5 each, a value of 0 makes the total 60 and any other value makes it
  // 0. The product uses the counts held at the time of this call.
  ppr->ppr_flag = value;
  ppr->total_adjustment_for_confidence =
      value ? 0 : ppr->num_unused_confidence_phones * ppr->adjustment_per_unused_confidence_phone;
  report_info("PprSetInt_rec_PPR", "Setting total_adjustment_for_confidence to %d\n",
              ppr->total_adjustment_for_confidence);
}

}  // namespace

int PprSetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int value) {
  // The checks come before the object is looked up, so a bad name or value is reported even when
  // there is no PPR object.
  const int checked = CheckRunTimeSetInt(name, value);
  if (checked != VOXIRA_OK) return checked;
  PPR *ppr = PprOf(gp);
  int *field = ppr != nullptr ? IntField(ppr, name) : nullptr;
  if (field == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;
  // A plain store through field would leave total_adjustment_for_confidence at its old value, out
  // of step with the flag.
  if (std::strcmp(name, "rec.PPR") == 0) PprSetInt_rec_PPR(ppr, value);
  else *field = value;
  return VOXIRA_OK;
}

int PprSetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float value) {
  const int checked = CheckRunTimeSetFloat(name, value);
  if (checked != VOXIRA_OK) return checked;
  PPR *ppr = PprOf(gp);
  float *field = ppr != nullptr ? FloatField(ppr, name) : nullptr;
  if (field == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;
  *field = value;
  return VOXIRA_OK;
}

int PprGetIntParameter(GRAMMAR_PROCESSOR *gp, const char *name, int *value) {
  const int checked = CheckRunTimeGetInt(name);
  if (checked != VOXIRA_OK) return checked;
  PPR *ppr = PprOf(gp);
  int *field = ppr != nullptr ? IntField(ppr, name) : nullptr;
  if (field == nullptr) {
    // Without an object the flag reads as 0, although the status still says irrelevant. A name
    // that an existing object does not hold leaves *value alone.
    if (ppr == nullptr && std::strcmp(name, "rec.PPR") == 0 && value != nullptr) *value = 0;
    return VOXIRA_IRRELEVANT_PARAMETER;
  }
  // A null value pointer is accepted: the call then only tells whether the parameter exists.
  if (value != nullptr) *value = *field;
  return VOXIRA_OK;
}

int PprGetFloatParameter(GRAMMAR_PROCESSOR *gp, const char *name, float *value) {
  const int checked = CheckRunTimeGetFloat(name);
  if (checked != VOXIRA_OK) return checked;
  PPR *ppr = PprOf(gp);
  float *field = ppr != nullptr ? FloatField(ppr, name) : nullptr;
  if (field == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;
  if (value != nullptr) *value = *field;
  return VOXIRA_OK;
}
