#pragma once
// The system's name and version, as written into session logs.

#include <string>

// For example "Linux"; "unknown" when the system does not say.
std::string platform_system_name();

// The kernel release and version, for example "6.1.0-18-amd64 #1 SMP ..."; "unknown" when unavailable.
std::string platform_system_version();

// The machine's host name; "unknown" when unavailable.
std::string platform_host_name();
