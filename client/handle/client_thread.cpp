#include "client/handle/client_thread.h"

#include "audio/audio_control.h"
#include "client/handle/rec_client.h"
#include "platform/threads.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

thread_local const RecClient *t_in_callback_of = nullptr;

struct WorkerStart {
  RecClient *client;
  ClientWorkerBody body;
};

void RunWorker(void *argument) {
  auto *start = static_cast<WorkerStart *>(argument);
  RecClient *client = start->client;
  ClientWorkerBody body = start->body;
  delete start;
  body(client);
}

}  // namespace

bool ClientStartWorker(RecClient *client, ClientWorkerBody body) {
  {
    std::lock_guard<std::mutex> lock(client->workers_mutex);
    ++client->workers_running;
  }
  auto *start = new WorkerStart{client, body};
  if (create_thread(&RunWorker, start) == 1) return true;
  delete start;
  ClientWorkerDone(client);
  return false;
}

void ClientWorkerDone(RecClient *client) {
  // Nothing of the handle may be touched after the unlock: a waiting shutdown frees it then.
  std::lock_guard<std::mutex> lock(client->workers_mutex);
  --client->workers_running;
  client->workers_done.notify_all();
}

int ClientFireEvent(RecClient *client, int event, intptr_t value) {
  if (event < 1 || event > kRtRecNumEvents) return VOXIRA_OK;
  RCCallbackFunction function = nullptr;
  void *user_data = nullptr;
  {
    std::lock_guard<std::mutex> lock(client->callbacks_mutex);
    const RCCallback *record = client->callbacks[event - 1];
    if (record != nullptr) {
      function = record->function;
      user_data = record->user_data;
    }
  }
  if (function == nullptr) return VOXIRA_OK;
  const RecClient *outer = t_in_callback_of;
  t_in_callback_of = client;
  function(user_data, event, value);
  t_in_callback_of = outer;
  return VOXIRA_OK;
}

bool ClientThreadInCallbackOf(const RecClient *client) { return client != nullptr && t_in_callback_of == client; }

void ClientRaiseAbort(RecClient *client) {
  // The flag goes up before the recording stops: the request that sees its input end checks the
  // flag next, and without it would end as if the input had run out (a recording saved or refused
  // as empty, an answer in place of "<aborted>", the handle left marked as recording).
  client->abort = 1;
  int status = AUDIO_StopRecording(client->audio);
  if (status != VOXIRA_OK)
    report_warning("RCAbort", "Problem halting recording because '%s'\n",
                   VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
  status = AUDIO_KillPlayback(client->audio);
  if (status != VOXIRA_OK)
    report_warning("RCAbort", "Problem killing playback because '%s'\n",
                   VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
}

void ClientAbortAndWait(RecClient *client) {
  std::unique_lock<std::mutex> lock(client->workers_mutex);
  if (client->workers_running == 0) return;
  lock.unlock();
  ClientRaiseAbort(client);
  lock.lock();
  client->workers_done.wait(lock, [client] { return client->workers_running == 0; });
}
