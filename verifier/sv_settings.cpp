/*
 * Reads the verifier's control file into SV_Settings, driven by a table of field names, types,
 * defaults and bounds. Blank and comment lines are skipped, lines containing '=' go to the Voxira
 * configuration, and the others go to Reader::Setting, which finds the field and calls the setter
 * for its type. Setters mark the fields they accept, and ApplyDefaultsAndPrint uses those marks at
 * the end to fill in numeric defaults and print the outcome. A bad line is reported and skipped,
 * so the read still returns VOXIRA_OK; a file that cannot be opened makes it fail.
 */
#include "verifier/sv_settings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "utilities/c_locale.h"
#include "utilities/config.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

enum class FieldType { kString, kInt, kFloat, kFloatArray };

// One table row. The member pointer that matches the type says where the value goes, and the
// others are null. The array row has none, because SetElement and ApplyDefaultsAndPrint name
// ch_score_delta_threshold directly; a second array field would need code of its own there. String
// rows do not use the default or the bounds.
struct Field {
  const char *name;
  FieldType type;
  double default_value;
  double low;
  double high;
  std::optional<std::string> SV_Settings::*string_member;
  int SV_Settings::*int_member;
  float SV_Settings::*float_member;
};

constexpr Field S(const char *name, std::optional<std::string> SV_Settings::*m) {
  return {name, FieldType::kString, 0, 0, 0, m, nullptr, nullptr};
}
constexpr Field I(const char *name, int SV_Settings::*m, int def, int low, int high) {
  return {name, FieldType::kInt, static_cast<double>(def), static_cast<double>(low), static_cast<double>(high), nullptr, m,
          nullptr};
}
constexpr Field F(const char *name, float SV_Settings::*m, double def, double low, double high) {
  return {name, FieldType::kFloat, def, low, high, nullptr, nullptr, m};
}

// Wide enough for ordinary scores, while an infinite value still falls outside it and is rejected.
constexpr double kBig = 1e10;

// Names must be lower case, because same_name folds only the text from the file. A row's position
// is its slot in Reader::set and its place in the printed report.
const Field kFields[] = {
    S("front_end_ctrl_file", &SV_Settings::front_end_ctrl_file),
    S("cohorts_db", &SV_Settings::cohorts_db),
    F("score_threshold", &SV_Settings::score_threshold, 0.0, -kBig, kBig),
    {"ch_score_delta_threshold", FieldType::kFloatArray, 0.0, -kBig, kBig, nullptr, nullptr, nullptr},
    F("ep_speech_silence_threshold", &SV_Settings::ep_speech_silence_threshold, 0.0, 0, 1),
    I("ep_use_barge_in", &SV_Settings::ep_use_barge_in, 0, 0, 1),
    I("train_num_gaussians", &SV_Settings::train_num_gaussians, 32, 1, 10240),
    I("train_max_num_gaussians", &SV_Settings::train_max_num_gaussians, 64, 1, 10240),
    I("train_min_num_gaussians", &SV_Settings::train_min_num_gaussians, 8, 1, 10240),
    I("train_frames_per_gaussian", &SV_Settings::train_frames_per_gaussian, 100, 1, 16384),
    I("train_use_fixed_num_gaussians", &SV_Settings::train_use_fixed_num_gaussians, 1, 0, 1),
    I("train_num_vq_iterations", &SV_Settings::train_num_vq_iterations, 10, 1, 100),
    I("train_num_gauss_iterations", &SV_Settings::train_num_gauss_iterations, 10, 1, 100),
    I("train_use_vq", &SV_Settings::train_use_vq, 0, 0, 1),
    I("train_use_top_n_vq", &SV_Settings::train_use_top_n_vq, 0, 0, 1),
    F("train_threshold_fraction", &SV_Settings::train_threshold_fraction, 0.3, 0, 1),
    F("train_adapt_alfa", &SV_Settings::train_adapt_alfa, 16.0, 1, 1000),
    I("train_use_adaptation", &SV_Settings::train_use_adaptation, 1, 0, 1),
    I("train_ss_detection", &SV_Settings::train_ss_detection, 0, 0, 1),
    I("verify_ss_detection", &SV_Settings::verify_ss_detection, 1, 0, 1),
    F("verify_scale_weight", &SV_Settings::verify_scale_weight, 1.0, 0, 1),
    F("vtfo_cohorts_weight", &SV_Settings::vtfo_cohorts_weight, 0.0, 0, 1),
    F("vtfo_claimant_weight", &SV_Settings::vtfo_claimant_weight, 0.0, 0, 1),
    F("vtfo_cohorts_vscaling", &SV_Settings::vtfo_cohorts_vscaling, 1.0, 0, 100),
    F("vtfo_claimant_vscaling", &SV_Settings::vtfo_claimant_vscaling, 1.0, 0, 100),
    F("var_tfo_delta_thres", &SV_Settings::var_tfo_delta_thres, 0.001, 0, 100),
    F("mean_tfo_delta_thres", &SV_Settings::mean_tfo_delta_thres, 0.01, 0, 100),
    F("score_norm_var_fac", &SV_Settings::score_norm_var_fac, 0.0, 0, 10),
    F("score_norm_mean_fac", &SV_Settings::score_norm_mean_fac, 0.0, 0, 10),
    I("verify_decode_n", &SV_Settings::verify_decode_n, 5, 1, 10240),
    I("cohort_gen_mode", &SV_Settings::cohort_gen_mode, 0, 0, 1),
    I("score_norm_method", &SV_Settings::score_norm_method, 0, 0, 5),
    I("verify_use_adaptation", &SV_Settings::verify_use_adaptation, 1, 0, 1),
    F("verify_scale_gaussian", &SV_Settings::verify_scale_gaussian, 1.0, 0, 1),
    I("verify_incr_frame", &SV_Settings::verify_incr_frame, 1, 1, 100),
    I("train_verify_incr_frame", &SV_Settings::train_verify_incr_frame, 1, 1, 100),
    I("train_incr_frame", &SV_Settings::train_incr_frame, 1, 1, 100),
};
constexpr int kFieldCount = static_cast<int>(sizeof(kFields) / sizeof(kFields[0]));
// Adding or removing a row stops the build until this count is changed as well.
static_assert(kFieldCount == 37);

