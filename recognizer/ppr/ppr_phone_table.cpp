/*
 * Reads a priors file into a phone list with a name index, and optionally a second file that maps
 * numbered "gpm" models to those phones, then shares the result through the pool. The priors must
 * be read first, because each mapping line is resolved to a phone index with Find. Malformed
 * mapping lines and short two-field priors lines are reported and skipped, while a bad line in the
 * confidence layout ends the reading. A table is shared even after a failed read, so users must
 * check its phone count.
 */
#include "recognizer/ppr/ppr_phone_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utilities/messages.h"

namespace {

constexpr const char *kPriorsWho = "PprReadPriorsFile";
constexpr const char *kGpmWho = "PprReadGpmFile";
constexpr int kLineSize = 1024;

// One line of at most kLineSize characters without its line end; a longer line is cut there
// and its rest skipped. False at the end of the file.
bool ReadLine(std::FILE *file, std::string *line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (static_cast<int>(line->size()) < kLineSize) line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  // Tells an empty line from the end of the file, and lets a last line without a line end still be
  // returned.
  return any;
}

bool IsBlank(const std::string &line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// "gpm<digits>" as a number; false for any other text or a number that does not fit.
bool ScanGpmNumber(const char *name, long *number) {
  if (std::strncmp(name, "gpm", 3) != 0) return false;
  const char *digits = name + 3;
  // The digit test refuses leading blanks and a missing number, which strtol would let pass. The
  // sign is stepped over for the test and read again by strtol.
  if (*digits == '-' || *digits == '+') ++digits;
  if (*digits < '0' || *digits > '9') return false;
  char *end = nullptr;
  const long value = std::strtol(name + 3, &end, 10);
  // The limit fits 32 bits, so the later cast to int for the base is exact. Where long has 32
  // bits, it also refuses the limit values that strtol gives on overflow.
  if (value > 2000000000L || value < -2000000000L) return false;
  *number = value;
  return true;
}

}  // namespace

// The map holds indices into the phone list, so the two must change together. A repeated name
// overwrites its entry in place, and indices already given out stay valid.
int PprPriorPhoneTable::AddPhone(const PprPhone &phone) {
  const auto found = map_hash.find(phone.name);
  if (found != map_hash.end()) {
    report_warning(kPriorsWho, "Already had a definition for phone %s\n", phone.name.c_str());
    phones[static_cast<std::size_t>(found->second)] = phone;
    return found->second;
  }
  // PPR and the frame computation have arrays of kPprMaxPhones entries indexed by phone, so a
  // longer list would run past them.
  if (Count() >= kPprMaxPhones) {
    report_nonfatal_error(kPriorsWho, "too many phones: maximum is %d\n", kPprMaxPhones);
    return -1;
  }
  phones.push_back(phone);
  map_hash[phone.name] = Count() - 1;
  return Count() - 1;
}

int PprPriorPhoneTable::Find(const char *name) const {
  if (name == nullptr) return -1;
  const auto found = map_hash.find(name);
  return found != map_hash.end() ? found->second : -1;
}

int PprReadPriorsFile(PprPriorPhoneTable *table, const char *path, int confidence) {
  std::FILE *file = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (file == nullptr) {
    report_nonfatal_error(kPriorsWho, "can't open priors file %s\n", path != nullptr ? path : "");
    return 0;
  }
  std::string line;
  int ok = 1;
  // The buffers hold one character more than the 1024 of the scan formats, for the terminator;
  // size and formats must change together.
  char name[kLineSize + 1];
  char word[kLineSize + 1];
  while (ok && ReadLine(file, &line)) {
    if (IsBlank(line)) continue;
    PprPhone phone;
    int fields;
    if (!confidence) {
      fields = std::sscanf(line.c_str(), "%1024s %f", name, &phone.probability);
      if (fields != 2) {
        report_nonfatal_error(kPriorsWho, "Error scanning priors line %s\n", line.c_str());
        continue;
      }
    } else {
      int *a = phone.attributes;
      fields = std::sscanf(line.c_str(), "%1024s %f %1024s %d %d %d %d %d %d %d", name, &phone.probability, word,
                           &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &phone.for_confidence);
      if (fields < 9) {
        report_nonfatal_error(kPriorsWho, "Wrong number of elements on priors file line: '%s'\n", line.c_str());
        ok = 0;
        break;
      }
      // Ten fields are a full line. Nine mean that just the state mask is absent, and 7 then sets
      // the bits of all three states.
      if (fields == 9) {
        phone.for_confidence = 7;
        report_info(kPriorsWho, "Not specifying whether the phone %s is used for generating confidence\n", name);
      }
      if (phone.for_confidence < 0 || phone.for_confidence > 7) {
        report_nonfatal_error(kPriorsWho, "for_confidence_flag %d for Phone %s is out of range\n", phone.for_confidence,
                              name);
        ok = 0;
        break;
      }
    }
    phone.name = name;
    phone.prior = LogOfProbability(phone.probability);
    const int index = table->AddPhone(phone);
    if (index < 0) {
      report_nonfatal_error(kPriorsWho, "Phone #%d %s is not valid.\n", table->Count(), name);
      ok = 0;
      break;
    }
    const int *a = phone.attributes;
    report_info(kPriorsWho, "Read phone %d: %s %f %d %d %d %d %d %d %d %d\n", index, name, phone.probability,
                phone.prior, a[0], a[1], a[2], a[3], a[4], a[5], phone.for_confidence);
  }
  std::fclose(file);
  return ok;
}

int PprReadGpmFile(PprPriorPhoneTable *table, const char *path) {
  std::FILE *file = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (file == nullptr) {
    report_nonfatal_error(kGpmWho, "Can't open gpm lookup table %s\n", path != nullptr ? path : "");
    return 0;
  }
  PprGpmLookupTable &gpm = table->gpm;
  std::string line;
  char model[kLineSize + 1];
  char phone[kLineSize + 1];
  while (ReadLine(file, &line)) {
    if (IsBlank(line)) continue;
    if (std::sscanf(line.c_str(), "%1024s %1024s", model, phone) != 2) {
      report_nonfatal_error(kGpmWho, "Wrong number of elements in gpm lookup: '%s'\n", line.c_str());
      continue;
    }
    long number = 0;
    if (!ScanGpmNumber(model, &number)) {
      report_nonfatal_error(kGpmWho, "No gpm in line '%s'\n", line.c_str());
      continue;
    }
    const int index = table->Find(phone);
    if (index < 0) {
      report_nonfatal_error(kGpmWho, "Phone doesn't exist '%s'\n", line.c_str());
      continue;
    }
    // The first accepted number becomes the base: after "gpm101", "gpm350" goes to entry 249 and
    // "gpm100" is refused. The lowest number must therefore come first in the file.
    if (gpm.base < 0 && gpm.phones.empty()) gpm.base = static_cast<int>(number);
    const long entry = number - gpm.base;
    if (entry < 0) {
      report_nonfatal_error(kGpmWho, "Gpm number below the first one (%d) in line '%s'\n", gpm.base, line.c_str());
      continue;
    }
    if (entry >= kPprGpmMaxEntries) {
      report_nonfatal_error(kGpmWho, "Gpm number more than %d past the first one in line '%s'\n", kPprGpmMaxEntries - 1,
                            line.c_str());
      continue;
    }
    // The list grows by whole steps of kPprGpmGrowth, and new places hold -1 for "not mapped". A
    // repeated number overwrites its earlier phone.
    std::size_t size = gpm.phones.empty() ? kPprGpmGrowth : gpm.phones.size();
    while (size <= static_cast<std::size_t>(entry)) size += kPprGpmGrowth;
    if (size > gpm.phones.size()) gpm.phones.resize(size, -1);
    gpm.phones[static_cast<std::size_t>(entry)] = index;
  }
  std::fclose(file);
  return 1;
}

int PprLookUpGpmPhone(const PprGpmLookupTable *table, const char *model_name) {
  constexpr const char *kWho = "PprLookUpGpmPhone";
  long number = 0;
  if (model_name == nullptr || !ScanGpmNumber(model_name, &number)) {
    report_nonfatal_error(kWho, "Couldn't scan name %s\n", model_name != nullptr ? model_name : "");
    return -1;
  }
  const long entry = table != nullptr && table->base >= 0 ? number - table->base : -1;
  // Gaps between mapped numbers hold -1 and are reported like numbers outside the list.
  if (entry < 0 || entry >= static_cast<long>(table->phones.size()) || table->phones[static_cast<std::size_t>(entry)] < 0) {
    report_info(kWho, "Gpm phone not mapped %s\n", model_name);
    return -1;
  }
  return table->phones[static_cast<std::size_t>(entry)];
}

// The flag is part of the name because it selects the line layout, so tables read in different
// layouts aren't mixed up; any nonzero flag counts as 1.
std::string PprPhoneTableIdentifier(const char *priors_file, int confidence) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "-%d", confidence ? 1 : 0);
  return std::string("PprPriorPhoneTable-") + (priors_file != nullptr ? priors_file : "") + buffer;
}

