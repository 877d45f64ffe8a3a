/*
 * QoS changed on enabled entities between two of our participants over UDPv4 loopback, with the default discovery:
 * what the side that changed does, and what the other side sees of it. A publisher's or subscriber's partition moved
 * away unmatches both sides and keeps samples from crossing, moved back it matches again (a transient-local writer
 * delivering what it kept, a volatile one only what comes after); a deadline changed so that it no longer satisfies
 * the other side unmatches with the incompatible-QoS statuses naming the deadline, changed back it matches again;
 * the changeable values (user data, group data, deadline, latency budget, lifespan, ownership strength, time-based
 * filter) reach the other side's record of the endpoint; immutable ones are refused, the endpoint left as it was.
 * User or group data set back to none is none on the other side too, and a participant's properties changed reach
 * the other participant when they are to be propagated, and only then.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/StatusMask.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/QosPolicyId.h"
#include "interop/RemoteRecords.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemote.h"
#include "reda/Cursor.h"
#include "support/QosChange.h"
#include "support/Watchdog.h"

namespace {

const char *const kQosChangeType = "DDS::KeyedOctets";

/* What an endpoint's listener heard: its matched count and its incompatible-QoS statuses. */
struct QosChangeHeard {
    MatchedCounts matched;
    std::atomic<int> incompatible{0};
    std::atomic<int> lastPolicy{0};
    std::atomic<int> deadlineMissed{0};
};

void QosChange_onOfferedDeadlineMissed(void *data, DDS_DataWriter *, const DDS_OfferedDeadlineMissedStatus *status)
{
    static_cast<QosChangeHeard *>(data)->deadlineMissed = status->total_count;
}

void QosChange_onRequestedDeadlineMissed(void *data, DDS_DataReader *, const DDS_RequestedDeadlineMissedStatus *status)
{
    static_cast<QosChangeHeard *>(data)->deadlineMissed = status->total_count;
}

void QosChange_onPublicationMatched(void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *status)
{
    MatchedCounts_onPublicationMatched(&static_cast<QosChangeHeard *>(data)->matched, writer, status);
}

void QosChange_onSubscriptionMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<QosChangeHeard *>(data)->matched, reader, status);
}

void QosChange_onOfferedIncompatible(void *data, DDS_DataWriter *, const DDS_OfferedIncompatibleQosStatus *status)
{
    QosChangeHeard *heard = static_cast<QosChangeHeard *>(data);
    heard->lastPolicy = status->last_policy_id;
    heard->incompatible = status->total_count;
}

void QosChange_onRequestedIncompatible(void *data, DDS_DataReader *, const DDS_RequestedIncompatibleQosStatus *status)
{
    QosChangeHeard *heard = static_cast<QosChangeHeard *>(data);
    heard->lastPolicy = status->last_policy_id;
    heard->incompatible = status->total_count;
}

/* Two participants of the suite's domain with the topic, and on each a group in the partition given. */
struct QosChangePair {
    LoopbackPair pair;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    QosChangeHeard writerHeard;
    QosChangeHeard readerHeard;
    /* Whether the groups enable the endpoints they make. */
    bool autoenable = true;

