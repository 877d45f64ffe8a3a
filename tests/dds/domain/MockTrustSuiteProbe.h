#ifndef QEL_TESTS_DDS_DOMAIN_MOCKTRUSTSUITEPROBE_H
#define QEL_TESTS_DDS_DOMAIN_MOCKTRUSTSUITEPROBE_H

#include <dlfcn.h>

#include "dds/domain/TrustPluginSuite.h"

/* The test suite library (tests/support/MockTrustSuite.cpp): where it is, and its create function's name. */
#define QEL_TRUST_MOCK_SUITE_CREATE "QELTest_MockTrustSuite_create"

/* What the test suite library reports of itself, looked up in the loaded library. */
struct MockSuiteProbe {
    const char *(*calls)(TrustPluginSuite *) = nullptr;
    const char *(*created)(TrustPluginSuite *) = nullptr;
    int (*outstanding)(TrustPluginSuite *) = nullptr;
    void (*destroy)(TrustPluginSuite *) = nullptr;
    TrustPluginSuite *(*last)() = nullptr;
    MockSuiteProbe()
    {
        void *library = dlopen(QEL_TRUST_MOCK_SUITE_PATH, RTLD_NOW);
        if (library != nullptr) {
            calls =
                reinterpret_cast<const char *(*)(TrustPluginSuite *)>(dlsym(library, "QELTest_MockTrustSuite_calls"));
            created =
                reinterpret_cast<const char *(*)(TrustPluginSuite *)>(dlsym(library, "QELTest_MockTrustSuite_created"));
            outstanding =
                reinterpret_cast<int (*)(TrustPluginSuite *)>(dlsym(library, "QELTest_MockTrustSuite_outstanding"));
            destroy = reinterpret_cast<void (*)(TrustPluginSuite *)>(dlsym(library, "QELTest_MockTrustSuite_delete"));
            last = reinterpret_cast<TrustPluginSuite *(*)()>(dlsym(library, "QELTest_MockTrustSuite_last"));
        }
    }
};

#endif
