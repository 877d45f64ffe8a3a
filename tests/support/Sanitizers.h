#ifndef QEL_TESTS_SUPPORT_SANITIZERS_H
#define QEL_TESTS_SUPPORT_SANITIZERS_H

/* Whether the build runs under AddressSanitizer or ThreadSanitizer: gcc says so by macro, clang by feature. */
#if defined(__SANITIZE_ADDRESS__)
#define QEL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QEL_TEST_ADDRESS_SANITIZER
#define QEL_TEST_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define QEL_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QEL_TEST_THREAD_SANITIZER 1
#endif
#endif
#ifndef QEL_TEST_THREAD_SANITIZER
#define QEL_TEST_THREAD_SANITIZER 0
#endif

#endif
