/*
 * A participant whose remote writer, remote reader or remote participant records are capped meets more of them than
 * it may hold: the ones past the cap are refused whole (no record, no match) while those it holds stay matched, and
 * once a remote participant it holds goes, a refused one is let in.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "interop/RemoteRecords.h"
#include "pres/psservice/PsServiceRemote.h"

namespace two_participants_remote_record_limits_test {
namespace {

const char *const kType = "DDS::KeyedOctets";
const double kSettleBound = 30;

struct Side {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_Topic *> topics;
};

DDS_DomainParticipant *makeParticipant(DDS_DomainParticipantFactory *factory, DDS_Long domain,
                                       const LoopbackQosAdjust &adjust)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    if (adjust) {
        adjust(&qos);
    }
    return KeyedOctets_createParticipant(factory, domain, &qos, kType);
}

bool makeSide(Side &side, DDS_DomainParticipantFactory *factory, DDS_Long domain, int topics,
              const LoopbackQosAdjust &adjust = {})
{
    side.participant = makeParticipant(factory, domain, adjust);
    if (side.participant == nullptr) {
        return false;
    }
    side.publisher = DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    side.subscriber =
        DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    for (int i = 0; i < topics; ++i) {
        side.topics.push_back(DDS_DomainParticipant_create_topic(
            side.participant, ("RecordLimits" + std::to_string(i)).c_str(), kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0));
        if (side.topics.back() == nullptr) {
            return false;
        }
    }
    return side.publisher != nullptr && side.subscriber != nullptr;
}

void deleteSide(DDS_DomainParticipantFactory *factory, Side &side)
{
    if (side.participant == nullptr) {
        return;
    }
    LoopbackParticipant_deleteGroups(side.participant, side.publisher, side.subscriber);
    for (DDS_Topic *topic : side.topics) {
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(side.participant, topic), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, side.participant), DDS_RETCODE_OK);
    side.participant = nullptr;
}

MIGRtpsGuidPrefix prefixOf(DDS_DomainParticipant *participant)
{
    return interop::entityGuid(DDS_DomainParticipant_as_entityI(participant)).prefix;
}

struct EndpointCase {
    const char *name;
    bool writers; /* the capped participant holds remote writers (else remote readers) */
};

class TwoParticipantsRemoteEndpointLimits : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(TwoParticipantsRemoteEndpointLimits, EndpointsPastTheCapAreRefusedWholeAndThoseHeldGoCleanly)
{
    const EndpointCase &c = GetParam();
    const int kCap = 3;
    const int kOffered = 5;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsRemoteEndpointLimits");
    ASSERT_GE(domain, 0) << "no test domain left";
    Side capped;
    Side offering;
    ASSERT_TRUE(makeSide(capped, factory, domain, kOffered, [&](DDS_DomainParticipantQos *qos) {
        DDS_AllocationSettings_t &a =
            c.writers ? qos->resource_limits.remote_writer_allocation : qos->resource_limits.remote_reader_allocation;
        a.initial_count = 1;
        a.max_count = kCap;
    }));
    ASSERT_TRUE(makeSide(offering, factory, domain, kOffered));
    std::vector<MatchedCounts> cappedMatches(kOffered);
    std::vector<MatchedCounts> offeredMatches(kOffered);
    std::vector<DDS_DataWriter *> writers;
    std::vector<DDS_DataReader *> readers;
    for (int i = 0; i < kOffered; ++i) {
        const size_t k = (size_t)i;
        if (c.writers) {
            readers.push_back(
                KeyedOctets_makeReader(capped.subscriber, &capped.topics[k]->description, &cappedMatches[k]));
            writers.push_back(
                KeyedOctets_makeCountingWriter(offering.publisher, offering.topics[k], &offeredMatches[k]));
        } else {
            writers.push_back(KeyedOctets_makeCountingWriter(capped.publisher, capped.topics[k], &cappedMatches[k]));
            readers.push_back(
                KeyedOctets_makeReader(offering.subscriber, &offering.topics[k]->description, &offeredMatches[k]));
        }
        ASSERT_NE(writers.back(), nullptr);
        ASSERT_NE(readers.back(), nullptr);
        /* one at a time, so that which ones are held is the order they were made */
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] {
                const int held = interop::prefixRecords(capped.participant,
                                                        c.writers ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER
                                                                  : PRES_PS_SERVICE_TABLE_REMOTE_READER,
                                                        prefixOf(offering.participant));
                return held == (i + 1 < kCap ? i + 1 : kCap);
            },
            kSettleBound));
    }
    const auto matchedOnCapped = [&](size_t k) {
        return c.writers ? cappedMatches[k].reader.load() : cappedMatches[k].writer.load();
    };
    const int32_t table = c.writers ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER;
    const MIGRtpsGuidPrefix offeringPrefix = prefixOf(offering.participant);
    KeyedOctets_pause(1.0);
    EXPECT_EQ(interop::prefixRecords(capped.participant, table, offeringPrefix), kCap);
    /* Refused whole: discovery keeps no record of those refused either. */
    EXPECT_EQ(
        interop::databaseTableRecords(capped.participant, c.writers ? "DISC_RemoteWriters" : "DISC_RemoteReaders"),
        kCap);
    for (int i = 0; i < kOffered; ++i) {
        EXPECT_EQ(matchedOnCapped((size_t)i), i < kCap ? 1 : 0) << "topic " << i;
    }
    /* Two of those held go: their records and matches go with them, the one left stays matched. */
    std::vector<MIGRtpsGuid> gone;
    for (int i = 0; i < 2; ++i) {
        if (c.writers) {
            gone.push_back(interop::entityGuid(&writers[(size_t)i]->entity));
            ASSERT_EQ(DDS_Publisher_delete_datawriter(offering.publisher, writers[(size_t)i]), DDS_RETCODE_OK);
        } else {
            gone.push_back(interop::entityGuid(&readers[(size_t)i]->entity));
            ASSERT_EQ(DDS_Subscriber_delete_datareader(offering.subscriber, readers[(size_t)i]), DDS_RETCODE_OK);
        }
    }
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] {
            return matchedOnCapped(0) == 0 && matchedOnCapped(1) == 0 &&
                   !interop::holdsRemoteEndpoint(capped.participant, gone[0], c.writers) &&
                   !interop::holdsRemoteEndpoint(capped.participant, gone[1], c.writers);
        },
        kSettleBound));
    EXPECT_EQ(matchedOnCapped(2), 1);
    deleteSide(factory, offering);
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] {
            return interop::prefixRecords(capped.participant, table, offeringPrefix) == 0 &&
                   interop::databaseTableRecords(capped.participant,
                                                 c.writers ? "DISC_RemoteWriters" : "DISC_RemoteReaders") == 0;
        },
        kSettleBound));
    deleteSide(factory, capped);
}

