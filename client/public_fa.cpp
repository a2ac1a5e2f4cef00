// Exported forwarders of forced alignment.
#define MIVRA_BUILDING_LIBRARY
#include "client/forced-alignment/rc_forced_alignment.h"
#include "client/mivra.h"

extern "C" {
// Neither the handle nor the path is tested here; the inner status is returned as it is.
MIVRA_EXPORT int RCLoadForcedAlignmentDictionaryPublicWrapper(RecClient *client, const char *path) noexcept {
  return RCLoadForcedAlignmentDictionary(client, path);
}
// The grammar name comes before the sentence. RCInterpret takes its sentence first, and the
// compiler cannot tell the two strings apart.
MIVRA_EXPORT int RCSetupForcedAlignmentForSentencePublicWrapper(RecClient *client, const char *grammar_name,
                                                                const char *sentence) noexcept {
  return RCSetupForcedAlignmentForSentence(client, grammar_name, sentence);
}
}
