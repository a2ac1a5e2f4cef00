// Whether this test build runs under AddressSanitizer or ThreadSanitizer, whose decodes are many
// times slower: tests that decode corpora take fewer utterances there.
#pragma once

namespace mivra_test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

}  // namespace mivra_test
