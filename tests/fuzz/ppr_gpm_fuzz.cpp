// Enrollment-model (gpm) lookup files over a small phone table, and lookups of what they hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_file.h"
#include "recognizer/ppr/ppr_phone_table.h"
#include "utilities/messages.h"

// Writes the input to a file, loads it into a table of four phones, and traps if an entry or a
// lookup gives anything but -1 or a valid phone index.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  PprPriorPhoneTable table;
  for (const char *name : {"-", "ah", "iy", "n"}) {
    PprPhone phone;
    phone.name = name;
    table.AddPhone(phone);
  }
  PprReadGpmFile(&table, path.c_str());
  if (table.gpm.phones.size() > static_cast<std::size_t>(kPprGpmMaxEntries) + kPprGpmGrowth) __builtin_trap();
  for (int phone : table.gpm.phones)
    if (phone < -1 || phone >= table.Count()) __builtin_trap();
  // The names run from two below the base to eleven above it: with base 5 they are gpm3 to gpm16,
  // so both sides of the lower edge are tried.
  for (int i = -2; i < 12; ++i) {
    const std::string name = "gpm" + std::to_string(table.gpm.base + i);
    const int phone = PprLookUpGpmPhone(&table.gpm, name.c_str());
    if (phone < -1 || phone >= table.Count()) __builtin_trap();
  }
  return 0;
}
