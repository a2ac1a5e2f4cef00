/*
 * Stores one hypothesis pointer per key and hides which of three tables holds it.
 * GstateToActiveMapInitSentence sizes the table for the current grammar and installs the matching
 * lookup in the method record; after that, hypotheses are added, found and deleted by their
 * gstate, with the context as second key in the two hash kinds. The map does not own the
 * hypotheses, so clearing or freeing it drops only pointers. A table that is kept for another
 * utterance still holds its entries until GstateToActiveMapClear is called.
 */
#include "recognizer/grammar/gstate_map.h"

#include <cstring>

#include "lexicon/networks/node_array.h"
#include "recognizer/grammar/gp_hash.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/twoint_hash.h"

namespace {

// Releases whichever table exists and resets every pointer and the size, so the map reads as size
// 0 and a new table can be made or the map itself freed.
void FreeTable(GSTATE_TO_ACTIVE_MAP *map) {
  if (map->array != nullptr)
    FREEAndCheck(map->array, sizeof(HYP *) * static_cast<std::size_t>(map->array_size), GSTATE_MAP_ACCOUNT);
  map->array = nullptr;
  map->array_size = 0;
  free_twoint_hash(map->std_hash);
  map->std_hash = nullptr;
  gp_twoint_freehash(map->uf_hash);
  map->uf_hash = nullptr;
}

// Makes the kind's table of the wanted size; 1/0.
int MakeTable(GSTATE_TO_ACTIVE_MAP *map, int wanted) {
  constexpr const char *kFunction = "GstateToActiveMapInitSentence";
  switch (map->kind) {
    case GSTATE_MAP_ARRAY:
      map->array = static_cast<HYP **>(CALLOC(static_cast<std::size_t>(wanted), sizeof(HYP *), GSTATE_MAP_ACCOUNT));
      if (map->array == nullptr) {
        report_nonfatal_error(kFunction, "Couldn't make array_map, size=%d.\n", wanted);
        return 0;
      }
      // Set only after the allocation succeeds, because the bounds test and the size passed to
      // FREEAndCheck both rely on it.
      map->array_size = wanted;
      return 1;
    case GSTATE_MAP_STD_HASH:
      map->std_hash = make_twoint_hash("std_hash_map", wanted);
      if (map->std_hash == nullptr) {
        report_nonfatal_error(kFunction, "Couldn't make std_hash_map, size=%d.\n", wanted);
        return 0;
      }
      report_info(kFunction, "Made std_hash_map, size=%d.\n", wanted);
      return 1;
    // GstateToActiveMapNew admits just three kinds, so the default branch here and in the
    // functions below stands for GSTATE_MAP_UF_HASH.
    default:
      map->uf_hash = gp_twoint_make_hashtable("uf_hash_map", wanted);
      if (map->uf_hash == nullptr) {
        report_nonfatal_error(kFunction, "Couldn't make uf_hash_map, size=%d.\n", wanted);
        return 0;
      }
      report_info(kFunction, "Made uf_hash_map, size=%d.\n", wanted);
      return 1;
  }
}

// Guards each indexed access by gstate; with no table array_size is 0, so every gstate is refused.
bool GstateInArray(const GSTATE_TO_ACTIVE_MAP *map, int gstate) { return gstate >= 0 && gstate < map->array_size; }

}  // namespace

// Creates the map without a table, since the size depends on a grammar that is chosen later. An
// unknown kind gives null.
GSTATE_TO_ACTIVE_MAP *GstateToActiveMapNew(int kind) {
  if (kind != GSTATE_MAP_ARRAY && kind != GSTATE_MAP_STD_HASH && kind != GSTATE_MAP_UF_HASH) {
    report_nonfatal_error("GstateToActiveMapNew", "Unknown map type input=%d.\n", kind);
    return nullptr;
  }
  auto *map = static_cast<GSTATE_TO_ACTIVE_MAP *>(CALLOC(1, sizeof(GSTATE_TO_ACTIVE_MAP), GSTATE_MAP_ACCOUNT));
  if (map == nullptr) {
    report_nonfatal_error("GstateToActiveMapNew", "Couldn't allocate map object.\n");
    return nullptr;
  }
  map->kind = kind;
  return map;
}

void GstateToActiveMapFree(GSTATE_TO_ACTIVE_MAP *map) {
  if (map == nullptr) return;
  FreeTable(map);
  FREEAndCheck(map, sizeof(GSTATE_TO_ACTIVE_MAP), GSTATE_MAP_ACCOUNT);
}

// The array needs exactly one slot per node. The hashes get two buckets per node for small
// grammars and proportionally fewer as n grows: 500 nodes give 1000, 10000 give 11000 and 100000
// give 76000. The formulas meet at the limits, with 2000 at n = 1000 and 51000 at n = 50000, so
// the size never jumps down.
int GstateToActiveMapWantedSize(int kind, int n) {
  if (kind == GSTATE_MAP_ARRAY) return n;
  if (n < 1000) return 2 * n;
  if (n >= 50000) return n / 2 + 26000;
  return n + 1000;
}

int GstateToActiveMapSize(const GSTATE_TO_ACTIVE_MAP *map) {
  if (map == nullptr) return 0;
  switch (map->kind) {
    case GSTATE_MAP_ARRAY: return map->array_size;
    case GSTATE_MAP_STD_HASH: return map->std_hash != nullptr ? map->std_hash->size : 0;
    default: return map->uf_hash != nullptr ? map->uf_hash->size : 0;
  }
}

