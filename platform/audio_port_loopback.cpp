// The file loopback: a sound device made of files in one directory, for machines without sound
// and for tests. Capture serves the samples of "input.list" (one waveform file name per line,
// relative to the directory, or "-pause:MS" for MS milliseconds of silence) or else of
// "input.wav", one buffer per poll, and then nothing more: the end of input. Playback takes every
// buffer at once and writes what it was given to "output.wav" when the output closes.

#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/audio_port.h"

namespace {

constexpr int kLoopbackId = 0;
constexpr int kMaxInputSeconds = 3600;
// One pause may be as long as the whole input may be: 3600 * 1000 = 3,600,000 ms, which still fits
// an int.
constexpr int kMaxPauseMs = kMaxInputSeconds * 1000;

// An absolute name ignores the directory. With an empty directory the name is returned as it is,
// so it resolves against the working directory.
std::string JoinPath(const std::string &directory, const std::string &name) {
  if (!name.empty() && name[0] == '/') return name;
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// Tests by opening for reading, so a file that exists but cannot be read counts as absent.
bool FileExists(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

// Open loads the entire input into samples_, so Poll only copies memory and advances position_.
// The queue holds plain pointers: the caller owns the buffers and must keep them alive until they
// are done or until Reset or Close drops them.
class LoopbackInput : public WavePort {
 public:
  LoopbackInput(std::string directory, const AudioLoopbackFiles &files)
      : directory_(std::move(directory)), files_(files) {}

  int Open(const AudioPortFormat &format, int, int) override {
    if (format.bits_per_sample != 16) return Fail(AUDIO_PORT_BAD_FORMAT, "the loopback captures 16-bit samples only");
    // Nothing survives from an earlier opening, including the queue, so buffers are to be queued
    // and Start called after Open.
    samples_.clear();
    position_ = 0;
    started_ = false;
    queue_.clear();
    std::vector<AudioLoopbackItem> items;
    std::string list = JoinPath(directory_, kAudioLoopbackInputList);
    // The list wins when both files exist. With neither, items stays empty and the opening still
    // succeeds, with no samples to serve.
    if (FileExists(list)) {
      std::ifstream in(list, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::string bad;
      if (!platform_parse_loopback_list(text, &items, &bad)) {
        return Fail(AUDIO_PORT_ERROR, "bad pause \"" + bad + "\" in " + list);
      }
    } else if (FileExists(JoinPath(directory_, kAudioLoopbackInput))) {
      items.push_back(AudioLoopbackItem{kAudioLoopbackInput, 0});
    }
    // However long the list, the input stays within an hour of samples.
    const std::size_t limit = static_cast<std::size_t>(format.sampling_rate) * kMaxInputSeconds;
    // The first test must come first: limit - more is unsigned and would wrap to a huge value if
    // more exceeded limit.
    auto too_long = [&](std::size_t more) { return more > limit || samples_.size() > limit - more; };
    for (const AudioLoopbackItem &item : items) {
      // An empty file name marks a pause. The parser skips blank lines, so a file entry never has
      // one.
      if (item.file.empty()) {
        // A pause of 250 ms at 16000 Hz gives 250 * 16000 / 1000 = 4000 zero samples. The product
        // is taken in long long because an hour's pause would overflow a 32-bit int.
        std::size_t n = static_cast<std::size_t>(static_cast<long long>(item.pause_ms) * format.sampling_rate / 1000);
        if (too_long(n)) {
          samples_.clear();
          return Fail(AUDIO_PORT_ERROR, "the input of " + list + " is longer than an hour");
        }
        samples_.insert(samples_.end(), n, 0);
        continue;
      }
      std::string path = JoinPath(directory_, item.file);
      int rate = 0;
      int count = 0;
      int16_t *data = files_.read(path.c_str(), &rate, &count);
      if (data == nullptr) return Fail(AUDIO_PORT_ERROR, "cannot read the waveform file " + path);
      // There is no resampling, so a file at another rate is refused. From here on each path
      // releases data, which samples_ copies rather than keeps.
      if (rate != format.sampling_rate) {
        files_.release(data);
        samples_.clear();
        return Fail(AUDIO_PORT_BAD_FORMAT, path + " is not at " + std::to_string(format.sampling_rate) + " Hz");
      }
      if (too_long(static_cast<std::size_t>(count))) {
        files_.release(data);
        samples_.clear();
        return Fail(AUDIO_PORT_ERROR, "the input of " + directory_ + " is longer than an hour");
      }
      samples_.insert(samples_.end(), data, data + count);
      files_.release(data);
    }
    open_ = true;
    return AUDIO_PORT_OK;
  }

  // Waiting buffers are forgotten without being marked done; a caller that needs them handed back
  // calls Reset first.
  int Close() override {
    open_ = false;
    started_ = false;
    queue_.clear();
    return AUDIO_PORT_OK;
  }

  int GetId(int *id) override {
    *id = kLoopbackId;
    return AUDIO_PORT_OK;
  }

  std::string ProductName() override { return "loopback"; }

  // Clearing the count and the flag lets the caller queue a finished buffer again. Buffers are
  // filled in the order they were queued.
  int Queue(AudioPortBuffer *buffer) override {
    buffer->bytes_recorded = 0;
    buffer->done = false;
    queue_.push_back(buffer);
    return AUDIO_PORT_OK;
  }

  int Start() override {
    started_ = true;
    return AUDIO_PORT_OK;
  }

  // Hands back the waiting buffers as done with the zero byte count that Queue gave them.
  // position_ stays, so capture goes on at the next sample after another Start.
  int Reset() override {
    started_ = false;
    for (AudioPortBuffer *buffer : queue_) buffer->done = true;
    queue_.clear();
    return AUDIO_PORT_OK;
  }

  // One buffer per poll, so that capture is paced by the caller and the same on every run.
  void Poll() override {
    // Once the samples run out, queued buffers are left waiting and not done until Reset or Close.
    if (!started_ || queue_.empty() || position_ >= samples_.size()) return;
    AudioPortBuffer *buffer = queue_.front();
    queue_.pop_front();
    // Bytes become whole samples. A buffer of 3200 bytes has room for 1600; if only 1000 samples
    // are left, n is 1000 and bytes_recorded becomes 2000.
    std::size_t room = static_cast<std::size_t>(buffer->length) / sizeof(int16_t);
    std::size_t n = std::min(room, samples_.size() - position_);
    std::memcpy(buffer->data, samples_.data() + position_, n * sizeof(int16_t));
    position_ += n;
    buffer->bytes_recorded = static_cast<int>(n * sizeof(int16_t));
    buffer->done = true;
  }

 private:
  std::string directory_;
  AudioLoopbackFiles files_;
  std::vector<int16_t> samples_;
  std::size_t position_ = 0;
  bool open_ = false;
  bool started_ = false;
  std::deque<AudioPortBuffer *> queue_;
};

// Queue gathers the samples in played_ and Close writes them in one go at the rate given to Open,
// so nothing reaches the disk before Close.
class LoopbackOutput : public WavePort {
 public:
  LoopbackOutput(std::string directory, const AudioLoopbackFiles &files)
      : directory_(std::move(directory)), files_(files) {}

  int Open(const AudioPortFormat &format, int, int) override {
    if (format.bits_per_sample != 16) return Fail(AUDIO_PORT_BAD_FORMAT, "the loopback plays 16-bit samples only");
    rate_ = format.sampling_rate;
    played_.clear();
    any_played_ = false;
    open_ = true;
    return AUDIO_PORT_OK;
  }

  int Close() override {
    // A repeated Close does nothing. If no buffer was queued, no file is written and an existing
    // output file is left alone.
    if (!open_) return AUDIO_PORT_OK;
    open_ = false;
    if (!any_played_) return AUDIO_PORT_OK;
    std::string path = JoinPath(directory_, kAudioLoopbackOutput);
    int count = static_cast<int>(played_.size());
    int written = files_.write(path.c_str(), played_.data(), count, rate_);
    // Emptied before the result is checked, so a failed write is reported once and a further Close
    // returns success without trying again.
    played_.clear();
    any_played_ = false;
    if (written != count) {
      return Fail(AUDIO_PORT_ERROR, "cannot write the waveform file " + path);
    }
    return AUDIO_PORT_OK;
  }

  int GetId(int *id) override {
    *id = kLoopbackId;
    return AUDIO_PORT_OK;
  }

  std::string ProductName() override { return "loopback"; }

  // Played at once.
  int Queue(AudioPortBuffer *buffer) override {
    // The whole length of the buffer counts as sound, and the samples are copied, so the caller
    // may reuse the buffer as soon as Queue returns.
    const auto *samples = reinterpret_cast<const int16_t *>(buffer->data);
    played_.insert(played_.end(), samples, samples + buffer->length / static_cast<int>(sizeof(int16_t)));
    any_played_ = true;
    buffer->done = true;
    return AUDIO_PORT_OK;
  }

  // Queue leaves no buffer waiting, so there is nothing to hand back; the samples gathered so far
  // are kept for Close.
  int Reset() override { return AUDIO_PORT_OK; }
  void Poll() override {}

 private:
  std::string directory_;
  AudioLoopbackFiles files_;
  std::vector<int16_t> played_;
  int rate_ = 0;
  bool open_ = false;
  bool any_played_ = false;
};

// The loopback has no mixer: volumes are not supported.
class NoMixer : public MixerPort {
 public:
  int DeviceCount() override { return 0; }
  int Open() override { return AUDIO_PORT_NO_DEVICE; }
  void Close() override {}
  int DestinationCount(int *count) override {
    *count = 0;
    return AUDIO_PORT_NO_DEVICE;
  }
  int GetDestination(int, AudioMixerLine *) override { return AUDIO_PORT_NO_DEVICE; }
  int GetSource(int, int, AudioMixerLine *) override { return AUDIO_PORT_NO_DEVICE; }
  int FindVolumeControl(int, int, int *) override { return AUDIO_PORT_NO_DEVICE; }
  int GetValue(int, unsigned *) override { return AUDIO_PORT_NO_DEVICE; }
  int SetValue(int, unsigned) override { return AUDIO_PORT_NO_DEVICE; }
};

}  // namespace

// Cuts the text into trimmed lines and turns each into a file or a pause. On a bad pause it stops
// at once: bad_line gets the trimmed line, and items keeps the entries before it.
bool platform_parse_loopback_list(const std::string &text, std::vector<AudioLoopbackItem> *items, std::string *bad_line) {
  items->clear();
  std::size_t begin = 0;
  // The end of the text counts as a line end, so a last line without a line feed is still read.
  // begin then becomes size + 1, which ends the loop.
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    begin = end + 1;
    // Trimming the carriage return makes lists with CRLF line ends work too.
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    std::size_t last = line.find_last_not_of(" \t\r");
    line = line.substr(first, last - first + 1);
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test.
    if (line.rfind("-pause:", 0) != 0) {
      items->push_back(AudioLoopbackItem{line, 0});
      continue;
    }
    int ms = -1;
    // Skips the 7 characters of "-pause:".
    const char *digits = line.c_str() + 7;
    const char *stop = line.c_str() + line.size();
    auto [ptr, ec] = std::from_chars(digits, stop, ms);
    // The number must fill the rest of the line: "-pause:250" gives 250, while "-pause:250ms"
    // stops at the "m" and "-pause:" has no digits, so both are refused.
    if (ec != std::errc() || ptr != stop || ms < 0 || ms > kMaxPauseMs) {
      *bad_line = line;
      return false;
    }
    items->push_back(AudioLoopbackItem{"", ms});
  }
  return true;
}

AudioPorts platform_loopback_audio_ports(const std::string &directory, const AudioLoopbackFiles &files) {
  AudioPorts ports;
  ports.input = std::make_unique<LoopbackInput>(directory, files);
  ports.output = std::make_unique<LoopbackOutput>(directory, files);
  ports.mixer = std::make_unique<NoMixer>();
  ports.device = "loopback:" + directory;
  return ports;
}
