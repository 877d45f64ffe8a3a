#include <string>
#include <vector>

#include "pres/common/Condition.h"
#include "pres/psservice/PsReaderCondition.h"
#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "pres/psservice/PsWriterI.h"

namespace {

struct PsOneCase {
    const char *name;
    bool reliable;
    bool keyed;
    bool subscriberArea;
};

/*
 * One participant whose writer and reader know each other only through the service's own assertion of them as
 * remote endpoints, over UDPv4 loopback.
 */
class PsServiceOneParticipantTest : public PsServiceLoopbackFixture, public ::testing::WithParamInterface<PsOneCase> {
protected:
    void SetUp() override
    {
        reliable = GetParam().reliable;
        keyed = GetParam().keyed;
        subscriberAreaOwn = GetParam().subscriberArea;
        PsServiceLoopbackFixture::SetUp();
    }
    /* Gives the remote writer's record a new lifespan of whole seconds, marked changed; its reference out. */
    void markNewLifespan(const MIGRtpsGuid &writerGuid, int32_t seconds, REDAWeakReference *writerRef)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &writerGuid));
        ASSERT_TRUE(REDACursor_getWeakReference(cursor, nullptr, writerRef));
        PRESPsServiceRemoteWriterRW *rw =
            (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, rw);
        rw->lifespanDuration = {seconds, 0};
        rw->lifespanChanged = 1;
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
};

TEST_P(PsServiceOneParticipantTest, AThousandSamplesWrittenAreTakenInOrder)
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, reliable, keepAllWithOpenWindow));
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, writer->publicationMatched.currentCount);

    const int32_t total = 1000;
    std::vector<int32_t> taken;
    for (int32_t i = 0; i < total; ++i) {
        int32_t reason = 0;
        ASSERT_TRUE(writeAsDds(writer, i, &reason)) << "sample " << i << " reason " << std::hex << reason;
        pumpAndTakeInto(taken);
    }
    for (int attempt = 0; attempt < 20 && (int32_t)taken.size() < total; ++attempt) {
        pumpAndTakeInto(taken);
    }
    ASSERT_EQ((size_t)total, taken.size());
    for (int32_t i = 0; i < total; ++i) {
        ASSERT_EQ(i, taken[(size_t)i]) << "position " << i;
    }
}

TEST_P(PsServiceOneParticipantTest, ANewLifespanAloneReachesTheQueueStateAndNoStatus)
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, GetParam().reliable));
    ASSERT_EQ(1, reader->subscriptionMatched.currentCount);
    /* What a re-assertion with only another lifespan leaves in the remote writer's record. */
    const MIGRtpsGuid writerGuid = {participant->guid.prefix, writerId()};
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_NO_FATAL_FAILURE(markNewLifespan(writerGuid, 5, &writerRef));

    const QELNtpTime now = {1, 0};
    ASSERT_TRUE(PRESPsService_modifyRemoteWriterInRrwTable(service, &writerRef, &now, worker));

    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 1, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &writerGuid));
    PRESPsServiceRemoteWriterRW after;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &after, (int32_t)sizeof(after), 0, QEL_FALSE));
    REDACursor_finish(cursor);
    EXPECT_EQ(0, after.lifespanChanged);
    EXPECT_EQ(1, after.matchedReaderCount);
    PRESPsServiceMatchKey key = {};
    memcpy(key.remoteGuid, &writerGuid, sizeof(key.remoteGuid));
    key.localObjectId = readerId();
    cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 1, worker);
    ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
    PRESPsServiceMatchRW match;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &match, (int32_t)sizeof(match), 0, QEL_FALSE));
    REDACursor_finish(cursor);
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, match.state);
    const QELNtpTime lifespan =
        GetParam().keyed ? ((const PRESCstReaderCollatorRemoteWriterQueue *)match.collatorQueueState)->lifespan
                         : ((const PRESPsReaderQueueRemoteWriterQueue *)match.keylessQueueState)->lifespan;
    EXPECT_EQ(5, lifespan.sec);
    EXPECT_EQ(0u, lifespan.frac);
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, reader->subscriptionMatched.totalCount);
}

