// Fuzz target of the stored symbol-table record. The first byte chooses the stream: a regular
// file, whose size bounds the counts, or a memory stream of unknown size, where the table grows
// only as entries really arrive.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lexicon/networks/symbol_table.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  if (size == 0) return 0;
  const bool measured = (data[0] & 1) != 0;
  ++data;
  --size;
  std::FILE *file = nullptr;
  int fd = -1;
  if (measured) {
    fd = memfd_create("symbol-table", 0);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
      close(fd);
      return 0;
    }
    lseek(fd, 0, SEEK_SET);
    file = fdopen(fd, "rb");
  } else {
    file = fmemopen(const_cast<std::uint8_t *>(data), size > 0 ? size : 1, "rb");
  }
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    return 0;
  }
  SYMBOL_TABLE *table = read_symbol_table(file);
  if (table != nullptr) {
    for (int i = 0; i <= get_num_symbols(table) + 1; ++i) get_symbol(table, get_symbol_name(table, i));
    free_symbol_table(table);
  }
  std::fclose(file);
  return 0;
}
