// Which sanitizer the test build runs under.
#pragma once

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__)
// GCC and MSVC announce the sanitizer through this macro; Clang is asked through __has_feature
// below.
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The query has its own nested #if because a preprocessor without __has_feature could not parse
// the call, even behind a defined() on the same line.
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif
#else
inline constexpr bool kThreadSanitized = false;
#endif

}  // namespace testing_support
