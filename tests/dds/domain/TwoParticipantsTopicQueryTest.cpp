/*
 * Two participants of ours in one process over UDPv4 loopback: A's writer keeps its history and answers
 * TopicQueries, B's volatile reader holds TopicQueries that it announces when it is enabled. The reader takes
 * the writer's kept samples that pass the query's filter, each once and marked with the query's GUID, and the
 * live samples after them, each once.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BuiltinLogCapture.h"
#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "LossyParticipant.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/domain/TopicQuery.h"
#include "dds/infrastructure/Guid.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/SubscriberQos.h"
#include "interop/RemoteRecords.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsReaderTopicQuery.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "support/HeldMemory.h"
#include "support/OdbcTestDatabase.h"
#include "support/TestDomain.h"

namespace {

const char *const kTqTopic = "TopicQueryKeyedOctets";
/* The instance states a sample shows. */
const DDS_Long kTqAlive = 1;
const DDS_Long kTqDisposed = 2;
const char *const kTqType = "DDS::KeyedOctets";

MatchedCounts g_tqMatched;

MIGRtpsGuid tqEntityGuid(DDS_Entity *entity)
{
    DDS_GUID_t guid;
    memset(&guid, 0, sizeof(guid));
    DDS_Entity_get_guidI(entity, &guid);
    MIGRtpsGuid out = {};
    DDS_GUID_to_presentation_guidI(&guid, &out);
    return out;
}

/* Runs use under the reader record's area; false when the record cannot be reached. */
template <typename Use>
bool tqUnderReaderArea(DDS_DomainParticipant *participant, DDS_DataReader *reader, Use use)
{
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER, 0, worker);
    if (cursor == nullptr)
        return false;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)reader->presentation_reader;
    PRESPsReader *record = nullptr;
    bool ok = false;
    if (REDACursor_gotoWeakReference(cursor, nullptr, &entity->self) &&
        (record = (PRESPsReader *)REDACursor_modifyReadWriteArea(cursor, nullptr)) != nullptr) {
        ok = use(record, cursor, service, worker);
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}

/* What count makes of a writer's record, under its area; -1 when it cannot be reached. */
template <typename Count>
int tqUnderWriterArea(DDS_DomainParticipant *participant, DDS_DataWriter *writer, Count count)
{
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER, 0, worker);
    if (cursor == nullptr)
        return -1;
    const PRESPsEndpointEntity *entity = (const PRESPsEndpointEntity *)writer->presentation_writer;
    int result = -1;
    const PRESPsWriter *record = nullptr;
    if (REDACursor_gotoWeakReference(cursor, nullptr, &entity->self) &&
        (record = (const PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr)) != nullptr) {
        result = count(record);
        REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return result;
}

/* The TopicQueries a writer is publishing for; -1 when it cannot be reached. */
int tqActiveQueries(DDS_DomainParticipant *participant, DDS_DataWriter *writer)
{
    return tqUnderWriterArea(participant, writer, [](const PRESPsWriter *record) {
        return REDAInlineList_getSize(&record->activeTopicQueries);
    });
}

/* The TopicQueries a writer accepted and that were not cancelled; -1 when it cannot be reached. */
int tqAcceptedQueries(DDS_DomainParticipant *participant, DDS_DataWriter *writer)
{
    return tqUnderWriterArea(participant, writer, [](const PRESPsWriter *record) {
        return REDAInlineList_getSize(&record->enabled.matchedTopicQueries);
    });
}

/* The TopicQueries of other participants that this participant's writers answer: its records of them. */
long tqRemoteQueries(DDS_DomainParticipant *participant)
{
    return interop::databaseTableRecords(participant, "pres remote topicQuery");
}

/* A reader's matches and the samples it counted lost, as its listener reports them. */
struct TqReaderCounts {
    MatchedCounts matched;
    std::atomic<int> lost{0};
};

/* A DDS TopicQuery with its presentation record, the record freed by the service with the query. */
struct TqQuery {
    DDS_TopicQuery query = {};
    PRESTopicQuery *presentation = nullptr;
    MIGRtpsGuid guid = {};
};