    void make(const char *suite, const char *topic, const char *partition)
    {
        pair.makeDiscovering(suite, topic, kQosChangeType, DDS_KeyedOctetsTypeSupport_register_type);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_DomainParticipant_get_default_publisher_qos(pair.participants[0], &publisherQos);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_DomainParticipant_get_default_subscriber_qos(pair.participants[1], &subscriberQos);
        publisherQos.entity_factory.autoenable_created_entities = autoenable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        subscriberQos.entity_factory.autoenable_created_entities = autoenable ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        if (partition != nullptr) {
            DDS_StringSeq_from_delimited_string(&publisherQos.partition.name, partition, ',');
            DDS_StringSeq_from_delimited_string(&subscriberQos.partition.name, partition, ',');
        }
        publisher = DDS_DomainParticipant_create_publisher(pair.participants[0], &publisherQos, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(pair.participants[1], &subscriberQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
    }

    /* As make, with a writer and a reader of the default QoS below, matched with each other. */
    void makeMatched(const char *suite, const char *topic, DDS_DataWriter **madeWriter, DDS_DataReader **madeReader)
    {
        make(suite, topic, nullptr);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        *madeWriter = writer();
        *madeReader = reader();
        ASSERT_NE(*madeWriter, nullptr);
        ASSERT_NE(*madeReader, nullptr);
        ASSERT_TRUE(matched(1));
    }

    /* A writer whose listener tells heard, or writerHeard. */
    DDS_DataWriter *writer(const std::function<void(DDS_DataWriterQos &)> &adjust = {}, QosChangeHeard *heard = nullptr)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        KeyedOctets_setTestWriterProtocol(qos);
        if (adjust)
            adjust(qos);
        DDS_DataWriterListener listener = {};
        listener.listener_data = heard != nullptr ? heard : &writerHeard;
        listener.on_publication_matched = QosChange_onPublicationMatched;
        listener.on_offered_incompatible_qos = QosChange_onOfferedIncompatible;
        listener.on_offered_deadline_missed = QosChange_onOfferedDeadlineMissed;
        DDS_DataWriter *made = DDS_Publisher_create_datawriter(
            publisher, pair.topics[0], &qos, &listener,
            DDS_PUBLICATION_MATCHED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS | DDS_OFFERED_DEADLINE_MISSED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

    DDS_DataReader *reader(const std::function<void(DDS_DataReaderQos &)> &adjust = {})
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        if (adjust)
            adjust(qos);
        DDS_DataReaderListener listener = {};
        listener.listener_data = &readerHeard;
        listener.on_subscription_matched = QosChange_onSubscriptionMatched;
        listener.on_requested_incompatible_qos = QosChange_onRequestedIncompatible;
        listener.on_requested_deadline_missed = QosChange_onRequestedDeadlineMissed;
        DDS_DataReader *made =
            DDS_Subscriber_create_datareader(subscriber, &pair.topics[1]->description, &qos, &listener,
                                             DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS |
                                                 DDS_REQUESTED_DEADLINE_MISSED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }

    bool matched(int count) const
    {
        return KeyedOctets_eventually(
            [&] { return writerHeard.matched.writer == count && readerHeard.matched.reader == count; });
    }

    void deleteAll()
    {
        LoopbackParticipant_deleteGroups(pair.participants[0], publisher, nullptr);
        LoopbackParticipant_deleteGroups(pair.participants[1], nullptr, subscriber);
        pair.deleteAll();
    }
};

/* The numbers of the samples with data, in the order taken. */
std::vector<uint32_t> QosChange_numbers(const std::vector<KeyedOctetsHeld> &held)
{
    std::vector<uint32_t> numbers;
    for (const KeyedOctetsHeld &each : held) {
        if (each.info.valid_data)
            numbers.push_back(each.number);
    }
    return numbers;
}

std::vector<uint32_t> QosChange_range(uint32_t first, uint32_t last)
{
    std::vector<uint32_t> numbers;
    for (uint32_t n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

/* Takes what the reader holds now and after a short while for late extras; the numbers with data, in order. */
std::vector<uint32_t> QosChange_takeSettled(DDS_DataReader *reader, size_t atLeast)
{
    std::vector<KeyedOctetsHeld> held = KeyedOctets_takeUntil(reader, atLeast);
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &held);
    return QosChange_numbers(held);
}

struct PartitionCase {
    const char *name;
    bool publisherMoves; /* else the subscriber moves */
    bool transientLocal; /* the writer and the reader */
};

class TwoParticipantsQosChangePartition : public ::testing::TestWithParam<PartitionCase> {};

/*
 * Samples 1-5 in the shared partition, 6-10 while apart, 11 once together again: the reader takes 1-5, nothing
 * while apart, and then 6-11 from a transient-local writer (its history, for a match that is new) or 11 alone from
 * a volatile one.
 */
TEST_P(TwoParticipantsQosChangePartition, MovingAwayUnmatchesBothSidesAndMovingBackMatchesAgain)
{
    const PartitionCase c = GetParam();
    QosChangePair q;
    q.make("TwoParticipantsQosChangePartition", "QosChangePartition", "alpha");
    ASSERT_FALSE(HasFatalFailure());
    const DDS_DurabilityQosPolicyKind durability =
        c.transientLocal ? DDS_TRANSIENT_LOCAL_DURABILITY_QOS : DDS_VOLATILE_DURABILITY_QOS;
    DDS_DataWriter *writer = q.writer([&](DDS_DataWriterQos &qos) { qos.durability.kind = durability; });
    DDS_DataReader *reader = q.reader([&](DDS_DataReaderQos &qos) { qos.durability.kind = durability; });
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(q.matched(1));
    for (uint32_t n = 1; n <= 5; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_numbers(KeyedOctets_takeUntil(reader, 5)), QosChange_range(1, 5));

    DDS_DomainParticipant *mover = c.publisherMoves ? q.pair.participants[0] : q.pair.participants[1];
    PRESPsGroupEntity *group = c.publisherMoves ? q.publisher->group : q.subscriber->group;
    ASSERT_EQ(QosChange_partition(mover, group, c.publisherMoves, "beta"), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(q.matched(0)) << "writer " << q.writerHeard.matched.writer << " reader "
                              << q.readerHeard.matched.reader;
    for (uint32_t n = 6; n <= 10; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK);
    KeyedOctets_pause(0.5);
    std::vector<KeyedOctetsHeld> apart;
    KeyedOctets_readOrTake(reader, true, &apart);
    EXPECT_EQ(QosChange_numbers(apart), std::vector<uint32_t>{});
    /* A partition change is no QoS incompatibility. */
    EXPECT_EQ(q.writerHeard.incompatible, 0);
    EXPECT_EQ(q.readerHeard.incompatible, 0);

    ASSERT_EQ(QosChange_partition(mover, group, c.publisherMoves, "alpha"), PRES_PS_SERVICE_RETCODE_OK);
    ASSERT_TRUE(q.matched(1));
    ASSERT_EQ(KeyedOctets_write(writer, "k", 11), DDS_RETCODE_OK);
    if (!c.transientLocal) {
        EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{11});
    } else {
        /*
         * The match is new: the writer serves what it kept as to a late joiner, in order and each once, the
         * samples written while apart among them (those the reader took before the move may come again).
         */
        const std::vector<uint32_t> again = QosChange_takeSettled(reader, 6);
        ASSERT_GE(again.size(), 6u) << ::testing::PrintToString(again);
        EXPECT_EQ(std::vector<uint32_t>(again.end() - 6, again.end()), QosChange_range(6, 11))
            << ::testing::PrintToString(again);
        EXPECT_TRUE(std::is_sorted(again.begin(), again.end()) &&
                    std::adjacent_find(again.begin(), again.end()) == again.end())
            << ::testing::PrintToString(again);
    }
    q.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsQosChangePartition,
                         ::testing::Values(PartitionCase{"PublisherVolatile", true, false},
                                           PartitionCase{"PublisherTransientLocal", true, true},
                                           PartitionCase{"SubscriberVolatile", false, false},
                                           PartitionCase{"SubscriberTransientLocal", false, true}),
                         [](const ::testing::TestParamInfo<PartitionCase> &info) {
                             return std::string(info.param.name);
                         });

struct DeadlineCase {
    const char *name;
    bool writerChanges;      /* else the reader changes */
    QELNtpTime incompatible; /* the changed side's deadline that no longer satisfies the other's 2 s */
};

class TwoParticipantsQosChangeDeadline : public ::testing::TestWithParam<DeadlineCase> {};

/*
 * The writer offers 1 s and the reader asks for 2 s. Changed so that the offer is longer than asked, both sides
 * unmatch and each names the deadline; changed back, they match again and samples flow.
 */
TEST_P(TwoParticipantsQosChangeDeadline, AnIncompatibleDeadlineUnmatchesAndAChangeBackMatchesAgain)
{
    const DeadlineCase c = GetParam();
    QosChangePair q;
    q.make("TwoParticipantsQosChangeDeadline", "QosChangeDeadline", nullptr);
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataWriter *writer = q.writer([](DDS_DataWriterQos &qos) { qos.deadline.period = {1, 0u}; });
    DDS_DataReader *reader = q.reader([](DDS_DataReaderQos &qos) { qos.deadline.period = {2, 0u}; });
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(q.matched(1));
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_numbers(KeyedOctets_takeUntil(reader, 1)), std::vector<uint32_t>{1});

    QELNtpTime before = {};
    const auto change = [&](const QELNtpTime *to) {
        if (c.writerChanges) {
            return QosChange_writer(q.pair.participants[0], writer, [&](PRESPsWriterQos &qos) {
                if (to == nullptr) {
                    qos.deadline = before;
                } else {
                    before = qos.deadline;
                    qos.deadline = *to;
                }
                return QosChangeDo::Set;
            });
        }
        return QosChange_reader(q.pair.participants[1], reader, [&](PRESPsReaderQos &qos) {
            if (to == nullptr) {
                qos.deadline = before;
            } else {
                before = qos.deadline;
                qos.deadline = *to;
            }
            return QosChangeDo::Set;
        });
    };
    ASSERT_EQ(change(&c.incompatible), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(q.matched(0)) << "writer " << q.writerHeard.matched.writer << " reader "
                              << q.readerHeard.matched.reader;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        return q.writerHeard.incompatible >= 1 && q.readerHeard.incompatible >= 1;
    })) << "offered "
        << q.writerHeard.incompatible << " requested " << q.readerHeard.incompatible;
    EXPECT_EQ(q.writerHeard.lastPolicy, DDS_DEADLINE_QOS_POLICY_ID);
    EXPECT_EQ(q.readerHeard.lastPolicy, DDS_DEADLINE_QOS_POLICY_ID);
    ASSERT_EQ(KeyedOctets_write(writer, "k", 2), DDS_RETCODE_OK);
    KeyedOctets_pause(0.3);
    std::vector<KeyedOctetsHeld> apart;
    KeyedOctets_readOrTake(reader, true, &apart);
    EXPECT_EQ(QosChange_numbers(apart), std::vector<uint32_t>{});

    ASSERT_EQ(change(nullptr), PRES_PS_SERVICE_RETCODE_OK);
    ASSERT_TRUE(q.matched(1));
    ASSERT_EQ(KeyedOctets_write(writer, "k", 3), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> again = KeyedOctets_takeUntil(reader, 1);
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &again);
    EXPECT_EQ(QosChange_numbers(again), std::vector<uint32_t>{3});
    q.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsQosChangeDeadline,
                         ::testing::Values(DeadlineCase{"WriterOffersLonger", true, {3, 0u}},
                                           DeadlineCase{"ReaderAsksShorter", false, {0, 0x80000000u}}),
                         [](const ::testing::TestParamInfo<DeadlineCase> &info) {
                             return std::string(info.param.name);
                         });

/* What one participant holds of a remote writer's or reader's changeable values. */
struct QosChangeSeen {
    bool found = false;
    QELNtpTime deadline = {};
    QELNtpTime latencyBudget = {};
    QELNtpTime lifespan = {};          /* writers */
    QELNtpTime minimumSeparation = {}; /* readers */
    int32_t ownershipStrength = 0;     /* writers */
    std::string userData;
    std::string groupData;