const EndpointCase kEndpointCases[] = {{"RemoteWriters", true}, {"RemoteReaders", false}};

INSTANTIATE_TEST_SUITE_P(Records, TwoParticipantsRemoteEndpointLimits, ::testing::ValuesIn(kEndpointCases),
                         [](const ::testing::TestParamInfo<EndpointCase> &info) { return info.param.name; });

TEST(TwoParticipantsRemoteParticipantLimits, ParticipantsPastTheCapAreRefusedAndLetInWhenOthersGo)
{
    const int kCap = 2;
    const int kOthers = 4;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsRemoteParticipantLimits");
    ASSERT_GE(domain, 0) << "no test domain left";
    Side capped;
    ASSERT_TRUE(makeSide(capped, factory, domain, 1, [&](DDS_DomainParticipantQos *qos) {
        qos->resource_limits.remote_participant_allocation.initial_count = 1;
        qos->resource_limits.remote_participant_allocation.max_count = kCap;
        qos->discovery_config.participant_liveliness_assert_period = {1, 0u};
        qos->discovery_config.participant_liveliness_lease_duration = {10, 0u};
    }));
    std::vector<Side> others((size_t)kOthers);
    std::vector<MIGRtpsGuidPrefix> prefixes;
    for (Side &other : others) {
        ASSERT_TRUE(makeSide(other, factory, domain, 1, [](DDS_DomainParticipantQos *qos) {
            qos->discovery_config.participant_liveliness_assert_period = {1, 0u};
            qos->discovery_config.participant_liveliness_lease_duration = {10, 0u};
        }));
        prefixes.push_back(prefixOf(other.participant));
    }
    /* Each of the others has a writer the capped participant's reader matches once it holds the participant. */
    MatchedCounts readerMatches;
    ASSERT_NE(KeyedOctets_makeReader(capped.subscriber, &capped.topics[0]->description, &readerMatches), nullptr);
    std::vector<MatchedCounts> writerMatches((size_t)kOthers);
    for (size_t i = 0; i < others.size(); ++i) {
        ASSERT_NE(KeyedOctets_makeCountingWriter(others[i].publisher, others[i].topics[0], &writerMatches[i]), nullptr);
        ASSERT_NE(KeyedOctets_makeReader(others[i].subscriber, &others[i].topics[0]->description, &writerMatches[i]),
                  nullptr);
    }
    /* And a reader of each the capped participant's writer matches; its own writer and reader match each other too. */
    ASSERT_NE(KeyedOctets_makeCountingWriter(capped.publisher, capped.topics[0], &readerMatches), nullptr);
    const auto held = [&] {
        int count = 0;
        for (const Side &other : others) {
            if (other.participant != nullptr &&
                interop::holdsRemoteParticipant(capped.participant, prefixOf(other.participant))) {
                ++count;
            }
        }
        return count;
    };
    /* Exactly the cap held, and matched both ways with its own writer and reader, and it stays so. */
    const auto expectCapHeld = [&] {
        EXPECT_TRUE(KeyedOctets_eventually(
            [&] { return held() == kCap && readerMatches.reader == kCap + 1 && readerMatches.writer == kCap + 1; },
            kSettleBound))
            << held() << " held, " << readerMatches.reader << " writers and " << readerMatches.writer
            << " readers matched";
        KeyedOctets_pause(2.0);
        EXPECT_EQ(held(), kCap);
        EXPECT_EQ(readerMatches.reader, kCap + 1);
        EXPECT_EQ(readerMatches.writer, kCap + 1);
        EXPECT_EQ(interop::databaseTableRecords(capped.participant, "DISC_RemoteReaders"), kCap);
        EXPECT_EQ(interop::databaseTableRecords(capped.participant, "DISC_RemoteParticipants"), kCap);
        EXPECT_EQ(interop::databaseTableRecords(capped.participant, "DISC_RemoteWriters"), kCap);
    };
    expectCapHeld();
    /* One of those held goes: one of those refused comes in, and the cap holds. */
    for (size_t i = 0; i < others.size(); ++i) {
        if (interop::holdsRemoteParticipant(capped.participant, prefixes[i])) {
            deleteSide(factory, others[i]);
            break;
        }
    }
    expectCapHeld();
    for (Side &other : others) {
        deleteSide(factory, other);
    }
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] { return interop::databaseTableRecords(capped.participant, "DISC_RemoteParticipants") == 0; },
        kSettleBound));
    deleteSide(factory, capped);
}

} // namespace
} // namespace two_participants_remote_record_limits_test