/*
 * The application deletes the queue of the matched writer and makes one for a writer of its own, which takes the
 * deleted one's memory: the matched writer's new lifespan and its samples reach neither.
 */
TEST_P(PsServiceOneParticipantTest, AMatchedWriterWhoseQueueTheReaderDeletedReachesNoOtherQueue)
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, reliable, keepAllWithOpenWindow));
    const MIGRtpsGuid writerGuid = {participant->guid.prefix, writerId()};
    PRESLocalEndpoint *endpoint = &reader->endpointEntity.head;
    const void *deleted =
        keyed ? (const void *)PRESCstReaderCollator_findRemoteWriterQueue(reader->enabled.collator, &writerGuid)
              : (const void *)PRESPsReaderQueue_findRemoteWriterQueue(reader->enabled.queue, &writerGuid);
    ASSERT_EQ(0x20d1000, PRESPsReader_deleteRemoteWriterQueue(endpoint, &writerGuid, worker));
    MIGRtpsGuid injected = writerGuid;
    injected.objectId = 0x302u;
    ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(endpoint, &injected, nullptr, worker));
    const QELNtpTime *lifespan = nullptr;
    if (keyed) {
        const PRESCstReaderCollatorRemoteWriterQueue *other =
            PRESCstReaderCollator_findRemoteWriterQueue(reader->enabled.collator, &injected);
        ASSERT_EQ(deleted, other) << "the pool hands the same buffer out again";
        lifespan = &other->lifespan;
    } else {
        const PRESPsReaderQueueRemoteWriterQueue *other =
            PRESPsReaderQueue_findRemoteWriterQueue(reader->enabled.queue, &injected);
        ASSERT_EQ(deleted, other) << "the pool hands the same buffer out again";
        lifespan = &other->lifespan;
    }
    ASSERT_EQ(0x7FFFFFFF, lifespan->sec);

    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_NO_FATAL_FAILURE(markNewLifespan(writerGuid, 5, &writerRef));
    const QELNtpTime now = {1, 0};
    ASSERT_TRUE(PRESPsService_modifyRemoteWriterInRrwTable(service, &writerRef, &now, worker));
    EXPECT_EQ(0x7FFFFFFF, lifespan->sec) << "the other writer keeps its lifespan";

    std::vector<int32_t> taken;
    for (int32_t i = 0; i < 3; ++i) {
        int32_t reason = 0;
        ASSERT_TRUE(writeAsDds(writer, i, &reason)) << std::hex << reason;
        pumpAndTakeInto(taken);
    }
    EXPECT_TRUE(taken.empty()) << "the matched writer's samples have no queue to go to";
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
}

/*
 * A shorter lifespan alone reaches the reader at once: a sample it holds that the new lifespan outlived goes with the
 * modification, and a read condition on unread samples falls without waiting for a read or a reception.
 */