    bool operator==(const QosChangeSeen &o) const
    {
        return found == o.found && memcmp(&deadline, &o.deadline, sizeof(deadline)) == 0 &&
               memcmp(&latencyBudget, &o.latencyBudget, sizeof(latencyBudget)) == 0 &&
               memcmp(&lifespan, &o.lifespan, sizeof(lifespan)) == 0 &&
               memcmp(&minimumSeparation, &o.minimumSeparation, sizeof(minimumSeparation)) == 0 &&
               ownershipStrength == o.ownershipStrength && userData == o.userData && groupData == o.groupData;
    }
};

void PrintTo(const QosChangeSeen &s, std::ostream *out)
{
    *out << "{found " << s.found << " deadline " << s.deadline.sec << "/" << s.deadline.frac << " latency "
         << s.latencyBudget.sec << "/" << s.latencyBudget.frac << " lifespan " << s.lifespan.sec << "/"
         << s.lifespan.frac << " separation " << s.minimumSeparation.sec << "/" << s.minimumSeparation.frac
         << " strength " << s.ownershipStrength << " user '" << s.userData << "' group '" << s.groupData << "'}";
}

std::string QosChange_text(const PRESSequenceOctet &octets)
{
    return octets.length > 0 && octets.buffer != nullptr
               ? std::string((const char *)octets.buffer, (size_t)octets.length)
               : std::string();
}

QosChangeSeen QosChange_seen(DDS_DomainParticipant *participant, const MIGRtpsGuid &guid, bool writer)
{
    QosChangeSeen seen;
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startLockedCursorI(
        service, writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr)
        return seen;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, &guid)) {
        void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area != nullptr && writer) {
            const PRESPsServiceRemoteWriterRW *w = (const PRESPsServiceRemoteWriterRW *)area;
            seen.found = true;
            seen.deadline = w->deadlinePeriod;
            seen.latencyBudget = w->latencyBudgetDuration;
            seen.lifespan = w->lifespanDuration;
            seen.ownershipStrength = w->ownershipStrength;
            seen.userData = QosChange_text(w->userData);
            seen.groupData = QosChange_text(w->groupData);
        } else if (area != nullptr) {
            const PRESPsServiceRemoteReaderRW *r = (const PRESPsServiceRemoteReaderRW *)area;
            seen.found = true;
            seen.deadline = r->deadlinePeriod;
            seen.latencyBudget = r->latencyBudgetDuration;
            seen.minimumSeparation = r->minimumSeparation;
            seen.userData = QosChange_text(r->userData);
            seen.groupData = QosChange_text(r->groupData);
        }
        if (area != nullptr)
            REDACursor_finishReadWriteArea(cursor);
    }
    REDACursor_finish(cursor);
    return seen;
}

void QosChange_setText(PRESSequenceOctet &octets, const char *text)
{
    ASSERT_TRUE(QosChange_putText(octets, text)) << text;
}

/*
 * Every changeable value the writer and the reader announce, changed on both at once, and the publisher's and the
 * subscriber's group data: the other side's records of them take the new values, and the match stays.
 */
TEST(TwoParticipantsQosChangeAnnounced, ChangedValuesReachTheOtherSidesRecords)
{
    QosChangePair q;
    q.make("TwoParticipantsQosChangeAnnounced", "QosChangeAnnounced", nullptr);
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataWriter *writer = q.writer([](DDS_DataWriterQos &qos) {
        qos.deadline.period = {4, 0u};
        qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
        qos.ownership_strength.value = 5;
    });
    DDS_DataReader *reader = q.reader([](DDS_DataReaderQos &qos) {
        qos.deadline.period = {8, 0u};
        qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    });
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(q.matched(1));
    const MIGRtpsGuid writerGuid = interop::entityGuid(&writer->entity);
    const MIGRtpsGuid readerGuid = interop::entityGuid(&reader->entity);

    QosChangeSeen readerWant;
    ASSERT_EQ(QosChange_reader(q.pair.participants[1], reader,
                               [&](PRESPsReaderQos &qos) {
                                   qos.deadline = {6, 0u};
                                   qos.latency_budget = {3, 0u};
                                   qos.time_based_filter.minimum_separation = {1, 0u};
                                   QosChange_setText(qos.user_data, "reader after");
                                   readerWant.found = true;
                                   readerWant.deadline = qos.deadline;
                                   readerWant.latencyBudget = qos.latency_budget;
                                   readerWant.minimumSeparation = qos.time_based_filter.minimum_separation;
                                   readerWant.userData = "reader after";
                                   return QosChangeDo::Set;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    QosChangeSeen readerSeen;
    /* The reader first, and seen so by the writer's side: its new latency budget lets the writer's new one match. */
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        readerSeen = QosChange_seen(q.pair.participants[0], readerGuid, false);
        return readerSeen == readerWant;
    }));
    EXPECT_EQ(readerSeen, readerWant);
    QosChangeSeen writerWant;
    ASSERT_EQ(QosChange_writer(q.pair.participants[0], writer,
                               [&](PRESPsWriterQos &qos) {
                                   qos.deadline = {2, 0u};
                                   qos.latency_budget = {1, 0u};
                                   qos.lifespan = {30, 0u};
                                   qos.ownership_strength = 9;
                                   QosChange_setText(qos.user_data, "writer after");
                                   writerWant.found = true;
                                   writerWant.deadline = qos.deadline;
                                   writerWant.latencyBudget = qos.latency_budget;
                                   writerWant.lifespan = qos.lifespan;
                                   writerWant.ownershipStrength = qos.ownership_strength;
                                   writerWant.userData = "writer after";
                                   return QosChangeDo::Set;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    QosChangeSeen writerSeen;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        writerSeen = QosChange_seen(q.pair.participants[1], writerGuid, true);
        readerSeen = QosChange_seen(q.pair.participants[0], readerGuid, false);
        return writerSeen == writerWant && readerSeen == readerWant;
    }));
    EXPECT_EQ(writerSeen, writerWant);
    EXPECT_EQ(readerSeen, readerWant);

    /* Group data of both groups next: every endpoint of each is announced again with it. */
    for (int side = 0; side < 2; ++side) {
        PRESPsGroupEntity *group = side == 0 ? q.publisher->group : q.subscriber->group;
        ASSERT_EQ(QosChange_group(q.pair.participants[side], group, side == 0,
                                  [side](PRESPartitionQosPolicy &, PRESSequenceOctet &groupData) {
                                      QosChange_setText(groupData, side == 0 ? "publisher" : "subscriber");
                                      return QosChangeDo::Set;
                                  }),
                  PRES_PS_SERVICE_RETCODE_OK);
    }
    writerWant.groupData = "publisher";
    readerWant.groupData = "subscriber";
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        writerSeen = QosChange_seen(q.pair.participants[1], writerGuid, true);
        readerSeen = QosChange_seen(q.pair.participants[0], readerGuid, false);
        return writerSeen == writerWant && readerSeen == readerWant;
    }));
    EXPECT_EQ(writerSeen, writerWant);
    EXPECT_EQ(readerSeen, readerWant);
    EXPECT_EQ(q.writerHeard.matched.writer, 1);
    EXPECT_EQ(q.readerHeard.matched.reader, 1);
    EXPECT_EQ(q.writerHeard.incompatible, 0);
    EXPECT_EQ(q.readerHeard.incompatible, 0);
    q.deleteAll();
}

