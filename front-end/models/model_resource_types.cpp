/*
 * Reports creation by name alone; for inventories it still stores an empty object through Set and
 * returns 1, not 0.
 */
#include "front-end/models/model_resource_types.h"

#include "utilities/messages.h"

void report_generic_resource_creation(const char *function, const char *tail) {
  report_nonfatal_error(function, "You don't want to call this function!\n%s", tail);
}

int PackageInventoryResType::Create(const char *) {
  report_generic_resource_creation("PackageInventoryRes :: PackageInventoryRes", "");
  Set(new (PACKAGE_INVENTORY_ACCOUNT) PackageInventoryRes());
  return 1;
}
