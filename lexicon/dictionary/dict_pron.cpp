/*
 * Manages pronunciations as heap structures that own a list of separately allocated phone strings.
 * Text parsing and copying both build their result through DictPronNew, which duplicates the
 * strings, and DictPronFree releases all of it. Phone mapping is the one operation that changes an
 * existing pronunciation, resizing its list in place. Failures are reported through the message
 * functions and returned as 0 or null.
 */
#include "lexicon/dictionary/dict_pron.h"

#include <cstring>
#include <string>
#include <vector>

#include "lexicon/dictionary/phone_map.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "pronunciation dictionary";
constexpr const char *kPhoneSeparators = " \n\t\r\b";
constexpr std::size_t kMaxPronText = 2048;

}  // namespace

// The input strings are duplicated, so the caller keeps its own. A count of 0 is accepted and
// allocates no list, and a null entry becomes an empty string.
DictPron *DictPronNew(const char *const *phones, int n) {
  if (n < 0 || (n > 0 && phones == nullptr)) {
    report_nonfatal_error("DictPronNew", "Couldn't allocate phones list.\n");
    report_info("DictPronNew", "Couldn't create binary pronunciation .\n");
    return nullptr;
  }
  auto *pron = static_cast<DictPron *>(CALLOC(1, sizeof(DictPron), kAccount));
  if (pron == nullptr) {
    report_nonfatal_error("DictPronNew", "Couldn't allocate pronunciation struct.\n");
    report_info("DictPronNew", "Couldn't create binary pronunciation .\n");
    return nullptr;
  }
  if (n > 0) pron->phones = static_cast<char **>(CALLOC(static_cast<std::size_t>(n), sizeof(char *), kAccount));
  for (int k = 0; k < n; ++k) pron->phones[k] = STRDUP(phones[k] != nullptr ? phones[k] : "");
  pron->num_phones = n;
  return pron;
}

void DictPronFree(DictPron *pron) {
  if (pron == nullptr) return;
  for (int k = 0; k < pron->num_phones; ++k) FREE(pron->phones[k]);
  FREE(pron->phones);
  FREE(pron);
}

DictPron *DictPronCopy(const DictPron *pron) {
  DictPron *copy = pron != nullptr ? DictPronNew(pron->phones, pron->num_phones) : nullptr;
  if (copy == nullptr) report_info("DictPronCopy", "Couldn't copy pron.\n");
  return copy;
}

// Null also yields 0, so the result alone does not tell it from a pronunciation without phones.
int DictPronGetNumPhones(const DictPron *pron) {
  if (pron == nullptr) {
    report_nonfatal_error("DictPronGetNumPhones", "NULL input pronunciation structure.\n");
    return 0;
  }
  return pron->num_phones;
}

// The buffer is emptied first, so a failed call leaves an empty string wherever there is room for
// one. The size must include the terminator: "ae" needs 3 bytes.
int DictPronGetPhone(const DictPron *pron, int i, char *buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (pron == nullptr) {
    report_nonfatal_error("DictPronGetPhone", "NULL input pronunciation structure.\n");
    return 0;
  }
  if (i < 0 || i >= pron->num_phones) {
    report_nonfatal_error("DictPronGetPhone", "Invalid phone index %d (pronunciation has %d phones).\n", i,
                          pron->num_phones);
    return 0;
  }
  const std::size_t length = std::strlen(pron->phones[i]);
  if (buffer == nullptr || size < 1 || length >= static_cast<std::size_t>(size)) {
    report_nonfatal_error("DictPronGetPhone", "Input buffer (len=%d) not long enough for phone string \"%s\".\n",
                          static_cast<int>(length), pron->phones[i]);
    return 0;
  }
  std::memcpy(buffer, pron->phones[i], length + 1);
  return 1;
}

