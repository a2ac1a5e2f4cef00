// The worker of a request: feeds the record container to the recognizer (or only records), ends
// the utterance, reports the answers and fires the final event. An abort or time-out is noticed
// within one 5 ms poll and ends the request with a one-answer result. The polls wait only while
// the container fills.
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstring>
#include <string>

#include "audio/audio_check.h"
#include "audio/audio_container.h"
#include "audio/audio_control.h"
#include "client/handle/client_recognizer.h"
#include "client/handle/client_thread.h"
#include "client/requests/audio_check_summary.h"
#include "client/requests/requests.h"
#include "client/requests/score_answer.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "client/results/segment_info.h"
#include "client/saving/save_waveforms.h"
#include "client/session-log/logfile.h"
#include "client/session-log/session_log.h"
#include "nl/nl_result.h"
#include "platform/sleep.h"
#include "platform/threads.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr unsigned kPollMs = 5;
// The loops' status when the request was aborted: its final event has fired already.
constexpr int kAborted = -1;

const char *StatusText(int status) { return VoxiraStatusMessage(static_cast<VoxiraStatus>(status)); }

void RtRecPrintResult(const char *text) {
  std::printf("REC_RESULT: '%s'\n", text);
  std::fflush(stdout);
}

void RtRecAbort(RecClient *client) {
  std::printf("In RtRecAbort!\n");
  if (!client->recognizer) return;
  int status;
  {
    std::lock_guard<std::mutex> lock(client->recognizer_mutex);
    status = client->recognizer->AbortUtterance();
  }
  if (status != VOXIRA_OK)
    report_nonfatal_error("RtRecAbort", "Couldn't abort recognition because \"%s\"\n", StatusText(status));
}

