/*
 * Turns the text description into a Grammar that Write can serialise. ParseDescription reads one
 * line at a time, cuts it into blank-separated tokens and chooses an action by the first token.
 * Node lines go on through ParseNodeField and bit array lines through ParseBits, and numbers are
 * read by ParseInteger, which the command line uses as well. The order of lines matters, since a
 * node joins the array opened last and lists grow in the order read. The first line that does not
 * parse ends the reading, and what earlier lines put into the Grammar stays there.
 */
#include "node-array-writer/description.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace nawriter {

namespace {

// Built on getline, so an empty part in the middle is kept but one at the end is not: "1,,2" gives
// three parts, "1,2," gives two and an empty text gives none.
std::vector<std::string> Split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// tokens[0] is the directive itself, so N is tokens[1] and the bit indices start at tokens[2].
bool ParseBits(const std::vector<std::string> &tokens, Bits *bits) {
  long long n = 0;
  if (tokens.size() < 2 || !ParseInteger(tokens[1], &n) || n < 0 || n > 0x7FFFFFFF) return false;
  bits->n = static_cast<int>(n);
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    long long b = 0;
    // The index n itself is allowed, because an array of n bits has the indices 0 to n: "start 8 0
    // 8" is accepted and "start 8 9" is not.
    if (!ParseInteger(tokens[i], &b) || b < 0 || b > n) return false;
    bits->set.push_back(static_cast<int>(b));
  }
  return true;
}

