#pragma once
// The one-paragraph signal-quality summary of the last request's audio.

#include <string>

struct AudioCheck;

std::string RtRecAudioCheckSummary(AudioCheck *check);
