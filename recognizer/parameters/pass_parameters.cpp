/*
 * Sends a parameter call on a pass to the engine that should answer it. The shared helper route
 * runs the table checks, turns the owner code into a Level and drops a level whose backtrace or
 * grammar processor is absent. Each public function then switches on that level. The phone
 * processor is called directly, while the other two are reached through the operation tables in
 * pass->engines, so a pass uses the functions of the engine set it was built with.
 */
#include "recognizer/parameters/pass_parameters.h"

#include "recognizer/parameters/owner_route.h"
#include "recognizer/parameters/pp_parameters.h"
#include "recognizer/pass/pass.h"
#include "utilities/run_time_parameter_checks.h"

namespace {

// The possible destinations of a call. The switches below list all four values and have no
// default, which lets a compiler warn when a new level is not handled.
enum class Level { kPhoneProcessor, kBacktrace, kGrammarProcessor, kNone };

// Two owners share each engine because the engine sorts them further: an "obs" name travels
// through the phone processor to the observation object, whereas a "pp" name gets
// VOXIRA_IRRELEVANT_PARAMETER there.
Level level_of(int owner) {
  switch (owner) {
    case PARAM_OWNER_OBS:
    case PARAM_OWNER_PP:
      return Level::kPhoneProcessor;
    case PARAM_OWNER_NBEST:
    case PARAM_OWNER_BT:
      return Level::kBacktrace;
    case PARAM_OWNER_PPR:
    case PARAM_OWNER_GP:
      return Level::kGrammarProcessor;
    default:
      return Level::kNone;
  }
}

// The level of a name after the checks, or the first non-zero status. A pass whose engine at
// that level does not exist has nobody to handle the name.
int route(const PASS *pass, int check_status, const char *name, Level *level) {
  int owner;
  // The check is an argument of route, so it has already run by now. OwnerAfterChecks sets owner
  // before it can return early, which is why level_of may read it even when the status is a
  // failure.
  const int status = OwnerAfterChecks(check_status, name, &owner);
  *level = level_of(owner);
  if (status != VOXIRA_OK) return status;
  // Falling back to kNone keeps a null engine pointer from reaching the operation tables. The
  // caller sees VOXIRA_IRRELEVANT_PARAMETER, the same answer as for a name with no level, and not
  // a separate error.
  if ((*level == Level::kBacktrace && pass->bt == nullptr) || (*level == Level::kGrammarProcessor && pass->gp == nullptr))
    *level = Level::kNone;
  return VOXIRA_OK;
}

}  // namespace

// A rejected value returns before any engine is called, so nothing changes. For an accepted "obs"
// name the call goes on to PpSetIntParameter, which checks name and value again before it reaches
// the observation object.
int PassSetIntParameter(PASS *pass, const char *name, int value) {
  Level level;
  const int status = route(pass, CheckRunTimeSetInt(name, value), name, &level);
  if (status != VOXIRA_OK) return status;
  const PassEngines &e = *pass->engines;
  switch (level) {
    case Level::kPhoneProcessor: return PpSetIntParameter(pass->pp, name, value);
    case Level::kBacktrace: return e.bt_parameters.set_int(pass->bt, name, value);
    case Level::kGrammarProcessor: return e.gp_parameters.set_int(pass->gp, name, value);
    // Leaves the switch for the shared return at the end, which also covers a level outside the
    // listed values.
    case Level::kNone: break;
  }
  return VOXIRA_IRRELEVANT_PARAMETER;
}

int PassSetFloatParameter(PASS *pass, const char *name, float value) {
  Level level;
  const int status = route(pass, CheckRunTimeSetFloat(name, value), name, &level);
  if (status != VOXIRA_OK) return status;
  const PassEngines &e = *pass->engines;
  switch (level) {
    case Level::kPhoneProcessor: return PpSetFloatParameter(pass->pp, name, value);
    case Level::kBacktrace: return e.bt_parameters.set_float(pass->bt, name, value);
    case Level::kGrammarProcessor: return e.gp_parameters.set_float(pass->gp, name, value);
    case Level::kNone: break;
  }
  return VOXIRA_IRRELEVANT_PARAMETER;
}

// The string functions use the same route as the numeric ones; whether a level holds any string
// parameters is decided by the engine called.
int PassSetStringParameter(PASS *pass, const char *name, const char *value) {
  Level level;
  const int status = route(pass, CheckRunTimeSetString(name, value), name, &level);
  if (status != VOXIRA_OK) return status;
  const PassEngines &e = *pass->engines;
  switch (level) {
    case Level::kPhoneProcessor: return PpSetStringParameter(pass->pp, name, value);
    case Level::kBacktrace: return e.bt_parameters.set_string(pass->bt, name, value);
    case Level::kGrammarProcessor: return e.gp_parameters.set_string(pass->gp, name, value);
    case Level::kNone: break;
  }
  return VOXIRA_IRRELEVANT_PARAMETER;
}

int PassGetIntParameter(PASS *pass, const char *name, int *value) {
  Level level;
  const int status = route(pass, CheckRunTimeGetInt(name), name, &level);
  if (status != VOXIRA_OK) return status;
  const PassEngines &e = *pass->engines;
  switch (level) {
    case Level::kPhoneProcessor: return PpGetIntParameter(pass->pp, name, value);
    case Level::kBacktrace: return e.bt_parameters.get_int(pass->bt, name, value);
    case Level::kGrammarProcessor: return e.gp_parameters.get_int(pass->gp, name, value);
    case Level::kNone: break;
  }
  return VOXIRA_IRRELEVANT_PARAMETER;
}

// For a getter the check takes only the name, as there is no value to test yet. On kNone, or when
// a check fails, *value is not written here.
int PassGetFloatParameter(PASS *pass, const char *name, float *value) {
  Level level;
  const int status = route(pass, CheckRunTimeGetFloat(name), name, &level);
  if (status != VOXIRA_OK) return status;
  const PassEngines &e = *pass->engines;
  switch (level) {
    case Level::kPhoneProcessor: return PpGetFloatParameter(pass->pp, name, value);
    case Level::kBacktrace: return e.bt_parameters.get_float(pass->bt, name, value);
    case Level::kGrammarProcessor: return e.gp_parameters.get_float(pass->gp, name, value);
    case Level::kNone: break;
  }
  return VOXIRA_IRRELEVANT_PARAMETER;
}

// The buffer and its size are handed on unchanged; no terminator is written at this level, so on
// kNone the buffer keeps its old content.
int PassGetStringParameter(PASS *pass, const char *name, char *buffer, int size) {
  Level level;
  const int status = route(pass, CheckRunTimeGetString(name), name, &level);
  if (status != VOXIRA_OK) return status;
  const PassEngines &e = *pass->engines;
  switch (level) {
    case Level::kPhoneProcessor: return PpGetStringParameter(pass->pp, name, buffer, size);
    case Level::kBacktrace: return e.bt_parameters.get_string(pass->bt, name, buffer, size);
    case Level::kGrammarProcessor: return e.gp_parameters.get_string(pass->gp, name, buffer, size);
    case Level::kNone: break;
  }
  return VOXIRA_IRRELEVANT_PARAMETER;
}