// One key=value of a node line.
bool ParseNodeField(const std::string &key, const std::string &value, Node *node) {
  long long number = 0;
  if (key == "word") {
    node->word = value;
  } else if (key == "model") {
    node->model = value;
  } else if (key == "flags") {
    // The range is checked on the long long before the cast, so a value such as 0x10000 is refused
    // instead of being cut down to 0.
    if (!ParseInteger(value, &number) || number < 0 || number > 0xFFFF) return false;
    node->flags = static_cast<std::uint16_t>(number);
  } else if (key == "link") {
    if (!ParseInteger(value, &number) || number < -0x80000000LL || number > 0x7FFFFFFF) return false;
    node->link = static_cast<std::int32_t>(number);
  } else if (key == "constraints") {
    const std::vector<std::string> values = Split(value, ',');
    // The six values are kept in the order c0 to c5; the order in the file depends on the version
    // and is settled by the writer.
    if (values.size() != 6) return false;
    for (std::size_t k = 0; k < 6; ++k) {
      if (!ParseInteger(values[k], &number) || number < 0 || number > 0xFFFF) return false;
      node->constraints[k] = static_cast<std::uint16_t>(number);
    }
  } else if (key == "succs") {
    // "succs=" with nothing after it leaves the node without successors. "succs=3:10,4:-2" gives
    // target 3 with weight 10, then target 4 with weight -2. Negative weights pass here whatever
    // the version; Write refuses them for versions 1 and 2.
    for (const std::string &pair : Split(value, ',')) {
      const std::size_t colon = pair.find(':');
      long long target = 0, weight = 0;
      if (colon == std::string::npos || !ParseInteger(pair.substr(0, colon), &target) ||
          !ParseInteger(pair.substr(colon + 1), &weight) || target < 0 || target > 0xFFFFFFFFLL || weight < -255 ||
          weight > 255) {
        return false;
      }
      node->succs.push_back({static_cast<std::uint32_t>(target), static_cast<int>(weight)});
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The sign and the 0x prefix are taken off by hand, because from_chars accepts no prefix and, for
// an unsigned type, no minus sign. "-0x10" becomes the magnitude 16 in base 16 and then -16.
// *value is set only on success.
bool ParseInteger(const std::string &text, long long *value) {
  const char *begin = text.data(), *end = text.data() + text.size();
  bool negative = false;
  if (begin != end && *begin == '-') {
    negative = true;
    ++begin;
  }
  int base = 10;
  // At least one character must follow the prefix. A bare "0x" stays in base 10, where the parse
  // stops at the x and the text is refused.
  if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
    base = 16;
    begin += 2;
  }
  unsigned long long magnitude = 0;
  auto [ptr, ec] = std::from_chars(begin, end, magnitude, base);
  // Requiring ptr == end refuses trailing characters such as "12a". The magnitude limit keeps both
  // casts below within long long.
  if (ec != std::errc() || ptr != end || begin == end || magnitude > 0x7FFFFFFFFFFFFFFFULL) return false;
  *value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

bool ParseDescription(std::istream &in, Grammar *grammar, int *version, std::string *error) {
  std::string line;
  int number = 0;
  auto fail = [&](const std::string &reason) {
    *error = "line " + std::to_string(number) + ": " + reason;
    return false;
  };
  while (std::getline(in, line)) {
    // Counted before blank and comment lines are skipped, so the number in an error matches the
    // line in a text editor.
    ++number;
    const std::size_t hash = line.find('#');
    // The cut is made before the line is split, so no name in a description can contain a '#'.
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> tokens;
    for (std::string token; words >> token;) tokens.push_back(token);
    if (tokens.empty()) continue;
    const std::string &what = tokens[0];
    long long value = 0;
    if (what == "version" || what == "shared" || what == "encrypted") {
      if (tokens.size() != 2 || !ParseInteger(tokens[1], &value) || value < -0x80000000LL || value > 0x7FFFFFFF) {
        return fail(what + " takes one number");
      }
      // *version is left alone when no line names one, so the caller's default survives. If a line
      // of this kind is repeated, the last one counts.
      if (what == "version") *version = static_cast<int>(value);
      if (what == "shared") grammar->shared = value != 0;
      if (what == "encrypted") grammar->encrypted = static_cast<std::int32_t>(value);
    } else if (what == "label") {
      if (tokens.size() != 2) return fail("label takes one name");
      grammar->labels.push_back(tokens[1]);
    } else if (what == "words" || what == "models") {
      auto &list = what == "words" ? grammar->extra_words : grammar->extra_models;
      list.insert(list.end(), tokens.begin() + 1, tokens.end());
    } else if (what == "array") {
      long long initial = 0, final = 0;
      if (tokens.size() != 6 || tokens[2] != "initial" || tokens[4] != "final" || !ParseInteger(tokens[3], &initial) ||
          !ParseInteger(tokens[5], &final)) {
        return fail("array NAME initial I final F");
      }
      grammar->arrays.push_back({tokens[1], static_cast<int>(initial), static_cast<int>(final), {}});
    } else if (what == "node") {
      // The check also protects arrays.back() below, which must not be called on an empty vector.
      if (grammar->arrays.empty()) return fail("a node outside an array");
      Node node;
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        // Only the first '=' separates key and value, so a word or model name may contain one
        // itself.
        const std::size_t equals = tokens[i].find('=');
        if (equals == std::string::npos ||
            !ParseNodeField(tokens[i].substr(0, equals), tokens[i].substr(equals + 1), &node)) {
          return fail("bad node field " + tokens[i]);
        }
      }
      grammar->arrays.back().nodes.push_back(node);
    } else if (what == "end-of-list") {
      grammar->end_of_list = true;
    } else if (what == "phonological" || what == "start" || what == "end") {
      Bits bits;
      if (!ParseBits(tokens, &bits)) return fail(what + " N BIT...");
      // The section is created once and then shared by the three lists, so their lines may come in
      // any order and mix freely.
      if (!grammar->constraints) grammar->constraints.emplace();
      auto &list = what == "phonological" ? grammar->constraints->phonological
                   : what == "start"      ? grammar->constraints->start_acoustic
                                          : grammar->constraints->end_acoustic;
      list.push_back(bits);
    } else if (what == "constraints") {
      // An empty section: the tags and zero counts.
      if (!grammar->constraints) grammar->constraints.emplace();
    } else {
      return fail("unknown directive " + what);
    }
  }
  return true;
}

}  // namespace nawriter
