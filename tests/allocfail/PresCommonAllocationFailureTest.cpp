#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <vector>

#include "pres/common/FilterStatus.h"
#include "pres/common/TypePluginTestSupport.h"
#include "support/FailingHeap.h"

/*
 * The presentation layer's common records short of memory: a writer's filter
 * status that cannot grow, the default type plug-in's endpoint data made at
 * each step of its pools.
 */
namespace {

int PresCommonAllocationFailure_drop(const char *)
{
    return 0;
}

/* Every presentation line enabled, so that the failure logs run too, and printed nowhere. */
class PresCommonAllocationFailureQuiet {
public:
    PresCommonAllocationFailureQuiet()
    {
        saved_ = PRESLog_g_masks;
        PRESLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(PresCommonAllocationFailure_drop);
    }
    ~PresCommonAllocationFailureQuiet()
    {
        QELLog_setPrintFunction(nullptr);
        PRESLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }

private:
    QELLogModuleMasks saved_;
};

/* The status's words and pairs, pair 0 included. */
std::vector<uint32_t> PresCommonAllocationFailure_words(const PRESFilterStatus &status)
{
    std::vector<uint32_t> words = {status.rejected, status.unevaluated};
    const uint32_t pairs = status.extension != nullptr ? status.extension[0].rejected : 0u;
    for (uint32_t k = 0; k < pairs; ++k) {
        words.push_back(status.extension[k].rejected);
        words.push_back(status.extension[k].unevaluated);
    }
    return words;
}

TEST(PresCommonAllocationFailure, AFilterStatusThatCannotGrowStaysAsItWas)
{
    for (bool andAllLater : {false, true}) {
        PRESFilterStatus status;
        ASSERT_TRUE(PRESFilterStatus_initialize(&status, 64));
        /* Some indexes taken, below and above 32, so that the pairs hold more than their initial values. */
        for (int i = 0; i < 40; ++i) {
            ASSERT_NE(PRESFilterStatus_takeFreeIndex(&status, 96), (uint32_t)INT_MAX);
        }
        const std::vector<uint32_t> before = PresCommonAllocationFailure_words(status);
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            QELBool grown;
            bool fired;
            {
                PresCommonAllocationFailureQuiet quiet;
                FailingHeapScope scope(k, andAllLater);
                grown = PRESFilterStatus_resize(&status, 4096);
                fired = scope.end();
            }
            if (!grown) {
                EXPECT_TRUE(fired);
                EXPECT_EQ(PresCommonAllocationFailure_words(status), before) << "k " << k;
            }
            return fired && !grown;
        });
        EXPECT_EQ(reached, 1u);
        ASSERT_TRUE(PRESFilterStatus_resize(&status, 4096));
        const std::vector<uint32_t> after = PresCommonAllocationFailure_words(status);
        ASSERT_EQ(after.size(), 2u + 2u * (4096u / 32u + 1u));
        EXPECT_EQ(after[2], 4096u / 32u + 1u);
        EXPECT_EQ(std::vector<uint32_t>(after.begin() + 3, after.begin() + (long)before.size()),
                  std::vector<uint32_t>(before.begin() + 3, before.end()));
        EXPECT_EQ(after.back(), 0xFFFFFFFFu);
        PRESFilterStatus_finalize(&status);

        /* A first extension that cannot be had leaves none. */
        PRESFilterStatus fresh;
        {
            PresCommonAllocationFailureQuiet quiet;
            FailingHeapScope scope(1, andAllLater);
            EXPECT_FALSE(PRESFilterStatus_initialize(&fresh, 100));
            EXPECT_TRUE(scope.end());
        }
        EXPECT_EQ(fresh.extension, nullptr);
    }
}

TEST(PresCommonAllocationFailure, EndpointDataIsMadeWholeOrNotAtAll)
{
    for (bool andAllLater : {false, true}) {
        for (int32_t kind : {PRES_TYPEPLUGIN_ENDPOINT_READER, PRES_TYPEPLUGIN_ENDPOINT_WRITER}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                sampleCounters() = SampleCounters();
                TestEndpointInfo info(kind);
                PRESTypePluginDefaultEndpointData *data;
                QELBool streamed = QEL_TRUE;
                bool fired;
                {
                    PresCommonAllocationFailureQuiet quiet;
                    FailingHeapScope scope(k, andAllLater);
                    data = PRESTypePluginDefaultEndpointData_newWithSampleFunctions(
                        nullptr, info.get(), testCreateSample, testDestroySample, testCreateKey, testDestroyKey);
                    if (data != nullptr) {
                        streamed = PRESTypePluginDefaultEndpointData_createMD5Stream(data, 16, 64);
                    }
                    fired = scope.end();
                }
                EXPECT_TRUE(streamed || fired) << "k " << k;
                if (data != nullptr && kind == PRES_TYPEPLUGIN_ENDPOINT_READER) {
                    void *handle = nullptr;
                    void *sample = PRESTypePluginDefaultEndpointData_getSample(data, &handle);
                    EXPECT_NE(sample, nullptr) << "k " << k;
                    if (sample != nullptr) {
                        PRESTypePluginDefaultEndpointData_returnSample(data, sample, handle);
                    }
                }
                if (data != nullptr) {
                    EXPECT_TRUE(PRESTypePluginDefaultEndpointData_delete(data));
                } else {
                    EXPECT_TRUE(fired) << "k " << k;
                }
                EXPECT_EQ(sampleCounters().created, sampleCounters().destroyed) << "k " << k;
                EXPECT_EQ(sampleCounters().keysCreated, sampleCounters().keysDestroyed) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 2u);
        }
    }
}

} // namespace
