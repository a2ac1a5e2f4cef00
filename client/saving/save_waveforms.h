#pragma once
// Saving each request's utterance as waveform files in the record directory.

struct RecClient;

// After a request: when the handle writes waveforms, writes the record container as
// "directory/name" (RIFF/WAVE and, or, SPHERE), counts the utterance and logs the FILENAME line;
// otherwise only forgets the last saved path.
void RtRecSaveWaveforms(RecClient *client);
