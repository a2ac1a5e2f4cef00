#pragma once
// What a printing function writes to the stream it is given, as one string.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mivra_test {

template <typename Print>
std::string Printed(Print print) {
  char *text = nullptr;
  std::size_t size = 0;
  std::FILE *stream = open_memstream(&text, &size);
  if (stream == nullptr) return "<no memory stream>";
  print(stream);
  std::fclose(stream);
  std::string result(text, size);
  std::free(text);
  return result;
}

}  // namespace mivra_test
