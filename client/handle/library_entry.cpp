// The library's load and unload lines. Linux runs these for a library linked with the program and
// for one opened at run time alike, and cannot tell the two apart: both print the linked forms.
#include <cstdio>

namespace {

int g_attachments = 0;

__attribute__((constructor)) void LibraryAttach() {
  std::printf("DllEntryPoint(reco):  DLL_PROCESS_ATTACH(static)[%d]\n", g_attachments);
  ++g_attachments;
}

__attribute__((destructor)) void LibraryDetach() {
  std::printf("DllEntryPoint(reco):  DLL_PROCESS_DETACH(process termination)[%d]\n", g_attachments);
  --g_attachments;
}

}  // namespace
