/*
 * Turns the configuration's backtrace parameters into fields of a record that already holds
 * defaults, then hands it to the simple method. The method name and rec.GenConfidence are
 * required, and a failed read of either refuses the record; the other parameters read here fall
 * back to a default. The method is initialised last, when the settings it may need are in the
 * record.
 */
#include "recognizer/backtrace/backtrace_configuration.h"

#include <cstdio>
#include <cstring>

#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/string_utils.h"

namespace {

constexpr char kFunction[] = "BacktraceInitializeFromConfiguration";
constexpr int kMethodNameSize = 1025;
constexpr int kFileNameSize = 4097;

// Stores the value when the configuration has one.
void ReadOptional(VoxiraConfig *config, const char *name, int *field) {
  int value = 0;
  // Status 0 means the value was read. Otherwise the field keeps what it had: in a new record
  // start_times stays 1 and states stays 0.
  if (VoxiraConfigGetIntParameter(config, name, &value) == 0) *field = value;
}

// An enrollment setting: the default, with a message, when it cannot be read.
void ReadEnrollmentSetting(VoxiraConfig *config, const char *name, const char *what, int fallback, int *field) {
  int value = 0;
  const int status = VoxiraConfigGetIntParameter(config, name, &value);
  if (status == 0) {
    *field = value;
    return;
  }
  report_nonfatal_error(kFunction, "Couldn't get %s from %s: %s\n", what, name, VoxiraStatusMessage(status));
  *field = fallback;
}

void OpenDumpFile(BACKTRACE *bt, const char *name) {
  const std::size_t size = std::strlen(name) + 1;
  bt->dump_file_name = static_cast<char *>(MALLOC(size, 1, "backtrace"));
  std::memcpy(bt->dump_file_name, name, size);
  report_info(kFunction, "Backtrace file is %s\n", name);
  if (string_compare_nocase(name, "stdout") == 0) {
    bt->dump_stream = stdout;
    return;
  }
  // Truncated once, then appended to by every dump of the session.
  std::FILE *file = std::fopen(name, "w");
  if (file != nullptr) {
    std::fclose(file);
    file = std::fopen(name, "a");
  }
  // Either open may have failed. The stream is then null and the configuration still goes on,
  // without a dump.
  if (file == nullptr) report_warning(kFunction, "Couldn't open backtrace output file \"%s\".\n", name);
  bt->dump_stream = file;
}

}  // namespace

int BacktraceInitializeFromConfiguration(BACKTRACE *bt, ResourcePoolClient *pool, VoxiraConfig *config) {
  // The table must exist already, since the kind is written into it.
  if (bt == nullptr || bt->methods == nullptr) return 0;
  char method[kMethodNameSize];
  if (VoxiraConfigGetStringParameter(config, "rec.pass1.bt.Method", method, sizeof method) != 0) {
    report_nonfatal_error(kFunction, "Failed to supply the method name!\n");
    return 0;
  }
  // Both names select the same method, and the match is case-sensitive.
  if (std::strcmp(method, "standard") != 0 && std::strcmp(method, "simple") != 0) {
    report_nonfatal_error(kFunction, "Unknown backtrace method %s!\n", method);
    return 0;
  }
  // The kind goes into the table as well, where the n-best settings look for it.
  bt->methods->kind = kBacktraceSimple;
  bt->kind = kBacktraceSimple;

  ReadOptional(config, "rec.pass1.bt.States", &bt->states);
  ReadOptional(config, "rec.pass1.bt.Phones", &bt->phones);

  int confidence = 0;
  if (VoxiraConfigGetIntParameter(config, "rec.GenConfidence", &confidence) != 0) {
    report_nonfatal_error(kFunction, "Not able to get the value for %s\n", "rec.GenConfidence");
    return 0;
  }
  // Must follow the read of rec.pass1.bt.Phones, which it overrides: Phones 0 with GenConfidence 1
  // ends with phones 1.
  if (confidence && !bt->phones) {
    report_info(kFunction, "Turning on phone backtrace as required by rec.GenConfidence\n");
    bt->phones = 1;
  }

  ReadOptional(config, "rec.pass1.bt.StartTimes", &bt->start_times);
  ReadOptional(config, "rec.pass1.bt.Duration", &bt->duration);
  ReadOptional(config, "rec.pass1.bt.Times", &bt->times);
  ReadOptional(config, "rec.pass1.bt.Types", &bt->types);
  ReadOptional(config, "rec.pass1.bt.Probs", &bt->probs);
  ReadOptional(config, "rec.pass1.bt.GProbs", &bt->gprobs);

  char file_name[kFileNameSize];
  // Opening truncates the file, so a refusal further up leaves an existing dump as it was.
  if (VoxiraConfigGetStringParameter(config, "rec.pass1.bt.File", file_name, sizeof file_name) == 0) {
    OpenDumpFile(bt, file_name);
  }

  // When absent, the period of a new record stays 0 and update_backtrace does no updates.
  ReadOptional(config, "rec.pass1.bt.UpdatePeriod", &bt->update_period);

  // A missing value is reported but does not refuse the record. Of these settings only the
  // consistency threshold falls back to a non-zero value.
  ReadEnrollmentSetting(config, "rec.ConsistencyThreshold", "Consistency threshold", 999999, &bt->consistency_threshold);
  ReadEnrollmentSetting(config, "rec.EnrollCount", "Enroll Count", 0, &bt->enroll_count);
  ReadEnrollmentSetting(config, "rec.EnrollOffset", "Enroll Offset", 0, &bt->enroll_offset);
  ReadEnrollmentSetting(config, "rec.CCTestVersion", "CC Test Version", 0, &bt->cc_test_version);
  ReadEnrollmentSetting(config, "rec.ClashThreshold", "Clash threshold", 0, &bt->clash_threshold);
  ReadEnrollmentSetting(config, "rec.ConsistencyNorm", "Consistency Norm", 0, &bt->consistency_norm);

  // On failure a dump stream opened above stays in the record, and backtrace_initialize closes it
  // while freeing the record.
  if (!initialize_backtrace_simple(bt, pool, config)) {
    report_nonfatal_error(kFunction, "Couldn't initialize simple backtrace method!\n");
    return 0;
  }
  return 1;
}