class TwoParticipantsTopicQuery : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        g_tqMatched.reset();
        plainMatched.reset();
        makeDiscovering("TwoParticipantsTopicQuery", kTqTopic, kTqType, DDS_KeyedOctetsTypeSupport_register_type);
    }
    void TearDown() override
    {
        if (querySubscriber != nullptr)
            LoopbackParticipant_deleteGroups(participants[1], nullptr, querySubscriber);
        querySubscriber = nullptr;
        deleteAll();
        for (TqQuery &each : queries)
            each = TqQuery();
    }

    /* Reliable, transient local, answering TopicQueries each few milliseconds; keep-last depth, or keep-all (0). */
    DDS_DataWriter *makeWriter(DDS_Long depth, const std::function<void(DDS_DataWriterQos &)> &adjust = {})
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {10, 0};
        qos.history.kind = depth == 0 ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
        if (depth != 0)
            qos.history.depth = depth;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.topic_query_dispatch.enable = DDS_BOOLEAN_TRUE;
        qos.topic_query_dispatch.publication_period = {0, 10000000u};
        qos.topic_query_dispatch.samples_per_period = 2;
        KeyedOctets_setTestWriterProtocol(qos);
        if (adjust)
            adjust(qos);
        DDS_DataWriterListener listener = {};
        listener.listener_data = &g_tqMatched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *made =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    /* A volatile reliable reader, keeping all, in a subscriber of B that does not enable what it creates. */
    DDS_DataReader *makeDisabledReader(const std::function<void(DDS_DataReaderQos &)> &adjust = {},
                                       const DDS_DataReaderListener *listener = nullptr, DDS_StatusMask mask = 0)
    {
        DDS_SubscriberQos qos;
        DDS_SubscriberQos_initialize(&qos);
        DDS_DomainParticipant_get_default_subscriber_qos(participants[1], &qos);
        qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
        querySubscriber = DDS_DomainParticipant_create_subscriber(participants[1], &qos, nullptr, 0);
        DDS_SubscriberQos_finalize(&qos);
        if (querySubscriber == nullptr || DDS_Entity_enable(&querySubscriber->entity) != DDS_RETCODE_OK)
            return nullptr;
        return KeyedOctets_makeReader(querySubscriber, &topics[1]->description, &g_tqMatched, adjust, listener, mask);
    }

    /*
     * A plain reader of B's own subscriber matched with A's writer: the participants then know each other, their
     * request channels too, so that a TopicQuery announced afterwards reaches A at once.
     */
    bool knowEachOther()
    {
        DDS_DataReader *plain = KeyedOctets_makeReader(subscriber, &topics[1]->description, &plainMatched);
        return plain != nullptr && KeyedOctets_eventually([this]() { return plainMatched.reader == 1; });
    }

    /* A TopicQuery of the reader, put on its list before the reader is enabled. */
    bool attach(DDS_DataReader *reader, TqQuery *tq, uint32_t objectId, const char *expression, int32_t kind,
                const std::vector<std::string> &parameters = {})
    {
        QELOsapiHeap_allocateStructure(&tq->presentation, PRESTopicQuery);
        if (tq->presentation == nullptr)
            return false;
        memset(tq->presentation, 0, sizeof(*tq->presentation));
        /* The query is of the reader's participant, which need not be B. */
        DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&reader->entity);
        tq->guid = {tqEntityGuid(DDS_DomainParticipant_as_entityI(participant)).prefix, objectId};
        tq->presentation->guid = tq->guid;
        QELOsapiHeap_allocateString(&tq->presentation->selection.filterExpression, strlen(expression));
        strcpy(tq->presentation->selection.filterExpression, expression);
        tq->presentation->selection.kind = kind;
        if (!parameters.empty()) {
            char **strings = nullptr;
            QELOsapiHeap_allocateArray(&strings, (int32_t)parameters.size(), char *);
            if (strings == nullptr)
                return false;
            PRESSequence &sequence = tq->presentation->selection.filterParameters;
            sequence.buffer = strings;
            sequence.maximum = sequence.length = (int32_t)parameters.size();
            for (size_t i = 0; i < parameters.size(); ++i) {
                QELOsapiHeap_allocateString(&strings[i], parameters[i].size());
                if (strings[i] == nullptr)
                    return false;
                strcpy(strings[i], parameters[i].c_str());
            }
        }
        tq->query.handle = DDS_HANDLE_NIL;
        tq->query.reader = reader;
        tq->query.presentation_topic_query = tq->presentation;
        tq->presentation->userObject = &tq->query;
        return tqUnderReaderArea(participant, reader,
                                 [tq](PRESPsReader *record, REDACursor *, PRESPsService *, REDAWorker *) {
                                     REDAInlineList_addNodeToBackEA(&record->topicQueries, &tq->presentation->node);
                                     return true;
                                 });
    }

    /* Takes until count samples were taken or the bound passes; what was taken, in order. */
    static std::vector<KeyedOctetsHeld> takeUntil(DDS_DataReader *reader, size_t count)
    {
        std::vector<KeyedOctetsHeld> held;
        KeyedOctets_eventually([&]() {
            KeyedOctets_readOrTake(reader, true, &held);
            return held.size() >= count;
        });
        return held;
    }

    /* A writer of depth 0 (and the QoS change given) with 1..count written on keys k1, k0, k1, k0 and so on. */
    void writeNumbered(uint32_t count, DDS_DataWriter **writer,
                       const std::function<void(DDS_DataWriterQos &)> &adjust = {})
    {
        *writer = makeWriter(0, adjust);
        ASSERT_NE(*writer, nullptr);
        for (uint32_t n = 1; n <= count; ++n)
            ASSERT_EQ(KeyedOctets_write(*writer, "k" + std::to_string(n % 2), n), DDS_RETCODE_OK);
    }

    /* The writer of writeNumbered, both sides known to each other, and a disabled reader. */
    void writeAndMeet(uint32_t count, DDS_DataWriter **writer, DDS_DataReader **reader,
                      const std::function<void(DDS_DataWriterQos &)> &adjust = {})
    {
        ASSERT_NO_FATAL_FAILURE(writeNumbered(count, writer, adjust));
        ASSERT_TRUE(knowEachOther());
        *reader = makeDisabledReader();
        ASSERT_NE(*reader, nullptr);
    }

    /* As takeUntil, and then what else arrives within the seconds given: nothing more is owed once they pass. */
    static std::vector<KeyedOctetsHeld> takeSettled(DDS_DataReader *reader, size_t count, double seconds)
    {
        std::vector<KeyedOctetsHeld> held = takeUntil(reader, count);
        KeyedOctets_pause(seconds);
        KeyedOctets_readOrTake(reader, true, &held);
        return held;
    }

    /* Lends the pair's fields to two sides made by the test: the type and topic on each, the writer's publisher. */
    bool lendSides(LossyParticipant (&sides)[2])
    {
        for (int i = 0; i < 2; ++i) {
            if (DDS_KeyedOctetsTypeSupport_register_type(sides[i].participant, kTqType) != DDS_RETCODE_OK)
                return false;
            sides[i].topic = DDS_DomainParticipant_create_topic(sides[i].participant, kTqTopic, kTqType,
                                                                &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            if (sides[i].topic == nullptr)
                return false;
            participants[i] = sides[i].participant;
            topics[i] = sides[i].topic;
        }
        publisher = sides[0].publisher =
            DDS_DomainParticipant_create_publisher(sides[0].participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        return publisher != nullptr;
    }

    /* The sides delete what they made: the pair's fields only lent them. */
    /*
     * The sides lent, with a subscriber on side 1, a writer on side 0 that wrote the numbers 1..count over `keys`
     * keys, and a plain reader on side 1 matched to it first: the participants then know each other, their request
     * channels too. Null, with the failing step added as a failure, where one fails.
     */
    DDS_DataWriter *lendSidesAndWrite(LossyParticipant (&sides)[2], MatchedCounts &matched, uint32_t count,
                                      uint32_t keys)
    {
        if (!lendSides(sides)) {
            ADD_FAILURE() << "lend the sides";
            return nullptr;
        }
        sides[1].subscriber =
            DDS_DomainParticipant_create_subscriber(sides[1].participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        DDS_DataWriter *writer = sides[1].subscriber != nullptr ? makeWriter(0) : nullptr;
        if (writer == nullptr) {
            ADD_FAILURE() << "make the subscriber and the writer";
            return nullptr;
        }
        for (uint32_t n = 1; n <= count; ++n) {
            if (KeyedOctets_write(writer, "k" + std::to_string(n % keys), n) != DDS_RETCODE_OK) {
                ADD_FAILURE() << "write " << n;
                return nullptr;
            }
        }
        DDS_DataReader *plain = KeyedOctets_makeReader(sides[1].subscriber, &sides[1].topic->description, &matched);
        if (plain == nullptr || !KeyedOctets_eventually([&]() { return matched.reader == 1; })) {
            ADD_FAILURE() << "match a plain reader";
            return nullptr;
        }
        return writer;
    }
    void returnSides(LossyParticipant (&sides)[2])
    {
        LoopbackParticipant_deleteGroups(participants[1], nullptr, querySubscriber);
        querySubscriber = nullptr;
        for (int i = 0; i < 2; ++i) {
            participants[i] = nullptr;
            topics[i] = nullptr;
        }
        publisher = nullptr;
        for (LossyParticipant &each : sides)
            each.destroy(factory);
    }
    /*
     * Gives lent sides back however the test ends: after an early failure the fixture's participants would otherwise
     * outlive the transports these sides own, and its teardown would use them freed.
     */
    struct LentSides {
        TwoParticipantsTopicQuery &fixture;
        LossyParticipant (&sides)[2];
        ~LentSides() { fixture.returnSides(sides); }
    };

    DDS_Subscriber *querySubscriber = nullptr;
    MatchedCounts plainMatched;
    /* The reader's TopicQueries: the service hands them to its hooks until the reader goes, in TearDown at the latest. */
    TqQuery queries[3];
    /* What the listeners of the readers a test makes count; they outlive the readers. */
    TqReaderCounts readerCounts[2];
};

/* Per query GUID's object id (0: not a TopicQuery's sample), the numbers taken on each key. */
std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> tqByQuery(const std::vector<KeyedOctetsHeld> &held)
{
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> out;
    for (const KeyedOctetsHeld &each : held) {
        if (!each.info.valid_data)
            continue;
        out[each.info.topic_query_guid.objectId][each.key].push_back(each.number);
    }
    return out;
}

/*
 * A continuous TopicQuery for the key k1 and a snapshot of all the history, both of one reader and so both tracking
 * the writer's TopicQuery session: each gets the kept samples it selects once, marked with its GUID, and not the
 * other's; later writes on k1 reach the continuous one as well as the reader, and after the continuous query is
 * withdrawn they reach only the reader, the writer publishing for no query any more.
 */
TEST_F(TwoParticipantsTopicQuery, EachQueryGetsWhatItSelectsOnceAndNothingAfterItsWithdrawal)
{
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeAndMeet(6, &writer, &reader));
    TqQuery &continuous = queries[0];
    TqQuery &snapshot = queries[1];
    ASSERT_TRUE(attach(reader, &continuous, 0x0000ab01u, "key = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000ab02u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([]() { return g_tqMatched.reader == 1; }));

    std::vector<KeyedOctetsHeld> held = takeUntil(reader, 9);
    EXPECT_TRUE(KeyedOctets_eventually([&]() { return tqActiveQueries(participants[0], writer) == 1; }))
        << "the snapshot ends, the continuous query stays";
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(reader, true, &held);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {
        {continuous.guid.objectId, {{"k1", {1, 3, 5}}}},
        {snapshot.guid.objectId, {{"k0", {2, 4, 6}}, {"k1", {1, 3, 5}}}},
    };
    EXPECT_EQ(tqByQuery(held), expected);

    held.clear();
    ASSERT_EQ(KeyedOctets_write(writer, "k1", 7), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "k0", 8), DDS_RETCODE_OK);
    held = takeSettled(reader, 3, 0.2);
    expected = {{0, {{"k0", {8}}, {"k1", {7}}}}, {continuous.guid.objectId, {{"k1", {7}}}}};
    EXPECT_EQ(tqByQuery(held), expected);

    /* Withdrawn, as its deletion does: the writer stops publishing for it. */
    ASSERT_EQ(DDS_DataReader_dispose_topic_query(reader, &continuous.query), DDS_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&]() { return tqActiveQueries(participants[0], writer) == 0; }))
        << "the cancellation reaches the writer";
    held.clear();
    ASSERT_EQ(KeyedOctets_write(writer, "k1", 9), DDS_RETCODE_OK);
    held = takeSettled(reader, 1, 0.2);
    expected = {{0, {{"k1", {9}}}}};
    EXPECT_EQ(tqByQuery(held), expected);
}

