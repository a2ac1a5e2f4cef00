// Exported forwarders of the client's typed parameters.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "client/parameters/client_parameters.h"

extern "C" {
// The handle is passed on untested, and the inner status is returned unchanged.
MIVRA_EXPORT int RCSetIntParameterPublicWrapper(RecClient *client, const char *name, int value) noexcept {
  return RCSetIntParameter(client, name, value);
}
// A C host needs the prototype in view, because an undeclared call would pass the float as a
// double.
MIVRA_EXPORT int RCSetFloatParameterPublicWrapper(RecClient *client, const char *name, float value) noexcept {
  return RCSetFloatParameter(client, name, value);
}
MIVRA_EXPORT int RCSetStringParameterPublicWrapper(RecClient *client, const char *name, const char *value) noexcept {
  return RCSetStringParameter(client, name, value);
}
MIVRA_EXPORT int RCGetIntParameterPublicWrapper(RecClient *client, const char *name, int *value) noexcept {
  return RCGetIntParameter(client, name, value);
}
// The pointer must be to a float, not to the double used by the NL getters.
MIVRA_EXPORT int RCGetFloatParameterPublicWrapper(RecClient *client, const char *name, float *value) noexcept {
  return RCGetFloatParameter(client, name, value);
}
// The text is delivered into the host's buffer, and size has to be its true capacity.
MIVRA_EXPORT int RCGetStringParameterPublicWrapper(RecClient *client, const char *name, char *buffer,
                                                   int size) noexcept {
  return RCGetStringParameter(client, name, buffer, size);
}
}
