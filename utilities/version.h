#pragma once
// The library's version constants, quoted by the version messages of the configuration builder
// and the recognizer.

const char *VoxiraVersionName();  // "v6.0NT"
int VoxiraVersionNumber();         // 600
const char *VoxiraVersionDate();   // "Jul 17 1998"
// The version of the client interface, which hosts and the Java bridge report.
int MIVRAVersionNumber();          // 1004