/*
 * A writer answering two TopicQueries of the reader a couple of samples a cycle, from a long history; while the
 * answers are on their way the reader's side goes away (its subscriber, or its whole participant) or the writer
 * does. Nothing crashes, and a writer that stays publishes for no TopicQuery once its reader has gone.
 */
TEST_F(TwoParticipantsTopicQuery, AnEndpointDeletedWhileAnswersAreOnTheirWayLeavesNothingBehind)
{
    enum Gone { kReaderSubscriber, kReaderParticipant, kWriter };
    const struct {
        const char *name;
        Gone gone;
    } cases[] = {
        {"the reader's subscriber", kReaderSubscriber},
        {"the reader's participant", kReaderParticipant},
        {"the writer", kWriter},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        DDS_DataWriter *writer = makeWriter(0);
        ASSERT_NE(writer, nullptr);
        for (uint32_t n = 1; n <= 300; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n % 5), n), DDS_RETCODE_OK);
        ASSERT_TRUE(knowEachOther());
        DDS_DataReader *reader = makeDisabledReader();
        ASSERT_NE(reader, nullptr);
        TqQuery &continuous = queries[0];
        TqQuery &snapshot = queries[1];
        ASSERT_TRUE(attach(reader, &continuous, 0x0000ab21u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
        ASSERT_TRUE(attach(reader, &snapshot, 0x0000ab22u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
        ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> held = takeUntil(reader, 10);
        ASSERT_GE(held.size(), 10u);
        switch (c.gone) {
        case kReaderSubscriber:
            LoopbackParticipant_deleteGroups(participants[1], nullptr, querySubscriber);
            querySubscriber = nullptr;
            break;
        case kReaderParticipant:
            LoopbackParticipant_deleteGroups(participants[1], nullptr, querySubscriber);
            querySubscriber = nullptr;
            LoopbackParticipant_deleteGroups(participants[1], nullptr, subscriber);
            subscriber = nullptr;
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[1], topics[1]), DDS_RETCODE_OK);
            topics[1] = nullptr;
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[1]), DDS_RETCODE_OK);
            participants[1] = nullptr;
            break;
        case kWriter:
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
            writer = nullptr;
            break;
        }
        if (writer != nullptr) {
            EXPECT_TRUE(KeyedOctets_eventually([&]() {
                return tqActiveQueries(participants[0], writer) == 0 && tqAcceptedQueries(participants[0], writer) == 0;
            })) << "active "
                << tqActiveQueries(participants[0], writer) << ", accepted "
                << tqAcceptedQueries(participants[0], writer);
            EXPECT_EQ(KeyedOctets_write(writer, "k1", 301), DDS_RETCODE_OK);
        } else {
            /* The reader goes on with what it took; more written elsewhere reaches it. */
            KeyedOctets_pause(0.1);
            KeyedOctets_readOrTake(reader, true, &held);
        }
    }
}

/*
 * Readers with a continuous and a snapshot TopicQuery made, answered and deleted with their subscriber, round after
 * round, beside a long-lived writer: once each reader has gone, the writer's participant holds nothing of its
 * queries (no record of a remote TopicQuery, no query accepted or being answered), as before the first round; and
 * nothing either of a last reader's query once that reader's whole participant has gone.
 */