TEST_P(PsServiceOneParticipantTest, AShorterLifespanExpiresHeldSamplesAndUpdatesTheConditionsAtOnce)
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, GetParam().reliable, keepAllWithOpenWindow));
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    PRESPsReadCondition condition = {};
    PRESCondition_initialize(&condition.condition, nullptr, 0, area);
    condition.reader = &reader->endpointEntity.head;
    condition.queryIndex = -1;
    condition.stateMask = PRESPsReader_getStateMask(2, -1, -1, -1);
    REDAInlineList_addNodeToBackEA(&reader->readConditions, &condition.node);
    reader->readState.conditions |= condition.stateMask;
    ++reader->readConditionCount;
    /* The reader lets go of the test's condition on every way out. */
    struct Unlink {
        PRESPsReader *reader;
        PRESPsReadCondition *condition;
        REDAExclusiveArea *area;
        REDADatabase *database;
        REDAWorker *worker;
        ~Unlink()
        {
            REDAInlineList_removeNodeEA(&condition->node);
            reader->readState.conditions &= ~condition->stateMask;
            --reader->readConditionCount;
            REDADatabase_releaseExclusiveArea(database, area, worker);
        }
    } unlink = {reader, &condition, area, database, worker};
    int32_t reason = 0;
    ASSERT_TRUE(writeAsDds(writer, 1, &reason)) << std::hex << reason;
    for (int attempt = 0; attempt < 20 && condition.condition.triggerValue == 0; ++attempt) {
        pump();
    }
    ASSERT_EQ(1, condition.condition.triggerValue) << "the sample arrived unread";

    const MIGRtpsGuid writerGuid = {participant->guid.prefix, writerId()};
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
    ASSERT_NO_FATAL_FAILURE(markNewLifespan(writerGuid, 1, &writerRef));
    /* A minute later: the sample outlived a lifespan of one second. */
    QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
    clock->getTime(clock, &now);
    now.sec += 60;
    ASSERT_TRUE(PRESPsService_modifyRemoteWriterInRrwTable(service, &writerRef, &now, worker));
    EXPECT_EQ(0, condition.condition.triggerValue) << "the read condition fell with the modification";
    EXPECT_TRUE(takeAll().empty());
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, reader->subscriptionMatched.totalCount);
}

/*
 * Read conditions of every sample, view and instance state over a reader's life: a first sample, its read, a second
 * sample, a disposal (keyed), a take of everything and a new sample. Each condition is true exactly while the reader holds a
 * sample in one of its states; a read or take that ends the loan updates them at once.
 */
