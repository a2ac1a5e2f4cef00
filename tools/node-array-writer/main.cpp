// node-array-writer: writes a node-array file from a text description (see description.h),
// optionally damaged on purpose for tests of readers.
//
//   node-array-writer [--version N] [--set FIELD=VALUE] [--cut-at FIELD] [--cut-after FIELD]
//                     [--truncate BYTES] [--list-fields] DESCRIPTION OUTPUT
//
// The damage options apply in the order given, after the file is written; --list-fields prints
// the name, offset and size of every field written.

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "node-array-writer/description.h"
#include "node-array-writer/node_array_writer.h"

namespace {

// Exit status 2 means a wrong command line; failures in reading, building or writing return 1.
int Usage() {
  std::fprintf(stderr,
               "usage: node-array-writer [--version N] [--set FIELD=VALUE] [--cut-at FIELD] [--cut-after FIELD]\n"
               "                         [--truncate BYTES] [--list-fields] DESCRIPTION OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // A vector of pairs and not a map, because the same option may be repeated and the order given
  // decides the result.
  std::vector<std::pair<std::string, std::string>> damage;
  std::vector<std::string> paths;
  int version_override = 0;
  bool list_fields = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list-fields") {
      list_fields = true;
    } else if (arg == "--version" || arg == "--set" || arg == "--cut-at" || arg == "--cut-after" ||
               arg == "--truncate") {
      if (i + 1 >= argc) return Usage();
      const std::string value = argv[++i];
      if (arg == "--version") {
        long long v = 0;
        if (!nawriter::ParseInteger(value, &v)) return Usage();
        version_override = static_cast<int>(v);
      } else {
        damage.emplace_back(arg, value);
      }
    } else if (!arg.empty() && arg[0] == '-') {
      // Anything else that begins with '-' is taken for a mistyped option, so neither path can
      // start with that character.
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) return Usage();
  std::ifstream in(paths[0]);
  if (!in) {
    std::fprintf(stderr, "node-array-writer: cannot read %s\n", paths[0].c_str());
    return 1;
  }
  nawriter::Grammar grammar;
  int version = 4;
  std::string error;
  if (!nawriter::ParseDescription(in, &grammar, &version, &error)) {
    std::fprintf(stderr, "node-array-writer: %s: %s\n", paths[0].c_str(), error.c_str());
    return 1;
  }
  // 0 means that no override was given. The command line wins over the description, and the
  // description over the default of 4.
  if (version_override != 0) version = version_override;
  try {
    nawriter::Image image = nawriter::Write(grammar, version);
    // Order matters: a --set works before a cut that removes its field, but throws after it.
    for (const auto &[option, value] : damage) {
      if (option == "--set") {
        const std::size_t equals = value.find('=');
        long long number = 0;
        // "array_count=5" splits into the field name and the number 5. A malformed value is
        // noticed only here, but still before the output file is opened.
        if (equals == std::string::npos || !nawriter::ParseInteger(value.substr(equals + 1), &number)) return Usage();
        image.Set(value.substr(0, equals), number);
      } else if (option == "--cut-at") {
        image.CutAt(value);
      } else if (option == "--cut-after") {
        image.CutAfter(value);
      } else {
        long long n = 0;
        if (!nawriter::ParseInteger(value, &n) || n < 0) return Usage();
        // A length beyond the current size changes nothing, as CutTo never lengthens the image.
        image.CutTo(static_cast<std::size_t>(n));
      }
    }
    if (list_fields) {
      // The map yields the fields sorted by name, not by offset. Cuts do not remove records, so
      // fields that were cut off are still listed.
      for (const auto &[name, field] : image.fields()) std::printf("%s %zu %zu\n", name.c_str(), field.offset, field.size);
    }
    image.Save(paths[1]);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "node-array-writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