TEST_F(TwoParticipantsTopicQuery, ReadersWhoseQueriesComeAndGoLeaveNoQueryBehind)
{
    DDS_DataWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeNumbered(6, &writer));
    ASSERT_TRUE(knowEachOther());
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participants[0]);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participants[0]);
    KeyedOctets_pause(0.3);
    const HeldMemoryTableCounts before = HeldMemory_tableCounts(presentation->database, worker);
    for (uint32_t round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        g_tqMatched.reset();
        DDS_DataReader *reader = makeDisabledReader();
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(attach(reader, &queries[0], 0x0000ac00u + 2 * round, "key = 'k1'",
                           DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
        ASSERT_TRUE(attach(reader, &queries[1], 0x0000ac01u + 2 * round, "1 = 1",
                           DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
        ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
        /* The snapshot's six and the continuous query's three. */
        EXPECT_GE(takeUntil(reader, 9).size(), 9u);
        LoopbackParticipant_deleteGroups(participants[1], nullptr, querySubscriber);
        querySubscriber = nullptr;
        for (TqQuery &each : queries)
            each = TqQuery();
        HeldMemoryTableCounts now;
        EXPECT_TRUE(KeyedOctets_eventually([&]() {
            now = HeldMemory_tableCounts(presentation->database, worker);
            return now == before && tqActiveQueries(participants[0], writer) == 0 &&
                   tqAcceptedQueries(participants[0], writer) == 0;
        })) << "active "
            << tqActiveQueries(participants[0], writer) << ", accepted " << tqAcceptedQueries(participants[0], writer)
            << "; tables " << HeldMemory_tableChanges(before, now);
        if (HasFailure())
            break;
    }
    /* A reader whose whole participant goes takes its queries along. */
    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(attach(reader, &queries[0], 0x0000ad00u, "key = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    EXPECT_GE(takeUntil(reader, 3).size(), 3u);
    EXPECT_EQ(tqRemoteQueries(participants[0]), 1);
    LoopbackParticipant_deleteGroups(participants[1], nullptr, querySubscriber);
    querySubscriber = nullptr;
    LoopbackParticipant_deleteGroups(participants[1], nullptr, subscriber);
    subscriber = nullptr;
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[1], topics[1]), DDS_RETCODE_OK);
    topics[1] = nullptr;
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[1]), DDS_RETCODE_OK);
    participants[1] = nullptr;
    queries[0] = TqQuery();
    EXPECT_TRUE(KeyedOctets_eventually([&]() {
        return tqRemoteQueries(participants[0]) == 0 && tqActiveQueries(participants[0], writer) == 0 &&
               tqAcceptedQueries(participants[0], writer) == 0;
    })) << "remote "
        << tqRemoteQueries(participants[0]) << ", active " << tqActiveQueries(participants[0], writer) << ", accepted "
        << tqAcceptedQueries(participants[0], writer);
}

/*
 * A reader's participant that falls silent (its path cut, as a killed process would leave it) with a continuous
 * TopicQuery outstanding: once its lease has run out at the writer's participant, that participant holds no record
 * of the query, and the writer accepts and answers none.
 */
TEST_F(TwoParticipantsTopicQuery, AQueryOfAParticipantWhoseLeaseRanOutGoesWithIt)
{
    deleteAll(); /* the loopback pair is not used here */
    /* Before the sides: their participants' listeners use it until the sides are given back. */
    MatchedCounts lossyMatched;
    LossyParticipant sides[2];
    LentSides lent{*this, sides};
    for (int i = 0; i < 2; ++i) {
        sides[i].withLoss = false;
        ASSERT_TRUE(sides[i].create(factory, TestDomain_for("TwoParticipantsTopicQueryLease"), 81u + (uint32_t)i,
                                    [](DDS_DomainParticipantQos &qos) {
                                        /* Held to a lease of a second, and checking the other's every 200 ms. */
                                        qos.discovery_config.participant_liveliness_lease_duration = {1, 0u};
                                        qos.discovery_config.participant_liveliness_assert_period = {0, 250000000u};
                                        qos.discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
                                    }));
    }
    DDS_DataWriter *writer = lendSidesAndWrite(sides, lossyMatched, 6, 2);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(attach(reader, &queries[0], 0x0000ae01u, "key = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    EXPECT_GE(takeUntil(reader, 3).size(), 3u);
    EXPECT_EQ(tqRemoteQueries(participants[0]), 1);
    EXPECT_EQ(tqAcceptedQueries(participants[0], writer), 1);
    sides[1].lossy->cut = true;
    EXPECT_TRUE(KeyedOctets_eventually([&]() {
        return interop::databaseTableRecords(participants[0], "remoteParticipant") == 0 &&
               tqRemoteQueries(participants[0]) == 0 && tqActiveQueries(participants[0], writer) == 0 &&
               tqAcceptedQueries(participants[0], writer) == 0;
    })) << "remote participants "
        << interop::databaseTableRecords(participants[0], "remoteParticipant") << ", remote queries "
        << tqRemoteQueries(participants[0]) << ", active " << tqActiveQueries(participants[0], writer) << ", accepted "
        << tqAcceptedQueries(participants[0], writer);
    sides[1].lossy->cut = false;
}

/*
 * Both participants behind lossy transports, the requests, the answers and the heartbeats dropped, sent twice or
 * held back at random: a snapshot TopicQuery announced once the participants know each other still gets the whole
 * kept history, each sample once, and the samples written afterwards reach the reader once each.
 */
TEST_F(TwoParticipantsTopicQuery, UnderLossTheAnswerStillCompletesOnceEach)
{
    deleteAll(); /* the loopback pair is not used here */
    /* Before the sides: their participants' listeners use it until the sides are given back. */
    MatchedCounts lossyMatched;
    LossyParticipant sides[2];
    LentSides lent{*this, sides};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(sides[i].create(factory, TestDomain_for("TwoParticipantsTopicQueryLossy"), 71u + (uint32_t)i));
    DDS_DataWriter *writer = lendSidesAndWrite(sides, lossyMatched, 40, 4);
    ASSERT_NE(writer, nullptr);

    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    TqQuery &snapshot = queries[0];
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000ab31u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held = takeUntil(reader, 40);
    EXPECT_TRUE(KeyedOctets_eventually([&]() { return tqActiveQueries(participants[0], writer) == 0; }));
    for (uint32_t n = 41; n <= 44; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n % 4), n), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> live = takeUntil(reader, 4);
    held.insert(held.end(), live.begin(), live.end());
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &held);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected;
    for (uint32_t n = 1; n <= 44; ++n)
        expected[n <= 40 ? snapshot.guid.objectId : 0]["k" + std::to_string(n % 4)].push_back(n);
    EXPECT_EQ(tqByQuery(held), expected);
}

/*
 * The reader's participant announces a TopicQuery before it has heard of the writer's: the writer's participant hears
 * it, but its own datagrams are cut until the query is in the reader's request history. Once they flow, the
 * request channel matches as a late joiner and the query, kept for it, is answered.
 */
TEST_F(TwoParticipantsTopicQuery, AQueryAnnouncedBeforeThePeerWasKnownIsAnswered)
{
    deleteAll(); /* the loopback pair is not used here */
    LossyParticipant sides[2];
    LentSides lent{*this, sides};
    const DDS_Long domain = TestDomain_for("TwoParticipantsTopicQueryLate");
    ASSERT_GE(domain, 0) << "no test domain left";
    for (int i = 0; i < 2; ++i) {
        sides[i].withLoss = false;
        ASSERT_TRUE(LossyParticipant_create(
            factory, domain, 81u + (uint32_t)i, sides[i].udpProperty, sides[i].lossy, &sides[i].participant,
            [](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
                qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
                qos.discovery_config.max_liveliness_loss_detection_period = {0, 200000000u};
            },
            [i](LossyTransport &wrapper) { wrapper.cut = i == 0; }));
    }
    ASSERT_TRUE(lendSides(sides));
    DDS_DataWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeNumbered(6, &writer));
    const MIGRtpsGuidPrefix writerSide = tqEntityGuid(DDS_DomainParticipant_as_entityI(participants[0])).prefix;
    const MIGRtpsGuidPrefix readerSide = tqEntityGuid(DDS_DomainParticipant_as_entityI(participants[1])).prefix;
    ASSERT_TRUE(KeyedOctets_eventually([&]() { return interop::holdsRemoteParticipant(participants[0], readerSide); }));

    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    TqQuery &snapshot = queries[0];
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000ab41u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    EXPECT_FALSE(interop::holdsRemoteParticipant(participants[1], writerSide))
        << "the cut let the writer's side through";
    sides[0].lossy->cut = false;

    std::vector<KeyedOctetsHeld> held = takeSettled(reader, 6, 0.2);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {
        {snapshot.guid.objectId, {{"k0", {2, 4, 6}}, {"k1", {1, 3, 5}}}}};
    EXPECT_EQ(tqByQuery(held), expected);
}

/*
 * The reader's participant is killed and made again at once under its GUID, before its lease ran out on the writer's
 * side: its new life's TopicQuery, announced on a request channel that numbers its samples from 1 again, below the
 * old life's two queries, is answered as the old life's were.
 */
