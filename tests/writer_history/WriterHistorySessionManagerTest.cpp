#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "reda/Skiplist.h"
#include "writer_history/WriterHistoryMemoryFixture.h"
#include "writer_history/WriterHistorySessionManager.h"

/* The session manager: keep steps, numbering, shared payloads and keep deadlines. */

namespace {

WriterHistorySessionManagerProperty keepStepProperty(int32_t maxSamples, bool batching, int32_t maxBatches,
                                                     int32_t batchMaxSamples)
{
    WriterHistorySessionManagerProperty property;
    memset(&property, 0, sizeof(property));
    property.writerMaxSamples = maxSamples;
    property.batchingEnabled = batching;
    property.maxBatches = maxBatches;
    property.batchMaxSamples = batchMaxSamples;
    return property;
}

} /* namespace */

TEST(WriterHistorySessionKeepStep, DividesTheKeepDurationByTheSampleOrBatchLimit)
{
    struct Case {
        int32_t maxSamples;
        bool batching;
        int32_t maxBatches;
        int32_t batchMaxSamples;
        QELNtpTime duration;
        uint32_t defaultFrac;
        QELNtpTime expected;
    };
    const Case cases[] = {
        {4, false, 0, 0, {1, 0}, 42949u, {0, 0x40000000u}},
        {1, false, 0, 0, {3, 0x80000000u}, 42949u, {3, 0x80000000u}},
        {-1, false, 0, 0, {1, 0}, 42949u, {0, 42949u}},
        {-1, false, 0, 0, {1, 0}, 429496u, {0, 429496u}},
        {100, true, 2, 10, {1, 0}, 42949u, {0, 0x80000000u}},
        /* No batch limit: about D x n / (samples per batch), the percentage applied as x 655 / 65536. */
        {10, true, -1, 10, {1, 0}, 42949u, {0, 0xFFDC0000u}},
        {4, false, 0, 0, {0x7FFFFFFF, 0xFFFFFFFFu}, 42949u, {0x7FFFFFFF, 0xFFFFFFFFu}},
    };
    for (const Case &c : cases) {
        const WriterHistorySessionManagerProperty property =
            keepStepProperty(c.maxSamples, c.batching, c.maxBatches, c.batchMaxSamples);
        const QELNtpTime step = WriterHistorySessionManager_computeKeepStep(&property, &c.duration, c.defaultFrac);
        EXPECT_EQ(c.expected.sec, step.sec) << c.maxSamples << " " << c.maxBatches;
        EXPECT_EQ(c.expected.frac, step.frac) << c.maxSamples << " " << c.maxBatches;
    }
}

TEST_F(WriterHistoryMemoryTest, DefaultKeepStepDiffersBetweenCreationAndALaterSet)
{
    property_.maxSamples = -1;
    property_.minSampleKeepDuration = WriterHistoryTest_time(1);
    ASSERT_EQ(0, create());
    WriterHistorySessionManager *manager = history()->sessionManager;
    EXPECT_EQ(0, manager->keepStep.sec);
    EXPECT_EQ(42949u, manager->keepStep.frac);
    const QELNtpTime duration = WriterHistoryTest_time(1);
    WriterHistorySessionManager_setSampleKeepDuration(manager, 0, &duration);
    EXPECT_EQ(429496u, manager->keepStep.frac);
}

TEST_F(WriterHistoryMemoryTest, OneSessionNumbersWithTheHistorySnsSeveralFromOne)
{
    struct Case {
        int32_t sessions;
        REDASequenceNumber initialSn;
        int64_t firstSessionSn;
    };
    const Case cases[] = {{1, {0, 50}, 50}, {3, {0, 50}, 1}};
    for (const Case &c : cases) {
        property_.sessionCount = c.sessions;
        property_.initialSn = c.initialSn;
        callbacks_.evaluateSample = c.sessions > 1 ? evaluateSample : nullptr;
        ASSERT_EQ(0, create());
        ASSERT_EQ(0, add(1));
        for (int32_t s = 0; s < c.sessions; ++s) {
            REDASequenceNumber sessionSn = {};
            REDASequenceNumber historySn = {};
            WriterHistorySessionManager_getFirstAvailableSn(history()->sessionManager, &sessionSn, &historySn, s);
            EXPECT_EQ(c.firstSessionSn, REDASequenceNumber_toInt64(&sessionSn));
            EXPECT_EQ(50, REDASequenceNumber_toInt64(&historySn));
        }
        /* Session GUIDs grow by 256 per session in the last word. */
        if (c.sessions > 1) {
            EXPECT_EQ(history()->sessionManager->sessions[0].sessionGuid[3] + 512u,
                      history()->sessionManager->sessions[2].sessionGuid[3]);
        }
    }
}

