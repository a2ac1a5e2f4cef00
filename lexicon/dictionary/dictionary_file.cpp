#include "lexicon/dictionary/dictionary_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "utilities/cfile.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kVersion1 = "BinaryDictionary1.0";
constexpr const char *kVersion2 = "BinaryDictionary2.0";
constexpr const char *kVersion3 = "BinaryDictionary3.0";
constexpr int kTextLineCharacters = 998;  // and the line feed appended
constexpr std::size_t kBinaryLineCharacters = 999;
constexpr int kEscapeCode = 255;

// The first line up to its line feed. Only the start is kept (enough to tell a version line);
// the rest of a long line is read and dropped.
std::string read_first_line(CFile *file) {
  std::string line;
  for (int c = CFileGetc(file); c != -1 && c != '\n'; c = CFileGetc(file)) {
    if (line.size() < 64) line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// NumPhones NUL-ended names, phones 1 .. NumPhones. Nothing after a message when the file ends
// first: the count is believed only as far as the names are really there.
BinaryDictInfo *read_phone_table(CFile *file) {
  std::int32_t count = 0;
  if (!CFileReadInt(file, &count) || count < 0) {
    report_nonfatal_error("OpenDictionaryFile", "error reading info->NumPhones\n");
    return nullptr;
  }
  std::vector<std::string> names;
  for (std::int32_t k = 1; k <= count; ++k) {
    std::string name;
    int c = CFileGetc(file);
    for (; c != -1 && c != 0; c = CFileGetc(file)) name.push_back(static_cast<char>(c));
    if (c == -1) {
      report_nonfatal_error("OpenDictionaryFile", "premature EOF reading phone symbol (%d)\n", static_cast<int>(k));
      return nullptr;
    }
    names.push_back(std::move(name));
  }
  auto *info = static_cast<BinaryDictInfo *>(CALLOC(1, sizeof(BinaryDictInfo), "BinaryDictInfo"));
  info->phones = static_cast<char **>(
      CALLOC(names.size() + 1, sizeof(char *), "binary dictionary: phone symbols"));
  if (info->phones == nullptr) {
    report_nonfatal_error("OpenDictionaryFile", "Memory allocation failed\n");
    BinaryDictInfoFree(info);
    return nullptr;
  }
  info->NumPhones = count;
  info->version = 3;
  for (std::size_t k = 0; k < names.size(); ++k) info->phones[k + 1] = STRDUP(names[k].c_str());
  return info;
}

// One binary entry as its text line: 1 with the line, 0 at the end of the file, -1 after a
// message for a damaged entry.
int read_binary_entry(CFile *file, const BinaryDictInfo *info, std::string *line) {
  line->clear();
  int c = CFileGetc(file);
  if (c == -1) return 0;
  // A word too long for a line is refused as soon as that is known.
  for (; c != -1 && c != 0 && line->size() <= kBinaryLineCharacters; c = CFileGetc(file)) {
    line->push_back(static_cast<char>(c));
  }
  const std::string word = *line;
  while (line->size() <= kBinaryLineCharacters) {
    if (c == -1) {
      report_nonfatal_error("ReadDictionaryLine", "premature EOF reading the entry of \"%s\"\n", word.c_str());
      return -1;
    }
    c = CFileGetc(file);
    if (c == 0) break;
    if (c == -1) continue;
    std::int32_t phone = c;
    if (c == kEscapeCode && !CFileReadInt(file, &phone)) {
      c = -1;
      continue;
    }
    if (phone < 1 || phone > info->NumPhones) {
      report_nonfatal_error("ReadDictionaryLine", "Fatal error; phone %d out of range 1...%d\n",
                            static_cast<int>(phone), info->NumPhones);
      return -1;
    }
    line->push_back(' ');
    line->append(info->phones[phone]);
  }
  line->append(" \n");
  if (line->size() > kBinaryLineCharacters) {
    report_nonfatal_error("ReadDictionaryLine", "binary dictionary entry longer than %d characters\n",
                          static_cast<int>(kBinaryLineCharacters));
    return -1;
  }
  return 1;
}

}  // namespace

void BinaryDictInfoFree(BinaryDictInfo *info) {
  if (info == nullptr) return;
  if (info->phones != nullptr) {
    for (int k = 1; k <= info->NumPhones; ++k) FREE(info->phones[k]);
    FREE(info->phones);
  }
  FREE(info);
}

CFile *OpenDictionaryFile(const char *path, BinaryDictInfo **info, int *is_binary) {
  if (info != nullptr) *info = nullptr;
  if (is_binary != nullptr) *is_binary = 0;
  CFile *file = CFileOpen(path);
  if (file == nullptr) {
    report_nonfatal_error("OpenDictionaryFile", "failed to open file \"%s\"\n", path != nullptr ? path : "(null)");
    return nullptr;
  }
  const std::string first = read_first_line(file);
  if (first == kVersion1 || first == kVersion2 || first == kVersion3) {
    report_info("OpenDictionaryFile", "dictionary is binary (%s)\n", first.c_str());
    if (first != kVersion3) {
      report_nonfatal_error("OpenDictionaryFile",
                            first == kVersion1 ? "Version 1.0 no longer supported\n" : "Version 2.0 no longer supported\n");
      CFileClose(file);
      return nullptr;
    }
    BinaryDictInfo *table = read_phone_table(file);
    if (table == nullptr) {
      CFileClose(file);
      return nullptr;
    }
    if (info != nullptr) {
      *info = table;
    } else {
      BinaryDictInfoFree(table);
    }
    if (is_binary != nullptr) *is_binary = 1;
    return file;
  }
  // A text file: start again so that its first line is read as a dictionary line.
  CFileClose(file);
  file = CFileOpen(path);
  if (file == nullptr) {
    report_nonfatal_error("OpenDictionaryFile", "failed to open file \"%s\"\n", path);
    return nullptr;
  }
  if (file->enciphered) {
    // Only binary dictionaries may be enciphered; refusing keeps the load from reading nothing.
    report_nonfatal_error("OpenDictionaryFile", "Text dictionary \"%s\" is enciphered; only binary ones may be.\n",
                          path);
    CFileClose(file);
    return nullptr;
  }
  return file;
}

char *ReadDictionaryLine(char *buffer, int size, CFile *file, BinaryDictInfo *info, int is_binary, int *error) {
  if (error != nullptr) *error = 0;
  if (buffer == nullptr || size < 2 || file == nullptr) return nullptr;
  buffer[0] = '\0';
  if (!is_binary) {
    const int room = size - 1 < kTextLineCharacters + 1 ? size - 1 : kTextLineCharacters + 1;
    if (CFileFgets(file, buffer, room) == nullptr) return nullptr;
    std::strcat(buffer, "\n");
    return buffer;
  }
  if (info == nullptr) return nullptr;
  std::string line;
  const int status = read_binary_entry(file, info, &line);
  if (status == 0) return nullptr;
  if (status < 0 || line.size() >= static_cast<std::size_t>(size)) {
    if (status > 0) report_nonfatal_error("ReadDictionaryLine", "Line buffer too short for binary entry.\n");
    if (error != nullptr) *error = 1;
    return nullptr;
  }
  std::memcpy(buffer, line.c_str(), line.size() + 1);
  return buffer;
}
