#pragma once
// The endpointer: finds the start and the end of speech in a stream of 16-bit linear samples,
// frame by frame, and tells its caller which samples belong to the speech. One record holds the
// settings (read once from the "ep." family of a configuration), the per-utterance state machine,
// the sample history and the per-frame statistics of the frame analysis.
//
// The endpointer takes no lock: one thread at a time drives it.

#include <cstdint>

#include "audio/endpointer_record.h"

struct VoxiraConfig;

// A new endpointer with the built-in settings overridden by the "ep." records of the
// configuration (none: built-in settings only); null on failure, with a message.
EpStruct *EpInitialize(VoxiraConfig *config, int sampling_rate);
// The same from settings given directly; the settings are checked as those of a configuration.
EpStruct *EpInitializeWithSettings(const EpSettings &settings, int sampling_rate);
// Reads the "ep." records of a configuration into the settings: 0, or the failing status.
int EpReadConfiguration(VoxiraConfig *config, EpSettings *settings);

int EpFree(EpStruct *ep);
const char *EpPrintConfiguration(EpStruct *ep);
int EpReset(EpStruct *ep);
int EpNewAudioChannel(EpStruct *ep);
int EpPrepareForBargeIn(EpStruct *ep);
int EpNewUtterance(EpStruct *ep);
int EpEndpointLinearSamples(EpStruct *ep, const int16_t *samples, int count, EpResult *result);
int EpFrameSpeechProbability(EpStruct *ep, int sample_index, float *probability);
bool EpIsValid(const EpStruct *ep);
// Accepts 8000, 16000 and 22050 Hz; reports any other rate.
bool ep_check_sampling_rate(int sampling_rate);

// Run-time settings: 0, 2 when the status buffer cannot grow, 33 for an invalid record, 46 for a
// value the endpointer cannot use.
int _internal_EpSetFloat_ep_StartSeconds(EpStruct *ep, float value);
int _internal_EpSetFloat_ep_EndSeconds(EpStruct *ep, float value);
int _internal_EpSetFloat_ep_AdditionalStartSilence(EpStruct *ep, float value);
int _internal_EpSetFloat_ep_AdditionalEndSilence(EpStruct *ep, float value);
int _internal_EpSetInt_ep_ThresholdSnr(EpStruct *ep, int value);
int _internal_EpGetFloat_ep_StartSeconds(EpStruct *ep, float *value);
int _internal_EpGetFloat_ep_EndSeconds(EpStruct *ep, float *value);
int _internal_EpGetFloat_ep_AdditionalStartSilence(EpStruct *ep, float *value);
int _internal_EpGetFloat_ep_AdditionalEndSilence(EpStruct *ep, float *value);
int _internal_EpGetInt_ep_ThresholdSnr(EpStruct *ep, int *value);