TEST_F(TwoParticipantsTopicQuery, AQueryOfAParticipantRestartedUnderItsGuidIsAnswered)
{
    deleteAll(); /* the loopback pair is not used here */
    LossyParticipant sides[2];
    LentSides lent{*this, sides};
    const DDS_Long domain = TestDomain_for("TwoParticipantsTopicQueryRestart");
    ASSERT_GE(domain, 0) << "no test domain left";
    const auto make = [&](int i) {
        sides[i].withLoss = false;
        return LossyParticipant_create(
            factory, domain, 91u + (uint32_t)i, sides[i].udpProperty, sides[i].lossy, &sides[i].participant,
            [i](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.default_domain_announcement_period = DDS_DURATION_INFINITE;
                qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
                qos.discovery_config.participant_liveliness_lease_duration = {60, 0u};
                if (i == 1) {
                    qos.wire_protocol.rtps_host_id = 0x0a0b0c0du;
                    qos.wire_protocol.rtps_app_id = 0x01020304u;
                    qos.wire_protocol.rtps_instance_id = 0x21222324u;
                }
            },
            nullptr);
    };
    ASSERT_TRUE(make(0));
    ASSERT_TRUE(make(1));
    ASSERT_TRUE(lendSides(sides));
    DDS_DataWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeNumbered(6, &writer));
    const std::map<std::string, std::vector<uint32_t>> history = {{"k0", {2, 4, 6}}, {"k1", {1, 3, 5}}};

    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(attach(reader, &queries[0], 0x0000ab51u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(attach(reader, &queries[1], 0x0000ab52u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held = takeUntil(reader, 12);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {{queries[0].guid.objectId, history},
                                                                                 {queries[1].guid.objectId, history}};
    ASSERT_EQ(tqByQuery(held), expected) << "first life";
    const MIGRtpsGuidPrefix prefix = tqEntityGuid(DDS_DomainParticipant_as_entityI(participants[1])).prefix;

    /* Silent, then gone without a word, and made again at once. */
    sides[1].lossy->cut = true;
    LoopbackParticipant_deleteGroups(participants[1], nullptr, querySubscriber);
    querySubscriber = nullptr;
    sides[1].destroy(factory);
    for (TqQuery &each : queries)
        each = TqQuery();
    ASSERT_TRUE(interop::holdsRemoteParticipant(participants[0], prefix)) << "the old life is forgotten already";
    ASSERT_TRUE(make(1));
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(sides[1].participant, kTqType), DDS_RETCODE_OK);
    sides[1].topic =
        DDS_DomainParticipant_create_topic(sides[1].participant, kTqTopic, kTqType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sides[1].topic, nullptr);
    participants[1] = sides[1].participant;
    topics[1] = sides[1].topic;
    ASSERT_EQ(tqEntityGuid(DDS_DomainParticipant_as_entityI(participants[1])).prefix.instanceId, prefix.instanceId);
    reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(attach(reader, &queries[0], 0x0000ab53u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    held = takeSettled(reader, 6, 0.2);
    expected = {{queries[0].guid.objectId, history}};
    EXPECT_EQ(tqByQuery(held), expected) << "new life";
}

/* A reader that holds at most four samples, taking them as they come: the snapshot still arrives whole, once each. */
TEST_F(TwoParticipantsTopicQuery, AFullReaderGetsTheRestOfTheAnswerOnceItTakes)
{
    DDS_DataWriter *writer = makeWriter(0);
    ASSERT_NE(writer, nullptr);
    for (uint32_t n = 1; n <= 30; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n % 3), n), DDS_RETCODE_OK);
    ASSERT_TRUE(knowEachOther());
    DDS_DataReader *reader = makeDisabledReader([](DDS_DataReaderQos &qos) {
        qos.resource_limits.max_samples = 4;
        qos.resource_limits.initial_samples = 4;
        qos.resource_limits.max_samples_per_instance = 4;
    });
    ASSERT_NE(reader, nullptr);
    TqQuery &snapshot = queries[0];
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000ab41u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held = takeSettled(reader, 30, 0.2);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected;
    for (uint32_t n = 1; n <= 30; ++n)
        expected[snapshot.guid.objectId]["k" + std::to_string(n % 3)].push_back(n);
    EXPECT_EQ(tqByQuery(held), expected);
}

} // namespace

namespace {

void tqOnReaderMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<TqReaderCounts *>(data)->matched, reader, status);
}

void tqOnSampleLost(void *data, DDS_DataReader *, const DDS_SampleLostStatus *status)
{
    static_cast<TqReaderCounts *>(data)->lost = status->total_count;
}

DDS_DataReaderListener tqCountingListener(TqReaderCounts *counts)
{
    DDS_DataReaderListener listener = {};
    listener.listener_data = counts;
    listener.on_subscription_matched = tqOnReaderMatched;
    listener.on_sample_lost = tqOnSampleLost;
    return listener;
}

const DDS_StatusMask kTqCountingMask = DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_LOST_STATUS;

/*
 * Queries selecting by a parameter, beside a plain reader of the same participant matched with the same writer: each
 * query gets the kept samples of the key its parameter names, the plain reader only the live samples, and neither
 * reader counts a sample lost, the answers being for the querying reader alone.
 */
TEST_F(TwoParticipantsTopicQuery, ParametersSelectAndOnlyTheQueryingReaderGetsTheAnswer)
{
    DDS_DataWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeNumbered(6, &writer));
    TqReaderCounts &plainCounts = readerCounts[0];
    DDS_DataReaderListener plainListener = tqCountingListener(&plainCounts);
    DDS_DataReader *plain =
        KeyedOctets_makeReader(subscriber, &topics[1]->description, nullptr, {}, &plainListener, kTqCountingMask);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&]() { return plainCounts.matched.reader == 1; }));
    TqReaderCounts &queryCounts = readerCounts[1];
    DDS_DataReaderListener queryListener = tqCountingListener(&queryCounts);
    DDS_DataReader *reader = makeDisabledReader({}, &queryListener, kTqCountingMask);
    ASSERT_NE(reader, nullptr);
    TqQuery &snapshot = queries[0];
    TqQuery &continuous = queries[1];
    ASSERT_TRUE(
        attach(reader, &snapshot, 0x0000af01u, "key = %0", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT, {"'k1'"}));
    ASSERT_TRUE(
        attach(reader, &continuous, 0x0000af02u, "key = %0", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS, {"'k0'"}));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&]() { return queryCounts.matched.reader == 1; }));
    std::vector<KeyedOctetsHeld> held = takeSettled(reader, 6, 0.2);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {
        {snapshot.guid.objectId, {{"k1", {1, 3, 5}}}},
        {continuous.guid.objectId, {{"k0", {2, 4, 6}}}},
    };
    EXPECT_EQ(tqByQuery(held), expected);

    ASSERT_EQ(KeyedOctets_write(writer, "k1", 7), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "k0", 8), DDS_RETCODE_OK);
    held = takeUntil(reader, 3);
    std::vector<KeyedOctetsHeld> plainHeld = takeUntil(plain, 2);
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &held);
    KeyedOctets_readOrTake(plain, true, &plainHeld);
    expected = {{0, {{"k0", {8}}, {"k1", {7}}}}, {continuous.guid.objectId, {{"k0", {8}}}}};
    EXPECT_EQ(tqByQuery(held), expected);
    expected = {{0, {{"k0", {8}}, {"k1", {7}}}}};
    EXPECT_EQ(tqByQuery(plainHeld), expected) << "the plain reader gets no answer";
    EXPECT_EQ(plainCounts.lost, 0);
    EXPECT_EQ(queryCounts.lost, 0);
}

/*
 * A second writer made after the reader's queries were answered by the first: it matches the reader then, and its
 * samples that the continuous query selects reach it, marked with its GUID.
 */
TEST_F(TwoParticipantsTopicQuery, AWriterMadeAfterTheQueryAnswersItToo)
{
    DDS_DataWriter *first = nullptr;
    DDS_DataReader *reader = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeAndMeet(4, &first, &reader));
    TqQuery &continuous = queries[0];
    TqQuery &snapshot = queries[1];
    ASSERT_TRUE(attach(reader, &continuous, 0x0000af11u, "key = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000af12u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held = takeSettled(reader, 6, 0.2);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {
        {continuous.guid.objectId, {{"k1", {1, 3}}}},
        {snapshot.guid.objectId, {{"k0", {2, 4}}, {"k1", {1, 3}}}},
    };
    ASSERT_EQ(tqByQuery(held), expected);

    DDS_DataWriter *second = makeWriter(0);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([]() { return g_tqMatched.reader == 2; }))
        << "the query reader matches the second writer";
    EXPECT_TRUE(KeyedOctets_eventually([&]() { return tqAcceptedQueries(participants[0], second) == 2; }))
        << "accepted " << tqAcceptedQueries(participants[0], second);
    ASSERT_EQ(KeyedOctets_write(second, "k1", 101), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(second, "k0", 102), DDS_RETCODE_OK);
    held = takeSettled(reader, 3, 0.3);
    expected = {{0, {{"k0", {102}}, {"k1", {101}}}}, {continuous.guid.objectId, {{"k1", {101}}}}};
    EXPECT_EQ(tqByQuery(held), expected);
}

