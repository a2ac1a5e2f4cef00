/*
 * Creates, fills in and releases PFSG records, which hold a name, a table of node names and a list
 * of transitions, and manages the control struct with its settings. Records are allocated as one
 * zeroed block, initialized one by one, and can then be wrapped in an array that owns the block
 * and finds records by name. Deleting the array empties each record in place before the block
 * itself goes. The setters change a control that PfsgControlCreate has filled with defaults.
 */
#include "lexicon/networks/pfsg.h"

#include <algorithm>
#include <cstring>

#include "utilities/generic_hash.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "pfsgs";
constexpr const char *kControlAccount = "pfsg control struct";

const char *Printable(const char *name) { return name != nullptr ? name : "null name"; }

char *CopyName(const char *name) {
  if (name == nullptr) return nullptr;
  const std::size_t length = std::strlen(name) + 1;
  auto *copy = static_cast<char *>(MALLOC(length, 1, kAccount));
  std::memcpy(copy, name, length);
  return copy;
}

}  // namespace

PFSG *PfsgCreateArrayOfPfsgStructs(int n) {
  if (n < 1) {
    report_warning("PfsgCreateArrayOfPfsgStructs", "You requested an array of length %d; returning NULL.\n", n);
    return nullptr;
  }
  auto *pfsgs = static_cast<PFSG *>(CALLOC(static_cast<std::size_t>(n), sizeof(PFSG), kAccount));
  if (pfsgs == nullptr) {
    report_nonfatal_error("PfsgCreateArrayOfPfsgStructs", "Couldn't allocate array of %d pfsg structures.\n", n);
  }
  return pfsgs;
}

// The record is overwritten without releasing what it held, so pass a new one or one emptied by
// PfsgDeletePfsg with keep_record set. Negative counts become 0 and leave the matching pointer
// null. The name is copied; the node name slots start out null and the transitions zeroed for the
// caller to fill.
int PfsgInitializePfsg(PFSG *pfsg, const char *name, int num_nodes, int num_trans, int initial, int final) {
  if (pfsg == nullptr) return 0;
  *pfsg = PFSG{};
  pfsg->name = CopyName(name);
  pfsg->num_nodes = pfsg->max_nodes = num_nodes > 0 ? num_nodes : 0;
  pfsg->num_trans = num_trans > 0 ? num_trans : 0;
  pfsg->initial = initial;
  pfsg->final = final;
  if (pfsg->max_nodes > 0) {
    pfsg->node_names = static_cast<char **>(CALLOC(static_cast<std::size_t>(pfsg->max_nodes), sizeof(char *), kAccount));
    if (pfsg->node_names == nullptr) {
      report_nonfatal_error("PfsgInitializePfsg", "Couldn't allocate nodes array (PFSG %s)\n", Printable(name));
      return 0;
    }
  }
  if (pfsg->num_trans > 0) {
    pfsg->transitions = static_cast<PFSG_TRANSITION *>(
        CALLOC(static_cast<std::size_t>(pfsg->num_trans), sizeof(PFSG_TRANSITION), kAccount));
    if (pfsg->transitions == nullptr) {
      report_nonfatal_error("PfsgInitializePfsg", "Couldn't allocate transitions array (PFSG %s)\n", Printable(name));
      // After this failure the record still holds its copied name and its counts. PfsgDeletePfsg
      // can still release it, because it tests node_names for null before using max_nodes.
      FREE(pfsg->node_names);
      pfsg->node_names = nullptr;
      return 0;
    }
  }
  return 1;
}

// A nonzero keep_record empties the record but leaves its memory, as needed for an element inside
// a block. Zero also frees the record, which must then be an allocation of its own.
void PfsgDeletePfsg(PFSG *pfsg, int keep_record) {
  if (pfsg == nullptr) {
    report_nonfatal_error("PfsgDeletePfsg", "NULL PFSG was input.\n");
    return;
  }
  FREE(pfsg->name);
  if (pfsg->node_names != nullptr) {
    // The loop runs to max_nodes rather than num_nodes, so names in slots beyond the used count
    // are released as well. Each name must be a separate allocation.
    for (int i = 0; i < pfsg->max_nodes; ++i) FREE(pfsg->node_names[i]);
    FREE(pfsg->node_names);
  }
  FREE(pfsg->transitions);
  if (keep_record) {
    *pfsg = PFSG{};
  } else {
    FREE(pfsg);
  }
}