TEST_P(PsServiceOneParticipantTest, ReadConditionsFollowTheStatesOfTheSamplesHeld)
{
    PRESPsWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(enableEachOther(&writer, reliable, keepAllWithOpenWindow));
    struct Named {
        const char *name;
        int32_t sample, view, instance;
    };
    const Named named[] = {
        {"not read", 2, -1, -1}, {"read", 1, -1, -1},     {"new", -1, 1, -1},        {"not new", -1, 2, -1},
        {"alive", -1, -1, 1},    {"disposed", -1, -1, 2}, {"no writers", -1, -1, 4}, {"not read new alive", 2, 1, 1}};
    constexpr int kConditions = (int)(sizeof(named) / sizeof(named[0]));
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    PRESPsReadCondition conditions[kConditions] = {};
    for (int i = 0; i < kConditions; ++i) {
        PRESPsReadCondition &c = conditions[i];
        PRESCondition_initialize(&c.condition, nullptr, 0, area);
        c.reader = &reader->endpointEntity.head;
        c.queryIndex = -1;
        c.stateMask = PRESPsReader_getStateMask(named[i].sample, named[i].view, named[i].instance, -1);
        REDAInlineList_addNodeToBackEA(&reader->readConditions, &c.node);
        reader->readState.conditions |= c.stateMask;
        ++reader->readConditionCount;
    }
    /* The reader lets go of the test's conditions on every way out. */
    struct Unlink {
        PRESPsReader *reader;
        PRESPsReadCondition *conditions;
        REDAExclusiveArea *area;
        REDADatabase *database;
        REDAWorker *worker;
        ~Unlink()
        {
            for (int i = 0; i < kConditions; ++i) {
                REDAInlineList_removeNodeEA(&conditions[i].node);
                reader->readState.conditions &= ~conditions[i].stateMask;
                --reader->readConditionCount;
            }
            REDADatabase_releaseExclusiveArea(database, area, worker);
        }
    } unlink = {reader, conditions, area, database, worker};
    auto triggers = [&] {
        std::string text;
        for (const PRESPsReadCondition &c : conditions)
            text += c.condition.triggerValue != 0 ? '1' : '0';
        return text;
    };
    auto write = [&](int32_t value) {
        int32_t reason = 0;
        ASSERT_TRUE(writeAsDds(writer, value, &reason)) << std::hex << reason;
        for (int attempt = 0; attempt < 20 && conditions[0].condition.triggerValue == 0; ++attempt)
            pump();
    };
    auto readAll = [&] {
        void **samples = nullptr;
        int32_t count = 0;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t infoCount = 0;
        ASSERT_TRUE(PRESPsReader_read(&reader->endpointEntity.head, nullptr, &samples, &count, &infos, &infoCount, -1,
                                      -1, -1, -1, worker));
        PRESPsReader_finish(&reader->endpointEntity.head, samples, count, infos, infoCount, QEL_TRUE, worker);
    };
    auto dispose = [&] {
        int32_t reason = 0;
        const TestSample sample = {7, 0};
        ASSERT_TRUE(
            PRESPsWriter_disposeInternal(endpointOf(writer), &reason, nullptr, nullptr, &sample, nullptr, worker))
            << std::hex << reason;
        for (int attempt = 0; attempt < 20 && conditions[5].condition.triggerValue == 0; ++attempt)
            pump();
    };
    /* Columns: not read, read, new, not new, alive, disposed, no writers, not read new alive. */
    EXPECT_EQ("00000000", triggers());
    ASSERT_NO_FATAL_FAILURE(write(1));
    EXPECT_EQ("10101001", triggers()) << "a first sample";
    ASSERT_NO_FATAL_FAILURE(readAll());
    EXPECT_EQ("01011000", triggers()) << "read";
    ASSERT_NO_FATAL_FAILURE(write(2));
    EXPECT_EQ("11011000", triggers()) << "a second sample of the instance already seen";
    if (keyed) {
        ASSERT_NO_FATAL_FAILURE(dispose());
        EXPECT_EQ(triggers().substr(4, 3), "010") << "disposed";
        EXPECT_EQ(triggers().substr(1, 1), "1") << "the read sample is still held";
    }
    {
        void **samples = nullptr;
        int32_t count = 0;
        PRESReaderQueueSampleInfo **infos = nullptr;
        int32_t infoCount = 0;
        ASSERT_TRUE(PRESPsReader_take(&reader->endpointEntity.head, nullptr, &samples, &count, &infos, &infoCount, -1,
                                      -1, -1, -1, worker));
        EXPECT_EQ(keyed ? 3 : 2, count) << "the samples, and the disposal of a keyed instance";
        EXPECT_EQ("00000000", triggers()) << "everything taken, still on loan";
        PRESPsReader_finish(&reader->endpointEntity.head, samples, count, infos, infoCount, QEL_TRUE, worker);
    }
    EXPECT_EQ("00000000", triggers()) << "everything taken and given back";
    ASSERT_NO_FATAL_FAILURE(write(3));
    if (keyed) {
        EXPECT_EQ("10101001", triggers()) << "born again after its disposal";
    } else {
        EXPECT_EQ("10011000", triggers()) << "the instance never stopped being alive: it stays not new";
    }
    /* Its only writer goes: the instance has no writers, and read it is not new. */
    const MIGRtpsGuid writerGuid = {participant->guid.prefix, writerId()};
    QELNtpTime now = QEL_NTP_TIME_ZERO_INITIALIZER;
    clock->getTime(clock, &now);
    ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &writerGuid, &now, 1, worker));
    EXPECT_EQ(triggers().substr(4, 3), "001") << "without writers";
    EXPECT_EQ(triggers().substr(0, 1), "1") << "the sample is still unread";
    ASSERT_NO_FATAL_FAILURE(readAll());
    EXPECT_EQ("01010010", triggers()) << "read without writers";
}

const PsOneCase kPsOneCases[] = {
    {"BestEffortKeyed", false, true, false},
    {"BestEffortKeyless", false, false, false},
    {"ReliableKeyed", true, true, false},
    {"ReliableKeyless", true, false, false},
    {"BestEffortKeyedInASubscriberArea", false, true, true},
    {"ReliableKeyedInASubscriberArea", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(Kinds, PsServiceOneParticipantTest, ::testing::ValuesIn(kPsOneCases),
                         [](const ::testing::TestParamInfo<PsOneCase> &info) { return std::string(info.param.name); });

} // namespace
