#pragma once
// The declarative description of a package: one directive a line, '#' starts a comment. Lines
// that follow a block directive (mixture, shortlist, quantization, cluster, vq, codebook, labeled,
// entry) add to that block.
//
//   version 4
//   paths <inventory> <distribution base> <models>       files under the output directory
//   feature <name> <gaussians per mixture> <dimension> [<weight> [<threshold>]]
//   mixture <number> [not-needed]
//     gaussian <occupancy> mean <n values> var <n values>
//   distribution <model>-<state> <mixture> <one weight byte per Gaussian>
//   not-needed <distribution>
//   model <name> states <distribution per state> from <...> to <...> logprob <...> exit <logprob>
//   shortlist <file> 1.1|2 <partitions>
//   shortlist <file> 3 <partitions> binary-tree|flat-VQ <compute structure> <attribute>
//             <partitioning file>|codebook [<gaussians per codebook>]
//   shortlist <file> 4
//     leaf <partition> <codebook> <candidates>            versions 1.1 to 3
//     tree <codebook> table <words> nodes <threshold feature greater not-greater>...   version 4
//   quantization <file>
//     bin <mean> <inverse deviation>
//   cluster <file> <unique count>
//     tie <mixture name> <component> <unique number>
//   vq <file>
//     vq-feature <name>
//     vq-row <one byte per distribution>
//   codebook <file> <dimension>
//     node <index> leaf <number>
//     node <index> hyperplane <first child> <second child> <offset> <normal values>
//   labeled <file>
//     entry <label> <extra1> <extra2>
//       component <weight> <log weight> <extra> <occupancy> mean <values> var <values>
//   cohorts <file>                                       the same entries as a cohorts database
//   set <key> <value>                                    an extra configuration line

#include <string>

#include "package.h"

namespace model_writer {

// Parses the text into the package; false with "line N: reason".
bool ParseDescription(const std::string &text, Package *package, std::string *error);

}  // namespace model_writer
