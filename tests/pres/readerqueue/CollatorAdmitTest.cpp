#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorAdmitFixture.h"

namespace {

const QELNtpTime CollatorAdmitTest_now = {10, 0};

PRESCstReaderCollatorProperty CollatorAdmitTest_property()
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    property.history.depth = 10;
    return property;
}

TEST(PRESCstReaderCollatorAdmit, UnregistersEndAnInstanceWithTheLastWriterAndADisposeRevivesItOnlyWhenPropagated)
{
    for (QELBool propagate : {QEL_FALSE, QEL_TRUE}) {
        SCOPED_TRACE(propagate);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        property.propagateDisposeOfUnregisteredInstances = propagate;
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *first = bench.writer(1);
        PRESCstReaderCollatorRemoteWriterQueue *second = bench.writer(2);
        const QELNtpTime &now = CollatorAdmitTest_now;
        PRESCstReaderCollatorAdmission admission;
        ASSERT_TRUE(bench.admit(bench.entry(1, first, 1), first, &admission, now));
        EXPECT_TRUE(admission.readable);
        ASSERT_TRUE(bench.admit(bench.entry(1, second, 1), second, &admission, now));
        PRESCstReaderCollatorInstanceEntry *instance = bench.instance(1);
        ASSERT_NE(nullptr, instance);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, instance->instanceState);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, instance->viewState);
        EXPECT_EQ(2, instance->historyCount);

        ASSERT_TRUE(bench.admit(bench.entry(1, first, 2, 1), first, &admission, now));
        EXPECT_TRUE(admission.consumed);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, instance->instanceState);

        ASSERT_TRUE(bench.admit(bench.entry(1, second, 2, 1), second, &admission, now));
        EXPECT_TRUE(admission.consumed);
        EXPECT_TRUE(admission.readable);
        EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, instance->instanceState);
        ASSERT_NE(nullptr, instance->lastEntry);
        EXPECT_FALSE(instance->lastEntry->hasData);

        ASSERT_TRUE(bench.admit(bench.entry(1, second, 3, 2), second, &admission, now));
        if (!propagate) {
            EXPECT_TRUE(admission.consumed);
            EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, instance->instanceState);
            EXPECT_EQ(0, instance->noWritersGenerationCount);
        } else {
            EXPECT_FALSE(admission.consumed);
            EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, instance->instanceState);
            EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, instance->viewState);
            EXPECT_EQ(1, instance->noWritersGenerationCount);
            EXPECT_EQ(bench.collator->entryListTail, instance->lastEntry);
        }
        EXPECT_EQ(3, bench.polledCount());
    }
}

TEST(PRESCstReaderCollatorAdmit, KeepLastDepthOneReplacesALoanedSampleWithoutFreeingIt)
{
    PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
    property.history.depth = 1;
    CollatorAdmitBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    const QELNtpTime &now = CollatorAdmitTest_now;
    PRESCstReaderCollatorEntry *loaned = bench.entry(1, writer, 1);
    ASSERT_TRUE(bench.admit(loaned, writer, nullptr, now));
    loaned->loanCount = 1;
    loaned->firstSample.loanCount = 1;
    PRESCstReaderCollatorEntry *next = bench.entry(1, writer, 2);
    ASSERT_TRUE(bench.admit(next, writer, nullptr, now));

    EXPECT_EQ(1, bench.collator->entrySampleCount);
    EXPECT_EQ(1, bench.instance(1)->historyCount);
    EXPECT_EQ(next, bench.collator->entryListHead);
    EXPECT_TRUE(loaned->isRemoved);
    EXPECT_TRUE(loaned->firstSample.isRemoved);
    EXPECT_LT(loaned->arrivalNumber, next->arrivalNumber);
    /* What finish does when the loan ends: the sample left the entry already. */
    PRESCstReaderCollator_returnQueueSample(bench.collator, loaned, &loaned->firstSample);
    PRESCstReaderCollator_returnCollatorEntry(bench.collator, loaned);
}

