// nl-grammar-writer: writes a package's "nl_shared_info" and "nl_server_info" from a text
// description (see description.h), optionally damaged on purpose for tests of readers.
//
//   nl-grammar-writer [--version TEXT] [--set FILE:FIELD=VALUE] [--cut-at FILE:FIELD]
//                     [--cut-after FILE:FIELD] [--truncate FILE:BYTES] [--list-fields]
//                     DESCRIPTION OUTPUT_DIR
//
// FILE is "shared" or "server". The damage options apply in the order given, after both files
// are written; --list-fields prints the file, name, offset and size of every field written.

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "nl-grammar-writer/description.h"
#include "nl-grammar-writer/nl_grammar_writer.h"
#include "node-array-writer/description.h"

namespace {

// Returns the exit status as well as printing the text, so a caller can write "return Usage()".
// Status 2 marks a bad command line; an unreadable description, a parse error or an exception ends
// with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: nl-grammar-writer [--version TEXT] [--set FILE:FIELD=VALUE] [--cut-at FILE:FIELD]\n"
               "                         [--cut-after FILE:FIELD] [--truncate FILE:BYTES] [--list-fields]\n"
               "                         DESCRIPTION OUTPUT_DIR\n"
               "FILE is shared or server.\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  // Pairs of option and target, kept in a vector because each change acts on the result of the one
  // before it.
  std::vector<std::pair<std::string, std::string>> damage;
  std::vector<std::string> paths;
  std::string version = "16";
  bool list_fields = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list-fields") {
      list_fields = true;
    } else if (arg == "--version" || arg == "--set" || arg == "--cut-at" || arg == "--cut-after" ||
               arg == "--truncate") {
      // The argument after such an option is taken whatever it looks like, even with a leading
      // dash, so just its absence is an error here.
      if (i + 1 >= argc) return Usage();
      if (arg == "--version")
        version = argv[++i];
      else
        damage.emplace_back(arg, argv[++i]);
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() != 2) return Usage();
  std::ifstream in(paths[0]);
  if (!in) {
    std::fprintf(stderr, "nl-grammar-writer: cannot read %s\n", paths[0].c_str());
    return 1;
  }
  nlwriter::Grammar grammar;
  std::string error;
  if (!nlwriter::ParseDescription(in, &grammar, &error)) {
    std::fprintf(stderr, "nl-grammar-writer: %s: %s\n", paths[0].c_str(), error.c_str());
    return 1;
  }
  // Covers both building the images and damaging them. The targets are checked inside the loop, so
  // a malformed one is reported only after the description has parsed.
  try {
    nlwriter::Files files = nlwriter::Write(grammar, version);
    for (const auto &[option, target] : damage) {
      // Splits at the first colon. For "server:node[0].flags=3", which is "server" and rest is
      // "node[0].flags=3"; --set then divides rest at its first '=' into the field name and the
      // number 3.
      const std::size_t colon = target.find(':');
      if (colon == std::string::npos) return Usage();
      const std::string which = target.substr(0, colon), rest = target.substr(colon + 1);
      if (which != "shared" && which != "server") return Usage();
      nawriter::Image &image = which == "shared" ? files.shared : files.server;
      if (option == "--set") {
        const std::size_t equals = rest.find('=');
        long long number = 0;
        if (equals == std::string::npos || !nawriter::ParseInteger(rest.substr(equals + 1), &number)) return Usage();
        image.Set(rest.substr(0, equals), number);
      } else if (option == "--cut-at") {
        image.CutAt(rest);
      } else if (option == "--cut-after") {
        image.CutAfter(rest);
      } else {
        long long n = 0;
        // The sign is tested before the cast, since a negative number would turn into a huge
        // std::size_t.
        if (!nawriter::ParseInteger(rest, &n) || n < 0) return Usage();
        image.CutTo(static_cast<std::size_t>(n));
      }
    }
    // Comes after the damage loop, so the listing is taken from the images as they are about to be
    // saved. Comparing addresses tells which of the two is being printed.
    if (list_fields) {
      for (const auto *image : {&files.shared, &files.server})
        for (const auto &[name, field] : image->fields())
          std::printf("%s %s %zu %zu\n", image == &files.shared ? "shared" : "server", name.c_str(), field.offset,
                      field.size);
    }
    // Saving comes last, so a usage error or an exception while building or damaging the images
    // leaves both output files untouched.
    files.shared.Save(paths[1] + "/nl_shared_info");
    files.server.Save(paths[1] + "/nl_server_info");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "nl-grammar-writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
