#pragma once
// The library's table of pass engines: the pass's own entries (backtrace, result lists,
// segmentation) completed with the timing record, the pruning data, the phone processor and the
// grammar processor with its frame step, which live above the pass's layer.

struct PassEngines;

const PassEngines *LibraryEngines();