namespace two_participants_remote_record_limits_test {
namespace {

/*
 * What one side announces past the other's limit for announced endpoints, and the QoS it takes to announce it. The
 * endpoints announced after it reach the other all the same: a refused announcement holds none of them back.
 */
struct OverLimitCase {
    const char *name;
    LoopbackQosAdjust receiverLimits;
    LoopbackQosAdjust announcerLimits;                  /* room to make such an endpoint at all */
    std::function<void(DDS_DataWriterQos *)> overLimit; /* the endpoint past the receiver's limit */
    bool refused; /* octets past the limit refuse the endpoint; properties past it are cut, with a warning */
};

void longUserData(DDS_DataWriterQos *qos)
{
    std::vector<DDS_Octet> octets(600, 0x5A);
    DDS_OctetSeq_from_array(&qos->user_data.value, octets.data(), (DDS_Long)octets.size());
}

void manyProperties(DDS_DataWriterQos *qos)
{
    for (int i = 0; i < 8; ++i) {
        const std::string name = "announced.property." + std::to_string(i);
        DDS_PropertyQosPolicyHelper_add_property(&qos->property, name.c_str(), "value", DDS_BOOLEAN_TRUE);
    }
}

void longPropertyValue(DDS_DataWriterQos *qos)
{
    const std::string value(700, 'v');
    DDS_PropertyQosPolicyHelper_add_property(&qos->property, "announced.property", value.c_str(), DDS_BOOLEAN_TRUE);
}

const OverLimitCase kOverLimitCases[] = {
    {"UserData",
     {},
     [](DDS_DomainParticipantQos *qos) { qos->resource_limits.writer_user_data_max_length = 1024; },
     longUserData,
     true},
    {"PropertyCount", [](DDS_DomainParticipantQos *qos) { qos->resource_limits.writer_property_list_max_length = 4; },
     [](DDS_DomainParticipantQos *qos) { qos->resource_limits.writer_property_list_max_length = 32; }, manyProperties,
     false},
    {"PropertyStrings",
     [](DDS_DomainParticipantQos *qos) { qos->resource_limits.writer_property_string_max_length = 256; },
     [](DDS_DomainParticipantQos *qos) { qos->resource_limits.writer_property_string_max_length = 2048; },
     longPropertyValue, false},
};

class TwoParticipantsOverLimitAnnouncements : public ::testing::TestWithParam<OverLimitCase> {};

TEST_P(TwoParticipantsOverLimitAnnouncements, AnEndpointPastTheLimitHoldsBackNoneAnnouncedAfterIt)
{
    const OverLimitCase &c = GetParam();
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsOverLimitAnnouncements");
    ASSERT_GE(domain, 0) << "no test domain left";
    const int kTopics = 3;
    Side receiver;
    Side announcer;
    ASSERT_TRUE(makeSide(receiver, factory, domain, kTopics, c.receiverLimits));
    ASSERT_TRUE(makeSide(announcer, factory, domain, kTopics, c.announcerLimits));
    std::vector<MatchedCounts> matches(kTopics);
    std::vector<DDS_DataReader *> readers;
    for (int i = 0; i < kTopics; ++i) {
        readers.push_back(
            KeyedOctets_makeReader(receiver.subscriber, &receiver.topics[(size_t)i]->description, &matches[(size_t)i]));
        ASSERT_NE(readers.back(), nullptr);
    }
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return interop::holdsRemoteParticipant(receiver.participant, prefixOf(announcer.participant)); },
        kSettleBound));
    /* The one past the limit first, then two within it, each announced after it. */
    std::vector<DDS_DataWriter *> writers;
    std::vector<MatchedCounts> writerMatches(kTopics);
    for (int i = 0; i < kTopics; ++i) {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        if (i == 0) {
            c.overLimit(&qos);
        }
        DDS_DataWriterListener listener = {};
        listener.listener_data = &writerMatches[(size_t)i];
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        writers.push_back(DDS_Publisher_create_datawriter(announcer.publisher, announcer.topics[(size_t)i], &qos,
                                                          &listener, DDS_PUBLICATION_MATCHED_STATUS));
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writers.back(), nullptr) << i;
    }
    EXPECT_TRUE(KeyedOctets_eventually([&] { return matches[1].reader == 1 && matches[2].reader == 1; }, kSettleBound))
        << matches[0].reader << matches[1].reader << matches[2].reader;
    const MIGRtpsGuid overGuid = interop::entityGuid(&writers[0]->entity);
    if (c.refused) {
        KeyedOctets_pause(1.0);
        EXPECT_EQ(matches[0].reader, 0);
        EXPECT_FALSE(interop::holdsRemoteEndpoint(receiver.participant, overGuid, true));
        EXPECT_EQ(interop::databaseTableRecords(receiver.participant, "DISC_RemoteWriters"), kTopics - 1);
    } else {
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matches[0].reader == 1; }, kSettleBound));
        EXPECT_TRUE(interop::holdsRemoteEndpoint(receiver.participant, overGuid, true));
    }
    deleteSide(factory, announcer);
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] {
            return interop::databaseTableRecords(receiver.participant, "DISC_RemoteWriters") == 0 &&
                   interop::databaseTableRecords(receiver.participant, "DISC_RemoteParticipants") == 0;
        },
        kSettleBound));
    deleteSide(factory, receiver);
}