TEST_F(WriterHistoryMemoryTest, SessionSamplesShareOnePayloadUntilTheLastGoes)
{
    property_.sessionCount = 3;
    callbacks_.evaluateSample = evaluateSample;
    ASSERT_EQ(0, create());
    int32_t count = 0;
    HUVA_WriterHistory_Sample *samples[4] = {};
    int32_t indexes[4] = {};
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    static const int userSample = 1;
    PRESFilterStatus status = {};
    ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_, 0, &handle, nullptr, 1,
                                    &userSample, nullptr, &status, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                                    nullptr, nullptr));
    ASSERT_EQ(3, count);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(i, indexes[i]);
        EXPECT_EQ(samples[0]->serializedData, samples[i]->serializedData);
    }
    ASSERT_NE(nullptr, samples[0]->refCount);
    EXPECT_EQ(3, *samples[0]->refCount);
    char *const payload = samples[0]->serializedData[0].buffer;
    ASSERT_NE(nullptr, payload);
    int32_t freed = 0;
    /* Sessions 0 and 1 acknowledge; the entry stays for session 2, and so does the payload. */
    for (int32_t s = 0; s < 2; ++s) {
        const REDASequenceNumber next = {0, 2};
        ASSERT_EQ(0, table_->change_first_non_reclaimable_sn(table_, &freed, nullptr, handle_, s, nullptr, 0, &next,
                                                             nullptr));
    }
    EXPECT_EQ(1, history()->sampleCount);
    EXPECT_EQ(3, *samples[2]->refCount);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(0, table_->return_sample_loan(table_, &freed, handle_, samples[i], nullptr));
    }
    const REDASequenceNumber next = {0, 2};
    ASSERT_EQ(0,
              table_->change_first_non_reclaimable_sn(table_, &freed, nullptr, handle_, 2, nullptr, 0, &next, nullptr));
    EXPECT_EQ(1, freed);
    EXPECT_EQ(0, history()->sampleCount);
}

TEST_F(WriterHistoryMemoryTest, LoanedSampleOutlivesItsEntry)
{
    ASSERT_EQ(0, create());
    int32_t count = 0;
    HUVA_WriterHistory_Sample *samples[1] = {};
    int32_t indexes[1] = {};
    const HUVA_WriterHistory_InstanceHandle handle = key(1);
    static const int userSample = 1;
    PRESFilterStatus status = {};
    ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_, 0, &handle, nullptr, 1,
                                    &userSample, nullptr, &status, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                                    nullptr, nullptr));
    ASSERT_EQ(1, count);
    ASSERT_EQ(0, acknowledgeUpTo(1));
    EXPECT_EQ(0, history()->sampleCount);
    /* Still readable: the writer holds it until it gives the loan back. */
    EXPECT_EQ(1, samples[0]->sn.low);
    EXPECT_EQ(1, samples[0]->notInSessionList);
    int32_t freed = 0;
    EXPECT_EQ(0, table_->return_sample_loan(table_, &freed, handle_, samples[0], nullptr));
}

