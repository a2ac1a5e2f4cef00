// The mutator and the harness of the robustness tests (kept in a test file, since the folder's
// executable is built from its *_test.cpp files), and tests of the mutator itself.

#include "robustness/mutator.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/sleep.h"
#include "utilities/messages.h"

// Weak, so the program links without a sanitizer too; the address is then null and must be tested
// before the call.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace mivra_robust {
namespace {

// A fixed buffer, filled before the input is handed over, so that a handler running in a damaged
// process finds the description ready and need not build it from strings.
char g_case[512] = "";
bool g_in_case = false;
// Kept beside the case text so that IsValidInput can tell the unchanged input from its mutations
// without an extra argument to each check.
Mutation g_mutation = Mutation::kNone;

// Outside a case it prints nothing, which keeps a normal exit quiet. It writes straight to
// descriptor 2, so the message does not wait in a stdio buffer. snprintf returns the length it
// wanted, so anything of 700 or more is cut to the 699 characters that are really there.
void WriteCase(const char *why) {
  if (!g_in_case) return;
  char text[700];
  int n = std::snprintf(text, sizeof text, "\nrobustness: %s during case %s\n", why, g_case);
  if (n > 0) {
    ssize_t ignored = write(2, text, static_cast<std::size_t>(n) < sizeof text ? n : sizeof text - 1);
    (void)ignored;
  }
}

void OnDeath() { WriteCase("sanitizer report"); }
// Runs on each normal exit. It prints only if the library called exit in the middle of a case,
// since EndCase has cleared the flag otherwise.
void OnExit() { WriteCase("process ended"); }
// After printing, the default action is restored and the signal raised again, so the process still
// dies of the original signal and its parent sees the true cause.
void OnSignal(int signal_number) {
  WriteCase(strsignal(signal_number));
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}
void NoSleep(unsigned) {}

// The 32-bit FNV-1a hash, which relies on unsigned wrap-around. Unlike std::hash its result is the
// same with each standard library, so printed seeds can be replayed elsewhere; the unsigned char
// loop variable removes the dependence on the sign of char.
std::uint32_t NameHash(const std::string &name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  return h;
}

// Values at the limits of signed and unsigned integers, and ones that wrap when multiplied:
// 0x40000000 * 4 is 0 in 32 bits. Narrower fields take the low bytes, so 0x00010000 becomes 0 in a
// 2-byte field.
const std::uint32_t kExtremes[] = {0x7fffffffu, 0x80000000u, 0xffffffffu, 0x40000000u, 0x00010000u,
                                   0x7ffffffeu, 0xfffffffeu, 0x00000000u, 0x0000ffffu, 0x20000000u};
// These lie around the 32-bit limits, beyond 64 bits, and outside the range of a float on both
// sides (1e39 and 1e-50), along with the special values that a float parser may accept.
const char *const kHugeNumbers[] = {"2147483647", "2147483648", "-2147483648", "-2147483649", "-1",
                                    "99999999999999999999", "-99999999999999999999", "0", "4294967295",
                                    "1e39", "-1e39", "1e-50", "nan", "inf", "-0", "65536", "1073741824"};

}  // namespace

const char *MutationName(Mutation mutation) {
  switch (mutation) {
    case Mutation::kNone: return "none";
    case Mutation::kEmpty: return "empty";
    case Mutation::kBitFlips: return "bit flips";
    case Mutation::kTruncate: return "truncation";
    case Mutation::kHugeField: return "extreme binary field";
    case Mutation::kHugeNumber: return "extreme decimal number";
    case Mutation::kGarbage: return "random garbage";
    case Mutation::kInsert: return "inserted bytes";
    case Mutation::kRepeat: return "repeated slice";
    case Mutation::kSplice: return "deleted bytes";
  }
  return "?";
}

// The name is mixed in so that different cases get different mutations. seed_ must stay declared
// before rng_, as members are initialised in that order and rng_ is built from it.
Mutator::Mutator(const std::string &case_name) : seed_(kBaseSeed ^ NameHash(case_name)), rng_(seed_) {}