/*
 * A query whose expression the writer cannot compile beside one it can: the good one is answered, the bad one gets
 * nothing, and the writer counts only the good one accepted, the one it answers.
 */
TEST_F(TwoParticipantsTopicQuery, AQueryThatDoesNotCompileGetsNothingAndLeavesTheOtherAnswered)
{
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeAndMeet(4, &writer, &reader));
    TqQuery &bad = queries[0];
    TqQuery &good = queries[1];
    ASSERT_TRUE(attach(reader, &bad, 0x0000af21u, "nosuchfield = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_TRUE(attach(reader, &good, 0x0000af22u, "key = 'k0'", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held = takeSettled(reader, 2, 0.3);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {
        {good.guid.objectId, {{"k0", {2, 4}}}}};
    EXPECT_EQ(tqByQuery(held), expected);
    EXPECT_EQ(tqAcceptedQueries(participants[0], writer), 1);
    EXPECT_EQ(tqActiveQueries(participants[0], writer), 0) << "the snapshot is done, the bad query never started";
    EXPECT_EQ(tqUnderWriterArea(participants[0], writer,
                                [](const PRESPsWriter *record) {
                                    return record->statuses.serviceRequestAccepted.totalCount * 100 +
                                           record->statuses.serviceRequestAccepted.currentCount;
                                }),
              101)
        << "total count * 100 + current count";
}

/*
 * A reader whose loan holds only samples of a TopicQuery's answer lends them as much as one holding its own: neither
 * its deletion nor that of its subscriber's contents goes ahead while the loan is out, the loan still shows what it
 * lent, and once the loan is back the reader goes with its subscriber's contents.
 */
TEST_F(TwoParticipantsTopicQuery, AReaderLendingOnlyAnAnswerIsNotDeleted)
{
    DDS_DataWriter *writer = makeWriter(0);
    ASSERT_NE(writer, nullptr);
    for (uint32_t n = 1; n <= 3; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n), n), DDS_RETCODE_OK);
    ASSERT_TRUE(knowEachOther());
    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    TqQuery &snapshot = queries[0];
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000ab03u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    /* The whole answer, read (not taken) on loan. */
    ASSERT_TRUE(KeyedOctets_eventually([&]() {
        std::vector<KeyedOctetsHeld> seen;
        KeyedOctets_readOrTake(reader, false, &seen);
        return seen.size() == 3;
    }));
    ASSERT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                   nullptr, sizeof(DDS_KeyedOctets), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(count, 3);
    for (DDS_Long i = 0; i < count; ++i)
        EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&infos, i)->topic_query_guid.objectId, snapshot.guid.objectId)
            << "every sample lent is of the answer";
    EXPECT_EQ(DDS_Subscriber_delete_datareader(querySubscriber, reader), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(querySubscriber), DDS_RETCODE_PRECONDITION_NOT_MET);
    std::vector<uint32_t> numbers;
    for (DDS_Long i = 0; i < count; ++i)
        numbers.push_back(KeyedOctets_numberOf(static_cast<const DDS_KeyedOctets *>(received[i])));
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3})) << "the loan still shows what it lent";
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    /* Its TopicQuery attached, the reader goes with its subscriber's contents. */
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(querySubscriber), DDS_RETCODE_OK);
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(querySubscriber, &readers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 0);
    DDS_DataReaderSeq_finalize(&readers);
}

/*
 * A writer whose history lives in a database, which cannot offer its samples again: it accepts the reader's queries
 * and sends no answer, as a volatile writer does, rather than trying each cycle, for ever, to send what it cannot; its
 * live samples still reach the reader.
 */
TEST_F(TwoParticipantsTopicQuery, ADatabaseHistoryAcceptsQueriesWithoutRetryingAnAnswerItCannotSend)
{
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeAndMeet(6, &writer, &reader, [](DDS_DataWriterQos &qos) {
        const std::pair<const char *, const char *> properties[] = {
            {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
            {"dds.data_writer.history.odbc_plugin.builtin.dsn", OdbcTestDatabase::sqliteDsn},
        };
        for (const auto &property : properties)
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second, DDS_BOOLEAN_FALSE);
    }));
    ASSERT_TRUE(
        attach(reader, &queries[0], 0x0000b201u, "key = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(attach(reader, &queries[1], 0x0000b202u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    PresLogCapture log;
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&]() { return tqAcceptedQueries(participants[0], writer) == 2; }));
    KeyedOctets_pause(0.3);
    EXPECT_EQ(tqActiveQueries(participants[0], writer), 0) << "queries left for cycles that cannot send";
    EXPECT_FALSE(log.contains("write historical sample")) << "an answer tried and failed";
    ASSERT_EQ(KeyedOctets_write(writer, "k1", 7), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held = takeSettled(reader, 1, 0.2);
    const std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {{0, {{"k1", {7}}}}};
    EXPECT_EQ(tqByQuery(held), expected);
}

/*
 * Answers over a history holding a disposed instance, to two readers of one participant: the query over all of it
 * gets the disposed instance's sample and then its disposal, the instance shown disposed, each sample under its
 * original source timestamp and its instance's handle; the query of the alive instances gets none of the disposed
 * one; the other reader's query gets only what it selects, none of the first reader's answers.
 */
