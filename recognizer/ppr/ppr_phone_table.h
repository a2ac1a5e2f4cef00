#pragma once
// The a-priori phone table of phone-posterior pruning: the phones of a priors file with their
// prior LogProbs, for-confidence flags and six transition weights, a name-to-index map, and the
// lookup from enrollment-model numbers ("gpm%d") to phones. Built once from the two files and
// shared read-only through the resource pool.

#include <map>
#include <string>
#include <vector>

#include "utilities/logprob.h"
#include "utilities/resource_pool.h"

inline constexpr int kPprMaxPhones = 200;
inline constexpr int kPprPhoneAttributes = 6;
inline constexpr int kPprGpmGrowth = 500;
// The gpm table never grows past this many entries (numbers from base to base + cap - 1): a
// number beyond is refused like a malformed line, so a file cannot make it grow without end.
inline constexpr int kPprGpmMaxEntries = 1000000;
inline constexpr const char *kPprGpmAccount = "PprGPMLookupTable";

struct PprPhone {
  std::string name;
  float probability = 0.0f;
  LogProb prior = 0;
  int for_confidence = 7;
  int attributes[kPprPhoneAttributes] = {};
};

struct PprGpmLookupTable {
  std::vector<int> phones;  // -1 for none
  int base = -1;            // -1 until the first entry
};

class PprPriorPhoneTable : public SharedResource {
 public:
  ~PprPriorPhoneTable() override = default;

  // Registers a phone: a name seen before keeps its index (with a warning) and takes the new
  // values. The index, or -1 when the table is full.
  int AddPhone(const PprPhone &phone);
  int Find(const char *name) const;
  int Count() const { return static_cast<int>(phones.size()); }

  std::vector<PprPhone> phones;
  std::map<std::string, int> map_hash;
  PprGpmLookupTable gpm;
};

// Reads a priors file into the table. With confidence off the lines are "%s %f"; with it on
// "%s %f %*s %d %d %d %d %d %d %d". 1 when the whole file was read; 0 when it could not be
// opened or a line failed it (the phones read before stay).
int PprReadPriorsFile(PprPriorPhoneTable *table, const char *path, int confidence);
// Reads "gpm%d phone" lines into the gpm lookup table; bad lines are skipped with a message. 1
// when the file was read, 0 when it could not be opened.
int PprReadGpmFile(PprPriorPhoneTable *table, const char *path);
// The phone index of a "gpm%d" model name, or -1.
int PprLookUpGpmPhone(const PprGpmLookupTable *table, const char *model_name);

// The pool name of the table for these files: "PprPriorPhoneTable-<priors>-<confidence>".
std::string PprPhoneTableIdentifier(const char *priors_file, int confidence);
// The shared table of a pool, built from the files when the pool has none; null with a message
// when it cannot be built or got.
PprPriorPhoneTable *PprGetPriorPhoneTable(ResourcePoolClient *pool, const char *priors_file, const char *gpm_file,
                                          int confidence);