INSTANTIATE_TEST_SUITE_P(Limits, TwoParticipantsOverLimitAnnouncements, ::testing::ValuesIn(kOverLimitCases),
                         [](const ::testing::TestParamInfo<OverLimitCase> &info) { return info.param.name; });

} // namespace
} // namespace two_participants_remote_record_limits_test

namespace two_participants_remote_record_limits_test {
namespace {

struct Alive {
    std::atomic<int> alive{0};
    std::atomic<int> becameNotAlive{0};
};

void onLivelinessChanged(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    Alive *counts = static_cast<Alive *>(data);
    counts->alive = status->alive_count;
    if (status->not_alive_count_change > 0) {
        counts->becameNotAlive += status->not_alive_count_change;
    }
}

TEST(TwoParticipantsRemoteParticipantLimits, WritersOfEveryParticipantHeldStayAliveByEitherKindOfLiveliness)
{
    const int kCap = 2;
    const DDS_Duration_t lease = {2, 0u};
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsRemoteParticipantLimits");
    ASSERT_GE(domain, 0) << "no test domain left";
    Side capped;
    ASSERT_TRUE(makeSide(capped, factory, domain, 1, [&](DDS_DomainParticipantQos *qos) {
        qos->resource_limits.remote_participant_allocation.initial_count = 1;
        qos->resource_limits.remote_participant_allocation.max_count = kCap;
        qos->discovery_config.max_liveliness_loss_detection_period = {0, 100000000u};
    }));
    Alive alive;
    DDS_DataReaderListener listener = {};
    listener.listener_data = &alive;
    listener.on_liveliness_changed = onLivelinessChanged;
    DDS_DataReader *reader = KeyedOctets_makeReader(
        capped.subscriber, &capped.topics[0]->description, nullptr,
        [&](DDS_DataReaderQos &qos) {
            qos.liveliness.kind = DDS_AUTOMATIC_LIVELINESS_QOS;
            qos.liveliness.lease_duration = lease;
        },
        &listener, DDS_LIVELINESS_CHANGED_STATUS);
    ASSERT_NE(reader, nullptr);
    std::vector<Side> others((size_t)kCap);
    std::vector<DDS_DataWriter *> manual;
    std::vector<MatchedCounts> counts((size_t)(2 * kCap));
    for (size_t i = 0; i < others.size(); ++i) {
        ASSERT_TRUE(makeSide(others[i], factory, domain, 2));
        const DDS_LivelinessQosPolicyKind kinds[] = {DDS_AUTOMATIC_LIVELINESS_QOS,
                                                     DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS};
        for (int k = 0; k < 2; ++k) {
            DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(
                others[i].publisher, others[i].topics[0], &counts[2 * i + (size_t)k], [&](DDS_DataWriterQos &qos) {
                    qos.liveliness.kind = kinds[k];
                    qos.liveliness.lease_duration = lease;
                });
            ASSERT_NE(writer, nullptr);
        }
        /* Its participant's manual liveliness, asserted by a writer of a topic the capped participant does not read. */
        manual.push_back(KeyedOctets_makeReliableWriter(
            others[i].publisher, others[i].topics[1], nullptr, [&](DDS_DataWriterQos &qos) {
                qos.liveliness.kind = DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS;
                qos.liveliness.lease_duration = lease;
            }));
        ASSERT_NE(manual.back(), nullptr);
    }
    uint32_t number = 0;
    /* Writing asserts the liveliness of every manual writer of the participant: the watched ones write nothing. */
    const auto assertManual = [&] {
        for (DDS_DataWriter *writer : manual) {
            EXPECT_EQ(KeyedOctets_write(writer, "manual", ++number), DDS_RETCODE_OK);
        }
    };
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] {
            assertManual();
            KeyedOctets_pause(0.1);
            return alive.alive == 2 * kCap;
        },
        kSettleBound))
        << alive.alive;
    const int lost = alive.becameNotAlive;
    /* Three leases: every writer, of either kind, stays alive all along. */
    const double since = TestClock_seconds();
    while (TestClock_seconds() - since < 6) {
        assertManual();
        KeyedOctets_pause(0.2);
    }
    EXPECT_EQ(alive.alive, 2 * kCap);
    EXPECT_EQ(alive.becameNotAlive, lost);
    for (Side &other : others) {
        deleteSide(factory, other);
    }
    deleteSide(factory, capped);
}

} // namespace
} // namespace two_participants_remote_record_limits_test

