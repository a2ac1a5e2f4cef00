// The feature factories register themselves in libmivra.so itself, not only when the objects are
// linked into a test program: a library whose registrations the linker dropped would load fine
// and fail only when a package asks for a feature.
//
// The table is not exported (the export list is the library's whole interface), so the test finds
// it as a debugger would: the address of the table's symbol in the library file's own symbol
// table, relocated by the loaded library's base address. The table is then read in place.

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "client/shared_library.h"
#include "front-end/features/feature_registry.h"
#include "front-end/features/named_object.h"

namespace {

// The value of a symbol in the file's .symtab; 0 when there is none.
Elf64_Addr symbol_value(const std::string &path, const char *name) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < sizeof(Elf64_Ehdr)) return 0;
  Elf64_Ehdr header;
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return 0;
  auto section = [&](std::size_t i) {
    Elf64_Shdr s;
    std::memcpy(&s, file.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
    return s;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr symbols = section(i);
    if (symbols.sh_type != SHT_SYMTAB) continue;
    const Elf64_Shdr strings = section(symbols.sh_link);
    for (std::size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, file.data() + symbols.sh_offset + k * sizeof symbol, sizeof symbol);
      if (std::strcmp(file.data() + strings.sh_offset + symbol.st_name, name) == 0) return symbol.st_value;
    }
  }
  return 0;
}

class SharedRegistryTest : public SharedLibraryTest {};

TEST_F(SharedRegistryTest, LoadedLibraryHoldsTheTwentyFiveFactories) {
  const Elf64_Addr value = symbol_value(MIVRA_SHARED_LIBRARY, "mivra_front_end_feature_table");
  ASSERT_NE(value, 0u) << "the table's symbol is not in " << MIVRA_SHARED_LIBRARY;
  link_map *map = nullptr;
  ASSERT_EQ(dlinfo(handle_, RTLD_DI_LINKMAP, &map), 0) << dlerror();
  const auto *table = reinterpret_cast<const NamedObjectTable *>(map->l_addr + value);
  // The library's own table, not this program's copy.
  ASSERT_NE(table, front_end_feature_registry());

  ASSERT_EQ(table->count, 25);
  EXPECT_EQ(table->capacity, 26);
  std::set<std::string> registered;
  for (int i = 0; i < table->count; ++i) registered.insert(table->entries[i]->name);
  std::set<std::string> expected(front_end_feature_names, front_end_feature_names + FRONT_END_FEATURE_NAME_COUNT);
  EXPECT_EQ(registered, expected);
  for (const char *name : front_end_feature_names) {
    const NamedObject *entry = table->lookup(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_STREQ(entry->name, name);
  }
}

}  // namespace