int fill_dummy_recresult(RecClient *client, RecResult *result, const char *text) {
  constexpr const char *kName = "fill_dummy_recresult";
  if (client == nullptr || result == nullptr) return VOXIRA_ERROR;
  int status;
  if ((status = RRInternalClear(result)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Error call to RRInternalClear()!\n");
    return status;
  }
  if ((status = RRInternalSetNumAnswers(result, 1)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Failed call to RRInternalSetNumAnswers().\n");
    return status;
  }
  if ((status = RRInternalSetNumFrames(result, 1)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Failed call to RRInternalSetNumFrames().");
    return status;
  }
  if ((status = RRInternalSetConsistencyStatus(result, 0)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Failed call to RRInternalSetConsistencyStatus().");
    return status;
  }
  if ((status = RRInternalSetClashStatus(result, 0)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Failed call to RRInternalSetClashStatus().");
    return status;
  }
  if ((status = RRInternalSetRes(result, 0, text, 0, 0, nullptr)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Failed call to RRInternalSetRes().");
    return status;
  }
  const int zero = 0;
  if ((status = RRInternalSetWordConfidence(result, 0, 1, &zero)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Failed call to RRInternalSetWordConfidence().");
    return status;
  }
  return VOXIRA_OK;
}

// A stop of the recording takes effect at the record thread's next poll. The request ends only
// once it has, so that the host can start the next one from its final event.
void WaitRecordingEnded(RecClient *client) {
  // Bounded by the clock, not by polls: a test may make the sleep return at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (client->audio->recording.load() && std::chrono::steady_clock::now() < deadline) {
    platform_sleep_ms(kPollMs);
    std::this_thread::yield();
  }
}

// When the abort flag is up: ends the utterance with "<aborted>" or "<timeout>", frees the handle
// and fires the request's final event. True when it did; the caller then returns at once.
// The request's kind comes from the worker, not from the handle: a host's RCStopRecording clears
// the handle's flag while the worker still runs.
bool RtRecCheckAbort(RecClient *client, int record_only) {
  if (!client->abort) return false;
  RtRecAbort(client);
  if (client->nl_result != nullptr) NLResultFreeInterpretations(client->nl_result);
  client->answer = client->timed_out ? "<timeout>" : "<aborted>";
  fill_dummy_recresult(client, client->result, client->answer.c_str());
  RtRecPrintResult(client->answer.c_str());
  WaitRecordingEnded(client);
  {
    std::lock_guard<std::mutex> lock(client->state_mutex);
    client->busy = 0;
    client->recording = 0;
    client->record_only = 0;
  }
  if (record_only)
    ClientFireEvent(client, 6, 0);
  else
    ClientFireEvent(client, 4, reinterpret_cast<intptr_t>(client->result));
  return true;
}

void CheckTimeout(RecClient *client) {
  int timeout = client->timeout_samples;
  if (client->endpointing != 1 || timeout < 1 || client->start_of_speech) return;
  if (AUDIO_GetNumSamplesRead(client->audio) <= timeout) return;
  std::printf("*****  TIMEOUT  *****\n");
  std::fflush(stdout);
  client->timed_out = 1;
  RCAbort(client);
}

// The end of speech of an endpointed request stops the recording; the stop's status, 0 when none.
int StopAtEndOfSpeech(RecClient *client) {
  {
    std::lock_guard<std::mutex> lock(client->state_mutex);
    if (!(client->stop_at_end_of_speech && client->end_of_speech && client->recording)) return VOXIRA_OK;
    client->recording = 0;
  }
  int status = AUDIO_StopRecording(client->audio);
  if (status != VOXIRA_OK)
    report_warning("RtRecEndOfSpeechHandler", "Problem halting recording because '%s'\n", StatusText(status));
  return status;
}

// One polling cycle's wait. A container that no longer fills has nothing left to wait for: the
// cycle's checks run at once (a file request's samples are all there from the start). A failed
// read waits, so that the cycle's own check reports it once.
void PollWait(RecClient *client) {
  int filling = 1;
  if (AudioContainer_GetFilling(client->record_container, &filling) == 1 && filling == 0) return;
  platform_sleep_ms(kPollMs);
}

bool StillFilling(RecClient *client, const char *name) {
  int filling = 0;
  if (AudioContainer_GetFilling(client->record_container, &filling) != 1) {
    report_warning(name, "Error calling AudioContainer_GetFilling!\n");
    return false;
  }
  return filling != 0;
}

// Takes the next chunk at the offset and decodes it: the count taken (0 when none), or -1 with
// the recognizer's status.
int FeedChunk(RecClient *client, int *offset, int *status) {
  int got = 0;
  if (AudioContainer_GetChunk(client->record_container, client->chunk.data(), client->chunk_samples, *offset, &got) !=
          1 ||
      got < 1)
    return 0;
  {
    std::lock_guard<std::mutex> lock(client->recognizer_mutex);
    *status = client->recognizer->ProcessSamples(client->chunk.data(), got, client->sampling_rate);
  }
  *offset += got;
  if (*status != VOXIRA_OK) {
    report_nonfatal_error("RtRecProcessLinearSamplesFIFO", "Couldn't process linear samples because \"%s\"\n",
                          StatusText(*status));
    return -1;
  }
  return got;
}

int RtRecProcessLinearSamplesFIFO(RecClient *client) {
  constexpr const char *kName = "RtRecProcessLinearSamplesFIFO";
  int offset = 0, status = VOXIRA_OK;
  for (;;) {
    PollWait(client);
    if (RtRecCheckAbort(client, 0)) return kAborted;
    CheckTimeout(client);
    if (!StillFilling(client, kName)) break;
    int stop = StopAtEndOfSpeech(client);
    if (stop != VOXIRA_OK) status = stop;
    if (FeedChunk(client, &offset, &status) < 0) return status;
  }
  for (;;) {
    if (RtRecCheckAbort(client, 0)) return kAborted;
    int got = FeedChunk(client, &offset, &status);
    if (got < 0) return status;
    if (got == 0) break;
  }
  report_info(kName, "Recognized %d samples.\n", offset);
  if (RtRecCheckAbort(client, 0)) return kAborted;
  return status;
}

int RtRecProcessLinearSamplesRecording(RecClient *client) {
  constexpr const char *kName = "RtRecProcessLinearSamplesRecording";
  int status = VOXIRA_OK;
  for (;;) {
    PollWait(client);
    if (RtRecCheckAbort(client, 1)) return kAborted;
    CheckTimeout(client);
    if (!StillFilling(client, kName)) break;
    int stop = StopAtEndOfSpeech(client);
    if (stop != VOXIRA_OK) status = stop;
  }
  report_info(kName, "Finished recording\n");
  if (RtRecCheckAbort(client, 1)) return kAborted;
  return status;
}

// The GRAMMAR, HYP and confidence lines of answer 0.
void RtRecLogAnswer(RecClient *client, const char *text) {
  if (client->session_log == 0) return;
  RtRecLog(client, "GRAMMAR:               %s\n", client->current_grammar.c_str());
  RtRecLog(client, "HYP:                   %s\n", text);
  int confidence = 0;
  if (RecResultOverallConfidence(client->result, 0, &confidence) == VOXIRA_OK)
    RtRecLog(client, "CONFIDENCE:            %d\n", confidence);
  else
    RtRecLog(client, "CONFIDENCE:            UNKNOWN\n");
  int words = 0;
  if (RecResultNumWords(client->result, 0, &words) != VOXIRA_OK) return;
  char line[kLogEntrySize];
  int used = std::snprintf(line, sizeof line, "WORD_CONFIDENCE[%d]:    ", words);
  for (int w = 0; w < words && used > 0 && used < static_cast<int>(sizeof line); ++w) {
    int value = 0;
    if (RecResultWordConfidence(client->result, 0, w, &value) == VOXIRA_OK)
      used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%d ", value);
  }
  RtRecLog(client, "%s\n", line);
}

// The NL_RESULT line of answer i; a failure is reported and the answers go on.
void RtRecPrintInterpretation(RecClient *client, int i) {
  constexpr const char *kName = "RtRecProcessAnswers";
  int status = RecResultNLResult(client->result, i, client->nl_result);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't get NL result from RecResult because \"%s\"\n", StatusText(status));
    return;
  }
  char text[1000] = {};
  if ((status = NLGetInterpretationString(client->nl_result, text, sizeof text)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't get ascii NL interpretation because \"%s\"\n", StatusText(status));
    return;
  }
  std::printf("NL_RESULT: %s\n", text);
  std::fflush(stdout);
  if (client->session_log != 0) RtRecLog(client, "NL_RESULT:             %s\n", text);
}

int RtRecProcessAnswers(RecClient *client) {
  constexpr const char *kName = "RtRecProcessAnswers";
  int count = 0, status;
  if ((status = RecResultNumAnswers(client->result, &count)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't get num results because \"%s\"\n", StatusText(status));
    return 0;
  }
  char text[kRtRecTextSize] = {};
  if ((status = RecResultString(client->result, 0, text, sizeof text)) != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't get first result because \"%s\"\n", StatusText(status));
    return 0;
  }
  client->answer = text;
  RtRecLogAnswer(client, text);
  for (int i = 0; i < count; ++i) {
    char answer[1000] = {};
    if ((status = RecResultString(client->result, i, answer, sizeof answer)) != VOXIRA_OK) {
      report_nonfatal_error(kName, "Couldn't get %dth result because \"%s\"\n", i, StatusText(status));
      return 0;
    }
    if (count > 1) {
      int probability = 0;
      if ((status = RecResultTotalProbability(client->result, i, &probability)) != VOXIRA_OK) {
        report_nonfatal_error(kName, "Couldn't get probability of %dth result because \"%s\"\n", i,
                              StatusText(status));
        return 0;
      }
      std::printf(" %2d (PROB=%7d)", i, probability);
    }
    RtRecPrintResult(answer);
    if (client->segmentation != nullptr) {
      if ((status = RecResultSegmentInfo(client->result, 0, client->segmentation)) != VOXIRA_OK)
        report_nonfatal_error(kName, "Couldn't get segmentation because \"%s\"\n", StatusText(status));
      else
        RtRecScoreAnswer(client);
    }
    if (client->nl_defined && client->nl_result != nullptr) RtRecPrintInterpretation(client, i);
  }
  return 1;
}

void AnalyseAudio(RecClient *client, int record_only) {
  int count = 0;
  int16_t *samples = AudioContainer_GetWaveform(client->record_container, &count);
  if (samples == nullptr) {
    report_nonfatal_error("RtRecRecognizeFIFO", "Couldn't retrieve audio to analyze\n");
    return;
  }
  if (client->audio_check != nullptr &&
      AudioCheckAnalyzeBuffer(client->audio_check, samples, count, client->endpointing) == VOXIRA_OK) {
    int volume = 0;
    if (AUDIO_GetInputVolume(client->audio, &volume) == VOXIRA_OK)
      AutoVolume(client->audio_check, volume);
    if (!record_only && client->segmentation != nullptr)
      AudioCheckAnalyzeSegmentation(client->audio_check, samples, count, client->segmentation);
  } else {
    report_nonfatal_error("RtRecRecognizeFIFO", "Error w/ Analysis of Audio buffer\n");
  }
  AudioContainer_FreeWaveform(client->record_container, samples, count);
}

// A failed utterance leaves no answers of an earlier request behind.
int FailUtterance(RecClient *client) {
  RRInternalClear(client->result);
  return 0;
}

// 1 or 0, or kAborted when the abort path has ended the request.
int RtRecRecognizeFIFO(RecClient *client, int record_only) {
  constexpr const char *kName = "RtRecRecognizeFIFO";
  client->answer.clear();
  int status;
  if (!record_only) {
    if (client->current_grammar.empty() && !client->grammars.empty()) {
      client->current_grammar = client->grammars.front();
      std::printf("RtRecRecognizeFIFO:  Setting default grammar '%s'\n", client->current_grammar.c_str());
    }
    {
      std::lock_guard<std::mutex> lock(client->recognizer_mutex);
      status = client->recognizer->StartUtterance(client->current_grammar.c_str(), 0);
    }
    if (status != VOXIRA_OK) {
      report_nonfatal_error(kName, "Couldn't start recognition because \"%s\"\n", StatusText(status));
      // The recording (of a live request) still has to end before the handle is free again.
      if (client->recording) {
        client->recording = 0;
        AUDIO_StopRecording(client->audio);
      }
      return FailUtterance(client);
    }
    status = RtRecProcessLinearSamplesFIFO(client);
  } else {
    status = RtRecProcessLinearSamplesRecording(client);
  }
  if (status == kAborted) return kAborted;
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't process samples because \"%s\"\n", StatusText(status));
    if (!record_only) {
      RtRecAbort(client);
      return FailUtterance(client);
    }
    return 0;
  }
  int result = 1;
  if (!record_only) {
    {
      std::lock_guard<std::mutex> lock(client->recognizer_mutex);
      status = client->recognizer->EndUtterance(client->result);
    }
    if (status != VOXIRA_OK) {
      report_nonfatal_error(kName, "Couldn't end recognition because \"%s\"\n", StatusText(status));
      return FailUtterance(client);
    }
  }
  RtRecSaveWaveforms(client);
  if (!record_only) result = RtRecProcessAnswers(client);
  AnalyseAudio(client, record_only);
  return result;
}

void PrintSummary(RecClient *client) {
  std::string summary = RtRecAudioCheckSummary(client->audio_check);
  std::printf("AUDIOCHECK:  %s\n", summary.c_str());
  RtRecLog(client, "AUDIOCHECK:            %s\n", summary.c_str());
}

void PrintTimed(const char *format) {
  char now[128];
  std::printf(format, get_time_string(now, sizeof now));
  std::fflush(stdout);
}

}  // namespace

void RtRecRecognitionThread(RecClient *client) {
  if (RtRecRecognizeFIFO(client, 0) != kAborted) {
    PrintSummary(client);
    WaitRecordingEnded(client);
    {
      std::lock_guard<std::mutex> lock(client->state_mutex);
      client->busy = 0;
    }
    PrintTimed("Recognition:  Starting callback at time %s.\n");
    ClientFireEvent(client, 4, reinterpret_cast<intptr_t>(client->result));
    PrintTimed("Recognition:  Finished callback at time %s.\n");
  }
  ClientWorkerDone(client);
}

void start_recording_thread(RecClient *client) {
  if (RtRecRecognizeFIFO(client, 1) != kAborted) {
    PrintSummary(client);
    WaitRecordingEnded(client);
    std::string file;
    {
      std::lock_guard<std::mutex> lock(client->state_mutex);
      client->busy = 0;
      client->record_only = 0;
      file = client->record_file_name;
    }
    int failed = 0;
    if (client->write_wav) {
      int status = AudioContainer_WriteRiffFile(client->record_container, file.c_str());
      if (status != VOXIRA_OK) {
        report_nonfatal_error("start_recording_thread", "Problem saving audio file to %s because '%s'\n", file.c_str(),
                              StatusText(status));
        failed = 1;
      }
    }
    if (client->write_sphere) {
      int status = AudioContainer_WriteSphereFile(client->record_container, file.c_str());
      if (status != VOXIRA_OK) {
        report_nonfatal_error("start_recording_thread", "Problem saving audio file to %s because '%s'\n", file.c_str(),
                              StatusText(status));
        failed = 1;
      }
    }
    PrintTimed("Recording:  Starting callback at time %s.\n");
    // A host can tell a recording that was not saved.
    ClientFireEvent(client, 6, failed);
    PrintTimed("Recording:  Finished callback at time %s.\n");
  }
  ClientWorkerDone(client);
}
