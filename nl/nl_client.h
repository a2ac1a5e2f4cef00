#pragma once
// NLClient: what every user of a compiled NL grammar needs, read from a package's
// "nl_shared_info": the slot names, the user-defined functions, the slot classes and their
// membership lists, and the next free string-marker index. A construction that fails leaves an
// object that holds only what was read before the failure; its owner destroys it unused.

#include <cstdint>

#include "nl/nl_command.h"
#include "utilities/lbuf.h"

class NLClient {
 public:
  // Reads directory + "/nl_shared_info"; *status 0, 3 (open, magic), 110 (version), 115 (a read
  // or check failed) or 2 (a pool failed).
  NLClient(const char *directory, int *status);
  ~NLClient();
  NLClient(const NLClient &) = delete;
  NLClient &operator=(const NLClient &) = delete;

  // 1..S by name; 0 when absent.
  std::int32_t SlotIndex(const char *name) const;
  NLClassInfo ClassInfo() const;

  std::int32_t slot_count = 0;
  char **slot_names = nullptr;  // entries 0..S, entry 0 null
  std::int32_t function_count = 0;
  NLUserFunction *functions = nullptr;
  std::int32_t class_table_size = 0;  // Q, entry 0 included
  char **class_names = nullptr;       // entries 0..Q-1, entry 0 null
  // Over the combined range 1..S+Q-1 (entry 0 unused).
  std::int32_t *membership_counts = nullptr;
  std::int32_t **membership = nullptr;
  std::int32_t next_marker = 0;

 private:
  int Read(const char *directory);

  LBUF *strings_;
  LBUF *data_;
};
