// Run-time parameters sent to one recognizer object: an operation byte, a buffer-size byte for
// the string getter, then the name, a NUL and the value (read as int, float or string as the
// operation wants). Only statuses may come back.
//
// The object's pass runs on the library's own backtrace, pruning data and timing record; the
// phone processor and grammar processor are placeholder records that hold what the parameter
// routing reaches (a grammar processor's parameter fields), since no decoding happens here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognizer/grammar/gp_record.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "recognizer/pruning/pruning_data.h"
#include "recognizer/timing/rec_times.h"
#include "support/fuzz_input.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/resource_pool.h"

namespace {

GRAMMAR_PROCESSOR g_gp{};
int g_phone_processor = 0;
int g_num_nbest = 10;

PassEngines MakeEngines() {
  PassEngines e = *PassEnginesDefault();
  e.times_new = RecTimesNew;
  e.times_free = RecTimesFree;
  e.pruning_new = PruningDataNew;
  e.pruning_free = PruningDataFree;
  e.pp_initialize = [](ResourcePoolClient *, PASS *, VoxiraConfig *, int *) {
    return reinterpret_cast<PHONE_PROCESSOR *>(&g_phone_processor);
  };
  e.pp_free = [](PHONE_PROCESSOR *) {};
  e.pp_set_reject_weight = [](PHONE_PROCESSOR *, int) {};
  e.pp_sampling_rate = [](PHONE_PROCESSOR *, int *rate) {
    *rate = 16000;
    return 1;
  };
  e.gp_initialize = [](ResourcePoolClient *, PASS *, VoxiraConfig *, int *) { return &g_gp; };
  e.gp_free = [](GRAMMAR_PROCESSOR *) {};
  e.gp_nbest_flag = [](GRAMMAR_PROCESSOR *) { return 0; };
  e.gp_change_num_nbest = [](GRAMMAR_PROCESSOR *, int n) { g_num_nbest = n; };
  e.gp_num_answers = [](GRAMMAR_PROCESSOR *) { return g_num_nbest; };
  return e;
}

RecObject *MakeObject() {
  static const PassEngines engines = MakeEngines();
  PassInstallEngines(&engines);
  static ResourcePool pool;
  std::vector<std::string> texts = {"package.ID=VOXIRA,fuzz,1100,0", "package.Location=/tmp/mivra-fuzz-package",
                                    "rec.SamplingRate=16000",        "rec.Interpret=FALSE",
                                    "rec.GenPartialResults=FALSE",   "rec.PartialResultSeconds=0.5",
                                    "rec.GenConfidence=FALSE",       "rec.ClipConfidenceScore=FALSE",
                                    "rec.SuppressNullResult=FALSE",  "rec.Pruning=1000",
                                    "rec.pass1.bt.Method=simple",    "rec.ConsistencyThreshold=3500",
                                    "rec.EnrollCount=0",             "rec.EnrollOffset=0",
                                    "rec.CCTestVersion=1",           "rec.ClashThreshold=1000",
                                    "rec.ConsistencyNorm=0"};
  std::vector<char *> args;
  for (std::string &text : texts) args.push_back(text.data());
  int count = static_cast<int>(args.size());
  int status = 0;
  static VoxiraConfig *config = nullptr;  // kept for the life of the object
  config = VoxiraConfigFromStringArray(nullptr, &count, args.data(), "fuzz", 0, 0, 0, &status);
  RecObject *object = RecNewObject(&pool, config, &status);
  if (object == nullptr) {  // the set-up itself is broken
    std::fprintf(stderr, "recognizer object not made: status %d\n", status);
    std::abort();
  }
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static RecObject *const object = MakeObject();
  static const bool quiet = (mivra_fuzz::QuietSetUp(), true);
  (void)quiet;
  if (size < 2) return 0;
  const int op = data[0] % 6;
  const int buffer_size = data[1] % 40;
  const std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
  const std::size_t nul = rest.find('\0');
  const std::string name = rest.substr(0, nul);
  const std::string value = nul == std::string::npos ? "" : rest.substr(nul + 1);
  const int int_value = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
  const float float_value = std::strtof(value.c_str(), nullptr);
  int int_out = 0;
  float float_out = 0;
  std::vector<char> buffer(static_cast<std::size_t>(buffer_size) + 1, 'x');
  switch (op) {
    case 0: RecSetIntParameter(object, name.c_str(), int_value); break;
    case 1: RecSetFloatParameter(object, name.c_str(), float_value); break;
    case 2: RecSetStringParameter(object, name.c_str(), value.c_str()); break;
    case 3: RecGetIntParameter(object, name.c_str(), &int_out); break;
    case 4: RecGetFloatParameter(object, name.c_str(), &float_out); break;
    default: RecGetStringParameter(object, name.c_str(), buffer.data(), buffer_size); break;
  }
  // A getter writes inside the size it was given.
  if (buffer[static_cast<std::size_t>(buffer_size)] != 'x') std::abort();
  return 0;
}