/*
 * Two writers of one instance for an exclusive reader: the stronger one's samples are taken. The weaker one made
 * stronger takes the instance over from its next sample; the owner made weaker than the other loses it.
 */
TEST(TwoParticipantsQosChangeOwnership, AChangedStrengthDecidesTheNextSamplesOwner)
{
    QosChangePair q;
    q.make("TwoParticipantsQosChangeOwnership", "QosChangeOwnership", nullptr);
    ASSERT_FALSE(HasFatalFailure());
    const auto strength = [](DDS_Long value) {
        return [value](DDS_DataWriterQos &qos) {
            qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
            qos.ownership_strength.value = value;
        };
    };
    QosChangeHeard weakHeard;
    DDS_DataWriter *strong = q.writer(strength(5));
    DDS_DataWriter *weak = q.writer(strength(3), &weakHeard);
    DDS_DataReader *reader = q.reader([](DDS_DataReaderQos &qos) { qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; });
    ASSERT_NE(strong, nullptr);
    ASSERT_NE(weak, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return q.readerHeard.matched.reader == 2 && q.writerHeard.matched.writer == 1 && weakHeard.matched.writer == 1;
    }));
    /* Numbers: the strong writer's below 100, the weak one's from 100 on. */
    const auto round = [&](uint32_t strongNumber, uint32_t weakNumber) {
        EXPECT_EQ(KeyedOctets_write(strong, "k", strongNumber), DDS_RETCODE_OK);
        EXPECT_EQ(KeyedOctets_write(weak, "k", weakNumber), DDS_RETCODE_OK);
    };
    round(1, 101);
    EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{1});

    const auto setStrength = [&](DDS_DataWriter *writer, int32_t value) {
        ASSERT_EQ(QosChange_writer(q.pair.participants[0], writer,
                                   [value](PRESPsWriterQos &qos) {
                                       qos.ownership_strength = value;
                                       return QosChangeDo::Set;
                                   }),
                  PRES_PS_SERVICE_RETCODE_OK);
        const MIGRtpsGuid guid = interop::entityGuid(&writer->entity);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return QosChange_seen(q.pair.participants[1], guid, true).ownershipStrength == value; }));
    };
    setStrength(weak, 9);
    /* The owner's samples still pass until the other writer's next one. */
    EXPECT_EQ(KeyedOctets_write(strong, "k", 50), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{50});
    /* The weak writer's next sample carries its new strength and takes the instance over. */
    EXPECT_EQ(KeyedOctets_write(weak, "k", 102), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{102});
    round(2, 103);
    round(3, 104);
    EXPECT_EQ(QosChange_takeSettled(reader, 2), (std::vector<uint32_t>{103, 104}));

    /*
     * Now the owner (strength 9) falls below the other (5): the instance keeps the strength it was taken with until
     * the owner's next sample, which still passes and carries the new strength; the other writer's next one then
     * wins.
     */
    setStrength(weak, 1);
    EXPECT_EQ(KeyedOctets_write(weak, "k", 105), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{105});
    round(4, 106);
    round(5, 107);
    EXPECT_EQ(QosChange_takeSettled(reader, 2), (std::vector<uint32_t>{4, 5}));
    q.deleteAll();
}

/*
 * A reader's time-based filter raised lets at most one sample of a burst through, lowered again every one of the
 * next burst.
 */
TEST(TwoParticipantsQosChangeReader, ATimeBasedFilterChangeTakesEffect)
{
    QosChangePair q;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    q.makeMatched("TwoParticipantsQosChangeReader", "QosChangeFilter", &writer, &reader);
    ASSERT_FALSE(HasFatalFailure());
    const auto burst = [&](uint32_t first) {
        for (uint32_t n = first; n < first + 10; ++n)
            EXPECT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK);
    };
    const auto separation = [&](const QELNtpTime &value) {
        ASSERT_EQ(QosChange_reader(q.pair.participants[1], reader,
                                   [&](PRESPsReaderQos &qos) {
                                       qos.time_based_filter.minimum_separation = value;
                                       return QosChangeDo::Set;
                                   }),
                  PRES_PS_SERVICE_RETCODE_OK);
        const MIGRtpsGuid guid = interop::entityGuid(&reader->entity);
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            const QELNtpTime seen = QosChange_seen(q.pair.participants[0], guid, false).minimumSeparation;
            return seen.sec == value.sec && seen.frac == value.frac;
        }));
    };
    burst(1);
    EXPECT_EQ(QosChange_takeSettled(reader, 10), QosChange_range(1, 10));
    separation({3600, 0u});
    burst(11);
    KeyedOctets_pause(0.5);
    std::vector<KeyedOctetsHeld> filtered;
    KeyedOctets_readOrTake(reader, true, &filtered);
    EXPECT_LE(QosChange_numbers(filtered).size(), 1u) << ::testing::PrintToString(QosChange_numbers(filtered));
    separation({0, 0u});
    burst(21);
    EXPECT_EQ(QosChange_takeSettled(reader, 10), QosChange_range(21, 30));
    q.deleteAll();
}