std::string Mutator::Mutate(const std::string &input, int iteration, Mutation *which) {
  // Reseeding on each call makes the result depend only on the case name, the iteration and the
  // input, not on earlier calls. The order of the draws below is part of this: changing it changes
  // what a known seed produces.
  rng_.seed(SeedOf(iteration));
  // Returns 0 to n - 1, and 0 for n = 0, which avoids a division by zero.
  auto pick = [this](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(rng_() % n); };
  std::string out = input;
  Mutation m;
  if (iteration == 0) {
    m = Mutation::kNone;
  } else if (iteration == 1) {
    m = Mutation::kEmpty;
  } else {
    // Four kinds are listed twice and so come up in 2 of 12 draws each: bit flips, truncation,
    // extreme fields and extreme numbers. The other four come up in 1 of 12.
    static const Mutation kinds[] = {Mutation::kBitFlips, Mutation::kTruncate,   Mutation::kHugeField,
                                     Mutation::kHugeNumber, Mutation::kGarbage,  Mutation::kInsert,
                                     Mutation::kRepeat,   Mutation::kSplice,     Mutation::kBitFlips,
                                     Mutation::kHugeField, Mutation::kHugeNumber, Mutation::kTruncate};
    m = kinds[pick(sizeof kinds / sizeof kinds[0])];
  }
  switch (m) {
    case Mutation::kNone:
      break;
    case Mutation::kEmpty:
      out.clear();
      break;
    case Mutation::kBitFlips: {
      if (out.empty()) break;
      int flips = 1 + static_cast<int>(pick(8));
      // The same bit may be drawn twice and flip back, so the result can equal the input.
      for (int i = 0; i < flips; ++i) out[pick(out.size())] ^= static_cast<char>(1u << pick(8));
      break;
    }
    case Mutation::kTruncate:
      // The new size runs from 0 to the full size, so both an empty and an unchanged result are
      // possible.
      out.resize(pick(out.size() + 1));
      break;
    case Mutation::kHugeField: {
      if (out.empty()) break;
      std::uint32_t value = kExtremes[pick(sizeof kExtremes / sizeof kExtremes[0])];
      std::size_t width = std::size_t{1} << pick(3);  // 1, 2 or 4 bytes
      std::size_t at = pick(out.size());
      // Fields of the binary formats mostly sit at aligned offsets.
      if (pick(2) == 0) at -= at % width;
      // Writes the low bytes of the value, highest first, and stops at the end of the input
      // instead of growing it. With width 2, 0x7ffffffe is written as ff fe.
      for (std::size_t i = 0; i < width && at + i < out.size(); ++i) {
        out[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
      }
      break;
    }
    case Mutation::kHugeNumber: {
      // Replace a run of digits (with its sign) by an extreme number; without digits, insert one.
      std::vector<std::pair<std::size_t, std::size_t>> runs;
      // The loop header has no step because both branches advance i. A run covers digits and dots
      // with a sign before them, so "-1.25e-3" gives two runs, "-1.25" and "-3", and either the
      // mantissa or the exponent can be replaced.
      for (std::size_t i = 0; i < out.size();) {
        if (out[i] >= '0' && out[i] <= '9') {
          std::size_t start = i;
          if (start > 0 && (out[start - 1] == '-' || out[start - 1] == '+')) --start;
          while (i < out.size() && ((out[i] >= '0' && out[i] <= '9') || out[i] == '.')) ++i;
          runs.emplace_back(start, i - start);
        } else {
          ++i;
        }
      }
      std::string number = kHugeNumbers[pick(sizeof kHugeNumbers / sizeof kHugeNumbers[0])];
      if (runs.empty()) {
        out.insert(pick(out.size() + 1), number);
      } else {
        auto run = runs[pick(runs.size())];
        out.replace(run.first, run.second, number);
      }
      break;
    }
    case Mutation::kGarbage: {
      std::size_t n = pick(pick(2) == 0 ? 64 : 4096);
      out.resize(n);
      for (char &c : out) c = static_cast<char>(rng_());
      // Keep some inputs recognisable so that readers get past their magic numbers.
      if (pick(2) == 0 && !input.empty()) out = input.substr(0, pick(std::min<std::size_t>(input.size(), 64)) + 1) + out;
      break;
    }
    case Mutation::kInsert: {
      std::string bytes(1 + pick(32), '\0');
      // About one byte in three comes from characters that matter to the text parsers. The literal
      // has 13 of them, so index 13 picks its terminating zero byte.
      for (char &c : bytes) c = static_cast<char>(pick(3) == 0 ? "\n\r\t \\\"$#{}|=-"[pick(14)] : static_cast<char>(rng_()));
      out.insert(pick(out.size() + 1), bytes);
      break;
    }
    case Mutation::kRepeat: {
      if (out.empty()) break;
      std::size_t at = pick(out.size());
      // The slice has 1 to 16 bytes and stays within the input. Half of the time it is repeated up
      // to 8 times, otherwise up to 400, so the input grows by at most 6400 bytes.
      std::size_t len = 1 + pick(std::min<std::size_t>(out.size() - at, 16));
      std::string slice = out.substr(at, len);
      std::string repeated;
      std::size_t times = 1 + pick(pick(2) == 0 ? 8 : 400);
      for (std::size_t i = 0; i < times; ++i) repeated += slice;
      out.insert(at, repeated);
      break;
    }
    case Mutation::kSplice: {
      if (out.empty()) break;
      std::size_t at = pick(out.size());
      // Erases 1 to 64 bytes without passing the end; nothing is put back elsewhere.
      std::size_t len = 1 + pick(std::min<std::size_t>(out.size() - at, 64));
      out.erase(at, len);
      break;
    }
  }
  if (which != nullptr) *which = m;
  return out;
}

std::string BeginCase(const std::string &case_name, int iteration, std::uint32_t seed, Mutation mutation) {
  std::snprintf(g_case, sizeof g_case, "%s iteration %d (base seed 0x%08x, iteration seed 0x%08x, %s)",
                case_name.c_str(), iteration, kBaseSeed, seed, MutationName(mutation));
  // Set after the text is complete, so a handler does not print a half-written description.
  g_in_case = true;
  g_mutation = mutation;
  return g_case;
}

void EndCase() { g_in_case = false; }

// The flag is part of the test because g_mutation keeps its last value after EndCase.
bool IsValidInput() { return g_in_case && g_mutation == Mutation::kNone; }

int IterationsFor(int bound) {
  const char *text = std::getenv("MIVRA_ROBUST_ITERATIONS");
  if (text == nullptr) return bound;
  long n = std::strtol(text, nullptr, 10);
  // The variable can only raise the count. With a bound of 400, "5000" gives 5000, while "50",
  // text that is not a number (strtol returns 0) and values from 100000000 up leave it at 400.
  return n > bound && n < 100000000 ? static_cast<int>(n) : bound;
}

// Fuzz calls this for each case, and the flag keeps OnExit from being registered again and
// printing its message several times.
void InstallHarness() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(OnDeath);
  std::atexit(OnExit);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(s, OnSignal);
  platform_set_sleep_hook(NoSleep);
  // The library's reports would drown a failure's output; a fatal error still prints.
  set_message_level(0);
}