TEST_F(WriterHistoryMemoryTest, KeepDeadlinesFollowTheKeepMarkAndStep)
{
    property_.maxSamples = 4;
    property_.minSampleKeepDuration = WriterHistoryTest_time(1);
    property_.maxSampleKeepDuration = WriterHistoryTest_time(1);
    ASSERT_EQ(0, create());
    const int32_t session = 0;
    ASSERT_EQ(0, table_->set_sample_keep_duration_mode(table_, handle_, 1, &session, 1, 1));
    const QELNtpTime times[] = {WriterHistoryTest_time(10), WriterHistoryTest_time(10, 0x10000000u),
                                WriterHistoryTest_time(20)};
    int32_t count = 0;
    HUVA_WriterHistory_Sample *samples[3] = {};
    for (int i = 0; i < 3; ++i) {
        int32_t indexes[1] = {};
        const HUVA_WriterHistory_InstanceHandle handle = key(1);
        static const int userSample = 1;
        PRESFilterStatus status = {};
        ASSERT_EQ(0, table_->add_sample(table_, &count, &samples[i], indexes, nullptr, nullptr, handle_, 0, &handle,
                                        &times[i], 1, &userSample, nullptr, &status, nullptr, nullptr, nullptr,
                                        &times[i], nullptr, 1, nullptr, nullptr));
        loaned_.push_back(samples[i]);
    }
    /* First: its time + the minimum; then the previous mark + the step (1 s / 4). */
    EXPECT_EQ(11, samples[0]->keepDeadline.sec);
    EXPECT_EQ(0u, samples[0]->keepDeadline.frac);
    EXPECT_EQ(11, samples[1]->keepDeadline.sec);
    EXPECT_EQ(0x40000000u, samples[1]->keepDeadline.frac);
    EXPECT_EQ(11, samples[2]->keepDeadline.sec);
    EXPECT_EQ(0x50000000u, samples[2]->keepDeadline.frac);
}

TEST_F(WriterHistoryMemoryTest, SessionListKeepsSequenceOrderWhateverTheAddOrder)
{
    /*
     * A positive step adds the sample numbered so, a negative one removes it; a repeated number is refused. Below
     * -100 a record that is not in the list but carries the number -100 - step is removed: the list keeps its own.
     */
    struct Case {
        std::vector<int> steps;
        std::vector<int> refused;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {}, {1, 2, 3, 4}},
        {{4, 3, 2, 1}, {}, {1, 2, 3, 4}},
        {{2, 4, 1, 3}, {}, {1, 2, 3, 4}},
        {{1, 3, 3, 2, 1, -101, -103}, {3, 1}, {1, 2, 3}},
        /* The last one leaves: the next add past the new last and one below it both keep the order. */
        {{1, 2, 3, -3, 5, 4, -1, 1}, {}, {1, 2, 4, 5}},
        {{1, -1, 2, -2, 1}, {}, {1}},
    };
    ASSERT_EQ(0, create());
    WriterHistorySessionManager *manager = history()->sessionManager;
    const REDASkiplist *list = &manager->sessions[0].sampleList;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.steps));
        std::vector<HUVA_WriterHistory_Sample> records(16);
        for (size_t i = 0; i < records.size(); ++i) {
            memset((void *)&records[i], 0, sizeof(records[i]));
            records[i].sn.low = (uint32_t)i;
            records[i].notInSessionList = 1;
        }
        std::vector<int> refused;
        for (int step : c.steps) {
            if (step < -100) {
                HUVA_WriterHistory_Sample *stranger = &records[0];
                memset((void *)stranger, 0, sizeof(*stranger));
                stranger->sn.low = (uint32_t)(-100 - step);
                WriterHistorySessionManager_removeSessionSample(manager, stranger);
                continue;
            }
            HUVA_WriterHistory_Sample *sample = &records[(size_t)(step > 0 ? step : -step)];
            if (step < 0) {
                WriterHistorySessionManager_removeSessionSample(manager, sample);
                continue;
            }
            if (!sample->notInSessionList) {
                /* A second record with the same number, as a caller could hand one. */
                sample = &records[0];
                memset((void *)sample, 0, sizeof(*sample));
                sample->sn.low = (uint32_t)step;
                sample->notInSessionList = 1;
            }
            if (!WriterHistorySessionManager_addSessionSample(manager, sample)) {
                refused.push_back(step);
            }
        }
        EXPECT_EQ(c.refused, refused);
        std::vector<int> order;
        for (const REDASkiplistNode *node = REDASkiplist_getFirstNode(list); node != nullptr;
             node = REDASkiplistNode_getNext(node)) {
            const HUVA_WriterHistory_Sample *sample = (const HUVA_WriterHistory_Sample *)node->userData;
            order.push_back((int)sample->sn.low);
            /* Every level's links lead a search to it. */
            EXPECT_EQ(node, REDASkiplist_findNode(list, sample));
        }
        EXPECT_EQ(c.expected, order);
        EXPECT_EQ((int32_t)c.expected.size(), list->nodeCount);
        for (int sn : c.expected) {
            WriterHistorySessionManager_removeSessionSample(manager, &records[(size_t)sn]);
        }
        EXPECT_EQ(0, list->nodeCount);
    }
}

