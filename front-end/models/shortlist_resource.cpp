/*
 * Shares one loaded shortlist per file between the clients of a resource pool. Locking finds or
 * registers the resource under the file's identifier and then reads the file into it, also when it
 * was found, so that lists for newly needed mixtures are added. Each successful lock must be
 * paired with ReturnShortlist.
 */
#include "front-end/models/shortlist_resource.h"

#include "front-end/models/shortlist.h"
#include "utilities/messages.h"

ShortlistRes::ShortlistRes(SHORTLIST *s) : shortlist(s) {}

ShortlistRes::~ShortlistRes() {
  free_shortlist(shortlist);
}

std::string ShortlistIdentifier(const char *file) {
  return std::string("SL-") + (file != nullptr ? file : "");
}

ShortlistRes *LockShortlist(ResourcePoolClient &pool, const char *file, const int *mixture_list, int num_mixtures) {
  constexpr const char *kLoad = "LockShortlist";
  const std::string identifier = ShortlistIdentifier(file);
  ShortlistRes *res = nullptr;
  ResourceType<ShortlistRes> holder(&res);
  const int got = pool.LockThenGet(holder, identifier.c_str());
  if (got != RESOURCE_POOL_OK && got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kLoad, "Couldn't LockThenGet ShortlistRes");
    return nullptr;
  }
  if (got == RESOURCE_POOL_CREATE) {
    // Registered while still empty, so a failed read below is given back through ReturnShortlist
    // just like a resource that was found.
    res = new ShortlistRes(nullptr);
    if (pool.Register(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error(kLoad, "Couldn't Register ShortlistRes");
      delete res;
      return nullptr;
    }
  }
  SHORTLIST *read = read_shortlistfile_into_bitlists(res->shortlist, file, mixture_list, num_mixtures);
  if (read == nullptr) {
    ReturnShortlist(pool, res);
    return nullptr;
  }
  // For a resource found with a shortlist, this is the same pointer again, since the reader fills
  // it in place.
  res->shortlist = read;
  return res;
}

int ReturnShortlist(ResourcePoolClient &pool, ShortlistRes *res) {
  ResourceType<ShortlistRes> holder(&res);
  const int result = pool.ReturnAndUnlock(holder);
  if (result != RESOURCE_POOL_OK) report_nonfatal_error("ReturnShortlist", "Couldn't ReturnAndUnlock ShortlistRes");
  return result;
}
