/*
 * Hands out one compiled grammar per package location from a resource pool, reading it from disk
 * only when the pool asks for it to be created. The configuration is checked first, then GetOrLock
 * either yields the shared grammar or leaves the caller to build it. A builder must go on to
 * ShareAndUnlock, even after a failed read, and a grammar that was obtained is followed by Forget
 * on the holder.
 */
#include "nl/nl_shared_grammar.h"

#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

bool IsOn(VoxiraConfig *config, const char *name) {
  int value = 0;
  // A parameter that cannot be read counts as off.
  return VoxiraConfigGetIntParameter(config, name, &value) == VOXIRA_OK && value != 0;
}

}  // namespace

std::string NLSharedGrammarIdentifier(const char *location) {
  return std::string("NLSG: ") + (location != nullptr ? location : "");
}

NLStaticGrammar *NLGetSharedGrammar(ResourcePoolClient &pool, VoxiraConfig *config, int *status) {
  constexpr const char *kWho = "NLGetSharedGrammar";
  *status = VOXIRA_OK;
  if (!IsOn(config, "package.NLDefined") || !IsOn(config, "rec.Interpret")) return nullptr;
  char location[1025];
  *status = VoxiraConfigGetStringParameter(config, "package.Location", location, sizeof location);
  if (*status != VOXIRA_OK) return nullptr;
  const std::string identifier = NLSharedGrammarIdentifier(location);
  NLStaticGrammar *grammar = nullptr;
  ResourceType<NLStaticGrammar> holder(&grammar);
  const int got = pool.GetOrLock(holder, identifier.c_str());
  if (got != RESOURCE_POOL_OK && got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kWho, "Couldn't GetOrLock NLStaticGrammar\n");
    *status = VOXIRA_ERROR;
    return nullptr;
  }
  if (got == RESOURCE_POOL_CREATE) {
    int read = VOXIRA_OK;
    grammar = new NLStaticGrammar(location, &read);
    if (read != VOXIRA_OK) {
      delete grammar;
      grammar = nullptr;
      *status = read;
    }
    // Shared even when null, which releases the entry.
    if (pool.ShareAndUnlock(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error(kWho, "Couldn't ShareAndUnlock NLStaticGrammar\n");
      delete grammar;
      // Keeps the reader's status when there is one, since it says more than the general error.
      if (*status == VOXIRA_OK) *status = VOXIRA_ERROR;
      return nullptr;
    }
    if (grammar == nullptr) return nullptr;
  }
  // Saved in a variable the holder does not refer to, so the result does not depend on what Forget
  // does to `grammar`.
  NLStaticGrammar *taken = grammar;
  if (pool.Forget(holder) != RESOURCE_POOL_OK) report_nonfatal_error(kWho, "Couldn't Forget NLStaticGrammar\n");
  return taken;
}
