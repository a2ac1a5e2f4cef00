// Writes the data files of the name-keyed front end for one sampling rate, from formulas, as text
// vector files:
//
//   window.txt      type 0: the Hamming window of L = F values (F the FFT size),
//                   w[i] = 0.54 - 0.46 cos(2 pi i / (L - 1)), i = 0 .. L-1;
//   filterbank.txt  type 2: M triangular channels equally spaced on the mel scale,
//                   mel(f) = 2595 log10(1 + f / 700). The M + 2 corner frequencies are
//                   c_m = mel^-1(m mel(R / 2) / (M + 1)), m = 0 .. M+1 (R the sampling rate);
//                   bin k (k = 0 .. F/2 - 1) lies at f_k = k R / F, and channel m (1 .. M) weighs
//                   it (f_k - c_{m-1}) / (c_m - c_{m-1}) on its rising side (c_{m-1} < f_k <= c_m)
//                   and (c_{m+1} - f_k) / (c_{m+1} - c_m) on its falling side (c_m < f_k < c_{m+1});
//                   each channel is written from its first to its last non-zero weight, with the
//                   first one's bin as its offset;
//   transform.txt   type 1: N rows of the DCT-II over the M log energies, without the row of
//                   index 0 (the energy is a feature of its own),
//                   T[r][j] = sqrt(2 / M) cos(pi (r + 1) (j + 0.5) / M), r = 0 .. N-1, j = 0 .. M-1.
//
// Numbers are computed in double precision and written with the shortest text that reads back as
// the same float.
//
// Usage: make_front_end_data <directory> <rate> <fft size> <channels> <cepstra>
// The repository's files: 8000 256 20 12 and 16000 512 24 12.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::string text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value));
  return std::string(buffer, result.ptr);
}

std::string values(const std::vector<double> &v) {
  std::string line = std::to_string(v.size());
  for (double x : v) {
    line += ' ';
    line += text(x);
  }
  return line;
}

bool write(const std::string &path, const std::string &content) {
  std::FILE *file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool ok = std::fputs(content.c_str(), file) >= 0;
  return std::fclose(file) == 0 && ok;
}

double mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double hz(double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); }

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <directory> <rate> <fft size> <channels> <cepstra>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int rate = std::atoi(argv[2]), fft = std::atoi(argv[3]), channels = std::atoi(argv[4]),
            cepstra = std::atoi(argv[5]);
  if (rate <= 0 || fft < 4 || (fft & (fft - 1)) != 0 || channels < 1 || cepstra < 1 || cepstra >= channels) {
    std::fprintf(stderr, "%s: bad sizes\n", argv[0]);
    return 2;
  }

  std::vector<double> window(static_cast<std::size_t>(fft));
  for (int i = 0; i < fft; ++i) window[static_cast<std::size_t>(i)] = 0.54 - 0.46 * std::cos(2 * kPi * i / (fft - 1));

  std::vector<double> corners;
  for (int m = 0; m <= channels + 1; ++m) corners.push_back(hz(m * mel(rate / 2.0) / (channels + 1)));
  std::string bank = "2 " + std::to_string(channels) + "\n";
  for (int m = 1; m <= channels; ++m) {
    const double low = corners[static_cast<std::size_t>(m - 1)], centre = corners[static_cast<std::size_t>(m)],
                 high = corners[static_cast<std::size_t>(m + 1)];
    std::vector<double> weights;
    int first = -1;
    for (int k = 0; k < fft / 2; ++k) {
      const double f = static_cast<double>(k) * rate / fft;
      double w = 0.0;
      if (f > low && f <= centre) w = (f - low) / (centre - low);
      if (f > centre && f < high) w = (high - f) / (high - centre);
      if (w > 0.0 && first < 0) first = k;
      if (first >= 0) weights.push_back(w);
    }
    while (!weights.empty() && weights.back() == 0.0) weights.pop_back();
    bank += std::to_string(first < 0 ? 0 : first) + " " + values(weights) + "\n";
  }

  std::string transform = "1 " + std::to_string(cepstra) + "\n";
  for (int r = 0; r < cepstra; ++r) {
    std::vector<double> row;
    for (int j = 0; j < channels; ++j) row.push_back(std::sqrt(2.0 / channels) * std::cos(kPi * (r + 1) * (j + 0.5) / channels));
    transform += values(row) + "\n";
  }

  if (!write(dir + "/window.txt", "0 " + values(window) + "\n") || !write(dir + "/filterbank.txt", bank) ||
      !write(dir + "/transform.txt", transform)) {
    std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], dir.c_str());
    return 1;
  }
  return 0;
}