namespace two_participants_remote_record_limits_test {
namespace {

/*
 * A participant that holds one remote endpoint of a kind meets a second of another participant: the second is refused
 * and its announcement, already acknowledged, is never sent again. Room made later brings it in from what was kept of
 * it; a refusal whose participant leaves first leaves nothing behind.
 */
struct RefusalCase {
    const char *name;
    bool writers; /* the capped participant holds remote writers (else remote readers) */
    /* The one held goes with its participant, another than the refused one's (else it is deleted alone). */
    bool heldParticipantLeaves;
};

class TwoParticipantsRefusedEndpoints : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        domain = TestDomain_for("TwoParticipantsRefusedEndpoints");
        ASSERT_GE(domain, 0) << "no test domain left";
        const bool writers = GetParam().writers;
        ASSERT_TRUE(makeSide(capped, factory, domain, 1, [writers](DDS_DomainParticipantQos *qos) {
            DDS_AllocationSettings_t &a =
                writers ? qos->resource_limits.remote_writer_allocation : qos->resource_limits.remote_reader_allocation;
            a.initial_count = 1;
            a.max_count = 1;
            a.incremental_count = 0;
        }));
        /* The capped participant's own endpoint: a reader of the offered writers, or a writer to the offered readers. */
        if (writers) {
            cappedReader = KeyedOctets_makeReader(capped.subscriber, &capped.topics[0]->description, &cappedMatches);
            ASSERT_NE(cappedReader, nullptr);
        } else {
            cappedWriter = KeyedOctets_makeReliableWriter(capped.publisher, capped.topics[0], &cappedMatches);
            ASSERT_NE(cappedWriter, nullptr);
        }
    }
    void TearDown() override
    {
        for (Side *side : {&second, &first}) {
            deleteSide(factory, *side);
        }
        deleteSide(factory, capped);
    }

