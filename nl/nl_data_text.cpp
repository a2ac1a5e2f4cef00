/*
 * Writes an NL value as text by recursive descent, with all levels appending to one shared
 * NLTextBuffer. GetNLDataString wraps the caller's memory and starts the walk in
 * AppendNLDataString. The first status other than VOXIRA_OK ends the walk and is passed up
 * unchanged. When space runs out, the text so far stays in the buffer.
 */
#include "nl/nl_data_text.h"

#include <charconv>
#include <cstring>

#include "utilities/messages.h"
#include "utilities/voxira_status.h"

// A null buffer or a size below 1 becomes size_ 0, with which Clear writes nothing and Append
// refuses even an empty text.
NLTextBuffer::NLTextBuffer(char *buffer, int size)
    : buffer_(buffer), size_(size > 0 && buffer != nullptr ? static_cast<std::size_t>(size) : 0) {
  Clear();
}

void NLTextBuffer::Clear() {
  length_ = 0;
  if (size_ > 0) buffer_[0] = '\0';
}

bool NLTextBuffer::Append(const char *text) { return Append(text, std::strlen(text)); }

bool NLTextBuffer::Append(const char *text, std::size_t length) {
  // The extra 1 is the terminator's place: a size of 4 takes "abc" (0 + 3 + 1) but not a fourth
  // character.
  if (size_ == 0 || length_ + length + 1 > size_) return false;
  std::memcpy(buffer_ + length_, text, length);
  length_ += length;
  buffer_[length_] = '\0';
  return true;
}

namespace {

bool NeedsQuotes(const char *text) { return std::strpbrk(text, ">[]()") != nullptr; }

// "%i" and "%g" as the C locale prints them (to_chars is defined as that conversion).
bool AppendInt(NLTextBuffer &out, std::int32_t integer) {
  // The longest value, -2147483648, has 11 characters, so the conversion fits; to_chars writes no
  // terminator, hence the explicit length.
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, integer).ptr;
  return out.Append(digits, static_cast<std::size_t>(end - digits));
}

bool AppendFloat(NLTextBuffer &out, double real) {
  char digits[64];
  // Six significant digits: 1234567.0 becomes 1.23457e+06, and 2.0 becomes 2, just like the
  // integer.
  auto end = std::to_chars(digits, digits + sizeof digits, real, std::chars_format::general, 6).ptr;
  return out.Append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

int AppendNLDataString(NLTextBuffer &out, const NLData *value, bool readable) {
  if (value == nullptr) return VOXIRA_OK;
  switch (value->tag) {
    case kNLInt:
      return AppendInt(out, value->integer) ? VOXIRA_OK : VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
    case kNLFloat:
      return AppendFloat(out, value->real) ? VOXIRA_OK : VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
    case kNLString: {
      bool quoted = readable && NeedsQuotes(value->string);
      if (quoted && !out.Append("\"")) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
      if (!out.Append(value->string)) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
      if (quoted && !out.Append("\"")) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
      return VOXIRA_OK;
    }
    case kNLStructure: {
      if (!out.Append("[")) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
      for (std::int32_t i = 0; i < value->structure.count; ++i) {
        const NLFeature &feature = value->structure.features[i];
        if (i > 0 && !out.Append(" ")) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
        if (!out.Append("(") || !out.Append(feature.name) || !out.Append(" ")) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
        // A null value writes nothing but its surroundings remain, so a feature a without a value
        // reads "(a )".
        int status = AppendNLDataString(out, feature.value, readable);
        if (status != VOXIRA_OK) return status;
        if (!out.Append(")")) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
      }
      return out.Append("]") ? VOXIRA_OK : VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
    }
    case kNLList: {
      if (!out.Append("(")) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
      for (std::int32_t i = 0; i < value->list.count; ++i) {
        if (i > 0 && !out.Append(" ")) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
        int status = AppendNLDataString(out, value->list.items[i], readable);
        if (status != VOXIRA_OK) return status;
      }
      return out.Append(")") ? VOXIRA_OK : VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
    }
    default:
      report_nonfatal_error("GetNLDataString", "Unexpected NL data type!\n");
      // This empties the whole buffer, including what the caller had appended before this value.
      out.Clear();
      return VOXIRA_ERROR;
  }
}

int GetNLDataString(char *buffer, int size, const NLData *value, bool readable) {
  NLTextBuffer out(buffer, size);
  // Needed although appends to such a buffer fail by themselves: a null value appends nothing and
  // would report VOXIRA_OK.
  if (buffer == nullptr || size < 1) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  return AppendNLDataString(out, value, readable);
}
