/*
 * Announcements larger than a datagram between two loopback participants: a participant whose user data, and a
 * writer and a reader whose user data, make their announcements exceed what one UDP datagram holds. With the
 * participant reader's reassembly turned on and the endpoint announcers asynchronous, each side discovers the other
 * in fragments and holds the other's user data octet for octet.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "interop/RemoteRecords.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsServiceRemote.h"

namespace two_participants_large_announcements_test {
namespace {

const char *const kTopic = "LargeAnnouncementOctets";
const char *const kType = "DDS::KeyedOctets";
/* Above a UDP datagram's 64 KiB, so that neither announcement fits in one. */
const int kLargeUserData = 70000;
const int kUserDataLimit = 100000;

std::vector<DDS_Octet> patternOctets(int length, int seed)
{
    std::vector<DDS_Octet> octets((size_t)length);
    for (int i = 0; i < length; ++i) {
        octets[(size_t)i] = (DDS_Octet)((i * 7 + seed * 13 + i / 251) & 0xFF);
    }
    return octets;
}

DDS_DomainParticipant *makeParticipant(DDS_DomainParticipantFactory *factory, DDS_Long domain, int seed)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    qos.resource_limits.participant_user_data_max_length = kUserDataLimit;
    /* The participant reader reassembles fragments only when asked to. */
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.participant.discovery_config.enable_fragmentation",
                                             "1", DDS_BOOLEAN_FALSE);
    qos.resource_limits.writer_user_data_max_length = kUserDataLimit;
    /* A reliable writer sends fragments only from its asynchronous publisher's thread. */
    qos.discovery_config.publication_writer_publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    qos.discovery_config.subscription_writer_publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    qos.resource_limits.reader_user_data_max_length = kUserDataLimit;
    const std::vector<DDS_Octet> octets = patternOctets(kLargeUserData, seed);
    if (!DDS_OctetSeq_from_array(&qos.user_data.value, octets.data(), (DDS_Long)octets.size())) {
        DDS_DomainParticipantQos_finalize(&qos);
        return nullptr;
    }
    return KeyedOctets_createParticipant(factory, domain, &qos, kType);
}

/* The user data of the remote endpoint as the participant's service holds it; false when it holds none. */
bool remoteEndpointUserData(DDS_DomainParticipant *participant, const MIGRtpsGuid &guid, bool writer,
                            std::vector<DDS_Octet> *octets)
{
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startLockedCursorI(
        service, writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr) {
        return false;
    }
    bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &guid) != 0;
    if (found) {
        const PRESSequenceOctet *held = nullptr;
        if (writer) {
            auto *rw = (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            held = rw != nullptr ? &rw->userData : nullptr;
        } else {
            auto *rw = (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            held = rw != nullptr ? &rw->userData : nullptr;
        }
        found = held != nullptr;
        if (found) {
            octets->assign(held->buffer, held->buffer + (held->buffer != nullptr ? held->length : 0));
        }
    }
    REDACursor_finish(cursor);
    return found;
}

TEST(TwoParticipantsLargeAnnouncements, ParticipantsAndEndpointsWithUserDataAboveADatagramDiscoverEachOther)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsLargeAnnouncements");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *participants[2] = {makeParticipant(factory, domain, 1), nullptr};
    ASSERT_NE(participants[0], nullptr);
    participants[1] = makeParticipant(factory, domain, 2);
    ASSERT_NE(participants[1], nullptr);
    DDS_Topic *topics[2] = {};
    for (int i = 0; i < 2; ++i) {
        topics[i] =
            DDS_DomainParticipant_create_topic(participants[i], kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topics[i], nullptr);
    }
    MatchedCounts matched;
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &matched, [](DDS_DataWriterQos &qos) {
        const std::vector<DDS_Octet> octets = patternOctets(kLargeUserData, 3);
        DDS_OctetSeq_from_array(&qos.user_data.value, octets.data(), (DDS_Long)octets.size());
    });
    ASSERT_NE(writer, nullptr);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *reader =
        KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched, [](DDS_DataReaderQos &qos) {
            const std::vector<DDS_Octet> octets = patternOctets(kLargeUserData, 4);
            DDS_OctetSeq_from_array(&qos.user_data.value, octets.data(), (DDS_Long)octets.size());
        });
    ASSERT_NE(reader, nullptr);

    const double begin = TestClock_seconds();
    EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }, kKeyedOctetsBound))
        << "writer matched " << matched.writer << ", reader matched " << matched.reader;
    printf("matched after %.2f s\n", TestClock_seconds() - begin);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const MIGRtpsGuid other = interop::entityGuid(DDS_DomainParticipant_as_entityI(participants[1 - i]));
        std::vector<DDS_Octet> held;
        ASSERT_TRUE(interop::remoteParticipantUserData(participants[i], other.prefix, kUserDataLimit, &held));
        EXPECT_TRUE(held == patternOctets(kLargeUserData, 2 - i)) << "held " << held.size() << " octets";
    }
    std::vector<DDS_Octet> held;
    ASSERT_TRUE(remoteEndpointUserData(participants[1], interop::entityGuid(&writer->entity), true, &held));
    EXPECT_TRUE(held == patternOctets(kLargeUserData, 3)) << "held " << held.size() << " octets";
    ASSERT_TRUE(remoteEndpointUserData(participants[0], interop::entityGuid(&reader->entity), false, &held));
    EXPECT_TRUE(held == patternOctets(kLargeUserData, 4)) << "held " << held.size() << " octets";

    LoopbackParticipant_deleteWith(factory, participants[1], nullptr, subscriber, topics[1]);
    LoopbackParticipant_deleteWith(factory, participants[0], publisher, nullptr, topics[0]);
}

} // namespace
} // namespace two_participants_large_announcements_test