    /* The offered endpoint of `side`: a reliable writer or a reader, its matches counted in `matched`. */
    DDS_Entity *offer(Side &side, MatchedCounts *matched, DDS_DataReader **reader)
    {
        if (GetParam().writers) {
            DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(side.publisher, side.topics[0], matched);
            return writer != nullptr ? &writer->entity : nullptr;
        }
        *reader = KeyedOctets_makeReader(side.subscriber, &side.topics[0]->description, matched);
        return *reader != nullptr ? &(*reader)->entity : nullptr;
    }
    void withdraw(Side &side, DDS_Entity *endpoint)
    {
        if (GetParam().writers) {
            ASSERT_EQ(DDS_Publisher_delete_datawriter(side.publisher, (DDS_DataWriter *)endpoint), DDS_RETCODE_OK);
        } else {
            ASSERT_EQ(DDS_Subscriber_delete_datareader(side.subscriber, (DDS_DataReader *)endpoint), DDS_RETCODE_OK);
        }
    }
    int32_t table() const
    {
        return GetParam().writers ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER;
    }
    const char *discoveryTable() const { return GetParam().writers ? "DISC_RemoteWriters" : "DISC_RemoteReaders"; }
    int matchedOnCapped() const
    {
        return GetParam().writers ? cappedMatches.reader.load() : cappedMatches.writer.load();
    }
    /* The capped participant holds `held` and keeps `refused` refusals, and stays so. */
    void expectHeldAndRefused(int held, int refused)
    {
        const bool writers = GetParam().writers;
        EXPECT_TRUE(KeyedOctets_eventually(
            [&] {
                return interop::databaseTableRecords(capped.participant, discoveryTable()) == held &&
                       interop::refusedEndpoints(capped.participant, writers) == refused && matchedOnCapped() == held;
            },
            kSettleBound))
            << interop::databaseTableRecords(capped.participant, discoveryTable()) << " held, "
            << interop::refusedEndpoints(capped.participant, writers) << " refused, " << matchedOnCapped()
            << " matched";
        KeyedOctets_pause(1.0);
        EXPECT_EQ(interop::databaseTableRecords(capped.participant, discoveryTable()), held);
        EXPECT_EQ(interop::refusedEndpoints(capped.participant, writers), refused);
        EXPECT_EQ(matchedOnCapped(), held);
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_Long domain = -1;
    Side capped, first, second;
    /* Outlive the endpoints whose listeners count in them: the sides go in TearDown. */
    MatchedCounts cappedMatches, heldMatches, refusedMatches;
    DDS_DataReader *cappedReader = nullptr;
    DDS_DataWriter *cappedWriter = nullptr;
};

TEST_P(TwoParticipantsRefusedEndpoints, ARefusedEndpointComesInWhenTheOneHeldGoesAndItsSamplesFlow)
{
    const RefusalCase &c = GetParam();
    ASSERT_TRUE(makeSide(first, factory, domain, 1));
    Side &refusing = c.heldParticipantLeaves ? second : first;
    if (c.heldParticipantLeaves) {
        ASSERT_TRUE(makeSide(second, factory, domain, 1));
    }
    DDS_DataReader *heldReader = nullptr, *refusedReader = nullptr;
    DDS_Entity *held = offer(first, &heldMatches, &heldReader);
    ASSERT_NE(held, nullptr);
    expectHeldAndRefused(1, 0);
    DDS_Entity *refused = offer(refusing, &refusedMatches, &refusedReader);
    ASSERT_NE(refused, nullptr);
    expectHeldAndRefused(1, 1);
    const MIGRtpsGuid refusedGuid = interop::entityGuid(refused);
    EXPECT_FALSE(interop::holdsRemoteEndpoint(capped.participant, refusedGuid, c.writers));

    /* Nothing of the refused one is announced again: the room alone brings it in. */
    if (c.heldParticipantLeaves) {
        deleteSide(factory, first);
    } else {
        withdraw(first, held);
    }
    expectHeldAndRefused(1, 0);
    EXPECT_TRUE(interop::holdsRemoteEndpoint(capped.participant, refusedGuid, c.writers));
    EXPECT_EQ(interop::prefixRecords(capped.participant, table(), prefixOf(refusing.participant)), 1);
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return (c.writers ? refusedMatches.writer.load() : refusedMatches.reader.load()) == 1; }, kSettleBound));
    DDS_DataWriter *writer = c.writers ? (DDS_DataWriter *)refused : cappedWriter;
    DDS_DataReader *reader = c.writers ? cappedReader : refusedReader;
    for (uint32_t n = 0; n < 3; ++n) {
        ASSERT_EQ(KeyedOctets_write(writer, "refused", n), DDS_RETCODE_OK) << n;
    }
    std::vector<uint32_t> numbers;
    for (const KeyedOctetsHeld &each : KeyedOctets_takeUntil(reader, 3)) {
        if (each.info.valid_data) {
            numbers.push_back(each.number);
        }
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 1, 2}));
}

/* The refused one's participant leaves first: what is then made room for finds nothing of it. */
class TwoParticipantsForgottenRefusals : public TwoParticipantsRefusedEndpoints {};

