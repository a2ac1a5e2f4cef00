/*
 * Chooses the backend that supplies the audio ports, checks device names against a short fixed
 * grammar, and gives WavePort default steps for backends that need no work there. The choice is
 * made anew on each open: an installed factory wins, then a non-empty loopback variable, then
 * ALSA. The name check eats the text from the front, piece by piece, and accepts only if nothing
 * is left.
 */
#include "platform/audio_port.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/environment.h"

int WavePort::Prepare(AudioPortBuffer *buffer) {
  buffer->prepared = true;
  buffer->done = false;
  return AUDIO_PORT_OK;
}

int WavePort::Unprepare(AudioPortBuffer *buffer) {
  buffer->prepared = false;
  return AUDIO_PORT_OK;
}

int WavePort::Start() { return AUDIO_PORT_OK; }

namespace {

std::atomic<AudioPortFactory> g_factory{nullptr};

// Consumes one or more decimal digits.
bool Digits(std::string_view &text) {
  std::size_t n = 0;
  while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
  // More than four digits are refused, so "hw:12345" is not allowed. The text is shortened only on
  // success.
  if (n == 0 || n > 4) return false;
  text.remove_prefix(n);
  return true;
}

bool Consume(std::string_view &text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

bool platform_audio_device_name_allowed(const char *name) {
  if (name == nullptr) return false;
  std::string_view text(name);
  if (text == "default" || text == "null" || text == "sysdefault") return true;
  if (Consume(text, "sysdefault:") || Consume(text, "dsnoop:") || Consume(text, "dmix:")) {
    return Digits(text) && text.empty();
  }
  // The prefix is optional, so the result is ignored. "plughw:1,0" shrinks to "hw:1,0", "1,0",
  // ",0", "0" and then nothing, and is accepted; "hw:1,0,0" leaves ",0" over and is refused.
  Consume(text, "plug");
  if (!Consume(text, "hw:") || !Digits(text)) return false;
  if (text.empty()) return true;
  return Consume(text, ",") && Digits(text) && text.empty();
}

AudioPortFactory platform_set_audio_port_factory(AudioPortFactory factory) { return g_factory.exchange(factory); }

AudioPorts platform_open_audio_ports(const char *device, const AudioLoopbackFiles &files) {
  if (AudioPortFactory factory = g_factory.load()) return factory(device, files);
  std::optional<std::string> loopback = platform_getenv(kAudioLoopbackVariable);
  if (loopback && !loopback->empty()) return platform_loopback_audio_ports(*loopback, files);
  return platform_alsa_audio_ports(device);
}