// The control file's line buffer.
constexpr int kLineBuffer = 1024;

// The characters are listed by hand because isspace depends on the locale and is undefined for
// negative char values.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only A to Z in a, so the locale plays no part; b must already be lower case.
// "Score_Threshold" matches "score_threshold".
bool same_name(std::string_view a, const char *b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

const Field *find_field(std::string_view name) {
  for (const Field &f : kFields)
    if (same_name(name, f.name)) return &f;
  return nullptr;
}

// printf into standard error under the "C" locale, so that "%.2e" never prints a comma.
void print_c(const char *format, ...) MIVRA_PRINTF(1, 2);
void print_c(const char *format, ...) {
  locale_t c = CLocale();
  // uselocale affects the calling thread alone. If CLocale gives nothing, the text is printed
  // under the current locale and there is nothing to restore.
  locale_t previous = c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
}

// The state of one read. A slot in set is marked only after its value has passed the checks, so a
// rejected value leaves an earlier accepted one, or the default for a number, in force.
struct Reader {
  SV_Settings *settings;
  VoxiraConfig *config;
  const char *function;
  bool set[kFieldCount] = {};

  // The configuration reader takes mutable strings in argv style, so it gets a copy, and the
  // original line stays intact for the message. A failure is reported and the read goes on.
  void Assignment(const std::string &line) {
    std::fprintf(stderr, "Adding \"%s\" to config.\n", line.c_str());
    std::string copy = line;
    char *args[1] = {copy.data()};
    const int status = ReadConfigFromStringArray(config, 1, args, "vapi", 1, 1);
    if (status != VOXIRA_OK)
      report_info(function, "Unable to add \"%s\" to Voxira-configbecause %s.\n", line.c_str(),
                  VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
  }

  // Splits the line at its first space or tab: "ch_score_delta_threshold[3] 0.5" gives the field
  // name, index 3 and the value "0.5".
  void Setting(std::string_view line) {
    std::size_t word_end = 0;
    while (word_end < line.size() && line[word_end] != ' ' && line[word_end] != '\t') ++word_end;
    const std::string_view word = line.substr(0, word_end);
    const std::string value(trim(line.substr(word_end)));
    // "name" or "name[index]"; an index is only taken when a number follows the bracket.
    const std::size_t bracket = word.find('[');
    // Without a bracket find returns npos, and substr then takes the whole word.
    const std::string name(word.substr(0, bracket));
    bool indexed = false;
    int index = 0;
    if (bracket != std::string_view::npos) {
      const std::string after(word.substr(bracket + 1));
      indexed = ScanIntC(after.c_str(), &index);
    }
    const Field *field = find_field(name);
    if (field == nullptr) {
      report_warning(function, "Invalid field in verifier control file: \"%s\".\n", name.c_str());
      return;
    }
    // Works because find_field returns a pointer into kFields itself, not a copy of the row.
    const int slot = static_cast<int>(field - kFields);
    switch (field->type) {
      case FieldType::kString:
        if (indexed) return report_warning(function, "Field \"%s\" is NOT an array.\n", field->name);
        return SetString(*field, slot, value);
      case FieldType::kInt:
        if (indexed) return report_warning(function, "Field \"%s\" is not an array.\n", field->name);
        return SetInt(*field, slot, value);
      case FieldType::kFloat:
        if (indexed) return report_warning(function, "Field \"%s\" is NOT an array.\n", field->name);
        return SetFloat(*field, slot, value);
      case FieldType::kFloatArray:
        if (!indexed) return report_warning(function, "Field \"%s\" should be an array.\n", field->name);
        return SetElement(*field, slot, index, value);
    }
  }

  // Takes the value up to its first space or tab and ignores the rest. The value arrives trimmed,
  // so an end of 0 means that it was empty.
  void SetString(const Field &field, int slot, const std::string &value) {
    std::size_t end = 0;
    while (end < value.size() && value[end] != ' ' && value[end] != '\t') ++end;
    if (end == 0) return report_warning(function, "Invalid value (\"%s\") for field \"%s\".\n", value.c_str(), field.name);
    // The expanded text has to be released here, so it is copied into the setting before FREE.
    char *expanded = configuration_initialize(value.substr(0, end).c_str());
    settings->*field.string_member = std::string(expanded);
    FREE(expanded);
    set[slot] = true;
  }

  // Bounds are whole numbers; the float ones reach 1e10, beyond an int.
  void OutOfRange(const Field &field, const std::string &value, const char *suffix) {
    report_warning(function, "Value (\"%s\") out of range ([%lld, %lld]) for field \"%s%s\".\n", value.c_str(),
                   static_cast<long long>(field.low), static_cast<long long>(field.high), field.name, suffix);
  }

  // A value that does not parse or is out of range changes nothing. "train_num_gaussians 0" is
  // below the minimum of 1, so the default of 32 applies unless an earlier line set the field; of
  // several accepted lines the last wins.
  void SetInt(const Field &field, int slot, const std::string &value) {
    int v = 0;
    if (!ScanIntC(value.c_str(), &v))
      return report_warning(function, "Invalid value (\"%s\") for field \"%s\".\n", value.c_str(), field.name);
    if (v < field.low || v > field.high) return OutOfRange(field, value, "");
    settings->*field.int_member = v;
    set[slot] = true;
  }

  // The two ways to fail need different messages. A range failure is reported here, while parsed
  // coming back false tells the caller that it still has to report the value itself.
  bool ScanInRange(const Field &field, const std::string &value, float *v, const char *suffix, bool *parsed) {
    *parsed = ScanFloatC(value.c_str(), v);
    if (!*parsed) return false;
    // NaN fails both comparisons and is out of range too.
    if (!(*v >= field.low && *v <= field.high)) {
      OutOfRange(field, value, suffix);
      return false;
    }
    return true;
  }

  void SetFloat(const Field &field, int slot, const std::string &value) {
    float v = 0.0f;
    bool parsed = false;
    if (!ScanInRange(field, value, &v, "", &parsed)) {
      if (!parsed) report_warning(function, "Invalid value (\"%s\") for field \"%s\".\n", value.c_str(), field.name);
      return;
    }
    settings->*field.float_member = v;
    set[slot] = true;
  }

  void SetElement(const Field &field, int slot, int index, const std::string &value) {
    // Checked before anything else, since the index comes straight from the file and is later used
    // to write into the array.
    if (index < 0 || index >= kChannelThresholdCount) {
      report_warning(function, "Index (%d) out of range ([0, %d]) for field \"%s\".\n", index,
                     kChannelThresholdCount - 1, field.name);
      return;
    }
    // Room for any accepted index: ten digits, two brackets and the terminator take 13 characters.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "[%d]", index);
    float v = 0.0f;
    bool parsed = false;
    if (!ScanInRange(field, value, &v, suffix, &parsed)) {
      if (!parsed)
        report_warning(function, "Invalid value (\"%s\") for field \"%s[%d]\".\n", value.c_str(), field.name, index);
      return;
    }
    settings->ch_score_delta_threshold[index] = v;
    // One accepted element marks the whole array, so ApplyDefaultsAndPrint no longer fills it and
    // the other elements keep what the caller's settings held.
    set[slot] = true;
  }

  // Has to run after the last line has been read, when set is complete. Unmarked numeric fields
  // are overwritten with their default whatever the caller's settings held before.
  void ApplyDefaultsAndPrint() {
    for (int k = 0; k < kFieldCount; ++k) {
      const Field &f = kFields[k];
      const char *ending = set[k] ? "\n" : " (default)\n";
      switch (f.type) {
        case FieldType::kString: {
          // Strings get no default: an unmarked one keeps the value it came with, and <NULL> is
          // printed when it has none.
          const std::optional<std::string> &v = settings->*f.string_member;
          if (v.has_value())
            print_c("%s = \"%s\"%s", f.name, v->c_str(), ending);
          else
            print_c("%s = <NULL>%s", f.name, ending);
          break;
        }
        case FieldType::kInt:
          if (!set[k]) settings->*f.int_member = static_cast<int>(f.default_value);
          print_c("%s = %d%s", f.name, settings->*f.int_member, ending);
          break;
        case FieldType::kFloat:
          if (!set[k]) settings->*f.float_member = static_cast<float>(f.default_value);
          // Exponent form with two decimals, so 16.0 prints as 1.60e+01; small thresholds such as
          // 0.001 stay readable.
          print_c("%s = %.2e%s", f.name, static_cast<double>(settings->*f.float_member), ending);
          break;
        case FieldType::kFloatArray: {
          const float def = static_cast<float>(f.default_value);
          if (!set[k])
            for (float &v : settings->ch_score_delta_threshold) v = def;
          // Prints the default once for the whole array, then only the elements that differ from
          // it. An element set to exactly the default is therefore not listed.
          print_c("%s[*] = %.2e (default)\n", f.name, static_cast<double>(def));
          for (int i = 0; i < kChannelThresholdCount; ++i)
            if (settings->ch_score_delta_threshold[i] != def)
              print_c("%s[%d] = %.2e\n", f.name, i, static_cast<double>(settings->ch_score_delta_threshold[i]));
          break;
        }
      }
    }
    std::fprintf(stderr, "\n");
  }
};

}  // namespace

// If the file cannot be opened this returns before any setting is touched, so the defaults are not
// applied either.
int read_sv_control_file(const char *path, SV_Settings *settings, VoxiraConfig *config, const char *function) {
  std::FILE *file = path != nullptr ? open_input_file(path) : nullptr;
  if (file == nullptr) {
    report_nonfatal_error(function, "Unable to open ctrl-file \"%s\".\n", path != nullptr ? path : "<NULL>");
    return VOXIRA_CANNOT_OPEN_FILE;
  }
  Reader reader{settings, config, function};
  char buffer[kLineBuffer];
  // fgets stores at most 1023 characters, so a longer line arrives in pieces that are each handled
  // as a line of their own.
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    // Points into buffer, so it is valid only until the next fgets.
    const std::string_view line = trim(buffer);
    // ';' and '#' start a comment only as the first character after blanks; later in a line they
    // belong to its text.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // An '=' anywhere sends the line to the configuration, so "score_threshold = 0.5" does not set
    // the field here; the form for that is "score_threshold 0.5".
    if (line.find('=') != std::string_view::npos)
      reader.Assignment(std::string(line));
    else
      reader.Setting(line);
  }
  std::fclose(file);
  reader.ApplyDefaultsAndPrint();
  return VOXIRA_OK;
}