TEST_P(TwoParticipantsForgottenRefusals, ARefusalWhoseParticipantLeavesBeforeRoomIsMadeLeavesNothingBehind)
{
    ASSERT_TRUE(makeSide(first, factory, domain, 1));
    ASSERT_TRUE(makeSide(second, factory, domain, 1));
    DDS_DataReader *heldReader = nullptr, *refusedReader = nullptr;
    DDS_Entity *held = offer(first, &heldMatches, &heldReader);
    ASSERT_NE(held, nullptr);
    expectHeldAndRefused(1, 0);
    ASSERT_NE(offer(second, &refusedMatches, &refusedReader), nullptr);
    expectHeldAndRefused(1, 1);
    const MIGRtpsGuidPrefix secondPrefix = prefixOf(second.participant);
    deleteSide(factory, second);
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] { return !interop::holdsRemoteParticipant(capped.participant, secondPrefix); }, kSettleBound));
    expectHeldAndRefused(1, 0);
    /* Room made now brings in nothing of the participant that left. */
    withdraw(first, held);
    expectHeldAndRefused(0, 0);
    EXPECT_EQ(interop::prefixRecords(capped.participant, table(), secondPrefix), 0);
    EXPECT_EQ(interop::prefixRecords(capped.participant, table(), prefixOf(first.participant)), 0);
}

const RefusalCase kRefusalCases[] = {{"RemoteWritersHeldDeleted", true, false},
                                     {"RemoteReadersHeldDeleted", false, false},
                                     {"RemoteWritersHeldParticipantLeaves", true, true},
                                     {"RemoteReadersHeldParticipantLeaves", false, true}};
const RefusalCase kForgottenCases[] = {{"RemoteWriters", true, false}, {"RemoteReaders", false, false}};

INSTANTIATE_TEST_SUITE_P(Limits, TwoParticipantsRefusedEndpoints, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Limits, TwoParticipantsForgottenRefusals, ::testing::ValuesIn(kForgottenCases),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

} // namespace
} // namespace two_participants_remote_record_limits_test

namespace two_participants_remote_record_limits_test {
namespace {

/*
 * Endpoints of one participant come and go, never more at once than the other may hold, but many more over time than
 * it may hold at once: each limit counts the endpoints there are, not those there ever were. Either the participant
 * that meets them caps its remote endpoints, or the one that makes them caps its local endpoints (its announcements).
 */
struct ComingAndGoingCase {
    const char *name;
    bool writers; /* the endpoints that come and go are writers (else readers) */
    LoopbackQosAdjust meeterLimits;
    LoopbackQosAdjust makerLimits;
};

const int kAtOnce = 3;
const int kRounds = 5;

void capAllocation(DDS_AllocationSettings_t *allocation, DDS_Long max)
{
    allocation->initial_count = 2;
    allocation->max_count = max;
    allocation->incremental_count = 1;
}

const ComingAndGoingCase kComingAndGoingCases[] = {
    {"RemoteWriters",
     true,
     [](DDS_DomainParticipantQos *qos) { capAllocation(&qos->resource_limits.remote_writer_allocation, 4); },
     {}},
    {"RemoteReaders",
     false,
     [](DDS_DomainParticipantQos *qos) { capAllocation(&qos->resource_limits.remote_reader_allocation, 4); },
     {}},
    /* The participant's own builtin endpoints count among its local ones. */
    {"LocalWriters",
     true,
     {},
     [](DDS_DomainParticipantQos *qos) {
         capAllocation(&qos->resource_limits.local_writer_allocation, 12);
         qos->discovery_config.publication_writer.heartbeats_per_max_samples = 1;
     }},
    {"LocalReaders",
     false,
     {},
     [](DDS_DomainParticipantQos *qos) {
         capAllocation(&qos->resource_limits.local_reader_allocation, 12);
         qos->discovery_config.subscription_writer.heartbeats_per_max_samples = 1;
     }},
};

class TwoParticipantsComingAndGoingEndpoints : public ::testing::TestWithParam<ComingAndGoingCase> {};

TEST_P(TwoParticipantsComingAndGoingEndpoints, EndpointsThatLeftLeaveRoomForThoseThatCome)
{
    const ComingAndGoingCase &c = GetParam();
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsComingAndGoingEndpoints");
    ASSERT_GE(domain, 0) << "no test domain left";
    Side meeter;
    Side maker;
    ASSERT_TRUE(makeSide(meeter, factory, domain, 1, c.meeterLimits));
    ASSERT_TRUE(makeSide(maker, factory, domain, 1, c.makerLimits));
    MatchedCounts meeterMatches;
    ASSERT_NE(c.writers
                  ? (void *)KeyedOctets_makeReader(meeter.subscriber, &meeter.topics[0]->description, &meeterMatches)
                  : (void *)KeyedOctets_makeCountingWriter(meeter.publisher, meeter.topics[0], &meeterMatches),
              nullptr);
    const auto matched = [&] { return c.writers ? meeterMatches.reader.load() : meeterMatches.writer.load(); };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<MatchedCounts> counts((size_t)kAtOnce);
        std::vector<DDS_Entity *> made;
        for (MatchedCounts &count : counts) {
            if (c.writers) {
                DDS_DataWriter *writer = KeyedOctets_makeCountingWriter(maker.publisher, maker.topics[0], &count);
                ASSERT_NE(writer, nullptr);
                made.push_back(&writer->entity);
            } else {
                DDS_DataReader *reader =
                    KeyedOctets_makeReader(maker.subscriber, &maker.topics[0]->description, &count);
                ASSERT_NE(reader, nullptr);
                made.push_back(&reader->entity);
            }
        }
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matched() == kAtOnce; }, kSettleBound)) << matched();
        for (DDS_Entity *endpoint : made) {
            ASSERT_EQ(c.writers ? DDS_Publisher_delete_datawriter(maker.publisher, (DDS_DataWriter *)endpoint)
                                : DDS_Subscriber_delete_datareader(maker.subscriber, (DDS_DataReader *)endpoint),
                      DDS_RETCODE_OK);
        }
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched() == 0; }, kSettleBound)) << matched();
    }
    deleteSide(factory, maker);
    deleteSide(factory, meeter);
}

