// Which sanitizer instruments this build, the same under GCC and clang:
// KV_ASAN is defined under AddressSanitizer, KV_TSAN under ThreadSanitizer
// (GCC defines __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__; clang answers
// __has_feature instead). Code that must act otherwise there tests these:
// memory kept for reuse that would hide a use after free, fences that
// ThreadSanitizer does not model, the amount of work a test does.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KV_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__)
#define KV_TSAN 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(KV_ASAN)
#define KV_ASAN 1
#endif
#if __has_feature(thread_sanitizer) && !defined(KV_TSAN)
#define KV_TSAN 1
#endif
#endif