/* A disposed instance that the reader keeps goes once its disposed samples' purge delay is changed to zero. */
TEST(TwoParticipantsQosChangeReader, ALifecycleChangePurgesWhatItMakesDue)
{
    QosChangePair q;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    q.makeMatched("TwoParticipantsQosChangeReader", "QosChangeLifecycle", &writer, &reader);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_dispose(writer, "k"), DDS_RETCODE_OK);
    std::vector<KeyedOctetsHeld> held;
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        held.clear();
        KeyedOctets_readOrTake(reader, false, &held);
        return !held.empty() && held.back().info.instance_state == 2 /* not alive, disposed */;
    }));
    ASSERT_EQ(QosChange_reader(q.pair.participants[1], reader,
                               [](PRESPsReaderQos &qos) {
                                   qos.reader_data_lifecycle.autopurge_disposed_samples_delay = {0, 0u};
                                   return QosChangeDo::Set;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    held.clear();
    KeyedOctets_readOrTake(reader, false, &held);
    EXPECT_TRUE(held.empty()) << held.size() << " still held";
    q.deleteAll();
}

/*
 * Deadlines shortened on an enabled writer and reader that sit idle: each side's check follows its new period and
 * reports the missed deadline, where the old, long period would have reported nothing for minutes.
 */
TEST(TwoParticipantsQosChangeDeadlineCheck, AShortenedDeadlineIsCheckedAtItsNewPeriod)
{
    QosChangePair q;
    q.make("TwoParticipantsQosChangeDeadlineCheck", "QosChangeDeadlineCheck", nullptr);
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataWriter *writer = q.writer([](DDS_DataWriterQos &qos) { qos.deadline.period = {600, 0u}; });
    DDS_DataReader *reader = q.reader([](DDS_DataReaderQos &qos) { qos.deadline.period = {900, 0u}; });
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(q.matched(1));
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{1});
    /* The writer's first, and seen so by the reader's side: a 0.2 s offer satisfies the reader's 0.5 s. */
    ASSERT_EQ(QosChange_writer(q.pair.participants[0], writer,
                               [](PRESPsWriterQos &qos) {
                                   qos.deadline = {0, 0x33333333u};
                                   return QosChangeDo::Set;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    const MIGRtpsGuid writerGuid = interop::entityGuid(&writer->entity);
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return QosChange_seen(q.pair.participants[1], writerGuid, true).deadline.sec == 0; }));
    ASSERT_EQ(QosChange_reader(q.pair.participants[1], reader,
                               [](PRESPsReaderQos &qos) {
                                   qos.deadline = {0, 0x80000000u};
                                   return QosChangeDo::Set;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return q.writerHeard.deadlineMissed > 0; }));
    EXPECT_TRUE(KeyedOctets_eventually([&] { return q.readerHeard.deadlineMissed > 0; }));
    EXPECT_EQ(q.writerHeard.incompatible, 0);
    EXPECT_EQ(q.readerHeard.incompatible, 0);
    q.deleteAll();
}

/* What the listeners below change from inside their calls, and the statuses those changes gave. */
struct QosChangeFromListener {
    DDS_DomainParticipant *participant = nullptr;
    PRESPsGroupEntity *group = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int32_t> endpointStatus{-2};
    std::atomic<int32_t> groupStatus{-2};
};

void QosChange_writerMatchedChanges(void *data, DDS_DataWriter *writer, const DDS_PublicationMatchedStatus *status)
{
    QosChangeFromListener *l = static_cast<QosChangeFromListener *>(data);
    if (status->current_count != 1 || l->calls++ != 0)
        return;
    l->endpointStatus = QosChange_writer(l->participant, writer, [](PRESPsWriterQos &qos) {
        QosChange_setText(qos.user_data, "writer listener");
        qos.deadline = {50, 0u};
        return QosChangeDo::Set;
    });
    l->groupStatus =
        QosChange_group(l->participant, l->group, true, [](PRESPartitionQosPolicy &, PRESSequenceOctet &d) {
            QosChange_setText(d, "publisher listener");
            return QosChangeDo::Set;
        });
}

void QosChange_readerDataChanges(void *data, DDS_DataReader *reader)
{
    QosChangeFromListener *l = static_cast<QosChangeFromListener *>(data);
    if (l->calls++ != 0)
        return;
    l->endpointStatus = QosChange_reader(l->participant, reader, [](PRESPsReaderQos &qos) {
        QosChange_setText(qos.user_data, "reader listener");
        qos.deadline = {100, 0u};
        return QosChangeDo::Set;
    });
    l->groupStatus =
        QosChange_group(l->participant, l->group, false, [](PRESPartitionQosPolicy &, PRESSequenceOctet &d) {
            QosChange_setText(d, "subscriber listener");
            return QosChangeDo::Set;
        });
}

/*
 * A writer's matched listener and a reader's data-available listener each change their endpoint's and their group's
 * QoS from inside the call: the changes are taken, and the other side sees them, as from the application's thread.
 */
TEST(TwoParticipantsQosChangeListeners, ListenersChangeTheirEndpointsAndGroupsQos)
{
    Watchdog watchdog(300, "QoS changes from inside listeners");
    QosChangePair q;
    q.make("TwoParticipantsQosChangeListeners", "QosChangeListeners", nullptr);
    ASSERT_FALSE(HasFatalFailure());
    QosChangeFromListener onWriter;
    onWriter.participant = q.pair.participants[0];
    onWriter.group = q.publisher->group;
    QosChangeFromListener onReader;
    onReader.participant = q.pair.participants[1];
    onReader.group = q.subscriber->group;

    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReaderListener readerListener = {};
    readerListener.listener_data = &onReader;
    readerListener.on_data_available = QosChange_readerDataChanges;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(q.subscriber, &q.pair.topics[1]->description, &readerQos,
                                                              &readerListener, DDS_DATA_AVAILABLE_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    DDS_DataWriterListener writerListener = {};
    writerListener.listener_data = &onWriter;
    writerListener.on_publication_matched = QosChange_writerMatchedChanges;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(q.publisher, q.pair.topics[0], &writerQos, &writerListener,
                                                             DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return onWriter.calls > 0; }));
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        KeyedOctets_write(writer, "k", 1);
        return onReader.calls > 0;
    }));
    EXPECT_TRUE(KeyedOctets_eventually([&] { return onReader.groupStatus != -2 && onWriter.groupStatus != -2; }));
    EXPECT_EQ(onWriter.endpointStatus, PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_EQ(onWriter.groupStatus, PRES_PS_SERVICE_RETCODE_OK);
    /*
     * The data-available listener runs on a receive thread inside the reader's exclusive area, beneath which the
     * service's own area may not be entered: there a change may be refused, and a refusal must leave the reader and
     * its subscriber as they were.
     */
    const bool readerChanged = onReader.endpointStatus == PRES_PS_SERVICE_RETCODE_OK;
    const bool subscriberChanged = onReader.groupStatus == PRES_PS_SERVICE_RETCODE_OK;
    if (!readerChanged)
        EXPECT_EQ(onReader.endpointStatus, PRES_PS_SERVICE_RETCODE_ERROR);
    if (!subscriberChanged)
        EXPECT_EQ(onReader.groupStatus, PRES_PS_SERVICE_RETCODE_ERROR);
    const std::string readerUserData = readerChanged ? "reader listener" : "";
    const std::string subscriberGroupData = subscriberChanged ? "subscriber listener" : "";

    const MIGRtpsGuid writerGuid = interop::entityGuid(&writer->entity);
    const MIGRtpsGuid readerGuid = interop::entityGuid(&reader->entity);
    QosChangeSeen writerSeen;
    QosChangeSeen readerSeen;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        writerSeen = QosChange_seen(q.pair.participants[1], writerGuid, true);
        readerSeen = QosChange_seen(q.pair.participants[0], readerGuid, false);
        return writerSeen.userData == "writer listener" && writerSeen.groupData == "publisher listener" &&
               writerSeen.deadline.sec == 50 && readerSeen.userData == readerUserData &&
               readerSeen.groupData == subscriberGroupData;
    }));
    EXPECT_EQ(writerSeen.userData, "writer listener");
    EXPECT_EQ(writerSeen.groupData, "publisher listener");
    EXPECT_EQ(readerSeen.userData, readerUserData);
    EXPECT_EQ(readerSeen.groupData, subscriberGroupData);
    QosChange_reader(q.pair.participants[1], reader, [&](PRESPsReaderQos &qos) {
        EXPECT_EQ(QosChange_text(qos.user_data), readerUserData);
        EXPECT_EQ(qos.deadline.sec, readerChanged ? 100 : 0x7FFFFFFF);
        return QosChangeDo::Look;
    });
    /* Either way the pair goes on. */
    std::vector<KeyedOctetsHeld> held;
    KeyedOctets_readOrTake(reader, true, &held);
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1000), DDS_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(reader, true, &held);
        return !QosChange_numbers(held).empty() && QosChange_numbers(held).back() == 1000;
    }));
    q.deleteAll();
}