// Needs a map and a current grammar with at least one node; returns 0 otherwise. Repeated calls
// are cheap because the table is replaced only when it is too small.
int GstateToActiveMapInitSentence(GRAMMAR_PROCESSOR *gp) {
  constexpr const char *kFunction = "GstateToActiveMapInitSentence";
  GSTATE_TO_ACTIVE_MAP *map = gp != nullptr ? gp->map : nullptr;
  if (map == nullptr) {
    report_nonfatal_error(kFunction, "Invalid map object.\n");
    return 0;
  }
  // A lookup already present in the method record is kept, so this choice by kind is made only
  // once per method.
  if (gp->method != nullptr && gp->method->map_lookup == nullptr) {
    gp->method->map_lookup = map->kind == GSTATE_MAP_ARRAY      ? GstateToActiveMapArrayLookup
                             : map->kind == GSTATE_MAP_STD_HASH ? GstateToActiveMapStdHashLookup
                                                                : GstateToActiveMapUfHashLookup;
  }
  if (gp->grammar == nullptr) {
    report_nonfatal_error(kFunction, "Active node-array not set.\n");
    return 0;
  }
  if (gp->grammar->num_nodes < 1) {
    report_nonfatal_error(kFunction, "No nodes in active node-array.\n");
    return 0;
  }
  const int wanted = GstateToActiveMapWantedSize(map->kind, gp->grammar->num_nodes);
  // A smaller grammar reuses the larger table: after 5000 nodes, one with 300 changes nothing. The
  // entries are not cleared on this path.
  if (wanted <= GstateToActiveMapSize(map)) return 1;
  // The old table goes first, so its entries are lost, and if the new one cannot be made the map
  // is left empty with size 0.
  FreeTable(map);
  return MakeTable(map, wanted);
}

// The key is read from the hypothesis itself, so gstate and context must be final before the call.
int GstateToActiveMapAddHyp(GRAMMAR_PROCESSOR *gp, HYP *hyp) {
  GSTATE_TO_ACTIVE_MAP *map = gp != nullptr ? gp->map : nullptr;
  if (map == nullptr || hyp == nullptr) return 0;
  switch (map->kind) {
    case GSTATE_MAP_ARRAY:
      if (!GstateInArray(map, hyp->gstate)) return 0;
      // The context plays no part here, so a second hypothesis on the same node replaces the first
      // whatever its context.
      map->array[hyp->gstate] = hyp;
      return 1;
    case GSTATE_MAP_STD_HASH:
      // The tables store integers; intptr_t is wide enough to carry the pointer and give it back
      // unchanged in the lookups.
      return twoint_puthash(map->std_hash, hyp->gstate, hyp->context, reinterpret_cast<std::intptr_t>(hyp));
    default:
      return gp_twoint_puthash(map->uf_hash, hyp->gstate, hyp->context, reinterpret_cast<std::intptr_t>(hyp));
  }
}

// Finds the entry by the hypothesis's present gstate and context, so neither may have changed
// since it was added.
int GstateToActiveMapDeleteHyp(GRAMMAR_PROCESSOR *gp, HYP *hyp) {
  GSTATE_TO_ACTIVE_MAP *map = gp != nullptr ? gp->map : nullptr;
  if (map == nullptr || hyp == nullptr) return 0;
  switch (map->kind) {
    case GSTATE_MAP_ARRAY:
      if (!GstateInArray(map, hyp->gstate)) return 0;
      // Empties the slot without comparing its content with hyp, so a different hypothesis stored
      // later on the same node is removed too.
      map->array[hyp->gstate] = nullptr;
      return 1;
    case GSTATE_MAP_STD_HASH:
      return twoint_delhash(map->std_hash, hyp->gstate, hyp->context);
    default:
      return gp_twoint_delhash(map->uf_hash, hyp->gstate, hyp->context);
  }
}

void GstateToActiveMapClear(GRAMMAR_PROCESSOR *gp) {
  GSTATE_TO_ACTIVE_MAP *map = gp != nullptr ? gp->map : nullptr;
  if (map == nullptr) return;
  switch (map->kind) {
    case GSTATE_MAP_ARRAY: {
      if (map->array == nullptr) return;
      // Clearing just the current grammar's nodes saves work in an oversized table: with 5000
      // slots and 300 nodes, 300 are cleared. The cap below keeps the write inside the table when
      // the grammar has more nodes than slots.
      int n = gp->grammar != nullptr ? gp->grammar->num_nodes : map->array_size;
      if (n > map->array_size) n = map->array_size;
      std::memset(map->array, 0, sizeof(HYP *) * static_cast<std::size_t>(n));
      return;
    }
    case GSTATE_MAP_STD_HASH: clear_twoint_hash(map->std_hash); return;
    default: gp_twoint_clearhash(map->uf_hash); return;
  }
}

// Null means no active hypothesis or a gstate outside the table. Unlike the add and delete calls,
// the lookups do not test gp or its map, so both must exist.
HYP *GstateToActiveMapArrayLookup(GRAMMAR_PROCESSOR *gp, int gstate, int) {
  GSTATE_TO_ACTIVE_MAP *map = gp->map;
  return GstateInArray(map, gstate) ? map->array[gstate] : nullptr;
}

HYP *GstateToActiveMapStdHashLookup(GRAMMAR_PROCESSOR *gp, int gstate, int context) {
  std::intptr_t value = 0;
  // The value is used only when the key was found, so a miss gives null.
  return twoint_gethash(gp->map->std_hash, gstate, context, &value) ? reinterpret_cast<HYP *>(value) : nullptr;
}

// Works as the lookup above but on the grammar processor's own hash; the installed function must
// match the map's kind, because the other kind's table pointer is null.
HYP *GstateToActiveMapUfHashLookup(GRAMMAR_PROCESSOR *gp, int gstate, int context) {
  std::intptr_t value = 0;
  return gp_twoint_gethash(gp->map->uf_hash, gstate, context, &value) ? reinterpret_cast<HYP *>(value) : nullptr;
}