// Phones are joined by single spaces, so k, ae, t become "k ae t" and need 7 bytes with the
// terminator. Unlike DictPronGetPhone, a failure leaves the buffer untouched.
int DictPronBinaryToAscii(const DictPron *pron, char *buffer, int size) {
  if (pron == nullptr) {
    report_nonfatal_error("DictPronBinaryToAscii", "NULL input pron structure.\n");
    return 0;
  }
  std::string text;
  for (int k = 0; k < pron->num_phones; ++k) {
    if (k > 0) text.push_back(' ');
    text += pron->phones[k];
  }
  if (buffer == nullptr || size < 1 || text.size() >= static_cast<std::size_t>(size)) {
    report_nonfatal_error("DictPronBinaryToAscii", "Input buffer not long enough for pron string.\n");
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 1;
}

// Accepts at most 2047 characters. A text without phones is refused here, although DictPronNew
// itself would accept a count of 0.
DictPron *DictPronAsciiToBinary(const char *text) {
  if (text == nullptr) {
    report_nonfatal_error("DictPronAsciiToBinary", "NULL input pronunciation string.\n");
    return nullptr;
  }
  if (std::strlen(text) >= kMaxPronText) {
    report_nonfatal_error("DictPronAsciiToBinary", "Pronunciation string too long.\n");
    return nullptr;
  }
  std::vector<std::string> phones;
  for (const char *p = text; *p != '\0';) {
    const std::size_t skip = std::strspn(p, kPhoneSeparators);
    p += skip;
    const std::size_t run = std::strcspn(p, kPhoneSeparators);
    // Trailing separators leave an empty run, which must not become a phone. "k  ae " gives runs
    // of 1, 2 and 0 characters and so two phones.
    if (run > 0) phones.emplace_back(p, run);
    p += run;
  }
  if (phones.empty()) {
    report_nonfatal_error("DictPronAsciiToBinary", "No phones in pronunciation string.\n");
    return nullptr;
  }
  // These pointers refer into `phones`, which must stay unchanged until DictPronNew has made its
  // copies.
  std::vector<const char *> names;
  for (const std::string &phone : phones) names.push_back(phone.c_str());
  DictPron *pron = DictPronNew(names.data(), static_cast<int>(names.size()));
  if (pron == nullptr) report_info("DictPronAsciiToBinary", "Couldn't allocate pronunciation structure.\n");
  return pron;
}

// Phones must match in number, order and exact spelling. A null argument counts as different, even
// when both are null.
int DictPronsAreIdentical(const DictPron *a, const DictPron *b) {
  if (a == nullptr || b == nullptr) {
    report_warning("DictPronsAreIdentical", "NULL pronunciation input.\n");
    return 0;
  }
  if (a->num_phones != b->num_phones) return 0;
  for (int k = 0; k < a->num_phones; ++k) {
    if (std::strcmp(a->phones[k], b->phones[k]) != 0) return 0;
  }
  return 1;
}

// A failure partway keeps the replacements already made to later phones, and `changed` may then be
// 1 although the result is 0. Inserted phones are not mapped again, because the walk only moves
// towards the front.
int DictPronApplyPhoneMap(DictPron *pron, DictPhoneMap *map, int *changed) {
  if (changed != nullptr) *changed = 0;
  if (pron == nullptr) {
    report_nonfatal_error("DictPronApplyPhoneMap", "NULL binary pron was input.\n");
    return 0;
  }
  // Walking backwards lets a replacement insert phones without moving those still to visit.
  for (int k = pron->num_phones - 1; k >= 0; --k) {
    char **mapped = nullptr;
    int count = 0;
    if (!DictPhoneGetMappingForPhone(map, pron->phones[k], &mapped, &count)) {
      report_info("DictPronApplyPhoneMap", "Couldn't get mapping for phone (\"%s\").\n", pron->phones[k]);
      return 0;
    }
    // A count of 0 leaves the phone as it is.
    if (count == 0) continue;
    const int old_n = pron->num_phones;
    // One phone makes way for `count` new ones: replacing phone 1 of 3 by two gives 4, and the one
    // pointer behind it moves from slot 2 to slot 3.
    const int new_n = old_n + count - 1;
    auto *phones = static_cast<char **>(
        REALLOC(pron->phones, static_cast<std::size_t>(new_n) * sizeof(char *), kAccount,
                static_cast<std::size_t>(old_n) * sizeof(char *)));
    if (phones == nullptr) {
      report_nonfatal_error("DictPronApplyPhoneMap", "Couldn't resize phones list.\n");
      return 0;
    }
    pron->phones = phones;
    // The old string must be freed before its slot is overwritten, since the list holds the
    // pointer through which it is released.
    FREE(phones[k]);
    std::memmove(phones + k + count, phones + k + 1, static_cast<std::size_t>(old_n - k - 1) * sizeof(char *));
    // The pronunciation gets its own copies, so that DictPronFree can release them without
    // touching the strings in `mapped`.
    for (int m = 0; m < count; ++m) phones[k + m] = STRDUP(mapped[m]);
    pron->num_phones = new_n;
    if (changed != nullptr) *changed = 1;
  }
  return 1;
}
