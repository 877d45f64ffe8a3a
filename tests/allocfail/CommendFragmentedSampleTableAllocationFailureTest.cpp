#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "commend/FragmentedSampleTableI.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

/*
 * The fragmented-sample table when the heap runs out: a sample of many bitmap
 * nodes is asserted whole or not at all, and one asserted after a failure
 * reassembles as any other. Its nodes and their index are taken as fragments
 * arrive: a run refused for want of one leaves the sample incomplete, with
 * every fragment it marked carrying its bytes, and the run given again
 * completes it.
 */
namespace {

int dropLine(const char *)
{
    return 0;
}

struct QuietLog {
    QuietLog() { QELLog_setPrintFunction(dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

/* A reader's table of up to four samples, each of any number of fragments and sized as it comes. */
COMMENDFragmentedSampleTableResourcePoolProperty tableProperty()
{
    COMMENDFragmentedSampleTableResourcePoolProperty property;
    property.initialSamples = 1;
    property.maxSamples = 4;
    property.maxFragmentedSamplesPerTable = 4;
    property.maxFragmentsPerSample = -1;
    property.maxSampleSize = 0;
    property.sampleParamsSize = -1;
    property.dynamicSampleSize = QEL_TRUE;
    property.name = "allocation failure reader";
    return property;
}

TEST(CommendFragmentedSampleTableAllocationFailure, AManyNodeSampleIsAssertedWholeOrNotAtAll)
{
    QuietLog quiet;
    COMMENDFragmentedSampleTableResourcePoolProperty property = tableProperty();
    COMMENDFragmentedSampleTableResourcePool *pool = COMMENDFragmentedSampleTableResourcePool_new(&property, nullptr);
    ASSERT_NE(nullptr, pool);
    COMMENDFragmentedSampleTable *table = COMMENDFragmentedSampleTable_new(pool);
    ASSERT_NE(nullptr, table);
    /* Ten nodes of 256 one-byte fragments, more than a sample keeps without an index. */
    const uint32_t fragments = 9 * 256 + 1;
    const std::vector<char> bytes(fragments, 'b');
    const REDABuffer data = {(int32_t)fragments, const_cast<char *>(bytes.data())};
    char parameterBytes[8] = {0, 1, 0, 4, 1, 2, 3, 4};
    const REDABuffer parameters = {(int32_t)sizeof(parameterBytes), parameterBytes};
    const REDASequenceNumber sn = {0, 1};
    const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
        QELBool asserted;
        bool fired;
        int32_t reason = -1;
        {
            FailingHeapScope scope(k);
            asserted =
                COMMENDFragmentedSampleTable_assertSample(table, &sn, fragments, 1, &parameters, QEL_TRUE, &reason);
            fired = scope.end();
        }
        if (!asserted) {
            EXPECT_EQ(0, table->sampleCount) << "k " << k;
            EXPECT_TRUE(reason == COMMEND_FRAGMENTED_SAMPLE_REASON_FULL ||
                        reason == COMMEND_FRAGMENTED_SAMPLE_REASON_NO_MEMORY)
                << "k " << k;
            EXPECT_TRUE(
                COMMENDFragmentedSampleTable_assertSample(table, &sn, fragments, 1, &parameters, QEL_TRUE, &reason))
                << "k " << k;
        }
        EXPECT_TRUE(COMMENDFragmentedSampleTable_addFragments(table, &sn, 1, fragments, &data, nullptr)) << "k " << k;
        REDABuffer whole, parametersOut;
        QELBool hasParameters = QEL_FALSE, first = QEL_FALSE;
        QELNtpTime time;
        EXPECT_TRUE(COMMENDFragmentedSampleTable_getCompleteSample(table, &sn, &whole, &hasParameters, &parametersOut,
                                                                   nullptr, &first, &time))
            << "k " << k;
        EXPECT_EQ((int32_t)fragments, whole.length) << "k " << k;
        EXPECT_TRUE(hasParameters) << "k " << k;
        COMMENDFragmentedSampleTable_removeSample(table, &sn, QEL_TRUE);
        EXPECT_EQ(0, table->sampleCount) << "k " << k;
        return fired;
    });
    EXPECT_GT(reached, 0u);
    COMMENDFragmentedSampleTable_delete(table);
    EXPECT_TRUE(COMMENDFragmentedSampleTableResourcePool_delete(pool));
}

TEST(CommendFragmentedSampleTableAllocationFailure, ARunRefusedForWantOfANodeLeavesTheSampleToBeCompleted)
{
    QuietLog quiet;
    COMMENDFragmentedSampleTableResourcePoolProperty property = tableProperty();
    /* Forty nodes: the index grows twice, and the node pool more than once. */
    const uint32_t fragments = 40 * 256;
    std::vector<char> bytes(fragments);
    for (uint32_t i = 0; i < fragments; ++i) {
        bytes[i] = (char)(i * 13 % 251);
    }
    /* Runs from the end down, each crossing a node: every one takes new nodes. */
    const uint32_t run = 300;
    const REDASequenceNumber sn = {0, 1};
    const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
        /* A pool of its own each time, which has still to grow for the nodes. */
        COMMENDFragmentedSampleTableResourcePool *pool =
            COMMENDFragmentedSampleTableResourcePool_new(&property, nullptr);
        COMMENDFragmentedSampleTable *table = COMMENDFragmentedSampleTable_new(pool);
        int32_t reason = -1;
        if (table == nullptr ||
            !COMMENDFragmentedSampleTable_assertSample(table, &sn, fragments, 1, nullptr, QEL_TRUE, &reason)) {
            ADD_FAILURE() << "k " << k;
            return false;
        }
        std::vector<uint32_t> refused;
        bool fired;
        {
            FailingHeapScope scope(k);
            for (uint32_t first = fragments > run ? fragments - run + 1 : 1;; first = first > run ? first - run : 1) {
                const uint32_t count = first + run - 1 > fragments ? fragments - first + 1 : run;
                const REDABuffer data = {(int32_t)count, bytes.data() + first - 1};
                if (!COMMENDFragmentedSampleTable_addFragments(table, &sn, first, count, &data, nullptr)) {
                    refused.push_back(first);
                }
                if (first == 1) {
                    break;
                }
            }
            fired = scope.end();
        }
        REDABuffer whole;
        EXPECT_EQ(refused.empty(), COMMENDFragmentedSampleTable_getCompleteSample(table, &sn, &whole, nullptr, nullptr,
                                                                                  nullptr, nullptr, nullptr) != 0)
            << "k " << k;
        for (uint32_t first : refused) {
            const uint32_t count = first + run - 1 > fragments ? fragments - first + 1 : run;
            const REDABuffer data = {(int32_t)count, bytes.data() + first - 1};
            EXPECT_TRUE(COMMENDFragmentedSampleTable_addFragments(table, &sn, first, count, &data, nullptr))
                << "k " << k;
        }
        EXPECT_TRUE(COMMENDFragmentedSampleTable_getCompleteSample(table, &sn, &whole, nullptr, nullptr, nullptr,
                                                                   nullptr, nullptr))
            << "k " << k;
        EXPECT_EQ((int32_t)fragments, whole.length) << "k " << k;
        EXPECT_EQ(0, memcmp(bytes.data(), whole.pointer, fragments)) << "k " << k;
        COMMENDFragmentedSampleTable_removeSample(table, &sn, QEL_TRUE);
        COMMENDFragmentedSampleTable_delete(table);
        EXPECT_TRUE(COMMENDFragmentedSampleTableResourcePool_delete(pool));
        return fired;
    });
    EXPECT_GT(reached, 2u);
}

} // namespace
