#pragma once
// Seeded, bounded mutations of valid inputs for the robustness tests, and the bookkeeping that
// names the case under way when the process dies (sanitizer report, signal or exit).

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace mivra_robust {

// The fixed seed of every case; a case's own seed is derived from it and the case's name.
inline constexpr std::uint32_t kBaseSeed = 0x5eed2026u;

// Which mutation made an input (printed with the seed when a case fails).
enum class Mutation {
  kNone,       // the valid input itself
  kEmpty,      // no bytes at all
  kBitFlips,   // one to eight flipped bits
  kTruncate,   // cut at a random point
  kHugeField,  // a 1, 2 or 4-byte big-endian field set to an extreme value
  kHugeNumber, // a decimal number in the text replaced by an extreme one
  kGarbage,    // random bytes of a random length
  kInsert,     // random bytes inserted at a random point
  kRepeat,     // a slice of the input repeated many times
  kSplice,     // a slice moved elsewhere / bytes deleted
};
const char *MutationName(Mutation mutation);

class Mutator {
 public:
  explicit Mutator(const std::string &case_name);
  // The mutation for iteration i of the case: the first iterations give the input itself and the
  // empty input, later ones a random mutation. Each iteration has its own seed, so one can be
  // replayed alone.
  std::string Mutate(const std::string &input, int iteration, Mutation *which);
  std::uint32_t SeedOf(int iteration) const { return seed_ ^ (static_cast<std::uint32_t>(iteration) * 0x9e3779b9u); }
  std::mt19937 &rng() { return rng_; }

 private:
  std::uint32_t seed_;
  std::mt19937 rng_;
};

// Names the case under way: printed by the death callback, the signal handlers and an exit
// handler if the process ends inside the library. Returns a description for failure messages.
std::string BeginCase(const std::string &case_name, int iteration, std::uint32_t seed, Mutation mutation);
void EndCase();
// Installs the handlers (once) and a sleep hook that returns at once.
void InstallHarness();

// Iterations per case, bounded so that the whole executable stays within a few seconds under the
// sanitizers.
inline constexpr int kIterations = 400;

// True while the case under way feeds the valid input itself: the reader must then accept it.
bool IsValidInput();
// The iteration count of a case: its own bound, or a larger one from the environment variable
// MIVRA_ROBUST_ITERATIONS for a longer exploratory run.
int IterationsFor(int bound);

// True when a NUL appears within the first size bytes of the buffer.
bool TerminatedWithin(const char *buffer, std::size_t size);

}  // namespace mivra_robust

#include <gtest/gtest.h>

namespace mivra_robust {

// The input as a C string literal, cut after 2000 bytes.
std::string Escaped(const std::string &input);

// Runs check(input, description) over kIterations mutations of each valid input, stopping at the
// first failure so that one fault does not flood the output.
template <typename Check>
void Fuzz(const std::string &name, const std::vector<std::string> &valid, Check &&check,
          int iterations = kIterations) {
  InstallHarness();
  for (std::size_t s = 0; s < valid.size(); ++s) {
    std::string case_name = name + "[" + std::to_string(s) + "]";
    Mutator mutator(case_name);
    const int count = IterationsFor(iterations);
    for (int i = 0; i < count; ++i) {
      Mutation m;
      std::string input = mutator.Mutate(valid[s], i, &m);
      std::string where = BeginCase(case_name, i, mutator.SeedOf(i), m);
      check(input, where);
      EndCase();
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "first failing case: " << where << "\ninput: " << Escaped(input);
        return;
      }
    }
  }
}

}  // namespace mivra_robust
