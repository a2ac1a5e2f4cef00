#pragma once
// The random source of mixture training: a seeded generator owned by the caller, so that training
// on several threads draws from separate sequences and a seed always gives the same model.

#include <cstdint>
#include <random>

class SvRandom {
 public:
  static constexpr std::uint32_t kDefaultSeed = 20261219u;

  explicit SvRandom(std::uint32_t seed = kDefaultSeed) : engine_(seed) {}

  // Uniform in [0, 1).
  double Fraction() { return static_cast<double>(engine_()) * (1.0 / 4294967296.0); }
  // The same through a plain function pointer; state is an SvRandom.
  static double Draw(void *state) { return static_cast<SvRandom *>(state)->Fraction(); }

 private:
  std::mt19937 engine_;
};
