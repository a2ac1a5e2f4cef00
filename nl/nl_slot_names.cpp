/*
 * Fills a value handle with the slot names of a package, read through an NLClient that lives only
 * for the call, with the directory given directly or taken from the configuration.
 */
#include "nl/nl_slot_names.h"

#include "nl/nl_accounts.h"
#include "nl/nl_client.h"
#include "utilities/voxira_status.h"

int NLGetSlotNamesFromConfig(VoxiraConfig *config, NLValue *value) {
  char location[1025];
  int status = VoxiraConfigGetStringParameter(config, "package.Location", location, sizeof location);
  if (status != VOXIRA_OK) return status;
  return NLGetSlotNamesFromPackage(location, value);
}

int NLGetSlotNamesFromPackage(const char *package_dir, NLValue *value) {
  if (!NLValueIsValid(value)) return VOXIRA_INVALID_OBJECT;
  NLValueReplace(value, nullptr);
  int status = VOXIRA_OK;
  NLClient client(package_dir, &status);
  if (status != VOXIRA_OK) return status;
  NLData *list = NewNLEmptyList(kNLValueAccount);
  // Slot numbers start at 1, so a slot_count of 3 appends entries 1, 2 and 3.
  for (std::int32_t s = 1; s <= client.slot_count; ++s)
    NLListAppend(list, NewNLString(client.slot_names[s], kNLValueAccount), kNLValueAccount);
  value->value = list;
  return VOXIRA_OK;
}
