#pragma once
// The handle on a pooled observation scorer. Holders whose inventory, distribution file base and
// observation settings are the same share one pool identifier and so reuse each other's scorers;
// the concrete scorer is chosen by "obs.ObservationMethod" ("mixt" or "vq").

#include "front-end/scoring/obs_base.h"
#include "utilities/containers.h"

class ResourcePoolClient;
class Vocabulary;
struct VoxiraConfig;

// Builds a new scorer of one method.
using ObsScorerBuilder = ObsBase *(*)(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory,
                                      const char *distributions, Vocabulary **inventory_out);
// The concrete scorers give their builders here ("mixt", "vq"); another method name is a program
// error. A method without a builder makes no scorer (status 2, as a failed allocation).
void ObsSetScorerBuilder(const char *method, ObsScorerBuilder builder);

// "Obs-<inventory>:<distributions>" and ":<key>=<value>" for each observation setting that is set.
String ObsIdentifier(VoxiraConfig *config, const char *inventory, const char *distributions);

class Obs {
 public:
  // The status is 0 with a scorer, else the reason: the method setting unreadable (its status),
  // 46 for an unknown method, 110 for a package below version 3, 2 when no scorer could be made.
  Obs(ResourcePoolClient *pool, VoxiraConfig *config, const char *inventory, const char *distributions,
      Vocabulary **inventory_out, int *status);
  // Hands the scorer back to the pool.
  ~Obs();
  Obs(const Obs &) = delete;
  Obs &operator=(const Obs &) = delete;

  String identifier;
  ResourcePoolClient *pool;
  ObsBase *scorer = nullptr;
};
