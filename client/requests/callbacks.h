#pragma once
// Registration of the host's event callbacks.

#include "client/handle/rec_client.h"

RCCallback *new_callback(int event, RCCallbackFunction function, void *user_data);
int RCRegisterCallback(RecClient *client, int event, RCCallbackFunction function, void *user_data);
