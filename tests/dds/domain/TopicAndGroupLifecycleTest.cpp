#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BuiltinLogCapture.h"
#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/Entity.h"
#include "support/TestDomain.h"
#include "support/Watchdog.h"

/*
 * The order in which an application enables what a participant that does not enable its entities made: groups,
 * topics and endpoints, each enabled by its own call, in any order the rules allow.
 */
namespace topic_and_group_lifecycle_test {
namespace {

const char *const kLifecycleType = "DDS::KeyedOctets";

/* A loopback participant without discovery that makes its entities disabled; null when it cannot be made. */
DDS_DomainParticipant *manualParticipant(DDS_DomainParticipantFactory *factory, DDS_Long domain)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeQos(factory, {}, &qos);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    return KeyedOctets_createParticipant(factory, domain, &qos, kLifecycleType);
}

bool enabled(DDS_Entity *entity)
{
    return DDS_Entity_is_enabledI(entity) != 0;
}

/*
 * A publisher and a subscriber enabled while one of their endpoints' topics is still disabled: the groups are enabled
 * and say so, the endpoints of the enabled topic are enabled with them, those of the disabled one wait (a reader of a
 * content-filtered topic of it too), and their own enables are refused as such until their topic is enabled; then
 * they are enabled by their own call, match and pass a sample, the filtered reader only the one its filter passes.
 */
TEST(TopicAndGroupLifecycle, GroupsEnabledBeforeATopicLeaveItsEndpointsWaitingForIt)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TopicAndGroupLifecycle");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *participant = manualParticipant(factory, domain);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *waiting =
        DDS_DomainParticipant_create_topic(participant, "Waiting", kLifecycleType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *ready =
        DDS_DomainParticipant_create_topic(participant, "Ready", kLifecycleType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(waiting != nullptr && ready != nullptr);
    ASSERT_EQ(DDS_Entity_enable(&ready->entity), DDS_RETCODE_OK);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    MatchedCounts waitingCounts, readyCounts;
    DDS_DataWriter *waitingWriter = KeyedOctets_makeReliableWriter(publisher, waiting, &waitingCounts);
    DDS_DataWriter *readyWriter = KeyedOctets_makeReliableWriter(publisher, ready, &readyCounts);
    DDS_DataReader *waitingReader = KeyedOctets_makeReader(subscriber, &waiting->description, &waitingCounts);
    DDS_DataReader *readyReader = KeyedOctets_makeReader(subscriber, &ready->description, &readyCounts);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant, "WaitingFiltered", waiting, "key = 'b'", &parameters, "DDSSQL");
    ASSERT_NE(filtered, nullptr);
    MatchedCounts filteredCounts;
    DDS_DataReader *filteredReader = KeyedOctets_makeReader(subscriber, &filtered->description, &filteredCounts);
    ASSERT_TRUE(waitingWriter != nullptr && readyWriter != nullptr && waitingReader != nullptr &&
                readyReader != nullptr && filteredReader != nullptr);

    EXPECT_EQ(DDS_Entity_enable(&publisher->entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(&subscriber->entity), DDS_RETCODE_OK);
    const struct {
        const char *what;
        DDS_Entity *entity;
        bool enabled;
    } states[] = {
        {"publisher", &publisher->entity, true},
        {"subscriber", &subscriber->entity, true},
        {"writer of the enabled topic", &readyWriter->entity, true},
        {"reader of the enabled topic", &readyReader->entity, true},
        {"writer of the disabled topic", &waitingWriter->entity, false},
        {"reader of the disabled topic", &waitingReader->entity, false},
        {"reader of a content-filtered topic of the disabled topic", &filteredReader->entity, false},
    };
    for (const auto &state : states) {
        EXPECT_EQ(enabled(state.entity), state.enabled) << state.what;
    }
    {
        DdsLogCapture log;
        for (DDS_Entity *entity : {&waitingWriter->entity, &waitingReader->entity, &filteredReader->entity}) {
            EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_PRECONDITION_NOT_MET) << "its topic still waits";
            EXPECT_FALSE(enabled(entity));
        }
        EXPECT_TRUE(log.contains("associated topic is not enabled")) << log.output();
    }
    EXPECT_TRUE(KeyedOctets_eventually([&] { return readyCounts.both(1); }));

    ASSERT_EQ(DDS_Entity_enable(&waiting->entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(&waitingWriter->entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(&waitingReader->entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(&filteredReader->entity), DDS_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return waitingCounts.writer == 2 && waitingCounts.reader == 1; }))
        << waitingCounts.writer << " " << waitingCounts.reader;
    EXPECT_TRUE(KeyedOctets_eventually([&] { return filteredCounts.reader == 1; }));
    EXPECT_EQ(KeyedOctets_write(waitingWriter, "a", 1), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_write(waitingWriter, "b", 2), DDS_RETCODE_OK);
    const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(waitingReader, 2);
    ASSERT_EQ(took.size(), 2u);
    EXPECT_EQ(took[0].number, 1u);
    const std::vector<KeyedOctetsHeld> passed = KeyedOctets_takeUntil(filteredReader, 1);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].key, "b");
    EXPECT_EQ(passed[0].number, 2u);

    LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, ready), DDS_RETCODE_OK);
    LoopbackParticipant_deleteWith(factory, participant, nullptr, nullptr, waiting);
}

/* The factory's QoS with its entity factory as given, put back however the test ends. */
struct FactoryAutoenable {
    DDS_DomainParticipantFactory *factory;
    DDS_DomainParticipantFactoryQos saved = DDS_DomainParticipantFactoryQos_INITIALIZER;
    bool changed = false;

    FactoryAutoenable(DDS_DomainParticipantFactory *f, bool autoenable) : factory(f)
    {
        DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
        changed = DDS_DomainParticipantFactoryQos_copy(&saved, &factory->qos) == DDS_RETCODE_OK &&
                  DDS_DomainParticipantFactoryQos_copy(&qos, &factory->qos) == DDS_RETCODE_OK;
        qos.entity_factory.autoenable_created_entities = autoenable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        changed = changed && DDS_DomainParticipantFactory_set_qos(factory, &qos) == DDS_RETCODE_OK;
        DDS_DomainParticipantFactoryQos_finalize(&qos);
    }
    ~FactoryAutoenable()
    {
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &saved), DDS_RETCODE_OK);
        DDS_DomainParticipantFactoryQos_finalize(&saved);
    }
};

/*
 * A factory that does not enable its participants: the participant and everything made in it are disabled, with their
 * handles already, and nothing under it can be enabled. Enabling the participant enables what it holds only when its
 * own entity factory says so (then its groups enable their endpoints); otherwise each is enabled by its own call, from
 * the top down. Either way the handles stay, and the participant's writer and reader match and pass a sample.
 */
TEST(TopicAndGroupLifecycle, ADisabledParticipantEnablesWhatItHoldsOnlyWhenItsFactoryPolicySaysSo)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TopicAndGroupLifecycle");
    ASSERT_GE(domain, 0) << "no test domain left";
    FactoryAutoenable disabledParticipants(factory, false);
    ASSERT_TRUE(disabledParticipants.changed);
    for (const bool participantAutoenables : {true, false}) {
        SCOPED_TRACE(participantAutoenables ? "the participant enables what it holds"
                                            : "the participant enables nothing it holds");
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeQos(factory, {}, &qos);
        qos.entity_factory.autoenable_created_entities = participantAutoenables ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DDS_DomainParticipant *participant = KeyedOctets_createParticipant(factory, domain, &qos, kLifecycleType);
        ASSERT_NE(participant, nullptr);
        DDS_Entity *participantEntity = DDS_DomainParticipant_as_entityI(participant);
        EXPECT_FALSE(enabled(participantEntity));
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Keyed", kLifecycleType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_TRUE(topic != nullptr && publisher != nullptr && subscriber != nullptr);
        MatchedCounts counts;
        DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &counts);
        DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &counts);
        ASSERT_TRUE(writer != nullptr && reader != nullptr);
        DDS_Entity *const contained[] = {&topic->entity, &publisher->entity, &subscriber->entity, &writer->entity,
                                         &reader->entity};
        std::vector<DDS_InstanceHandle_t> handles;
        for (DDS_Entity *entity : {participantEntity, &topic->entity, &publisher->entity, &subscriber->entity,
                                   &writer->entity, &reader->entity}) {
            const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
            EXPECT_FALSE(DDS_InstanceHandle_equalsI(&handle, &DDS_HANDLE_NIL)) << "a disabled entity has its handle";
            handles.push_back(handle);
        }
        {
            DdsLogCapture log;
            for (DDS_Entity *entity : contained) {
                EXPECT_FALSE(enabled(entity));
                EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_PRECONDITION_NOT_MET) << "its parent is disabled";
                EXPECT_FALSE(enabled(entity));
            }
        }
        EXPECT_EQ(DDS_Entity_enable(participantEntity), DDS_RETCODE_OK);
        EXPECT_TRUE(enabled(participantEntity));
        for (DDS_Entity *entity : contained) {
            EXPECT_EQ(enabled(entity), participantAutoenables);
        }
        for (DDS_Entity *entity : contained) {
            EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_OK);
        }
        size_t i = 0;
        for (DDS_Entity *entity : {participantEntity, &topic->entity, &publisher->entity, &subscriber->entity,
                                   &writer->entity, &reader->entity}) {
            const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(entity);
            EXPECT_TRUE(DDS_InstanceHandle_equalsI(&handle, &handles[i++])) << "enabling keeps the handle";
        }
        EXPECT_TRUE(KeyedOctets_eventually([&] { return counts.both(1); }));
        EXPECT_EQ(KeyedOctets_write(writer, "a", 7), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].number, 7u);
        LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
    }
}

