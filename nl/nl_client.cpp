/*
 * Loads the shared information file of a directory: slot names, user-defined functions, class
 * names, membership lists and a marker index, in exactly that order. The constructor runs Read
 * once and passes its status on; everything loaded lives in two pools that the destructor frees.
 * Counts are checked against the bytes left before memory is carved for them, so a damaged count
 * does not cause a huge allocation. Members are set as their parts complete, which means that a
 * failed load keeps what was read before the failure.
 */
#include "nl/nl_client.h"

#include <cstring>
#include <string>

#include "nl/nl_file_reader.h"
#include "nl/nl_record_reader.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

const char *const kWho = "NLClient::NLClient";

}  // namespace

// A failed load still leaves a constructed object, so the status is the caller's way to learn of
// it; a null status pointer is allowed.
NLClient::NLClient(const char *directory, int *status)
    : strings_(new_lbuf("NL String Handling Account")), data_(new_lbuf("NL Data Account")) {
  set_lbuf_block_size(strings_, 1000);
  set_lbuf_block_size(data_, 1000);
  int result = Read(directory);
  if (status != nullptr) *status = result;
}

// Names, functions and membership arrays all sit in these pools, so pointers taken from the client
// must not outlive it.
NLClient::~NLClient() {
  free_lbuf(strings_);
  free_lbuf(data_);
}

int NLClient::Read(const char *directory) {
  const std::string path = std::string(directory != nullptr ? directory : "") + "/nl_shared_info";
  NLFileReader file(path);
  if (!file.IsOpen()) {
    report_nonfatal_error(kWho, "Failed to open file %s for reading!\n", path.c_str());
    return VOXIRA_CANNOT_OPEN_FILE;
  }
  int status = file.ReadHeader(path.c_str(), "nl_shared_info", kWho);
  if (status != VOXIRA_OK) return status;
  NLReadLimits limits;
  NLRecordReader records(file, data_, strings_, limits);
  // Takes a block from the data pool. A failure is noted in records, which is why callers just
  // return records.Status() on null.
  auto carve = [&](std::int64_t count, int size) -> void * {
    void *block = calloc_in_lbuf_aligned(data_, static_cast<int>(count), size);
    if (block == nullptr) records.PoolFailed();
    return block;
  };

  // 1. Slot names 1..S; each takes at least its length.
  std::int32_t slots = 0;
  if (!file.ReadCount(&slots, 4, kWho)) return records.Status();
  // One extra entry, because slots are numbered from 1 and index 0 means no slot.
  auto **names = static_cast<char **>(carve(static_cast<std::int64_t>(slots) + 1, sizeof(char *)));
  if (names == nullptr) return records.Status();
  for (std::int32_t s = 1; s <= slots; ++s)
    if (!records.ReadString(&names[s])) return records.Status();
  slot_count = slots;
  slot_names = names;

  // 2. User-defined functions: name, arity, rows of patterns and a result.
  std::int32_t count = 0;
  // A function takes at least 12 bytes: 4 each for the name's length, the arity and the row count.
  if (!file.ReadCount(&count, 12, kWho)) return records.Status();
  // The count must reach the record reader before the first pattern or result is read.
  limits.function_count = count;
  records.SetLimits(limits);
  auto *table = count > 0 ? static_cast<NLUserFunction *>(carve(count, sizeof(NLUserFunction))) : nullptr;
  if (count > 0 && table == nullptr) return records.Status();
  for (std::int32_t f = 0; f < count; ++f) {
    NLUserFunction &function = table[f];
    char *name = nullptr;
    std::int32_t arity = 0, rows = 0;
    if (!records.ReadString(&name) || !file.ReadInt(&arity)) return records.Status();
    function.name = name;
    // Every row holds arity + 1 values of at least a tag each.
    if (!file.CheckRange(arity, 0, file.BytesLeft() / 4, "Function arity", kWho) ||
        !file.ReadCount(&rows, 4 * (static_cast<std::int64_t>(arity) + 1), kWho))
      return records.Status();
    function.arity = arity;
    if (rows > 0) {
      function.rows = static_cast<NLFunctionRow *>(carve(rows, sizeof(NLFunctionRow)));
      if (function.rows == nullptr) return records.Status();
    }
    for (std::int32_t r = 0; r < rows; ++r) {
      NLFunctionRow &row = function.rows[r];
      if (arity > 0) {
        row.patterns = static_cast<NLData **>(carve(arity, sizeof(NLData *)));
        if (row.patterns == nullptr) return records.Status();
      }
      for (std::int32_t a = 0; a < arity; ++a)
        if (!records.ReadData(&row.patterns[a])) return records.Status();
      if (!records.ReadData(&row.result)) return records.Status();
      // The row is counted only once it is complete, just as function_count below grows by whole
      // functions.
      function.row_count = r + 1;
    }
    function_count = f + 1;
    functions = table;
  }

  // 3. Class names 1..Q-1.
  std::int32_t classes = 0;
  // The table size includes the unused index 0, so it must be at least 1 even when there are no
  // classes.
  if (!file.ReadCount(&classes, 4, kWho) || !file.CheckRange(classes, 1, INT32_MAX, "Class table size", kWho))
    return records.Status();
  auto **class_table = static_cast<char **>(carve(classes, sizeof(char *)));
  if (class_table == nullptr) return records.Status();
  for (std::int32_t k = 1; k < classes; ++k)
    if (!records.ReadString(&class_table[k])) return records.Status();
  class_table_size = classes;
  class_names = class_table;

  // 4. Membership lists over 1..S+Q-1, each class index above S.
  const std::int64_t range = static_cast<std::int64_t>(slots) + classes - 1;
  // range is computed, not read through ReadCount, so it needs its own check before carving; each
  // list takes at least its 4-byte length.
  if (!file.CanHold(range, 4)) return file.Refuse(kWho, "Failed to read int\n"), records.Status();
  auto *counts = static_cast<std::int32_t *>(carve(range + 1, sizeof(std::int32_t)));
  auto **lists = static_cast<std::int32_t **>(carve(range + 1, sizeof(std::int32_t *)));
  if (counts == nullptr || lists == nullptr) return records.Status();
  for (std::int64_t i = 1; i <= range; ++i) {
    std::int32_t k = 0;
    if (!file.ReadCount(&k, 4, kWho)) return records.Status();
    // An empty list gets no block, so readers must go by its count.
    if (k > 0 && (lists[i] = static_cast<std::int32_t *>(carve(k, sizeof(std::int32_t)))) == nullptr)
      return records.Status();
    for (std::int32_t j = 0; j < k; ++j)
      if (!file.ReadInt(&lists[i][j]) || !file.CheckRange(lists[i][j], slots + 1, range, "Membership class", kWho))
        return records.Status();
    counts[i] = k;
  }
  membership_counts = counts;
  membership = lists;

  // 5. The next free string-marker index.
  if (!file.ReadInt(&next_marker)) return records.Status();
  return VOXIRA_OK;
}

// Returns the first slot with the name, or 0 for null and unknown names, which no real slot uses.
std::int32_t NLClient::SlotIndex(const char *name) const {
  if (name == nullptr) return 0;
  for (std::int32_t s = 1; s <= slot_count; ++s)
    if (std::strcmp(slot_names[s], name) == 0) return s;
  return 0;
}

// The result borrows the membership arrays and is usable only while the client lives.
NLClassInfo NLClient::ClassInfo() const {
  return NLClassInfo{slot_count, class_table_size, membership_counts, membership};
}
