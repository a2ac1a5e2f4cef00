#pragma once
// A Gaussian shortlist as a unique resource of the pool, "SL-" + shortlist file, read with the bit
// lists of the needed mixtures only.

#include <string>

#include "utilities/resource_pool.h"

struct SHORTLIST;

class ShortlistRes : public UniqueResource {
 public:
  // Takes the shortlist.
  explicit ShortlistRes(SHORTLIST *shortlist);
  ~ShortlistRes() override;
  ShortlistRes(const ShortlistRes &) = delete;
  ShortlistRes &operator=(const ShortlistRes &) = delete;

  SHORTLIST *shortlist;
};

std::string ShortlistIdentifier(const char *file);
// The shortlist of the file from the pool, checked out to this client: read on first use, and
// read again into the one found (which fills the lists it lacks). Null on failure. Give it back
// with ReturnShortlist.
ShortlistRes *LockShortlist(ResourcePoolClient &pool, const char *file, const int *mixture_list, int num_mixtures);
int ReturnShortlist(ResourcePoolClient &pool, ShortlistRes *res);