// Takes over the given block, which PfsgDeletePfsgArray later frees as a single allocation. With a
// null block and n above 0 it makes a block of n zeroed records; with a null block and n of 0 or
// less the array is empty.
PFSG_ARRAY *PfsgCreatePfsgArray(PFSG *pfsgs, int n) {
  auto *array = static_cast<PFSG_ARRAY *>(CALLOC(1, sizeof(PFSG_ARRAY), kAccount));
  if (array == nullptr) {
    report_nonfatal_error("PfsgCreatePfsgArray", "Couldn't allocate PFSG_ARRAY structure.\n");
    return nullptr;
  }
  if (pfsgs == nullptr && n > 0) {
    pfsgs = PfsgCreateArrayOfPfsgStructs(n);
    if (pfsgs == nullptr) {
      report_nonfatal_error("PfsgCreatePfsgArray", "Couldn't allocate PFSG_ARRAY structure.\n");
      FREE(array);
      return nullptr;
    }
  }
  array->pfsgs = pfsgs;
  array->num_pfsgs = pfsgs != nullptr && n > 0 ? n : 0;
  return array;
}

void PfsgDeletePfsgArray(PFSG_ARRAY *array) {
  if (array == nullptr) {
    report_nonfatal_error("PfsgDeletePfsgArray", "NULL PFSG_ARRAY was input.\n");
    return;
  }
  // The records lie inside one block, so each is only emptied here and the block is freed once
  // afterwards.
  for (int i = 0; i < array->num_pfsgs; ++i) PfsgDeletePfsg(&array->pfsgs[i], 1);
  FREE(array->pfsgs);
  if (array->name_index != nullptr) free_fcn(array->name_index);
  FREE(array);
}

void PfsgSortTransitions(PFSG_TRANSITION *transitions, int n) {
  if (transitions == nullptr || n < 2) return;
  // Orders by source node, then by target: (2,1), (1,3), (1,2) becomes (1,2), (1,3), (2,1). The
  // sort is stable, so transitions with the same two ends keep their relative order.
  std::stable_sort(transitions, transitions + n, [](const PFSG_TRANSITION &a, const PFSG_TRANSITION &b) {
    return a.from != b.from ? a.from < b.from : a.to < b.to;
  });
}

PFSG *PfsgFindPfsg(const char *name, PFSG_ARRAY *array) {
  if (name == nullptr || array == nullptr) return nullptr;
  // The index is built once, on the first lookup, and nothing here updates it afterwards. Names
  // must therefore be set before that call, and the block must not move, because the index stores
  // the addresses of its records.
  if (array->name_index == nullptr) {
    array->name_index = make_string_hashtable("pfsg name index", array->num_pfsgs);
    if (array->name_index == nullptr) return nullptr;
    for (int i = 0; i < array->num_pfsgs; ++i) {
      PFSG *pfsg = &array->pfsgs[i];
      if (pfsg->name != nullptr) put_hash_fcn(pfsg->name, reinterpret_cast<std::intptr_t>(pfsg), array->name_index);
    }
  }
  int found = 0;
  const std::intptr_t value = get_hash(name, array->name_index, &found);
  return found ? reinterpret_cast<PFSG *>(value) : nullptr;
}

PFSG_CONTROL *PfsgControlCreate() {
  auto *control = static_cast<PFSG_CONTROL *>(CALLOC(1, sizeof(PFSG_CONTROL), kControlAccount));
  if (control == nullptr) {
    report_nonfatal_error("PfsgControlCreate", "Failed to allocate the pfsg control structure.\n");
    return nullptr;
  }
  // CALLOC has zeroed the other fields, so just the settings with a nonzero default are written.
  control->cross_word_threshold = kDefaultCrossWordThreshold;
  control->test_null_loops = 1;
  return control;
}

// Frees the struct alone; whatever its fields point to is not followed.
void PfsgControlFree(PFSG_CONTROL *control) { FREE(control); }

void PfsgSetCrossWordExpansion(PFSG_CONTROL *control, int flag) {
  if (control == nullptr) return;
  control->cross_word_expansion = flag;
  report_info("PfsgSetCrossWordExpansion", "Cross word expansion set to %s\n", flag ? "TRUE" : "FALSE");
}

void PfsgSetStaticCrossWordConnections(PFSG_CONTROL *control, int flag) {
  if (control == nullptr) return;
  control->static_cross_word_connections = flag;
  report_info("PfsgSetCrossWordExpansion", "Static cross word connections set to %s\n", flag ? "TRUE" : "FALSE");
}

void PfsgSetCrossWordThreshold(PFSG_CONTROL *control, int n) {
  if (control == nullptr) return;
  // Both limits are accepted: 1 and 100000 are stored, while 0 or 100001 is reported and the
  // current threshold stays.
  if (n >= 1 && n <= 100000) {
    report_info("PfsgSetCrossWordThreshold", "New cross-word threshold: %d\n", n);
    control->cross_word_threshold = n;
  } else {
    report_nonfatal_error("PfsgSetCrossWordThreshold", "Illegal threshold (%d), using current value (%d)\n", n,
                          control->cross_word_threshold);
  }
}
