/*
 * Loads a model from a path, choosing between the compressed and the text reader by the file's
 * first line. The control is created first because the header check writes into it, and it goes to
 * the caller only after a complete load; otherwise it is freed here.
 */
#include <cerrno>
#include <cstring>

#include "recognizer/ngram/lllm.h"
#include "recognizer/ngram/lllm_builder.h"
#include "recognizer/ngram/lllm_compressed.h"
#include "recognizer/ngram/lllm_text.h"
#include "utilities/input_file.h"
#include "utilities/messages.h"

LLLM_CONTROL *read_lllm_file(const char *path, int use_trigrams) {
  LLLM_CONTROL *control = lllm_create_control();
  if (control == nullptr) return nullptr;
  std::FILE *file = path != nullptr ? open_input_file(path) : nullptr;
  if (file == nullptr) {
    report_nonfatal_error("read_lllm_file", "couldn't open %s: %s\n", path != nullptr ? path : "(null)",
                          std::strerror(path != nullptr ? errno : EINVAL));
    free_lllm(control);
    return nullptr;
  }
  int n1 = 0;
  int n2 = 0;
  int n3 = 0;
  // The text reader continues from the second line, because this check consumes the first one.
  const int compressed = read_compressed_lllm_header(control, file, &n1, &n2, &n3);
  bool ok = false;
  if (compressed == 1) {
    ok = lllm_read_compressed_body(control, file, n1, n2, n3, use_trigrams != 0);
  } else if (compressed == 0) {
    ok = lllm_read_text(control, file, use_trigrams != 0);
  }
  std::fclose(file);
  // A malformed header (-1) runs neither reader, so ok is still false and the control is freed.
  if (!ok) {
    free_lllm(control);
    return nullptr;
  }
  return control;
}