TEST(PRESCstReaderCollatorAdmit, ThePerInstanceLimitLeavesTheEntryWithTheCallerAndAsksForARetry)
{
    PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
    property.history.kind = 1; /* KEEP_ALL */
    property.maxSamplesPerInstance = 1;
    CollatorAdmitBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    const QELNtpTime &now = CollatorAdmitTest_now;
    ASSERT_TRUE(bench.admit(bench.entry(1, writer, 1), writer, nullptr, now));
    PRESCstReaderCollatorEntry *refused = bench.entry(1, writer, 2);
    PRESCstReaderCollatorAdmission admission;
    EXPECT_FALSE(bench.admit(refused, writer, &admission, now));
    EXPECT_FALSE(admission.consumed);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_ADMISSION_LIMIT, admission.failureKind);
    EXPECT_TRUE(admission.rejected);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE, admission.rejectedReason);
    EXPECT_EQ(0, memcmp(CollatorFixture_keyHash(1).value, admission.rejectedInstance.value, 16));
    EXPECT_TRUE(bench.collator->commitRetryPending);
    EXPECT_TRUE(writer->commitRetryPending);
    EXPECT_EQ(1, bench.polledCount());
    EXPECT_EQ(nullptr, refused->instanceEntry);
    PRESCstReaderCollator_returnCollatorEntry(bench.collator, refused);
}

/* At the per-instance limit, an expired sample of the instance gives its place; one that has not expired does not. */
TEST(PRESCstReaderCollatorAdmit, AnExpiredSampleOfTheInstanceMakesRoomUnderThePerInstanceLimit)
{
    const struct {
        int32_t at; /* seconds; the first sample expires at 11 */
        bool admitted;
        int64_t polledSn;
    } cases[] = {{12, true, 2}, {10, false, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        property.history.kind = 1; /* KEEP_ALL */
        property.maxSamplesPerInstance = 1;
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        writer->lifespan = {1, 0};
        ASSERT_TRUE(bench.admit(bench.entry(1, writer, 1), writer, nullptr, CollatorAdmitTest_now));
        PRESCstReaderCollatorEntry *second = bench.entry(1, writer, 2);
        PRESCstReaderCollatorAdmission admission;
        const QELNtpTime at = {c.at, 0};
        EXPECT_EQ(c.admitted, bench.admit(second, writer, &admission, at) != 0);
        EXPECT_EQ(c.admitted, admission.readable != 0);
        EXPECT_EQ(!c.admitted, admission.rejected != 0);
        ASSERT_EQ(1, bench.polledCount());
        EXPECT_EQ(c.polledSn, REDASequenceNumber_toInt64(&bench.collator->entryListHead->sn));
        EXPECT_EQ(1, bench.instance(1)->historyCount);
        if (!c.admitted) {
            PRESCstReaderCollator_returnCollatorEntry(bench.collator, second);
        }
        EXPECT_EQ(1, bench.collator->cachedSampleCount);
    }
}

/* A writer's lifespan that reaches past the last representable second never ends: the sample keeps its place. */
TEST(PRESCstReaderCollatorAdmit, ALifespanPastTheLastRepresentableSecondNeverExpires)
{
    const struct {
        QELNtpTime lifespan;
        bool expired;
    } cases[] = {
        {{1, 0}, true},
        {{0x7FFFFFF8, 0}, false},
        {{0x7FFFFFF5, 0xFFFFFFFFu},
         false}, /* with CollatorAdmitTest_now + 1 fraction, the carry passes the last second */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lifespan.sec);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        property.history.kind = 1; /* KEEP_ALL */
        property.maxSamplesPerInstance = 1;
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        writer->lifespan = c.lifespan;
        const QELNtpTime first = {CollatorAdmitTest_now.sec, 1u};
        ASSERT_TRUE(bench.admit(bench.entry(1, writer, 1), writer, nullptr, first));
        PRESCstReaderCollatorEntry *second = bench.entry(1, writer, 2);
        PRESCstReaderCollatorAdmission admission;
        const QELNtpTime at = {20, 0};
        EXPECT_EQ(c.expired, bench.admit(second, writer, &admission, at) != 0);
        ASSERT_EQ(1, bench.polledCount());
        EXPECT_EQ(c.expired ? 2 : 1, REDASequenceNumber_toInt64(&bench.collator->entryListHead->sn));
        if (!c.expired) {
            PRESCstReaderCollator_returnCollatorEntry(bench.collator, second);
        }
    }
}

