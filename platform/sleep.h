#pragma once
// Millisecond sleeping. Every delay of the library (fatal exit, retries, polls) goes through here
// so that tests can shorten or record them with a hook.

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*PlatformSleepHook)(unsigned milliseconds);

// Sleeps the calling thread, or calls the installed hook instead.
void platform_sleep_ms(unsigned milliseconds);

// Installs a hook that replaces every sleep (nullptr restores real sleeping); returns the old one.
PlatformSleepHook platform_set_sleep_hook(PlatformSleepHook hook);

#ifdef __cplusplus
}
#endif
