#pragma once
// A client's session log: "LOGFILE.txt" in the record directory, with a header when the log
// starts, lines for every request and setting, and an end line at shutdown.

#include <string>

struct RecClient;

inline constexpr const char *kLogFileName = "LOGFILE.txt";

// Writes the session header when the log is on: 1 after it, 0 when the log is off.
int RtRecWriteSessionHeader(RecClient *client);
// Switches the log on and writes its header when it was off; nothing when it was on already.
void RtRecSwitchSessionLogOn(RecClient *client);
// Appends one entry when the log is on (its text is formatted once: host text is an argument).
void RtRecLog(RecClient *client, const char *format, ...) __attribute__((format(printf, 2, 3)));
// The SESSION_END line, when the log is on.
void RtRecWriteSessionEnd(RecClient *client);

// The log's directory: the record directory, "." when it is empty.
std::string RtRecLogDirectory(RecClient *client);
