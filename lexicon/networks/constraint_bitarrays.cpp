/*
 * Loads three lists of bit arrays from a binary file and uses two of them to decide whether one
 * word may follow another. The section is read strictly in order: phonological tag and list, then
 * an acoustic tag and the start list, then the same tag and the end list. The record owns the
 * arrays; attaching it lends the start and end lists to the control, where the transition test
 * looks them up. Where data is absent the test leans towards allowing the transition.
 */
#include "lexicon/networks/constraint_bitarrays.h"

#include <cstdint>
#include <cstring>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/pfsg.h"
#include "utilities/binary_io.h"
#include "utilities/bitarray.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kWho = "PfsgReadBinaryConstraintsBitarraysFromFile";
constexpr const char kPhonologicalTag[] = "phonological constraints bitarrays";
constexpr const char kAcousticTag[] = "acoustic constraints bitarrays";
constexpr const char *kRecordAccount = "constraints bitarrays struct";
constexpr const char *kPhonologicalAccount = "phonological constraint bitarrays";
constexpr const char *kStartAccount = "start_acoustic constraint bitarrays";
constexpr const char *kEndAccount = "end_acoustic constraint bitarrays";

enum class ReadResult { kRead, kShort };

// Takes the number of arrays actually filled, so that a list abandoned halfway can be released
// with the same function.
void FreeList(BITARRAY **list, int count) {
  if (list == nullptr) return;
  for (int i = 0; i < count; ++i) free_bit_array(list[i]);
  FREE(list);
}

// A count, then that many bit arrays (a bit count n, then n / 8 + 1 bytes). Short when the file
// ends first or the sizes claim more than it holds.
ReadResult ReadList(std::FILE *file, const char *account, int *count_out, BITARRAY ***list_out) {
  *count_out = 0;
  *list_out = nullptr;
  std::int32_t count = 0;
  if (mi_fread(&count, 4, 1, file) != 1 || count < 0) return ReadResult::kShort;
  // A negative result skips the size checks, here and in the loop.
  const long left = bytes_left_in_file(file);
  // Each array takes at least its bit count and one byte.
  if (left >= 0 && static_cast<long long>(count) * 5 > left) return ReadResult::kShort;
  auto **list = count > 0 ? static_cast<BITARRAY **>(CALLOC(static_cast<std::size_t>(count), sizeof(BITARRAY *), account))
                          : nullptr;
  for (int i = 0; i < count; ++i) {
    std::int32_t n = 0;
    const long room = bytes_left_in_file(file);
    // room was measured before the bit count was read, hence the extra 4. For n = 12 the array has
    // 12 / 8 + 1 = 2 bytes, so 6 must be left; for n = 16 it has 3 bytes, so 7.
    if (mi_fread(&n, 4, 1, file) != 1 || n < 0 || (room >= 0 && static_cast<long long>(n / 8 + 1) + 4 > room)) {
      FreeList(list, i);
      return ReadResult::kShort;
    }
    BITARRAY *bits = make_bit_array(n);
    if (bits == nullptr ||
        std::fread(bits->bits, 1, static_cast<std::size_t>(n / 8 + 1), file) != static_cast<std::size_t>(n / 8 + 1)) {
      free_bit_array(bits);
      // Only arrays 0 to i - 1 are in the list at this point. The outputs still hold 0 and null,
      // so freeing the record later does not touch them again.
      FreeList(list, i);
      return ReadResult::kShort;
    }
    list[i] = bits;
  }
  *count_out = count;
  *list_out = list;
  return ReadResult::kRead;
}

// 1 tag read and equal, 0 read and different, -1 short.
int ReadTag(std::FILE *file, const char *tag) {
  char buffer[64] = {};
  const std::size_t length = std::strlen(tag);
  // The tag is stored without a terminator, so exactly its length is read and compared. These
  // bytes are consumed whether they match or not.
  if (std::fread(buffer, 1, length, file) != length) return -1;
  return std::memcmp(buffer, tag, length) == 0 ? 1 : 0;
}

// Gives up on a section that ends early or has impossible sizes: the flag makes
// PfsgConstraintsAllowTransition accept everything, and the lists read so far are freed with the
// record. Returns null so that the reader can return the call directly.
CONSTRAINTS_BITARRAYS *OldFormat(CONSTRAINTS_BITARRAYS *record, PFSG_CONTROL *control) {
  report_nonfatal_error(kWho, "failed reading constraints, old format??? ignoring constraints!!!\n");
  if (control != nullptr) control->ignore_constraints = 1;
  PfsgFreeConstraintsBitarrays(record);
  return nullptr;
}