/*
 * A disposal carries no filter result of its own (its status is zeroed): stored in a sample record that a filtered
 * write held before, it must not keep that write's results for the filter indexes from 32 on, or a repair would tell
 * such a reader that the disposal was filtered out and the reader would hold the instance alive for good.
 */
TEST_F(WriterHistoryMemoryTest, ADisposalInAReusedRecordKeepsNoResultOfTheWriteBefore)
{
    const int32_t kFilters = 64;
    const int32_t kIndex = 40;
    const int32_t kRecords = 4;
    property_.maxRemoteReaderFilters = kFilters;
    property_.remoteReaderFilterFlag = 1;
    property_.historyKind = 0;
    ASSERT_EQ(0, create());
    PRESFilterStatus written;
    ASSERT_TRUE(PRESFilterStatus_initialize(&written, kFilters));
    /* Every index evaluated; index 40 rejects. */
    written.unevaluated = 0;
    for (uint32_t k = 1; k < written.extension[0].rejected; ++k) {
        written.extension[k].unevaluated = 0;
    }
    written.extension[kIndex / 32].rejected = 1u << (kIndex % 32);
    static const int userSample = 7;
    for (int32_t i = 0; i < kRecords; ++i) {
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        const HUVA_WriterHistory_InstanceHandle handle = key((uint8_t)(i + 1));
        ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_, 0, &handle,
                                        nullptr, 1, &userSample, nullptr, &written, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, 1, nullptr, nullptr));
        ASSERT_EQ(1, count);
        ASSERT_NE(nullptr, samples[0]->filterStatus.extension);
        EXPECT_NE(0u, samples[0]->filterStatus.extension[kIndex / 32].rejected & (1u << (kIndex % 32)));
        int32_t freed = 0;
        ASSERT_EQ(0, table_->return_sample_loan(table_, &freed, handle_, samples[0], nullptr));
    }
    PRESFilterStatus_finalize(&written);
    /* Acknowledged, the writes give their records back to the pool. */
    ASSERT_EQ(0, acknowledgeUpTo(kRecords));
    ASSERT_EQ(0, history()->sampleCount);
    PRESFilterStatus disposal;
    memset(&disposal, 0, sizeof(disposal));
    for (int32_t i = 0; i < kRecords; ++i) {
        SCOPED_TRACE(i);
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[1] = {};
        int32_t indexes[1] = {};
        const HUVA_WriterHistory_InstanceHandle handle = key((uint8_t)(i + 1));
        ASSERT_EQ(0, table_->add_sample(table_, &count, samples, indexes, nullptr, nullptr, handle_,
                                        HUVA_WRITER_HISTORY_KIND_DISPOSE, &handle, nullptr, 1, &userSample, nullptr,
                                        &disposal, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr));
        ASSERT_EQ(1, count);
        const PRESFilterStatus &status = samples[0]->filterStatus;
        ASSERT_NE(nullptr, status.extension);
        const uint32_t bit = 1u << (kIndex % 32);
        const bool rejectedWithResult =
            (status.extension[kIndex / 32].unevaluated & bit) == 0 && (status.extension[kIndex / 32].rejected & bit);
        EXPECT_FALSE(rejectedWithResult);
        int32_t freed = 0;
        ASSERT_EQ(0, table_->return_sample_loan(table_, &freed, handle_, samples[0], nullptr));
    }
}