/* Two discovering participants with a topic of each name on each side, and the groups the test makes. */
struct TwoSides {
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participants[2] = {};
    DDS_Topic *topics[2][3] = {};
    DDS_Publisher *publishers[2] = {};
    DDS_Subscriber *subscribers[2] = {};

    ~TwoSides()
    {
        for (int i = 0; i < 2; ++i) {
            if (participants[i] == nullptr) {
                continue;
            }
            LoopbackParticipant_deleteGroups(participants[i], publishers[i], subscribers[i]);
            for (DDS_Topic *topic : topics[i]) {
                if (topic != nullptr) {
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topic), DDS_RETCODE_OK);
                }
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[i]), DDS_RETCODE_OK);
        }
    }
};

/*
 * Between two discovering participants: a writer made in a publisher that does not enable what it makes, and a reader
 * made likewise on the other side, are neither announced nor matched while disabled, though the other side's enabled
 * reader and writer of their topics are there and the two participants know each other; once enabled they match and
 * pass samples. Deleting what their groups contain while the other side keeps writing to the reader takes both away
 * on the other side too, and the writer that went on writing is left with no match.
 */
TEST(TopicAndGroupLifecycle, DisabledEndpointsAreMatchedRemotelyOnlyOnceEnabledAndLeaveWithTheirGroupsContents)
{
    Watchdog watchdog(240, "DisabledEndpointsAreMatchedRemotelyOnlyOnceEnabledAndLeaveWithTheirGroupsContents");
    /* Before the sides: the endpoints' listeners hear their deletion. */
    MatchedCounts probe, writerSide, readerSide;
    TwoSides sides;
    sides.factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TopicAndGroupLifecycleTwoSides");
    ASSERT_GE(domain, 0) << "no test domain left";
    /* The probe pair's, the disabled writer's and the disabled reader's. */
    const char *const names[3] = {"Probe", "ManualWriter", "ManualReader"};
    for (int i = 0; i < 2; ++i) {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(sides.factory, &qos);
        sides.participants[i] = KeyedOctets_createParticipant(sides.factory, domain, &qos, kLifecycleType);
        ASSERT_NE(sides.participants[i], nullptr);
        for (int t = 0; t < 3; ++t) {
            sides.topics[i][t] = DDS_DomainParticipant_create_topic(sides.participants[i], names[t], kLifecycleType,
                                                                    &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(sides.topics[i][t], nullptr);
        }
    }
    /* Side 0 writes, side 1 reads: the probe pair tells that the two sides know each other's endpoints. */
    sides.publishers[0] =
        DDS_DomainParticipant_create_publisher(sides.participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    sides.subscribers[1] =
        DDS_DomainParticipant_create_subscriber(sides.participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_PublisherQos publisherQos = DDS_PublisherQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(sides.participants[0], &publisherQos), DDS_RETCODE_OK);
    publisherQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Publisher *manualPublisher =
        DDS_DomainParticipant_create_publisher(sides.participants[0], &publisherQos, nullptr, 0);
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_SubscriberQos subscriberQos = DDS_SubscriberQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(sides.participants[1], &subscriberQos), DDS_RETCODE_OK);
    subscriberQos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *manualSubscriber =
        DDS_DomainParticipant_create_subscriber(sides.participants[1], &subscriberQos, nullptr, 0);
    DDS_SubscriberQos_finalize(&subscriberQos);
    ASSERT_TRUE(sides.publishers[0] != nullptr && sides.subscribers[1] != nullptr && manualPublisher != nullptr &&
                manualSubscriber != nullptr);
    DDS_DataWriter *probeWriter = KeyedOctets_makeReliableWriter(sides.publishers[0], sides.topics[0][0], &probe);
    DDS_DataReader *probeReader =
        KeyedOctets_makeReader(sides.subscribers[1], &sides.topics[1][0]->description, &probe);
    /* Each disabled endpoint has an enabled one of its topic on the other side. */
    DDS_DataWriter *manualWriter = KeyedOctets_makeReliableWriter(manualPublisher, sides.topics[0][1], &writerSide);
    DDS_DataReader *enabledReader =
        KeyedOctets_makeReader(sides.subscribers[1], &sides.topics[1][1]->description, &writerSide);
    DDS_DataReader *manualReader =
        KeyedOctets_makeReader(manualSubscriber, &sides.topics[1][2]->description, &readerSide);
    DDS_DataWriter *enabledWriter =
        KeyedOctets_makeReliableWriter(sides.publishers[0], sides.topics[0][2], &readerSide);
    ASSERT_TRUE(probeWriter != nullptr && probeReader != nullptr && manualWriter != nullptr &&
                enabledReader != nullptr && manualReader != nullptr && enabledWriter != nullptr);
    ASSERT_FALSE(enabled(&manualWriter->entity));
    ASSERT_FALSE(enabled(&manualReader->entity));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return probe.both(1); })) << "the sides never met";
    /* Announcements go out together: a second of the probe's match lets a wrong one arrive too. */
    KeyedOctets_pause(1);
    EXPECT_EQ(writerSide.reader, 0) << "a reader matched a disabled writer";
    EXPECT_EQ(readerSide.writer, 0) << "a writer matched a disabled reader";

    ASSERT_EQ(DDS_Entity_enable(&manualWriter->entity), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(&manualReader->entity), DDS_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return writerSide.both(1) && readerSide.both(1); }))
        << writerSide.writer << " " << writerSide.reader << " " << readerSide.writer << " " << readerSide.reader;
    EXPECT_EQ(KeyedOctets_write(manualWriter, "m", 1), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_takeUntil(enabledReader, 1).size(), 1u);
    EXPECT_EQ(KeyedOctets_write(enabledWriter, "e", 2), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_takeUntil(manualReader, 1).size(), 1u);

    std::atomic<bool> writing{true};
    std::atomic<int> writeFailures{0};
    std::thread writer([&] {
        for (uint32_t n = 3; writing; ++n) {
            if (KeyedOctets_write(enabledWriter, "e", n) != DDS_RETCODE_OK) {
                ++writeFailures;
            }
            usleep(500);
        }
    });
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(manualSubscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(manualPublisher), DDS_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return readerSide.writer == 0 && writerSide.reader == 0; }))
        << "the other side still matches " << readerSide.writer << " and " << writerSide.reader;
    writing = false;
    writer.join();
    EXPECT_EQ(writeFailures, 0);
    EXPECT_TRUE(probe.both(1)) << "the probe pair stays matched";
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(sides.participants[1], manualSubscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(sides.participants[0], manualPublisher), DDS_RETCODE_OK);
}