/*
 * One thread writes 2,000 samples while another changes the writer's changeable values, then the reader's, over and
 * over: every sample arrives once and in order, and the last values given are what the other sides hold.
 */
TEST(TwoParticipantsQosChangeConcurrency, ChangesWhileSamplesFlowLoseNothing)
{
    Watchdog watchdog(600, "QoS changes beside a writing thread");
    QosChangePair q;
    q.make("TwoParticipantsQosChangeConcurrency", "QosChangeConcurrency", nullptr);
    ASSERT_FALSE(HasFatalFailure());
    /* Every deadline the writer offers from its first on is shorter than every one the reader asks for. */
    DDS_DataWriter *writer = q.writer([](DDS_DataWriterQos &qos) { qos.deadline.period = {100, 0u}; });
    DDS_DataReader *reader = q.reader();
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(q.matched(1));
    const uint32_t kCount = 2000;
    std::atomic<bool> written{false};
    std::atomic<int> writeFailures{0};
    std::thread writing([&] {
        for (uint32_t n = 1; n <= kCount; ++n) {
            if (KeyedOctets_write(writer, "k" + std::to_string(n % 4), n) != DDS_RETCODE_OK)
                ++writeFailures;
        }
        written = true;
    });
    int changes = 0;
    int refused = 0;
    while (!written || changes < 20) {
        const int i = changes++;
        const std::string text = "change " + std::to_string(i);
        const int32_t writerStatus = QosChange_writer(q.pair.participants[0], writer, [&](PRESPsWriterQos &qos) {
            QosChange_setText(qos.user_data, text.c_str());
            qos.deadline = {(int32_t)(100 + i % 7), 0u};
            qos.lifespan = {(int32_t)(1000 + i), 0u};
            return QosChangeDo::Set;
        });
        const int32_t readerStatus = QosChange_reader(q.pair.participants[1], reader, [&](PRESPsReaderQos &qos) {
            QosChange_setText(qos.user_data, text.c_str());
            qos.deadline = {(int32_t)(200 + i % 5), 0u};
            return QosChangeDo::Set;
        });
        refused += writerStatus != PRES_PS_SERVICE_RETCODE_OK;
        refused += readerStatus != PRES_PS_SERVICE_RETCODE_OK;
    }
    writing.join();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(writeFailures, 0);
    std::vector<KeyedOctetsHeld> held = KeyedOctets_takeUntil(reader, kCount);
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &held);
    const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(held);
    size_t total = 0;
    for (const auto &key : byKey) {
        total += key.second.size();
        EXPECT_TRUE(std::is_sorted(key.second.begin(), key.second.end()) &&
                    std::adjacent_find(key.second.begin(), key.second.end()) == key.second.end())
            << key.first;
    }
    EXPECT_EQ(total, (size_t)kCount);
    const std::string last = "change " + std::to_string(changes - 1);
    const MIGRtpsGuid writerGuid = interop::entityGuid(&writer->entity);
    const MIGRtpsGuid readerGuid = interop::entityGuid(&reader->entity);
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        const QosChangeSeen w = QosChange_seen(q.pair.participants[1], writerGuid, true);
        const QosChangeSeen r = QosChange_seen(q.pair.participants[0], readerGuid, false);
        return w.userData == last && w.lifespan.sec == 1000 + changes - 1 && r.userData == last;
    })) << last
        << " " << ::testing::PrintToString(QosChange_seen(q.pair.participants[1], writerGuid, true)) << " "
        << ::testing::PrintToString(QosChange_seen(q.pair.participants[0], readerGuid, false));
    EXPECT_EQ(q.writerHeard.matched.writer, 1);
    EXPECT_EQ(q.readerHeard.matched.reader, 1);
    EXPECT_EQ(q.writerHeard.incompatible, 0);
    EXPECT_EQ(q.readerHeard.incompatible, 0);
    q.deleteAll();
}

/*
 * Endpoints made disabled take changes of what may not change once enabled (durability, history), and enabled act
 * on them: a transient-local writer serves a late transient-local reader. Enabled, the same kind of change is refused
 * as immutable, together with the changeable user data given with it, and the writer stays as it was.
 */
TEST(TwoParticipantsQosChangeDisabled, DisabledEndpointsTakeWhatEnabledOnesRefuse)
{
    QosChangePair q;
    q.autoenable = false;
    q.make("TwoParticipantsQosChangeDisabled", "QosChangeDisabled", nullptr);
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataWriter *writer = q.writer([](DDS_DataWriterQos &qos) {
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 1;
    });
    ASSERT_NE(writer, nullptr);
    const auto durable = [](PRESPsWriterQos &qos) {
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        return QosChangeDo::Set;
    };
    ASSERT_EQ(QosChange_writer(q.pair.participants[0], writer, durable), PRES_PS_SERVICE_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(&writer->entity), DDS_RETCODE_OK);
    for (uint32_t n = 1; n <= 3; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "k", n), DDS_RETCODE_OK);

    DDS_DataReader *reader = q.reader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(QosChange_reader(q.pair.participants[1], reader,
                               [](PRESPsReaderQos &qos) {
                                   qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                                   return QosChangeDo::Set;
                               }),
              PRES_PS_SERVICE_RETCODE_OK);
    ASSERT_EQ(DDS_Entity_enable(&reader->entity), DDS_RETCODE_OK);
    ASSERT_TRUE(q.matched(1));
    EXPECT_EQ(QosChange_takeSettled(reader, 3), QosChange_range(1, 3));

    const MIGRtpsGuid writerGuid = interop::entityGuid(&writer->entity);
    const QosChangeSeen before = QosChange_seen(q.pair.participants[1], writerGuid, true);
    EXPECT_EQ(QosChange_writer(q.pair.participants[0], writer,
                               [](PRESPsWriterQos &qos) {
                                   qos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
                                   QosChange_setText(qos.user_data, "refused with it");
                                   return QosChangeDo::Set;
                               }),
              PRES_PS_SERVICE_RETCODE_INCONSISTENT);
    QosChange_writer(q.pair.participants[0], writer, [](PRESPsWriterQos &qos) {
        EXPECT_EQ(qos.durability.kind, (int32_t)DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
        EXPECT_EQ(qos.history.kind, (int32_t)DDS_KEEP_ALL_HISTORY_QOS);
        EXPECT_EQ(QosChange_text(qos.user_data), "");
        return QosChangeDo::Look;
    });
    KeyedOctets_pause(0.3);
    EXPECT_EQ(QosChange_seen(q.pair.participants[1], writerGuid, true), before);
    /* Still transient-local: another late reader gets what it kept. */
    DDS_DataReader *late =
        q.reader([](DDS_DataReaderQos &qos) { qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; });
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(DDS_Entity_enable(&late->entity), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_takeSettled(late, 3), QosChange_range(1, 3));
    q.deleteAll();
}

/* What a refused change tries to give along with a value too long for the room the participant keeps for it. */
enum class QosChangeTooLong { WriterUserData, ReaderUserData, PublisherGroupData };

class TwoParticipantsQosChangeTooLong : public ::testing::TestWithParam<QosChangeTooLong> {};

/*
 * A change whose user data or group data is longer than the participant keeps room for fails, and the deadline or
 * partition changed with it stays as it was: locally, in what the other side holds, and in the match.
 */
