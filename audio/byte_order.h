#pragma once
// The host's byte order, as waveform headers name it.

// "01" on a host that stores the low byte first, "10" on one that stores the high byte first.
const char *host_byte_order();
int host_is_big_endian();