TEST(PRESCstReaderCollatorAdmit, TheMinimumSeparationCountsFromTheInstancesLastAdmission)
{
    const struct {
        int64_t after;
        int32_t polled;
        int64_t dropped;
    } cases[] = {{100, 2, 0}, {99, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        property.minimumSeparation = CollatorAdmitFixture_ms(100);
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        ASSERT_TRUE(bench.admit(bench.entry(1, writer, 1), writer, nullptr, CollatorAdmitFixture_ms(1000)));
        PRESCstReaderCollatorAdmission admission;
        ASSERT_TRUE(
            bench.admit(bench.entry(1, writer, 2), writer, &admission, CollatorAdmitFixture_ms(1000 + c.after)));
        EXPECT_EQ(c.polled, bench.polledCount());
        EXPECT_EQ(c.dropped, bench.collator->timeFilterDroppedSampleCount[0]);
        EXPECT_EQ(c.dropped, bench.collator->timeFilterDroppedSampleCount[1]);
        EXPECT_EQ(16 * c.dropped, bench.collator->timeFilterDroppedSampleBytes[0]);
        EXPECT_FALSE(admission.lost);
        EXPECT_FALSE(admission.rejected);
    }
}

TEST(PRESCstReaderCollatorAdmit, TheOldSampleFilterDropsWhatIsNotLaterThanTheInstancesOrTheTopicsLastStamp)
{
    /* Destination order by reception, so that only the old-sample filter judges the stamps. */
    const struct {
        int32_t scope; /* 0 instance, 1 topic */
        uint8_t key;
        int64_t stampMs;
        bool admitted;
    } steps[][4] = {
        {{0, 1, 500, true}, {0, 1, 500, false}, {0, 1, 400, false}, {0, 2, 450, true}},
        {{1, 1, 500, true}, {1, 1, 501, true}, {1, 2, 450, false}, {1, 2, 501, false}},
    };
    for (const auto &run : steps) {
        SCOPED_TRACE(run[0].scope);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        property.filterOldSamples = QEL_TRUE;
        property.destinationOrder.kind = 0;
        property.destinationOrder.scope = run[0].scope;
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        int32_t polled = 0;
        int64_t sn = 0;
        for (const auto &step : run) {
            SCOPED_TRACE(step.stampMs);
            const QELNtpTime stamp = CollatorAdmitFixture_ms(step.stampMs);
            PRESCstReaderCollatorAdmission admission;
            ASSERT_TRUE(bench.admit(bench.entry(step.key, writer, ++sn, 0, 0, &stamp), writer, &admission,
                                    CollatorAdmitTest_now));
            EXPECT_EQ(step.admitted, !admission.consumed);
            /* A filtered sample is neither lost nor rejected. */
            EXPECT_FALSE(admission.lost);
            EXPECT_FALSE(admission.rejected);
            polled += step.admitted ? 1 : 0;
            EXPECT_EQ(polled, bench.polledCount());
        }
        EXPECT_EQ(polled, bench.takeAll());
    }
}

TEST(PRESCstReaderCollatorAdmit, ExclusiveOwnershipGoesToTheStrongerWriterOrAtEqualStrengthTheSmallerGuid)
{
    /* Writer 1 has the smaller GUID. */
    const struct {
        int32_t firstStrength;
        int32_t secondStrength;
        bool firstAdmittedAfterSecond;
    } cases[] = {{5, 7, false}, {7, 5, true}, {5, 5, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstStrength * 10 + c.secondStrength);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        property.ownershipKind = 1;
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *first = bench.writer(1);
        PRESCstReaderCollatorRemoteWriterQueue *second = bench.writer(2);
        const QELNtpTime &now = CollatorAdmitTest_now;
        PRESCstReaderCollatorAdmission admission;
        ASSERT_TRUE(bench.admit(bench.entry(1, second, 1, 0, c.secondStrength), second, &admission, now));
        EXPECT_FALSE(admission.consumed);
        ASSERT_TRUE(bench.admit(bench.entry(1, first, 1, 0, c.firstStrength), first, &admission, now));
        EXPECT_EQ(c.firstAdmittedAfterSecond, !admission.consumed);
        PRESCstReaderCollatorInstanceEntry *instance = bench.instance(1);
        EXPECT_TRUE(MIGRtpsGuid_equals(c.firstAdmittedAfterSecond ? &first->writerGuid : &second->writerGuid,
                                       &instance->ownerGuid));
        ASSERT_TRUE(bench.admit(bench.entry(1, second, 2, 0, c.secondStrength), second, &admission, now));
        EXPECT_EQ(c.firstAdmittedAfterSecond, admission.consumed);
        EXPECT_FALSE(admission.lost);
    }
}

TEST(PRESCstReaderCollatorAdmit, EntriesTheReaderMustNotSeeVanishWithoutCounts)
{
    enum Kind { OTHER_TOPIC_QUERY, TRANSIENT_WITHOUT_DIRECT, NOT_FOR_THIS_READER };
    for (Kind kind : {OTHER_TOPIC_QUERY, TRANSIENT_WITHOUT_DIRECT, NOT_FOR_THIS_READER}) {
        SCOPED_TRACE(kind);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        if (kind == TRANSIENT_WITHOUT_DIRECT) {
            property.durability.kind = 2;
            property.durability.directCommunication = QEL_FALSE;
        }
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        PRESCstReaderCollatorEntry *entry = bench.entry(1, writer, 1);
        entry->isOtherTopicQuery = kind == OTHER_TOPIC_QUERY;
        entry->directedWriteMatch = kind != NOT_FOR_THIS_READER;
        const uint64_t epoch = bench.collator->changeEpoch;
        PRESCstReaderCollatorAdmission admission;
        ASSERT_TRUE(bench.admit(entry, writer, &admission, CollatorAdmitTest_now));
        EXPECT_TRUE(admission.consumed);
        EXPECT_FALSE(admission.lost);
        EXPECT_FALSE(admission.rejected);
        EXPECT_EQ(0, bench.polledCount());
        EXPECT_EQ(0u, admission.readStateMask);
        EXPECT_EQ(epoch, bench.collator->changeEpoch);
        EXPECT_EQ(0, bench.collator->remoteWriterSampleCount);
    }
}

TEST(PRESCstReaderCollatorAdmit, AnInstanceBeyondTheLimitIsLostAndRejectedWithItsHandle)
{
    PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
    property.instanceAllocation.maximal = 1;
    CollatorAdmitBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
    ASSERT_TRUE(bench.admit(bench.entry(1, writer, 1), writer, nullptr, CollatorAdmitTest_now));
    PRESCstReaderCollatorAdmission admission;
    ASSERT_TRUE(bench.admit(bench.entry(2, writer, 2), writer, &admission, CollatorAdmitTest_now));
    EXPECT_TRUE(admission.consumed);
    EXPECT_TRUE(admission.lost);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_LOST_INSTANCE, admission.lostReason);
    EXPECT_TRUE(admission.rejected);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REJECTED_INSTANCE, admission.rejectedReason);
    EXPECT_EQ(0, memcmp(CollatorFixture_keyHash(2).value, admission.rejectedInstance.value, 16));
    EXPECT_EQ(1, bench.polledCount());
}