TEST_F(TwoParticipantsTopicQuery, AnswersShowTheHistorysInstanceStatesAndStampsToTheirReaderOnly)
{
    DDS_DataWriter *writer = makeWriter(0);
    ASSERT_NE(writer, nullptr);
    const DDS_Time_t stamps[] = {{100, 0}, {101, 0}, {102, 0}};
    ASSERT_EQ(KeyedOctets_write(writer, "k1", 1, &stamps[0]), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "k2", 2, &stamps[1]), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_dispose(writer, "k1"), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "k3", 3, &stamps[2]), DDS_RETCODE_OK);
    ASSERT_TRUE(knowEachOther());
    TqReaderCounts &counts = readerCounts[0];
    TqReaderCounts &otherCounts = readerCounts[1];
    const DDS_DataReaderListener listener = tqCountingListener(&counts);
    const DDS_DataReaderListener otherListener = tqCountingListener(&otherCounts);
    DDS_DataReader *reader = makeDisabledReader({}, &listener, kTqCountingMask);
    ASSERT_NE(reader, nullptr);
    DDS_DataReader *other =
        KeyedOctets_makeReader(querySubscriber, &topics[1]->description, nullptr, {}, &otherListener, kTqCountingMask);
    ASSERT_NE(other, nullptr);
    TqQuery &all = queries[0];
    TqQuery &alive = queries[1];
    TqQuery &otherQuery = queries[2];
    ASSERT_TRUE(attach(reader, &all, 0x0000b001u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(attach(reader, &alive, 0x0000b002u, "@instance_state = alive",
                       DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(attach(other, &otherQuery, 0x0000b003u, "key = 'k2'", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(&other->entity), DDS_RETCODE_OK);
    /*
     * Read, not taken, until the whole answer is in: a sample of k1 taken before its disposal arrived would rightly
     * show the instance alive.
     */
    std::vector<KeyedOctetsHeld> held;
    std::vector<KeyedOctetsHeld> otherHeld;
    KeyedOctets_eventually([&]() {
        held.clear();
        otherHeld.clear();
        KeyedOctets_readOrTake(reader, false, &held);
        KeyedOctets_readOrTake(other, false, &otherHeld);
        return held.size() >= 6 && !otherHeld.empty();
    });
    KeyedOctets_pause(0.3);
    held.clear();
    otherHeld.clear();
    KeyedOctets_readOrTake(reader, true, &held);
    KeyedOctets_readOrTake(other, true, &otherHeld);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {
        {all.guid.objectId, {{"k1", {1}}, {"k2", {2}}, {"k3", {3}}}},
        {alive.guid.objectId, {{"k2", {2}}, {"k3", {3}}}},
    };
    EXPECT_EQ(tqByQuery(held), expected);
    expected = {{otherQuery.guid.objectId, {{"k2", {2}}}}};
    EXPECT_EQ(tqByQuery(otherHeld), expected) << "the other reader gets its own answer only";

    std::map<std::string, std::string> instances; /* per key, the handle its samples showed */
    int disposals = 0;
    for (const KeyedOctetsHeld &each : held) {
        SCOPED_TRACE("query " + std::to_string(each.info.topic_query_guid.objectId) + " key " + each.key + " number " +
                     std::to_string(each.number));
        if (!each.info.valid_data) {
            EXPECT_EQ(each.info.topic_query_guid.objectId, all.guid.objectId);
            EXPECT_EQ(each.info.instance_state, kTqDisposed);
            EXPECT_EQ(KeyedOctets_handleText(each.info.instance_handle), instances["k1"]) << "k1's disposal";
            ++disposals;
            continue;
        }
        EXPECT_EQ(each.info.instance_state, each.key == "k1" ? kTqDisposed : kTqAlive);
        EXPECT_EQ(each.info.source_timestamp.sec, stamps[each.number - 1].sec);
        const std::string handle = KeyedOctets_handleText(each.info.instance_handle);
        if (instances.count(each.key) == 0)
            instances[each.key] = handle;
        EXPECT_EQ(handle, instances[each.key]) << "one instance per key across the queries";
    }
    EXPECT_EQ(disposals, 1);
    EXPECT_EQ(instances.size(), 3u);
    EXPECT_EQ(counts.lost, 0);
    EXPECT_EQ(otherCounts.lost, 0) << "the other reader's answers are none of its loss";
}

/*
 * Samples larger than a datagram, answered in fragments, and so the samples written afterwards: the snapshot and the
 * continuous query get every sample they select whole, once each, and the later samples reach the continuous query
 * as well as the reader.
 */
TEST_F(TwoParticipantsTopicQuery, FragmentedSamplesAreAnsweredWhole)
{
    deleteAll(); /* the loopback pair is not used here */
    const DDS_Long length = 5000;
    MatchedCounts plain;
    LossyParticipant sides[2];
    LentSides lent{*this, sides};
    for (int i = 0; i < 2; ++i) {
        sides[i].withLoss = false;
        sides[i].udpProperty.property.parent.message_size_max = 1400;
        ASSERT_TRUE(sides[i].create(factory, TestDomain_for("TwoParticipantsTopicQuery"), 101u + (uint32_t)i,
                                    [](DDS_DomainParticipantQos &qos) {
                                        DDS_PropertyQosPolicyHelper_add_property(
                                            &qos.property, "dds.builtin_type.keyed_octets.max_size", "8192",
                                            DDS_BOOLEAN_FALSE);
                                    }));
    }
    ASSERT_TRUE(lendSides(sides));
    sides[1].subscriber =
        DDS_DomainParticipant_create_subscriber(sides[1].participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(sides[1].subscriber, nullptr);
    /* Fragments of a reliable sample leave from the publisher's thread. */
    DDS_DataWriter *writer =
        makeWriter(0, [](DDS_DataWriterQos &qos) { qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS; });
    ASSERT_NE(writer, nullptr);
    for (uint32_t n = 1; n <= 12; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n % 3), n, nullptr, length), DDS_RETCODE_OK);
    DDS_DataReader *plainReader = KeyedOctets_makeReader(sides[1].subscriber, &sides[1].topic->description, &plain);
    ASSERT_TRUE(plainReader != nullptr && KeyedOctets_eventually([&]() { return plain.reader == 1; }));
    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    TqQuery &snapshot = queries[0];
    TqQuery &continuous = queries[1];
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000b101u, "key = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(attach(reader, &continuous, 0x0000b102u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held;
    KeyedOctets_eventually([&]() {
        KeyedOctets_readOrTake(reader, true, &held, length);
        return held.size() >= 16;
    });
    for (uint32_t n = 13; n <= 16; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n % 3), n, nullptr, length), DDS_RETCODE_OK);
    KeyedOctets_eventually([&]() {
        KeyedOctets_readOrTake(reader, true, &held, length);
        return held.size() >= 24;
    });
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &held, length);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected;
    for (uint32_t n = 1; n <= 16; ++n) {
        const std::string key = "k" + std::to_string(n % 3);
        expected[continuous.guid.objectId][key].push_back(n);
        if (key == "k1" && n <= 12)
            expected[snapshot.guid.objectId][key].push_back(n);
        if (n > 12)
            expected[0][key].push_back(n);
    }
    EXPECT_EQ(tqByQuery(held), expected) << "a number 4294967295 is a sample not as written";
}

/*
 * A keep-last history whose samples are replaced while its answers are on their way, the writer writing faster than
 * it answers: each query gets every sample at most once and in order within its instance, the snapshot ends with
 * samples of the history it was asked of, the continuous query ends up with the last sample of every instance, and
 * the reader takes every live sample once.
 */
TEST_F(TwoParticipantsTopicQuery, AKeepLastHistoryReplacedUnderwayAnswersEachSampleOnceInOrder)
{
    const uint32_t keys = 20;
    const uint32_t kept = 40;
    const uint32_t written = 200;
    DDS_DataWriter *writer = makeWriter(2);
    ASSERT_NE(writer, nullptr);
    uint32_t n = 1;
    for (; n <= kept; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n % keys), n), DDS_RETCODE_OK);
    ASSERT_TRUE(knowEachOther());
    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    TqQuery &snapshot = queries[0];
    TqQuery &continuous = queries[1];
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000b201u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(attach(reader, &continuous, 0x0000b202u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    /*
     * The queries reach the writer on a channel of their own: a sample written before the writer had them is in the
     * history they are asked of, and one written before it matched the reader reaches the reader through them alone.
     * Their first answers show they arrived and the reader is matched.
     */
    std::vector<KeyedOctetsHeld> held;
    ASSERT_TRUE(KeyedOctets_eventually([&]() {
        KeyedOctets_readOrTake(reader, true, &held);
        const std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> answered = tqByQuery(held);
        return g_tqMatched.reader == 1 && answered.count(snapshot.guid.objectId) != 0 &&
               answered.count(continuous.guid.objectId) != 0;
    })) << "both queries answered before the writer writes on";
    for (; n <= written; ++n) {
        ASSERT_EQ(KeyedOctets_write(writer, "k" + std::to_string(n % keys), n), DDS_RETCODE_OK);
        usleep(1000);
        KeyedOctets_readOrTake(reader, true, &held);
    }
    EXPECT_TRUE(KeyedOctets_eventually([&]() {
        KeyedOctets_readOrTake(reader, true, &held);
        const std::map<std::string, std::vector<uint32_t>> answered = tqByQuery(held)[continuous.guid.objectId];
        bool lastOfEach = answered.size() == keys;
        for (const auto &each : answered)
            lastOfEach = lastOfEach && each.second.back() > written - keys;
        return tqActiveQueries(participants[0], writer) == 1 && lastOfEach;
    })) << "the snapshot ends and the continuous query gets the last sample of each key";
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &held);
    const std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> byQuery = tqByQuery(held);
    for (const auto &query : byQuery) {
        SCOPED_TRACE("query " + std::to_string(query.first));
        for (const auto &key : query.second) {
            for (size_t i = 1; i < key.second.size(); ++i)
                EXPECT_LT(key.second[i - 1], key.second[i]) << key.first << ": again or out of order";
            if (query.first == snapshot.guid.objectId)
                EXPECT_LE(key.second.back(), kept) << key.first << ": a sample written after the snapshot was asked";
        }
    }
    size_t live = 0;
    const auto found = byQuery.find(0);
    if (found != byQuery.end())
        for (const auto &key : found->second)
            live += key.second.size();
    /* The first live write may come before the reader's match is complete on the writer's side. */
    EXPECT_GE(live, (size_t)(written - kept - 1));
}

