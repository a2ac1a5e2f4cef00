#!/usr/bin/env python3
"""Cases for the include-ring script: small trees written to a temporary folder."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

CASES = [
    # (name, files {path: text}, expected exit status, expected text in the output)
    ("two sources that include each other",
     {"audio/a.h": "", "audio/a.cpp": '#include "audio/b.h"\n',
      "audio/b.h": "", "audio/b.cpp": '#include "audio/a.h"\n'}, 1, "audio/a <-> audio/b"),
    ("a ring of three through headers",
     {"lexicon/x.h": '#include "lexicon/y.h"\n', "lexicon/x.cpp": "",
      "lexicon/y.h": "", "lexicon/y.cpp": '#include "lexicon/z.h"\n',
      "lexicon/z.h": "", "lexicon/z.cpp": '#include "lexicon/x.h"\n'}, 1, "lexicon/x <-> lexicon/y <-> lexicon/z"),
    ("a shared header that includes the header of one of its users is no ring",
     {"audio/check.h": "", "audio/check.cpp": '#include "audio/check_internal.h"\n',
      "audio/check_internal.h": '#include "audio/check.h"\n',
      "audio/check_meter.cpp": '#include "audio/check_internal.h"\n'}, 0, ""),
    ("a ring through a header without a source of its own",
     {"client/p.h": "", "client/p.cpp": '#include "client/shared.h"\n',
      "client/shared.h": '#include "client/q.h"\n',
      "client/q.h": "", "client/q.cpp": '#include "client/p.h"\n'}, 1, "client/p <-> client/q"),
    ("a one-way chain", {"utilities/u.h": "", "utilities/u.cpp": "",
                         "audio/v.h": '#include "utilities/u.h"\n', "audio/v.cpp": '#include "audio/v.h"\n'}, 0, ""),
]

failures = 0
for name, files, status, text in CASES:
    with tempfile.TemporaryDirectory() as root:
        for path, body in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(body)
        run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        if run.returncode != status or text not in run.stdout:
            failures += 1
            print(f"FAILED: {name}: status {run.returncode}, output {run.stdout!r}")
print(f"{len(CASES) - failures} of {len(CASES)} cases passed")
sys.exit(1 if failures else 0)