namespace {

/* A payload allocator that counts the buffers it handed out and fails the given call of getBuffer. */
struct CountingAllocator {
    int32_t calls = 0;
    int32_t failingCall = 0;
    bool failWithError = false; /* else it answers with no buffer: out of resources */
    int32_t handedOut = 0;
    char storage[4][64];
};

CountingAllocator *g_countingAllocator = nullptr;

void *CountingAllocator_create(const HUVA_WriterHistory_Callbacks *, int32_t, int32_t, int32_t)
{
    return g_countingAllocator;
}

void CountingAllocator_delete(void *) {}

int32_t CountingAllocator_getBuffer(void *pool, HUVA_WriterHistory_SerializedData *element, int32_t, const void *)
{
    CountingAllocator *allocator = static_cast<CountingAllocator *>(pool);
    if (++allocator->calls == allocator->failingCall) {
        element->buffer = nullptr;
        return allocator->failWithError ? 0 : 1;
    }
    element->buffer = allocator->storage[allocator->handedOut++];
    element->length = (int32_t)sizeof(allocator->storage[0]);
    return 1;
}

void CountingAllocator_returnBuffer(void *pool, HUVA_WriterHistory_SerializedData *, int32_t)
{
    --static_cast<CountingAllocator *>(pool)->handedOut;
}

int32_t buffersInUse(const REDAFastBufferPool *pool)
{
    return pool->bufferCount - (pool->freeTop + 1);
}

} /* namespace */

/* A payload that cannot be completed gives back what it already took: buffers of earlier encapsulations, the cookie. */
TEST(WriterHistorySessionManagerPayload, AFailedBufferReturnsThePartsAlreadyTaken)
{
    struct Case {
        int32_t failingCall;
        bool failWithError;
        int32_t cookieLength;
        int32_t expectedResult;
    };
    const Case cases[] = {
        {2, false, 0, WRITERHISTORY_RESULT_OUT_OF_RESOURCES},
        {2, true, 0, WRITERHISTORY_RESULT_ERROR},
        {2, false, 8, WRITERHISTORY_RESULT_OUT_OF_RESOURCES},
        {1, false, 8, WRITERHISTORY_RESULT_OUT_OF_RESOURCES},
        {3, true, 32, WRITERHISTORY_RESULT_ERROR}, /* a cookie longer than the pool's buffers */
    };
    for (const Case &c : cases) {
        CountingAllocator allocator;
        allocator.failingCall = c.failingCall;
        allocator.failWithError = c.failWithError;
        g_countingAllocator = &allocator;
        HUVA_WriterHistory_Callbacks callbacks;
        memset(&callbacks, 0, sizeof(callbacks));
        callbacks.createBufferPool = CountingAllocator_create;
        callbacks.deleteBufferPool = CountingAllocator_delete;
        callbacks.getBuffer = CountingAllocator_getBuffer;
        callbacks.returnBuffer = CountingAllocator_returnBuffer;
        QELEncapsulationInfo encapsulations[3] = {};
        for (int i = 0; i < 3; ++i) {
            encapsulations[i].encapsulationId = (uint16_t)i;
        }
        WriterHistorySessionManagerProperty property;
        memset(&property, 0, sizeof(property));
        property.sessionCount = 1;
        property.initialFactor = 4;
        property.maxFactor = -1;
        property.serializedSampleMaxSize = 64;
        property.inlineQosSize = 8;
        property.writerMaxSamples = -1;
        property.callbacks = &callbacks;
        property.encapsulationCount = 3;
        property.encapsulations = encapsulations;
        property.cookieSize = 16;
        property.minKeepDuration = {0, 0};
        property.maxKeepDuration = {0, 0};
        REDASequenceNumber nextSn = {0, 1};
        WriterHistorySessionManager *manager = WriterHistorySessionManager_new(&property, &nextSn, QEL_TRUE);
        ASSERT_NE(manager, nullptr);

        char cookieBytes[32] = {};
        const REDABuffer cookie = {c.cookieLength, cookieBytes};
        const REDASequenceNumber historySn = {0, 1};
        const REDASequenceNumber coherentSetSn = {-1, 0xFFFFFFFFu};
        const QELNtpTime now = {5, 0};
        int32_t result = WRITERHISTORY_RESULT_OK;
        HUVA_WriterHistory_Sample *sample = WriterHistorySessionManager_getNewSample(
            manager, &result, 0, &historySn, 0, nullptr, nullptr, &coherentSetSn, &now, &now, nullptr, nullptr,
            QEL_TRUE, nullptr, nullptr, nullptr, &cookie);
        EXPECT_EQ(sample, nullptr) << c.failingCall << " " << c.cookieLength;
        EXPECT_EQ(result, c.expectedResult) << c.failingCall;
        EXPECT_EQ(allocator.handedOut, 0) << c.failingCall << " " << c.cookieLength;
        EXPECT_EQ(buffersInUse(manager->cookiePool), 0) << c.cookieLength;
        EXPECT_EQ(buffersInUse(manager->sampleSerializedDataPool), 0);
        EXPECT_EQ(buffersInUse(manager->samplePool), 0);
        WriterHistorySessionManager_delete(manager);
        g_countingAllocator = nullptr;
    }
}

