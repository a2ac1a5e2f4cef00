/*
 * Stores the host's event callbacks in the client, one slot per event number. The first
 * registration for an event creates a record, and later ones overwrite it in place. Partial
 * results, event 3, also need a switch in the recognizer, set while the callback slots are still
 * locked.
 */
#include "client/requests/callbacks.h"

#include "client/handle/client_recognizer.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

RCCallback *new_callback(int event, RCCallbackFunction function, void *user_data) {
  // Event 0 is refused because slots are numbered from 1.
  if (event == 0) {
    report_nonfatal_error("new_callback", "No input event!\n");
    return nullptr;
  }
  if (function == nullptr) {
    report_nonfatal_error("new_callback", "No input funciton pointer!\n");
    return nullptr;
  }
  auto *record = new (kRtRecAccount) RCCallback();
  record->event = event;
  record->function = function;
  record->user_data = user_data;
  return record;
}

int RCRegisterCallback(RecClient *client, int event, RCCallbackFunction function, void *user_data) {
  constexpr const char *kName = "RCRegisterCallback";
  static const char *const kFailures[kRtRecNumEvents] = {
      "Error registering start_of_speech callback!\n", "Error registering end_of_speech callback!\n",
      "Error registering partial result callback!\n",  "Error registering final result callback!\n",
      "Error registering audio callback!\n",           "Error registering recording_done callback!\n",
      "Error registering playback_done callback!\n"};
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (event < 1 || event > kRtRecNumEvents) {
    report_nonfatal_error(kName, "Attempt to register unknown callback %d\n", event);
    return VOXIRA_ERROR;
  }
  // Events 3 and 4 need a recognizer, so they are refused before any slot is touched.
  if ((event == 3 || event == 4) && !client->recognizer) return VOXIRA_NO_PACKAGE;
  std::lock_guard<std::mutex> lock(client->callbacks_mutex);
  // A reference to the slot, so the assignment of a new record below stores it in the client.
  // Event 1 uses index 0.
  RCCallback *&record = client->callbacks[event - 1];
  // An existing record accepts a null function, which leaves the slot without a callback. A null
  // function on first registration fails instead.
  if (record != nullptr) {
    record->function = function;
    record->user_data = user_data;
  } else {
    record = new_callback(event, function, user_data);
  }
  if (record == nullptr) {
    report_nonfatal_error(kName, "%s", kFailures[event - 1]);
    return VOXIRA_ERROR;
  }
  if (event != 3) return VOXIRA_OK;
  // Partial results are only switched on in the recognizer; the client does not fire them.
  const int on = record->function != nullptr;
  int status;
  {
    // The recognizer lock is taken while callbacks_mutex is held. Code that needs both must take
    // them in this order, or two threads can deadlock.
    std::lock_guard<std::mutex> recognizer_lock(client->recognizer_mutex);
    status = client->recognizer->SetIntParameter("rec.GenPartialResults", on);
  }
  if (status != VOXIRA_OK)
    report_nonfatal_error(kName, on ? "Error setting 'rec.GenPartialResults' to TRUE!\n"
                                    : "Error setting 'rec.GenPartialResults' to FALSE!\n");
  // If the switch failed, the error is returned but the new callback stays registered.
  return status;
}