/* A loan of everything a reader holds, read and kept until given back. */
struct HeldLoan {
    DDS_DataReader *reader = nullptr;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **received = nullptr;
    DDS_Long count = 0;

    DDS_ReturnCode_t lend(DDS_DataReader *from)
    {
        reader = from;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        return DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                    nullptr, sizeof(DDS_KeyedOctets), -1, DDS_ANY_STATE_MASK,
                                                    DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
    }
    DDS_ReturnCode_t giveBack()
    {
        const DDS_ReturnCode_t result = DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
        DDS_SampleInfoSeq_finalize(&infos);
        return result;
    }
};

DDS_Long readerCount(DDS_Subscriber *subscriber)
{
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    const DDS_Long count = DDS_Subscriber_get_all_datareaders(subscriber, &readers) == DDS_RETCODE_OK
                               ? DDS_DataReaderSeq_get_length(&readers)
                               : -1;
    DDS_DataReaderSeq_finalize(&readers);
    return count;
}

/*
 * Deleting a subscriber's readers while one of them lends samples is refused, and refused whole: every reader stays,
 * matched and reading, the loan still holds its sample, and the writer keeps its matches. Once the loan is given back
 * the deletion takes them all and the writer is left with none.
 */
TEST(TopicAndGroupLifecycle, DeletingReadersRefusedForALoanLeavesEveryReader)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TopicAndGroupLifecycle");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *participant = LoopbackParticipant_create(factory, domain, {});
    ASSERT_NE(participant, nullptr);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kLifecycleType), DDS_RETCODE_OK);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(participant, "Keyed", kLifecycleType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(topic != nullptr && publisher != nullptr && subscriber != nullptr);
    const int kReaders = 3;
    MatchedCounts writerCounts;
    MatchedCounts readerCounts[kReaders];
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &writerCounts);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *readers[kReaders] = {};
    for (int i = 0; i < kReaders; ++i) {
        readers[i] = KeyedOctets_makeReader(subscriber, &topic->description, &readerCounts[i]);
        ASSERT_NE(readers[i], nullptr);
    }
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerCounts.writer == kReaders; }));
    ASSERT_EQ(KeyedOctets_write(writer, "a", 1), DDS_RETCODE_OK);
    /* The middle reader lends: the readers before and after it in the group are the ones a partial deletion takes. */
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return LoanedSamples_readOrTake<DDS_KeyedOctets>(readers[1], false,
                                                         [](const DDS_KeyedOctets *, const DDS_SampleInfo &) {});
    }));
    HeldLoan loan;
    ASSERT_EQ(loan.lend(readers[1]), DDS_RETCODE_OK);
    ASSERT_EQ(loan.count, 1);
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
    EXPECT_EQ(readerCount(subscriber), kReaders) << "a refused deletion deletes none";
    EXPECT_EQ(writerCounts.writer, kReaders) << "the writer keeps its matches";
    EXPECT_EQ(KeyedOctets_numberOf(static_cast<const DDS_KeyedOctets *>(loan.received[0])), 1u)
        << "the loan still holds its sample";
    ASSERT_EQ(KeyedOctets_write(writer, "a", 2), DDS_RETCODE_OK);
    for (int i : {0, 2}) {
        EXPECT_EQ(KeyedOctets_takeUntil(readers[i], 2).size(), 2u) << "reader " << i << " reads on";
    }
    EXPECT_EQ(loan.giveBack(), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(readerCount(subscriber), 0);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return writerCounts.writer == 0; }));
    LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
}

