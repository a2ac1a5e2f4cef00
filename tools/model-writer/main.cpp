// mivra-model-writer <description> <output directory>: writes the package that the description
// describes (see description.h) into the directory.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "description.h"
#include "package.h"

// Exit status 2 means wrong usage; 1 means that reading, parsing or writing failed.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <description> <output directory>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  model_writer::Package package;
  std::string error;
  if (!model_writer::ParseDescription(text.str(), &package, &error)) {
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], error.c_str());
    return 1;
  }
  // Prints every problem but does not stop here: WritePackage runs Check again and refuses the
  // package, giving only the first problem as its error. A rejected package therefore lists all
  // its problems and then repeats the first.
  for (const std::string &problem : model_writer::Check(package))
    std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
  if (!model_writer::WritePackage(package, argv[2], &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return 0;
}
