/*
 * Makes a minimal recognizer configuration from built-in defaults and a test's changes, and
 * creates a recognizer object over it. The edited entries are turned into "name=value" arguments
 * and parsed by VoxiraConfigFromStringArray.
 */
#include "support/recognizer_config.h"

#include <map>

namespace mivra_test {

ConfigPtr RecognizerTestConfig(const std::vector<std::string> &changes) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"package.ID", "VOXIRA,test,1100,0"},  {"package.Location", "/tmp/mivra-test-package"},
      {"rec.SamplingRate", "16000"},         {"rec.Interpret", "FALSE"},
      {"rec.GenPartialResults", "FALSE"},    {"rec.PartialResultSeconds", "0.5"},
      {"rec.GenConfidence", "FALSE"},        {"rec.ClipConfidenceScore", "FALSE"},
      {"rec.SuppressNullResult", "FALSE"},   {"rec.Pruning", "1000"},
  };
  for (const std::string &change : changes) {
    // The split is at the first '=', so a value may contain more of them. A change with no '=' has
    // an empty value and removes the entry like "name=" does; removing an absent name does
    // nothing.
    std::size_t equals = change.find('=');
    std::string name = change.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : change.substr(equals + 1);
    bool found = false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->first != name) continue;
      found = true;
      if (value.empty()) entries.erase(it);
      else it->second = value;
      break;
    }
    if (!found && !value.empty()) entries.emplace_back(name, value);
  }
  std::vector<std::string> texts;
  for (const auto &[name, value] : entries) texts.push_back(name + "=" + value);
  // Pointers are taken only once `texts` is complete, since growing it could move the strings.
  std::vector<char *> args;
  for (std::string &text : texts) args.push_back(text.data());
  int count = static_cast<int>(args.size());
  int status = 0;
  return ConfigPtr(VoxiraConfigFromStringArray(nullptr, &count, args.data(), "test", 0, 0, 0, &status));
}

TestRecognizer::TestRecognizer(const std::vector<std::string> &changes) : config(RecognizerTestConfig(changes)) {
  object.reset(RecNewObject(&pool, config.get(), &status));
}

}  // namespace mivra_test