INSTANTIATE_TEST_SUITE_P(Limits, TwoParticipantsComingAndGoingEndpoints, ::testing::ValuesIn(kComingAndGoingCases),
                         [](const ::testing::TestParamInfo<ComingAndGoingCase> &info) { return info.param.name; });

/*
 * The same on a participant alone, whose database's clean-up is far off and that no remote endpoint's coming or going
 * wakes early: endpoints deleted and not yet purged leave their room to those made next all the same.
 */
struct AloneCase {
    const char *name;
    bool writers;
};

const AloneCase kAloneCases[] = {{"LocalWriters", true}, {"LocalReaders", false}};

class LocalEndpointsComingAndGoingBeforeTheCleanUp : public ::testing::TestWithParam<AloneCase> {};

TEST_P(LocalEndpointsComingAndGoingBeforeTheCleanUp, EndpointsThatLeftLeaveRoomForThoseThatCome)
{
    const AloneCase &c = GetParam();
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("LocalEndpointsComingAndGoingBeforeTheCleanUp");
    ASSERT_GE(domain, 0) << "no test domain left";
    Side alone;
    ASSERT_TRUE(makeSide(alone, factory, domain, 1, [&](DDS_DomainParticipantQos *qos) {
        capAllocation(c.writers ? &qos->resource_limits.local_writer_allocation
                                : &qos->resource_limits.local_reader_allocation,
                      12);
        qos->discovery_config.publication_writer.heartbeats_per_max_samples = 1;
        qos->discovery_config.subscription_writer.heartbeats_per_max_samples = 1;
        qos->database.cleanup_period = {30, 0};
    }));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<MatchedCounts> counts((size_t)kAtOnce);
        std::vector<DDS_Entity *> made;
        for (MatchedCounts &count : counts) {
            if (c.writers) {
                DDS_DataWriter *writer = KeyedOctets_makeCountingWriter(alone.publisher, alone.topics[0], &count);
                ASSERT_NE(writer, nullptr) << "writer " << made.size();
                made.push_back(&writer->entity);
            } else {
                DDS_DataReader *reader =
                    KeyedOctets_makeReader(alone.subscriber, &alone.topics[0]->description, &count);
                ASSERT_NE(reader, nullptr) << "reader " << made.size();
                made.push_back(&reader->entity);
            }
        }
        for (DDS_Entity *endpoint : made) {
            ASSERT_EQ(c.writers ? DDS_Publisher_delete_datawriter(alone.publisher, (DDS_DataWriter *)endpoint)
                                : DDS_Subscriber_delete_datareader(alone.subscriber, (DDS_DataReader *)endpoint),
                      DDS_RETCODE_OK);
        }
    }
    deleteSide(factory, alone);
}

INSTANTIATE_TEST_SUITE_P(Limits, LocalEndpointsComingAndGoingBeforeTheCleanUp, ::testing::ValuesIn(kAloneCases),
                         [](const ::testing::TestParamInfo<AloneCase> &info) { return info.param.name; });

} // namespace
} // namespace two_participants_remote_record_limits_test