std::string Escaped(const std::string &input) {
  std::string out = "\"";
  for (std::size_t i = 0; i < input.size() && i < 2000; ++i) {
    // Without the unsigned type, bytes above 127 would be negative and print as eight hex digits.
    unsigned char c = static_cast<unsigned char>(input[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      // The two quotes after the escape close the literal and open a new one. Otherwise a
      // following character such as 'a' would be read as part of the hex number. The six
      // characters and the terminator fit into the 8 bytes.
      std::snprintf(hex, sizeof hex, "\\x%02x\"\"", c);
      out += hex;
    }
  }
  out += input.size() > 2000 ? "\"..." : "\"";
  return out + " (" + std::to_string(input.size()) + " bytes)";
}

// memchr looks at no more than size bytes, so a buffer without a terminator is not overrun as it
// would be with strlen.
bool TerminatedWithin(const char *buffer, std::size_t size) { return std::memchr(buffer, '\0', size) != nullptr; }

}  // namespace mivra_robust

namespace {

using mivra_robust::Mutation;
using mivra_robust::Mutator;

TEST(Mutator, EveryIterationReplaysFromItsOwnSeed) {
  const std::string valid = "rec.Pruning 500\nrec.NumNBest 2\n";
  Mutator a("case"), b("case"), other("other case");
  int differing = 0;
  for (int i = 0; i < 200; ++i) {
    Mutation ma, mb;
    std::string x = a.Mutate(valid, i, &ma);
    // Replaying one iteration alone gives the same input.
    std::string y = b.Mutate(valid, i, &mb);
    EXPECT_EQ(x, y) << i;
    EXPECT_EQ(ma, mb) << i;
    if (i == 0) {
      EXPECT_EQ(x, valid);
    }
    if (i == 1) {
      EXPECT_TRUE(x.empty());
    }
    // Iterations 0 and 1 give the same result for any name, so at most 198 of the 200 can differ.
    // The null argument also covers callers that do not ask for the mutation.
    if (other.Mutate(valid, i, nullptr) != x) ++differing;
    // Bounded: no mutation grows an input beyond a few kilobytes and the repeated slices.
    EXPECT_LE(x.size(), valid.size() + 16 * 400 + 4096 + 64) << i;
  }
  EXPECT_GT(differing, 100);
}

TEST(Mutator, MutationsChangeTheInput) {
  const std::string valid(64, 'a');
  Mutator m("change");
  int changed = 0;
  // Starts at 2 to skip the unchanged and the empty input. Not all 98 results need to differ,
  // since a truncation may keep the full length and bit flips may cancel out.
  for (int i = 2; i < 100; ++i) changed += m.Mutate(valid, i, nullptr) != valid;
  EXPECT_GT(changed, 90);
}

}  // namespace