// A bit of an array of a list; an index outside the list counts like a bit that cannot be read.
bool BitCountsAsSet(BITARRAY *const *list, int count, int array, int bit) {
  // With no list attached every index lands here, so an unset list forbids nothing.
  if (list == nullptr || array < 0 || array >= count) return true;
  // Any non-zero result counts as set, not just 1.
  return bit_array_get(list[array], bit) != 0;
}

}  // namespace

CONSTRAINTS_BITARRAYS *PfsgReadBinaryConstraintsBitarraysFromFile(std::FILE *file, PFSG_CONTROL *control) {
  if (file == nullptr || ReadTag(file, kPhonologicalTag) != 1) return nullptr;
  auto *record = static_cast<CONSTRAINTS_BITARRAYS *>(CALLOC(1, sizeof(CONSTRAINTS_BITARRAYS), kRecordAccount));
  // A damaged phonological part is as fatal to the section as the later ones.
  if (ReadList(file, kPhonologicalAccount, &record->num_phonological, &record->phonological) != ReadResult::kRead) {
    return OldFormat(record, control);
  }
  report_info(kWho, "reading %d phonological bitarrays\n", record->num_phonological);
  int tag = ReadTag(file, kAcousticTag);
  if (tag < 0) return OldFormat(record, control);
  // Different text, unlike a short read, drops the record but leaves ignore_constraints as it was.
  if (tag == 0) {
    report_nonfatal_error(kWho, "failed reading `start_acoustic constraints bitarrays'\n");
    PfsgFreeConstraintsBitarrays(record);
    return nullptr;
  }
  if (ReadList(file, kStartAccount, &record->num_start_acoustic, &record->start_acoustic) != ReadResult::kRead) {
    return OldFormat(record, control);
  }
  report_info(kWho, "reading %d start_acoustic bitarrays\n", record->num_start_acoustic);
  // The start and end lists carry the same tag, so only their order in the file tells them apart.
  tag = ReadTag(file, kAcousticTag);
  if (tag < 0) return OldFormat(record, control);
  if (tag == 0) {
    report_nonfatal_error(kWho, "failed reading `end_acoustic constraints bitarrays'\n");
    PfsgFreeConstraintsBitarrays(record);
    return nullptr;
  }
  if (ReadList(file, kEndAccount, &record->num_end_acoustic, &record->end_acoustic) != ReadResult::kRead) {
    return OldFormat(record, control);
  }
  report_info(kWho, "reading %d end_acoustic bitarrays\n", record->num_end_acoustic);
  return record;
}

// Also takes a partly read record: lists not reached yet are null with a count of 0 and are
// skipped.
void PfsgFreeConstraintsBitarrays(CONSTRAINTS_BITARRAYS *constraints) {
  if (constraints == nullptr) return;
  FreeList(constraints->phonological, constraints->num_phonological);
  FreeList(constraints->start_acoustic, constraints->num_start_acoustic);
  FreeList(constraints->end_acoustic, constraints->num_end_acoustic);
  FREE(constraints);
}

// Copies pointers, not arrays, so the record must outlive the control's use of them. With either
// argument missing the control keeps its earlier lists.
void PfsgAttachConstraintsToControl(PFSG_CONTROL *control, const CONSTRAINTS_BITARRAYS *constraints) {
  if (control == nullptr || constraints == nullptr) return;
  control->end_acoustic = constraints->end_acoustic;
  control->num_end_acoustic = constraints->num_end_acoustic;
  control->start_acoustic = constraints->start_acoustic;
  control->num_start_acoustic = constraints->num_start_acoustic;
}

int PfsgConstraintsAllowTransition(const PFSG_CONTROL *control, int i, int j, int /*reserved*/, const NODE *node) {
  if (control == nullptr || control->ignore_constraints) return 1;
  if (node == nullptr || node->constraints == nullptr) return 1;
  const NODE_CONSTRAINTS &record = *node->constraints;
  // The two tests index in opposite ways: here the word end's i picks the array and the node's
  // c[4] the bit, below the node's c[2] picks the array and j the bit. With i = 3, j = 5, c[4] = 7
  // and c[2] = 2, bit 7 of end array 3 and bit 5 of start array 2 decide.
  const bool end_allows = BitCountsAsSet(control->end_acoustic, control->num_end_acoustic, i, record.c[4]);
  const bool start_allows = BitCountsAsSet(control->start_acoustic, control->num_start_acoustic, record.c[2], j);
  return end_allows && start_allows ? 1 : 0;
}
