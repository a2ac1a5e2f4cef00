// The phone priors file of pronunciation scoring: one phone class a line with its prior and the
// transitions of its three-state model. The engine's phone-posterior table reads the same file and
// must give every phone the same index, duplicates included: a name seen again keeps its first
// index.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/scoring/pron_scoring.h"
#include "utilities/c_locale.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kRead = "ScoringReadPriorsFile";

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

std::vector<std::string> Tokens(const std::string &line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::strchr(" \t\r\n\v\f", line[i]) != nullptr && line[i] != '\0') ++i;
    std::size_t start = i;
    while (i < line.size() && std::strchr(" \t\r\n\v\f", line[i]) == nullptr) ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// The fields the line's scan format would convert: name, prior, (one skipped word,) then up to seven
// integers; conversion stops at the first field that is no number.
struct PriorsLine {
  int fields = 0;
  std::string name;
  float prior = 0.0f;
  int numbers[7] = {};
};

PriorsLine ScanLine(const std::string &line) {
  PriorsLine scanned;
  const std::vector<std::string> tokens = Tokens(line);
  if (tokens.empty()) return scanned;
  scanned.name = tokens[0];
  scanned.fields = 1;
  if (tokens.size() < 2 || !ScanFloatC(tokens[1].c_str(), &scanned.prior)) return scanned;
  scanned.fields = 2;
  for (std::size_t k = 0; k < 7 && 3 + k < tokens.size(); ++k) {
    if (!ScanIntC(tokens[3 + k].c_str(), &scanned.numbers[k])) break;
    ++scanned.fields;
  }
  return scanned;
}

// One line without its end; false at the end of the file.
bool ReadLine(std::FILE *file, std::string *line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace

int ScoringRegister(PronScoring *scoring, const char *name) {
  auto found = scoring->phone_map.find(name);
  const int index = found != scoring->phone_map.end() ? found->second : static_cast<int>(scoring->phone_map.size());
  if (index >= kScoringMaxPhones) {
    report_nonfatal_error("ScoringRegister", "too many phones: maximum is %d\n", kScoringMaxPhones);
    return -1;
  }
  if (found == scoring->phone_map.end()) scoring->phone_map.emplace(name, index);
  if (!scoring->phones[index].name.empty()) report_warning("ScoringRegister", "Already had a definition for phone %s\n", name);
  scoring->phones[index].name = name;
  return index;
}

int ScoringReadPriorsFile(PronScoring *scoring, const char *file_name) {
  scoring->phone_map.clear();
  scoring->phone_map.reserve(200);
  scoring->num_phone_classes = 0;
  std::unique_ptr<std::FILE, FileCloser> file(file_name != nullptr ? std::fopen(file_name, "r") : nullptr);
  if (file == nullptr) {
    report_nonfatal_error(kRead, "Can't open priors file '%s'\n", file_name != nullptr ? file_name : "");
    return 0;
  }
  std::string line;
  while (ReadLine(file.get(), &line)) {
    // A NUL ends the line's text, as it would for a line buffer.
    line.resize(std::strlen(line.c_str()));
    const PriorsLine scanned = ScanLine(line);
    if (scanned.fields < 8) {
      report_nonfatal_error(kRead, "Wrong number of elements on priors file line: '%s'\n", line.c_str());
      return 0;
    }
    const int index = ScoringRegister(scoring, scanned.name.c_str());
    if (index < 0) {
      report_info(kRead, "Phone #%d %s is not valid.\n", index, scanned.name.c_str());
      return 0;
    }
    ScoringPhone &phone = scoring->phones[index];
    phone.for_confidence_flag = 7;
    if (scanned.fields >= 9) {
      const int flag = scanned.numbers[6];
      if (flag >= 0 && flag <= 7) {
        phone.for_confidence_flag = flag;
      } else {
        report_warning(kRead, "for_confidence_flag %d for Phone %s is out of range\n", flag, scanned.name.c_str());
      }
    }
    phone.prior = scanned.prior;
    phone.log_prior = LogOfProbability(scanned.prior);
    for (int k = 0; k < 6; ++k) phone.transitions[k] = scanned.numbers[k];
    report_info(kRead, "Read phone %d: %s - %f %d - %d %d %d %d %d %d - %d\n", index, phone.name.c_str(),
                static_cast<double>(phone.prior), phone.log_prior, phone.transitions[0], phone.transitions[1],
                phone.transitions[2], phone.transitions[3], phone.transitions[4], phone.transitions[5],
                phone.for_confidence_flag);
  }
  scoring->num_phone_classes = static_cast<int>(scoring->phone_map.size());
  return 1;
}