TEST_P(TwoParticipantsQosChangeTooLong, AChangeThatFailsChangesNothing)
{
    const QosChangeTooLong c = GetParam();
    QosChangePair q;
    q.make("TwoParticipantsQosChangeTooLong", "QosChangeTooLong", "alpha");
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataWriter *writer = q.writer([](DDS_DataWriterQos &qos) { qos.deadline.period = {4, 0u}; });
    DDS_DataReader *reader = q.reader([](DDS_DataReaderQos &qos) { qos.deadline.period = {8, 0u}; });
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(q.matched(1));
    const MIGRtpsGuid writerGuid = interop::entityGuid(&writer->entity);
    const MIGRtpsGuid readerGuid = interop::entityGuid(&reader->entity);
    const QosChangeSeen writerBefore = QosChange_seen(q.pair.participants[1], writerGuid, true);
    const QosChangeSeen readerBefore = QosChange_seen(q.pair.participants[0], readerGuid, false);
    ASSERT_TRUE(writerBefore.found && readerBefore.found);

    const DDS_DomainParticipantCachedLimits &limitsA = q.pair.participants[0]->cachedLimits;
    const DDS_DomainParticipantCachedLimits &limitsB = q.pair.participants[1]->cachedLimits;
    std::vector<DDS_Octet> tooLong(4096, 'x');
    const auto overlong = [&](PRESSequenceOctet &octets, DDS_Long limit) {
        ASSERT_LT(limit, (DDS_Long)tooLong.size());
        octets.buffer = tooLong.data();
        octets.maximum = (DDS_Long)tooLong.size();
        octets.length = limit + 1;
    };
    int32_t status = PRES_PS_SERVICE_RETCODE_OK;
    switch (c) {
    case QosChangeTooLong::WriterUserData:
        status = QosChange_writer(q.pair.participants[0], writer, [&](PRESPsWriterQos &qos) {
            qos.deadline = {2, 0u};
            overlong(qos.user_data, limitsA.writer_user_data_max_length);
            return QosChangeDo::Set;
        });
        break;
    case QosChangeTooLong::ReaderUserData:
        status = QosChange_reader(q.pair.participants[1], reader, [&](PRESPsReaderQos &qos) {
            qos.deadline = {1, 0u};
            overlong(qos.user_data, limitsB.reader_user_data_max_length);
            return QosChangeDo::Set;
        });
        break;
    case QosChangeTooLong::PublisherGroupData:
        status = QosChange_group(q.pair.participants[0], q.publisher->group, true,
                                 [&](PRESPartitionQosPolicy &partition, PRESSequenceOctet &groupData) {
                                     snprintf(partition.buffer, (size_t)partition.maximum, "beta");
                                     partition.length = 4;
                                     overlong(groupData, limitsA.publisher_group_data_max_length);
                                     return QosChangeDo::Set;
                                 });
        break;
    }
    EXPECT_NE(status, PRES_PS_SERVICE_RETCODE_OK);

    /* Locally as before. */
    QosChange_writer(q.pair.participants[0], writer, [](PRESPsWriterQos &qos) {
        EXPECT_EQ(qos.deadline.sec, 4);
        EXPECT_EQ(QosChange_text(qos.user_data), "");
        return QosChangeDo::Look;
    });
    QosChange_reader(q.pair.participants[1], reader, [](PRESPsReaderQos &qos) {
        EXPECT_EQ(qos.deadline.sec, 8);
        EXPECT_EQ(QosChange_text(qos.user_data), "");
        return QosChangeDo::Look;
    });
    QosChange_group(q.pair.participants[0], q.publisher->group, true,
                    [](PRESPartitionQosPolicy &partition, PRESSequenceOctet &groupData) {
                        EXPECT_EQ(std::string(partition.buffer, (size_t)partition.length), "alpha");
                        EXPECT_EQ(groupData.length, 0);
                        return QosChangeDo::Look;
                    });
    /*
     * A writer made now in the publisher, offering the first one's deadline, is made in the partition as it was
     * and matches the reader, by both sides' deadlines as they were.
     */
    QosChangeHeard lateHeard;
    DDS_DataWriter *late = q.writer([](DDS_DataWriterQos &qos) { qos.deadline.period = {4, 0u}; }, &lateHeard);
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(
        KeyedOctets_eventually([&] { return lateHeard.matched.writer == 1 && q.readerHeard.matched.reader == 2; }));

    /* The other side as before, and the pair goes on. */
    KeyedOctets_pause(0.3);
    EXPECT_EQ(QosChange_seen(q.pair.participants[1], writerGuid, true), writerBefore);
    EXPECT_EQ(QosChange_seen(q.pair.participants[0], readerGuid, false), readerBefore);
    EXPECT_EQ(q.writerHeard.matched.writer, 1);
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{1});
    q.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsQosChangeTooLong,
                         ::testing::Values(QosChangeTooLong::WriterUserData, QosChangeTooLong::ReaderUserData,
                                           QosChangeTooLong::PublisherGroupData),
                         [](const ::testing::TestParamInfo<QosChangeTooLong> &info) {
                             switch (info.param) {
                             case QosChangeTooLong::WriterUserData:
                                 return std::string("WriterUserData");
                             case QosChangeTooLong::ReaderUserData:
                                 return std::string("ReaderUserData");
                             default:
                                 return std::string("PublisherGroupData");
                             }
                         });

/* A participant's user data changed once it is enabled is what the other participant holds of it next. */
TEST(TwoParticipantsQosChangeParticipant, ChangedUserDataReachesTheOtherParticipant)
{
    QosChangePair q;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    q.makeMatched("TwoParticipantsQosChangeParticipant", "QosChangeParticipant", &writer, &reader);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(QosChange_participant(q.pair.participants[0],
                                    [](PRESParticipantProperty &property) {
                                        return QosChange_putText(property.qos.userData, "participant after")
                                                   ? QosChangeDo::Set
                                                   : QosChangeDo::Look;
                                    }),
              PRES_PS_SERVICE_RETCODE_OK);
    const MIGRtpsGuidPrefix prefix = interop::entityGuid(&q.pair.participants[0]->entity).prefix;
    std::vector<DDS_Octet> seen;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        return interop::remoteParticipantUserData(q.pair.participants[1], prefix, 256, &seen) &&
               std::string(seen.begin(), seen.end()) == "participant after";
    })) << std::string(seen.begin(), seen.end());
    /* The pair goes on. */
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{1});
    EXPECT_EQ(q.writerHeard.matched.writer, 1);
    q.deleteAll();
}

} // namespace

