// Checks the built shared library: every name of the export list is there, callable, and nothing
// else is exported.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "client/mivra.h"
#include "client/shared_library.h"

namespace {

// Checks the built library against the export list file in both directions and calls a few of its
// functions through looked-up pointers. export_list() and dynamic_symbols() each produce a set of
// names, which the tests compare with each other or resolve through the fixture's handle_. Either
// reader returns an empty set when its source cannot be read, so the tests assert that a set has
// names before looping over it.
std::set<std::string> export_list() {
  std::ifstream in(MIVRA_EXPORT_LIST_FILE);
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    auto last = line.find_last_not_of(" \t\r");
    // For "\tFoo \r", first is 1 and last is 3, so substr(1, 3) gives "Foo". Trimming '\r' lets a
    // list with Windows line endings work.
    names.insert(line.substr(first, last - first + 1));
  }
  return names;
}

// Defined global dynamic symbols of the library, as nm reports them.
std::set<std::string> dynamic_symbols() {
  std::string command = std::string("nm -D --defined-only --extern-only '") + MIVRA_SHARED_LIBRARY + "'";
  std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
  std::set<std::string> names;
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    fields >> address >> type >> name;
    if (name.empty()) {  // no address column
      // "T Foo" fills address with "T" and type with "Foo", so both move one place along.
      name = type;
      type = address;
    }
    auto at = name.find('@');
    // "Foo@@V1" becomes "Foo", since the list holds bare names.
    if (at != std::string::npos) name = name.substr(0, at);
    names.insert(name);
  }
  return names;
}

class SharedLibrary : public SharedLibraryTest {};

TEST_F(SharedLibrary, EveryListedExportIsFound) {
  auto names = export_list();
  ASSERT_FALSE(names.empty());
  for (const std::string &name : names) EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name;
}

TEST_F(SharedLibrary, ExportsExactlyTheList) {
  auto listed = export_list();
  auto exported = dynamic_symbols();
  ASSERT_FALSE(exported.empty()) << "nm gave no symbols";
  for (const std::string &name : exported) EXPECT_TRUE(listed.count(name)) << "exported but not listed: " << name;
  for (const std::string &name : listed) EXPECT_TRUE(exported.count(name)) << "listed but not exported: " << name;
}

TEST_F(SharedLibrary, InternalNamesAreHidden) {
  EXPECT_EQ(dlsym(handle_, "VoxiraStatusMessage"), nullptr);
  // The mangled spelling of the same function, taking an int, so neither C nor C++ linkage may
  // expose it.
  EXPECT_EQ(dlsym(handle_, "_Z19VoxiraStatusMessagei"), nullptr);
  EXPECT_EQ(dlsym(handle_, "report_warning"), nullptr);
}

TEST_F(SharedLibrary, StatusExportsAnswer) {
  auto message = Lookup<const char *(*)(int)>("VoxiraStatusMessagePublicWrapper");
  auto to_string = Lookup<const char *(*)(int)>("VoxiraStatusToStringPublicWrapper");
  auto from_string = Lookup<int (*)(const char *)>("VoxiraStatusFromStringPublicWrapper");
  auto is_valid = Lookup<int (*)(int)>("VoxiraStatusIsValidPublicWrapper");
  auto event_name = Lookup<const char *(*)(int)>("VoxiraEventNamePublicWrapper");
  ASSERT_TRUE(message && to_string && from_string && is_valid && event_name);
  EXPECT_STREQ(message(39), "VOXIRA_UNKNOWN_PARAMETER");
  EXPECT_STREQ(message(152), "");
  EXPECT_STREQ(to_string(151), "AMBIGUITY");
  EXPECT_STREQ(to_string(-1), "OUT_OF_RANGE_STATUS_CODE");
  EXPECT_EQ(from_string("CANNOT_OPEN_FILE"), 3);
  EXPECT_EQ(from_string("VOXIRA_OK"), 152);
  // Validity ends between these two codes: 152 is what from_string gives for "VOXIRA_OK", yet it
  // has no message and is not valid.
  EXPECT_EQ(is_valid(151), 1);
  EXPECT_EQ(is_valid(152), 0);
  EXPECT_STREQ(event_name(4), "VOXIRA_EVENT_FINAL_RESULT");
  EXPECT_STREQ(event_name(22), "");
}

}  // namespace
