// Phone priors files, read with confidence off and on.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "recognizer/ppr/ppr_phone_table.h"
#include "utilities/messages.h"

// Reads one priors file with confidence 0 and then 1, and traps if a stored phone cannot be found
// by its name or the table exceeds kPprMaxPhones.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  for (int confidence = 0; confidence < 2; ++confidence) {
    // A new table each round keeps the first read's phones out of the second.
    PprPriorPhoneTable table;
    PprReadPriorsFile(&table, path.c_str(), confidence);
    for (const PprPhone &phone : table.phones)
      if (table.Find(phone.name.c_str()) < 0) __builtin_trap();
    if (table.Count() > kPprMaxPhones) __builtin_trap();
  }
  return 0;
}