/* A batch takes a sample-info buffer per encapsulation: a writer with several reaches its batch limit all the same. */
TEST(WriterHistorySessionManagerPayload, EveryEncapsulationCountOpensAsManyBatchesAsTheLimit)
{
    const int32_t maxBatches = 3;
    for (int32_t encapsulationCount : {1, 2, 3}) {
        HUVA_WriterHistory_Callbacks callbacks;
        memset(&callbacks, 0, sizeof(callbacks));
        TestSampleAllocator_install(&callbacks);
        QELEncapsulationInfo encapsulations[3] = {};
        for (int i = 0; i < 3; ++i) {
            encapsulations[i].encapsulationId = (uint16_t)(i + 1);
        }
        WriterHistorySessionManagerProperty property;
        memset(&property, 0, sizeof(property));
        property.sessionCount = 1;
        property.initialFactor = 1;
        property.maxFactor = maxBatches;
        property.maxBatches = maxBatches;
        property.batchingEnabled = QEL_TRUE;
        property.batchMaxSamples = 4;
        property.batchSampleInfoSize = 64;
        property.batchSampleInfoAlignment = 4;
        property.serializedSampleMaxSize = 64;
        property.inlineQosSize = 8;
        property.writerMaxSamples = -1;
        property.callbacks = &callbacks;
        property.encapsulationCount = encapsulationCount;
        property.encapsulations = encapsulations;
        REDASequenceNumber nextSn = {0, 1};
        WriterHistorySessionManager *manager = WriterHistorySessionManager_new(&property, &nextSn, QEL_FALSE);
        ASSERT_NE(manager, nullptr);
        const REDASequenceNumber coherentSetSn = {-1, 0xFFFFFFFFu};
        const QELNtpTime now = {5, 0};
        for (int32_t batch = 1; batch <= maxBatches; ++batch) {
            const REDASequenceNumber historySn = REDASequenceNumber_fromInt64(batch);
            int32_t result = WRITERHISTORY_RESULT_ERROR;
            HUVA_WriterHistory_Sample *sample = WriterHistorySessionManager_getNewSample(
                manager, &result, 0, &historySn, 0, nullptr, nullptr, &coherentSetSn, &now, &now, nullptr, nullptr,
                QEL_TRUE, nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(result, WRITERHISTORY_RESULT_OK) << encapsulationCount << " encapsulations, batch " << batch;
            if (sample == nullptr) {
                break;
            }
            EXPECT_TRUE(WriterHistorySessionManager_addSessionSample(manager, sample));
        }
        WriterHistorySessionManager_delete(manager);
    }
}
