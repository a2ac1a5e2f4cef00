#include "nl/nl_slot_names.h"

#include <string>
#include <vector>

#include "nl/nl_accounts.h"
#include "nl/nl_file_reader.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

const char *const kReporter = "NLClient::NLClient";

// The header and the slot-name section of "nl_shared_info".
int ReadSlotNames(const std::string &path, std::vector<std::string> *names) {
  NLFileReader reader(path);
  if (!reader.IsOpen()) {
    report_nonfatal_error(kReporter, "Failed to open file %s for reading!\n", path.c_str());
    return VOXIRA_CANNOT_OPEN_FILE;
  }
  int status = reader.ReadHeader(path.c_str(), "nl_shared_info", kReporter);
  if (status != VOXIRA_OK) return status;
  std::int32_t count = 0;
  // Every name takes at least its four-byte length.
  if (!reader.ReadCount(&count, 4, kReporter)) return VOXIRA_READ_FAILED;
  names->reserve(static_cast<std::size_t>(count));
  for (std::int32_t s = 0; s < count; ++s) {
    std::string name;
    if (!reader.ReadString(&name)) return VOXIRA_READ_FAILED;
    names->push_back(std::move(name));
  }
  return VOXIRA_OK;
}

}  // namespace

int NLGetSlotNamesFromConfig(VoxiraConfig *config, NLValue *value) {
  char location[1025];
  int status = VoxiraConfigGetStringParameter(config, "package.Location", location, sizeof location);
  if (status != VOXIRA_OK) return status;
  return NLGetSlotNamesFromPackage(location, value);
}

int NLGetSlotNamesFromPackage(const char *package_dir, NLValue *value) {
  if (!NLValueIsValid(value)) return VOXIRA_INVALID_OBJECT;
  NLValueReplace(value, nullptr);
  std::vector<std::string> names;
  std::string path = std::string(package_dir != nullptr ? package_dir : "") + "/nl_shared_info";
  int status = ReadSlotNames(path, &names);
  if (status != VOXIRA_OK) return status;
  NLData *list = NewNLEmptyList(kNLValueAccount);
  for (const std::string &name : names) NLListAppend(list, NewNLString(name.c_str(), kNLValueAccount), kNLValueAccount);
  value->value = list;
  return VOXIRA_OK;
}