namespace {

/* Whose user or group data a change sets and then empties again. */
enum class QosChangeEmptied { Participant, Writer, Reader, Publisher, Subscriber };

const char *QosChangeEmptied_name(QosChangeEmptied c)
{
    const char *const names[] = {"Participant", "Writer", "Reader", "Publisher", "Subscriber"};
    return names[(int)c];
}

class TwoParticipantsQosChangeEmptied : public ::testing::TestWithParam<QosChangeEmptied> {};

/*
 * User or group data set on an enabled entity and then set back to none: the other side holds the set value first
 * and none after, not the value it held before the data went.
 */
TEST_P(TwoParticipantsQosChangeEmptied, DataSetBackToNoneIsNoneOnTheOtherSide)
{
    const QosChangeEmptied c = GetParam();
    QosChangePair q;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    q.makeMatched("TwoParticipantsQosChangeEmptied", "QosChangeEmptied", &writer, &reader);
    ASSERT_FALSE(HasFatalFailure());
    const MIGRtpsGuid writerGuid = interop::entityGuid(&writer->entity);
    const MIGRtpsGuid readerGuid = interop::entityGuid(&reader->entity);
    const MIGRtpsGuidPrefix prefix = interop::entityGuid(&q.pair.participants[0]->entity).prefix;
    const auto change = [&](const char *text) -> int32_t {
        switch (c) {
        case QosChangeEmptied::Participant:
            return QosChange_participant(q.pair.participants[0], [text](PRESParticipantProperty &property) {
                return QosChange_putText(property.qos.userData, text) ? QosChangeDo::Set : QosChangeDo::Look;
            });
        case QosChangeEmptied::Writer:
            return QosChange_writer(q.pair.participants[0], writer, [text](PRESPsWriterQos &qos) {
                return QosChange_putText(qos.user_data, text) ? QosChangeDo::Set : QosChangeDo::Look;
            });
        case QosChangeEmptied::Reader:
            return QosChange_reader(q.pair.participants[1], reader, [text](PRESPsReaderQos &qos) {
                return QosChange_putText(qos.user_data, text) ? QosChangeDo::Set : QosChangeDo::Look;
            });
        case QosChangeEmptied::Publisher:
        case QosChangeEmptied::Subscriber: {
            const bool publisher = c == QosChangeEmptied::Publisher;
            return QosChange_group(q.pair.participants[publisher ? 0 : 1],
                                   publisher ? q.publisher->group : q.subscriber->group, publisher,
                                   [text](PRESPartitionQosPolicy &, PRESSequenceOctet &groupData) {
                                       return QosChange_putText(groupData, text) ? QosChangeDo::Set : QosChangeDo::Look;
                                   });
        }
        }
        return -1;
    };
    const auto seen = [&](std::string *text) -> bool {
        if (c == QosChangeEmptied::Participant) {
            std::vector<DDS_Octet> octets;
            if (!interop::remoteParticipantUserData(q.pair.participants[1], prefix, 256, &octets))
                return false;
            text->assign(octets.begin(), octets.end());
            return true;
        }
        const bool ofWriter = c == QosChangeEmptied::Writer || c == QosChangeEmptied::Publisher;
        const QosChangeSeen record = ofWriter ? QosChange_seen(q.pair.participants[1], writerGuid, true)
                                              : QosChange_seen(q.pair.participants[0], readerGuid, false);
        const bool group = c == QosChangeEmptied::Publisher || c == QosChangeEmptied::Subscriber;
        *text = group ? record.groupData : record.userData;
        return record.found;
    };
    std::string text;
    ASSERT_EQ(change("data before"), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return seen(&text) && text == "data before"; })) << text;
    ASSERT_EQ(change(""), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return seen(&text) && text.empty(); })) << text;
    /* Set once more: the emptied record takes data again. */
    ASSERT_EQ(change("data again"), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return seen(&text) && text == "data again"; })) << text;
    EXPECT_EQ(q.writerHeard.matched.writer, 1);
    EXPECT_EQ(q.readerHeard.matched.reader, 1);
    q.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsQosChangeEmptied,
                         ::testing::Values(QosChangeEmptied::Participant, QosChangeEmptied::Writer,
                                           QosChangeEmptied::Reader, QosChangeEmptied::Publisher,
                                           QosChangeEmptied::Subscriber),
                         [](const ::testing::TestParamInfo<QosChangeEmptied> &info) {
                             return std::string(QosChangeEmptied_name(info.param));
                         });

} // namespace

namespace {

/* The properties named "change." that the participant holds of the remote participant: "name=value;" each. */
std::string QosChange_remoteProperties(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix)
{
    PRESRemoteParticipantProperty property;
    PRESRemoteParticipantProperty_initialize(&property);
    std::vector<PRESProperty> entries(64);
    std::vector<char> strings(8192);
    memset(&property.property, 0, sizeof(property.property));
    property.property.maximum = (uint32_t)entries.size();
    property.property.entries = entries.data();
    property.property.stringArea = strings.data();
    property.property.stringCapacity = (int32_t)strings.size();
    if (!PRESParticipant_getRemoteParticipantProperty(DDS_DomainParticipant_get_presentation_participantI(participant),
                                                      &property, &prefix,
                                                      DDS_DomainParticipant_get_worker_per_threadI(participant)))
        return "(unread)";
    std::string text;
    for (uint32_t i = 0; i < property.property.length; ++i) {
        const PRESProperty &entry = property.property.entries[i];
        if (entry.name != nullptr && strncmp(entry.name, "change.", 7) == 0)
            text += std::string(entry.name) + "=" + (entry.value != nullptr ? entry.value : "") + ";";
    }
    return text;
}

/*
 * Properties added to an enabled participant reach the other participant when they are to be propagated, and only
 * those; a changed value replaces the one held, and properties taken away again go from what it holds.
 */
TEST(TwoParticipantsQosChangeParticipant, ChangedPropertiesReachTheOtherParticipantWhenPropagated)
{
    QosChangePair q;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    q.makeMatched("TwoParticipantsQosChangeProperties", "QosChangeProperties", &writer, &reader);
    ASSERT_FALSE(HasFatalFailure());
    const MIGRtpsGuidPrefix prefix = interop::entityGuid(&q.pair.participants[0]->entity).prefix;
    ASSERT_EQ(QosChange_remoteProperties(q.pair.participants[1], prefix), "");
    uint32_t before = 0;
    const auto change = [&](const std::function<void(PRESPropertyQosPolicy &)> &adjust) {
        return QosChange_participant(q.pair.participants[0], [&](PRESParticipantProperty &property) {
            adjust(property.qos.property);
            return QosChangeDo::Set;
        });
    };
    const auto add = [](PRESPropertyQosPolicy &list, const char *name, const char *value, bool propagate) {
        ASSERT_TRUE(PRESPropertyQosPolicy_addPropertyWithType(name, &list, value, propagate ? QEL_TRUE : QEL_FALSE,
                                                              PRES_PROPERTY_KIND_STRING))
            << name;
    };
    ASSERT_EQ(change([&](PRESPropertyQosPolicy &list) {
                  before = list.length;
                  add(list, "change.shown", "1", true);
                  add(list, "change.kept", "2", false);
              }),
              PRES_PS_SERVICE_RETCODE_OK);
    std::string held;
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        held = QosChange_remoteProperties(q.pair.participants[1], prefix);
        return held == "change.shown=1;";
    })) << held;
    /* The same names again, the shown one with another value. */
    ASSERT_EQ(change([&](PRESPropertyQosPolicy &list) {
                  list.length = before;
                  add(list, "change.shown", "3", true);
                  add(list, "change.kept", "2", false);
              }),
              PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        held = QosChange_remoteProperties(q.pair.participants[1], prefix);
        return held == "change.shown=3;";
    })) << held;
    ASSERT_EQ(change([&](PRESPropertyQosPolicy &list) { list.length = before; }), PRES_PS_SERVICE_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        held = QosChange_remoteProperties(q.pair.participants[1], prefix);
        return held.empty();
    })) << held;
    /* The pair goes on. */
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    EXPECT_EQ(QosChange_takeSettled(reader, 1), std::vector<uint32_t>{1});
    q.deleteAll();
}

} // namespace