PprPriorPhoneTable *PprGetPriorPhoneTable(ResourcePoolClient *pool, const char *priors_file, const char *gpm_file,
                                          int confidence) {
  constexpr const char *kWho = "PprInitialize";
  const std::string identifier = PprPhoneTableIdentifier(priors_file, confidence);
  PprPriorPhoneTable *table = nullptr;
  ResourceType<PprPriorPhoneTable> holder(&table);
  const int got = pool != nullptr ? pool->GetOrLock(holder, identifier.c_str()) : RESOURCE_POOL_REFUSED;
  if (got == RESOURCE_POOL_OK) return table;
  if (got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kWho, "Couldn't build %s\n", identifier.c_str());
    return nullptr;
  }
  table = new PprPriorPhoneTable;
  // A failed read is reported but doesn't return, because the lock taken by GetOrLock still has to
  // be ended by ShareAndUnlock. Phones read before the bad line stay in the table.
  if (!PprReadPriorsFile(table, priors_file, confidence))
    report_nonfatal_error(kWho, "Bad initialization from the a-priori phone table %s\n", priors_file);
  if (gpm_file != nullptr && gpm_file[0] != '\0') {
    report_info(kWho, "Loading enrollment model mappings from %s\n", gpm_file);
    if (!PprReadGpmFile(table, gpm_file))
      report_nonfatal_error(kWho, "Bad initialization from the ppr enrollment models table %s\n", gpm_file);
  }
  if (pool->ShareAndUnlock(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
    report_nonfatal_error(kWho, "Couldn't build %s\n", identifier.c_str());
    delete table;
    return nullptr;
  }
  return table;
}