/* Reads the serialized sample's first body octet, the key: passes odd keys. */
QELBool CollatorAdmitTest_oddSerialized(void *, void *, void *, QELCdrStream *stream,
                                        const PRESCstReaderCollatorEntry *)
{
    char first = 0;
    if (!QELCdrStream_checkSize(stream, 1)) {
        return QEL_FALSE;
    }
    QELCdrStream_getBytes(stream, &first, 1);
    return (first & 1) != 0;
}

TEST(PRESCstReaderCollatorAdmit, QueryConditionsOnSerializedSamplesNeedTheTypesLargestBuffer)
{
    struct Case {
        int32_t serializedMaxSize; /* -1: unbounded, no buffer can be had */
        int32_t fastPoolLimit;     /* set: no shared buffer, each sample is serialized on its own */
        uint32_t oddPassMask;
        bool memoryMessage;
    } cases[] = {{16, -1, 1u, false}, {-1, -1, 0u, true}, {16, 8, 1u, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serializedMaxSize + 100 * c.fastPoolLimit);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        property.filterOnSerializedOnly = QEL_TRUE;
        property.maxQueryConditionFilters = 2;
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        bench.holder.type.plugin.serialize = CollatorFakeType::serializeKey;
        bench.collator->serializedSampleMaxSize = c.serializedMaxSize;
        bench.collator->serializedSampleBufferSize = c.fastPoolLimit;
        /* Slot 0 sees each entry as it is admitted. */
        ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(bench.collator, 0, nullptr, nullptr, nullptr, nullptr,
                                                            nullptr, CollatorAdmitTest_oddSerialized, 0, QEL_TRUE,
                                                            nullptr));
        PRESCstReaderCollatorRemoteWriterQueue *writer = bench.writer(1);
        PRESCstReaderCollatorEntry *odd = bench.entry(3, writer, 1);
        PRESCstReaderCollatorEntry *even = bench.entry(4, writer, 2);
        PRESCstReaderCollatorAdmission admission;
        ReaderQueueLog log;
        ASSERT_TRUE(bench.admit(odd, writer, &admission, CollatorAdmitTest_now));
        ASSERT_TRUE(bench.admit(even, writer, &admission, CollatorAdmitTest_now));
        /* Either way both are readable without the condition. */
        EXPECT_EQ(2, bench.polledCount());
        EXPECT_EQ(c.oddPassMask, odd->firstSample.queryConditionPassMask);
        EXPECT_EQ(0u, even->firstSample.queryConditionPassMask);
        EXPECT_EQ(c.memoryMessage, log.contains("There was an error allocating memory while evaluating query "
                                                "conditions. This may lead to incomplete QueryCondition results."));
        /* Slot 1, installed over the held samples, needs the same buffer for its inventory. */
        EXPECT_EQ(!c.memoryMessage, PRESCstReaderCollator_setQueryCondition(
                                        bench.collator, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        CollatorAdmitTest_oddSerialized, 0, QEL_TRUE, bench.changes) != 0);
        EXPECT_EQ(c.memoryMessage, log.contains("!create buffer"));
        EXPECT_EQ(c.oddPassMask * 3u, odd->firstSample.queryConditionPassMask);
        EXPECT_EQ(0u, even->firstSample.queryConditionPassMask);
    }
}

