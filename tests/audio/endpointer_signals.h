#pragma once
// Synthetic signals, an owning pointer and a feeding loop for the endpointer tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/endpointer.h"

namespace ep_test {

struct EpDeleter {
  void operator()(EpStruct *ep) const {
    if (ep) EpFree(ep);
  }
};
using EpPtr = std::unique_ptr<EpStruct, EpDeleter>;

// An endpointer ready for its first utterance; null when the settings or the rate are refused.
inline EpPtr Make(const EpSettings &settings = EpSettings{}, int rate = 8000) {
  EpPtr ep(EpInitializeWithSettings(settings, rate));
  if (ep) EpNewUtterance(ep.get());
  return ep;
}

// Deterministic uniform noise in [-amplitude, amplitude] (xorshift, so the same on every build).
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  int16_t Next(int amplitude) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<int16_t>(static_cast<int>(state_ % static_cast<uint32_t>(2 * amplitude + 1)) - amplitude);
  }

 private:
  uint32_t state_;
};

// A run of silence or of noise.
struct Piece {
  int samples;
  int amplitude;  // 0 for silence
};

inline std::vector<int16_t> MakeSignal(const std::vector<Piece> &pieces, uint32_t seed = 12345) {
  Noise noise(seed);
  std::vector<int16_t> out;
  for (const Piece &p : pieces)
    for (int i = 0; i < p.samples; i++) out.push_back(p.amplitude ? noise.Next(p.amplitude) : 0);
  return out;
}

// One second of silence, one of noise at +-10000, one and a half of silence.
inline std::vector<int16_t> Burst(int rate) {
  return MakeSignal({{rate, 0}, {rate, 10000}, {rate * 3 / 2, 0}});
}

struct Call {
  int base;
  int status;
  EpResult result;
};

struct Fed {
  std::vector<Call> calls;
  std::vector<int16_t> kept;  // backup samples then main samples of every call, in order
};

// Feeds the signal in packets of `packet` samples (the whole signal for 0) until the end is found,
// then makes one more call (which must do nothing).
inline Fed Feed(EpStruct *ep, const std::vector<int16_t> &signal, int packet) {
  Fed fed;
  int size = static_cast<int>(signal.size());
  if (packet <= 0) packet = size;
  bool ended = false;
  for (int base = 0; base < size && !ended; base += packet) {
    int n = base + packet <= size ? packet : size - base;
    Call call{base, 0, {}};
    call.status = EpEndpointLinearSamples(ep, signal.data() + base, n, &call.result);
    const EpResult &r = call.result;
    if (r.backup_count > 0) fed.kept.insert(fed.kept.end(), r.backup_samples, r.backup_samples + r.backup_count);
    if (r.main_count > 0) fed.kept.insert(fed.kept.end(), r.main_samples, r.main_samples + r.main_count);
    ended = r.end_found != 0;
    fed.calls.push_back(call);
  }
  return fed;
}

}  // namespace ep_test