/*
 * A plain reader in a third participant, matched with the writer that answers another participant's queries: it
 * takes only the live samples, once each, and counts none of the answers lost.
 */
TEST_F(TwoParticipantsTopicQuery, AReaderOfAThirdParticipantGetsNoAnswerAndCountsNoLoss)
{
    DDS_DataWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeNumbered(6, &writer));
    DDS_DomainParticipant *third =
        LoopbackParticipant_createDiscovering(factory, TestDomain_for("TwoParticipantsTopicQuery"));
    ASSERT_NE(third, nullptr);
    struct Third {
        DDS_DomainParticipantFactory *factory;
        DDS_DomainParticipant *participant;
        DDS_Topic *topic = nullptr;
        DDS_Subscriber *subscriber = nullptr;
        ~Third()
        {
            LoopbackParticipant_deleteGroups(participant, nullptr, subscriber);
            if (topic != nullptr)
                EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
    } gone{factory, third};
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(third, kTqType), DDS_RETCODE_OK);
    gone.topic = DDS_DomainParticipant_create_topic(third, kTqTopic, kTqType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(gone.topic, nullptr);
    gone.subscriber = DDS_DomainParticipant_create_subscriber(third, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(gone.subscriber, nullptr);
    TqReaderCounts &thirdCounts = readerCounts[0];
    const DDS_DataReaderListener listener = tqCountingListener(&thirdCounts);
    DDS_DataReader *bystander =
        KeyedOctets_makeReader(gone.subscriber, &gone.topic->description, nullptr, {}, &listener, kTqCountingMask);
    ASSERT_NE(bystander, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&]() { return thirdCounts.matched.reader == 1; }));
    ASSERT_TRUE(knowEachOther());
    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    TqQuery &snapshot = queries[0];
    TqQuery &continuous = queries[1];
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000b301u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_TRUE(attach(reader, &continuous, 0x0000b302u, "key = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held = takeUntil(reader, 9);
    ASSERT_EQ(KeyedOctets_write(writer, "k1", 7), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> bystanderHeld = takeUntil(bystander, 1);
    held = takeUntil(reader, 2);
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(bystander, true, &bystanderHeld);
    KeyedOctets_readOrTake(reader, true, &held);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {
        {0, {{"k1", {7}}}}, {continuous.guid.objectId, {{"k1", {7}}}}};
    EXPECT_EQ(tqByQuery(held), expected);
    expected = {{0, {{"k1", {7}}}}};
    EXPECT_EQ(tqByQuery(bystanderHeld), expected);
    EXPECT_EQ(thirdCounts.lost, 0);
}

/*
 * A continuous query whose kept samples were answered, over a writer that then keeps writing, more often than its
 * TopicQuery publication period: the query gets the new samples while the writer writes, not only once it pauses.
 * The writes go on until ten new samples reached the query or the bound passes.
 */
TEST_F(TwoParticipantsTopicQuery, AWriterThatKeepsWritingStillAnswersWhileItWrites)
{
    DDS_DataWriter *writer = makeWriter(0);
    ASSERT_NE(writer, nullptr);
    const uint32_t kept = 4;
    uint32_t n = 1;
    for (; n <= kept; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k1", n), DDS_RETCODE_OK);
    ASSERT_TRUE(knowEachOther());
    DDS_DataReader *reader = makeDisabledReader();
    ASSERT_NE(reader, nullptr);
    TqQuery &continuous = queries[0];
    ASSERT_TRUE(attach(reader, &continuous, 0x0000b402u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held;
    const auto answered = [&]() {
        const std::map<std::string, std::vector<uint32_t>> byKey = tqByQuery(held)[continuous.guid.objectId];
        const auto found = byKey.find("k1");
        return found != byKey.end() ? found->second.size() : (size_t)0;
    };
    ASSERT_TRUE(KeyedOctets_eventually([&]() {
        KeyedOctets_readOrTake(reader, true, &held);
        return answered() >= kept;
    }));
    /* A write every 2 ms: five in each 10 ms publication period. */
    const double until = TestClock_seconds() + kKeyedOctetsBound;
    while (answered() < kept + 10 && TestClock_seconds() < until) {
        ASSERT_EQ(KeyedOctets_write(writer, "k1", n), DDS_RETCODE_OK);
        ++n;
        usleep(2000);
        KeyedOctets_readOrTake(reader, true, &held);
    }
    EXPECT_GE(answered(), kept + 10) << "the continuous query got " << answered() - kept << " of " << n - 1 - kept
                                     << " samples written";
}

/*
 * A reader in the writer's own participant, with a continuous and a snapshot TopicQuery: each gets the kept samples it
 * selects once, marked with its GUID, the continuous one the later writes too, as a reader of another participant
 * does; once the reader's subscriber has gone, the participant holds nothing of the queries.
 */
TEST_F(TwoParticipantsTopicQuery, AReaderOfTheWritersOwnParticipantGetsItsAnswers)
{
    DDS_DataWriter *writer = nullptr;
    ASSERT_NO_FATAL_FAILURE(writeNumbered(6, &writer));
    DDS_SubscriberQos qos;
    DDS_SubscriberQos_initialize(&qos);
    DDS_DomainParticipant_get_default_subscriber_qos(participants[0], &qos);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *local = DDS_DomainParticipant_create_subscriber(participants[0], &qos, nullptr, 0);
    DDS_SubscriberQos_finalize(&qos);
    ASSERT_NE(local, nullptr);
    ASSERT_EQ(DDS_Entity_enable(&local->entity), DDS_RETCODE_OK);
    DDS_DataReader *reader = KeyedOctets_makeReader(local, &topics[0]->description, &g_tqMatched);
    ASSERT_NE(reader, nullptr);
    TqQuery &continuous = queries[0];
    TqQuery &snapshot = queries[1];
    ASSERT_TRUE(attach(reader, &continuous, 0x0000b301u, "key = 'k1'", DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS));
    ASSERT_TRUE(attach(reader, &snapshot, 0x0000b302u, "1 = 1", DDS_TOPIC_QUERY_SELECTION_KIND_HISTORY_SNAPSHOT));
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([]() { return g_tqMatched.reader == 1; }));
    std::vector<KeyedOctetsHeld> held = takeSettled(reader, 9, 0.3);
    std::map<uint32_t, std::map<std::string, std::vector<uint32_t>>> expected = {
        {continuous.guid.objectId, {{"k1", {1, 3, 5}}}},
        {snapshot.guid.objectId, {{"k0", {2, 4, 6}}, {"k1", {1, 3, 5}}}},
    };
    EXPECT_EQ(tqByQuery(held), expected);

    held.clear();
    ASSERT_EQ(KeyedOctets_write(writer, "k1", 7), DDS_RETCODE_OK);
    held = takeSettled(reader, 2, 0.2);
    expected = {{0, {{"k1", {7}}}}, {continuous.guid.objectId, {{"k1", {7}}}}};
    EXPECT_EQ(tqByQuery(held), expected);

    LoopbackParticipant_deleteGroups(participants[0], nullptr, local);
    for (TqQuery &each : queries)
        each = TqQuery();
    EXPECT_TRUE(KeyedOctets_eventually([&]() {
        return tqRemoteQueries(participants[0]) == 0 && tqActiveQueries(participants[0], writer) == 0 &&
               tqAcceptedQueries(participants[0], writer) == 0;
    })) << "remote "
        << tqRemoteQueries(participants[0]) << ", active " << tqActiveQueries(participants[0], writer) << ", accepted "
        << tqAcceptedQueries(participants[0], writer);
}

} // namespace