/* A reliable remote writer queue of the writer with that GUID. */
PRESCstReaderCollatorRemoteWriterQueue *CollatorAdmitTest_writerOf(PRESCstReaderCollator *collator,
                                                                   const MIGRtpsGuid &guid)
{
    MIGRtpsGuid virtualGuid;
    memset(&virtualGuid, 0, sizeof(virtualGuid));
    QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESCstReaderCollatorEntityName name = {"writer", nullptr};
    REDASequenceNumber first;
    int32_t reason = 0;
    return PRESCstReaderCollator_getRemoteWriterQueue(collator, &reason, &first, &guid, &virtualGuid, nullptr,
                                                      &lifespan, 0, 0, &name, PRES_READER_QUEUE_RELIABILITY_RELIABLE,
                                                      nullptr, QEL_FALSE, 0, QEL_FALSE);
}

/*
 * Instances keyed by a participant's GUID (the key hash of key 1 holds the prefix 01020304 05060708 090A0B0C):
 * with the setting on, a dispose or unregister from a writer of another participant passes over the instance and
 * the owner's own dispose still ends it; without it, any writer's dispose ends the instance.
 */
TEST(PRESCstReaderCollatorAdmit, OnlyTheKeyParticipantsWritersEndAnInstanceKeyedByItsGuid)
{
    const MIGRtpsGuid owner = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x000100C2u};
    const MIGRtpsGuid stranger = {{0x7F7F0001u, 0x7F7F0002u, 0x7F7F0003u}, 0x000100C2u};
    struct Case {
        QELBool keyParticipantOnly;
        int32_t strangersChange; /* 1 unregister, 2 dispose, 3 both */
        int32_t stateAfterStranger;
    } const cases[] = {
        {QEL_TRUE, 2, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE},
        {QEL_TRUE, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE},
        {QEL_TRUE, 3, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE},
        {QEL_FALSE, 2, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "only key participant " << c.keyParticipantOnly << ", change "
                                        << c.strangersChange);
        PRESCstReaderCollatorProperty property = CollatorAdmitTest_property();
        property.instanceChangesFromKeyParticipantOnly = c.keyParticipantOnly;
        CollatorAdmitBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        PRESCstReaderCollatorRemoteWriterQueue *own = CollatorAdmitTest_writerOf(bench.collator, owner);
        PRESCstReaderCollatorRemoteWriterQueue *other = CollatorAdmitTest_writerOf(bench.collator, stranger);
        ASSERT_NE(nullptr, own);
        ASSERT_NE(nullptr, other);
        const QELNtpTime &now = CollatorAdmitTest_now;
        PRESCstReaderCollatorAdmission admission;
        ASSERT_TRUE(bench.admit(bench.entry(1, own, 1), own, &admission, now));
        PRESCstReaderCollatorInstanceEntry *instance = bench.instance(1);
        ASSERT_NE(nullptr, instance);
        ASSERT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, instance->instanceState);

        ASSERT_TRUE(bench.admit(bench.entry(1, other, 1, c.strangersChange), other, &admission, now));
        EXPECT_EQ(c.stateAfterStranger, instance->instanceState);
        if (c.stateAfterStranger != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            continue;
        }
        EXPECT_TRUE(admission.consumed);
        EXPECT_FALSE(admission.readable);
        EXPECT_EQ(1, bench.polledCount());

        /* The owner's own leaving is seen: the instance is disposed and the change is there to read. */
        ASSERT_TRUE(bench.admit(bench.entry(1, own, 2, 2), own, &admission, now));
        EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, instance->instanceState);
        EXPECT_TRUE(admission.readable);
    }
}

} // namespace