/*
 * A participant with discovery (so with its builtin topics) is refused deletion while it holds a topic of the
 * application, alone or with a writer and a reader in its implicit groups, and refused whole: its writer and reader
 * (made after the refusal when there were none) still match and pass a sample. Once they and the topic are deleted,
 * so is the participant, its implicit groups with it.
 */
TEST(TopicAndGroupLifecycle, AParticipantHoldingATopicIsRefusedDeletionWhole)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TopicAndGroupLifecycle");
    ASSERT_GE(domain, 0) << "no test domain left";
    for (const bool endpointsFirst : {false, true}) {
        SCOPED_TRACE(endpointsFirst ? "a writer and a reader in the implicit groups" : "a topic alone");
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        DDS_DomainParticipant *participant = KeyedOctets_createParticipant(factory, domain, &qos, kLifecycleType);
        ASSERT_NE(participant, nullptr);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Keyed", kLifecycleType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        MatchedCounts counts;
        DDS_DataWriter *writer = nullptr;
        DDS_DataReader *reader = nullptr;
        const auto makeEndpoints = [&] {
            writer = KeyedOctets_makeReliableWriter(DDS_DomainParticipant_get_implicit_publisher(participant), topic,
                                                    &counts);
            reader = KeyedOctets_makeReader(DDS_DomainParticipant_get_implicit_subscriber(participant),
                                            &topic->description, &counts);
        };
        if (endpointsFirst) {
            makeEndpoints();
            ASSERT_TRUE(writer != nullptr && reader != nullptr);
        }
        {
            DdsLogCapture log;
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant),
                      DDS_RETCODE_PRECONDITION_NOT_MET);
        }
        if (!endpointsFirst) {
            makeEndpoints();
            ASSERT_TRUE(writer != nullptr && reader != nullptr);
        }
        EXPECT_TRUE(KeyedOctets_eventually([&] { return counts.both(1); }));
        EXPECT_EQ(KeyedOctets_write(writer, "a", 5), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].number, 5u);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(DDS_DomainParticipant_get_implicit_publisher(participant), writer),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(DDS_DomainParticipant_get_implicit_subscriber(participant), reader),
                  DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

} // namespace
} // namespace topic_and_group_lifecycle_test
