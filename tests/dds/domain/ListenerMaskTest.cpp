#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantForwarders.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Listener.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/psservice/PsService.h"
#include "support/TestDomain.h"

namespace {

void onInconsistentTopic(void *, DDS_Topic *, const DDS_InconsistentTopicStatus *) {}
void onPublicationMatched(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {}
void onDataAvailable(void *, DDS_DataReader *) {}
void onDataOnReaders(void *, DDS_Subscriber *) {}

const char kListenerMaskWarning[] = "Warning: setting a listener with STATUS_MASK_NONE will disable all callbacks";

struct ListenerMaskCase {
    DDS_StatusMask mask;
    bool accepted;
    bool warned;
};

TEST(ListenerMask, TopicListenerNeedsItsCallbackForItsBit)
{
    DDS_TopicListener empty;
    memset(&empty, 0, sizeof(empty));
    const ListenerMaskCase cases[] = {
        {0x1u, false, false}, {0x0u, true, true}, {0x2u, true, false}, {0xFFFFFFFEu, true, false}};
    for (const ListenerMaskCase &c : cases) {
        DdsLogCapture log;
        EXPECT_EQ(DDS_Topic_check_listener_maskI(&empty, c.mask, DDS_BOOLEAN_TRUE) != 0, c.accepted) << c.mask;
        EXPECT_EQ(log.contains(kListenerMaskWarning), c.warned) << c.mask;
    }
    DDS_TopicListener full = {nullptr, onInconsistentTopic};
    EXPECT_TRUE(DDS_Topic_check_listener_maskI(&full, 0x1u, DDS_BOOLEAN_TRUE));
    /* Without a listener there is nothing to call, so nothing to refuse. */
    EXPECT_TRUE(DDS_Topic_check_listener_maskI(nullptr, 0x1u, DDS_BOOLEAN_TRUE));
}

TEST(ListenerMask, PublisherAndSubscriberCheckTheirWritersAndReadersBits)
{
    DDS_PublisherListener publisher;
    memset(&publisher, 0, sizeof(publisher));
    EXPECT_FALSE(DDS_Publisher_check_listener_maskI(&publisher, DDS_PUBLICATION_MATCHED_STATUS, DDS_BOOLEAN_TRUE));
    /* Bits whose callbacks may be left out: cache changes, activity, protocol statuses. */
    EXPECT_TRUE(DDS_Publisher_check_listener_maskI(
        &publisher, DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS | DDS_DATA_WRITER_PROTOCOL_STATUS | 0x4u,
        DDS_BOOLEAN_TRUE));
    publisher.as_datawriterlistener.on_publication_matched = onPublicationMatched;
    EXPECT_TRUE(DDS_Publisher_check_listener_maskI(&publisher, DDS_PUBLICATION_MATCHED_STATUS, DDS_BOOLEAN_TRUE));

    DDS_SubscriberListener subscriber;
    memset(&subscriber, 0, sizeof(subscriber));
    EXPECT_FALSE(DDS_Subscriber_check_listener_maskI(&subscriber, DDS_DATA_ON_READERS_STATUS, DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_Subscriber_check_listener_maskI(&subscriber, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_FALSE));
    subscriber.on_data_on_readers = onDataOnReaders;
    subscriber.as_datareaderlistener.on_data_available = onDataAvailable;
    EXPECT_TRUE(DDS_Subscriber_check_listener_maskI(&subscriber, DDS_DATA_ON_READERS_STATUS | DDS_DATA_AVAILABLE_STATUS,
                                                    DDS_BOOLEAN_FALSE));
    EXPECT_FALSE(DDS_Subscriber_check_listener_maskI(&subscriber, DDS_SAMPLE_LOST_STATUS, DDS_BOOLEAN_FALSE));
}

TEST(ListenerMask, ParticipantListenerChecksEveryPartAndWarnsOnce)
{
    DDS_DomainParticipantListener listener;
    memset(&listener, 0, sizeof(listener));
    {
        DdsLogCapture log;
        EXPECT_TRUE(DDS_DomainParticipant_check_listener_maskI(&listener, 0u, DDS_BOOLEAN_TRUE));
        std::string text = log.take();
        size_t first = text.find(kListenerMaskWarning);
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(text.find(kListenerMaskWarning, first + 1), std::string::npos);
    }
    listener.as_topiclistener.on_inconsistent_topic = onInconsistentTopic;
    listener.as_publisherlistener.as_datawriterlistener.on_publication_matched = onPublicationMatched;
    EXPECT_TRUE(DDS_DomainParticipant_check_listener_maskI(&listener, 0x2001u, DDS_BOOLEAN_TRUE));
    EXPECT_FALSE(
        DDS_DomainParticipant_check_listener_maskI(&listener, 0x2001u | DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE));
    EXPECT_TRUE(DDS_DomainParticipant_check_listener_maskI(nullptr, DDS_STATUS_MASK_ALL, DDS_BOOLEAN_TRUE));
}

} // namespace

namespace {

/* The participant keeps its own copy of the listener given at creation, each part with its own data. */
TEST(ParticipantListenerCopy, KeepsTheListenerGivenAndChecksItsArguments)
{
    static DDS_DomainParticipant participant;
    DDS_DomainParticipantListener given;
    memset((void *)&given, 0, sizeof(given));
    int topicData = 0;
    int publisherData = 0;
    given.as_topiclistener.listener_data = &topicData;
    given.as_publisherlistener.as_datawriterlistener.listener_data = &publisherData;
    DDS_DomainParticipant_keep_listenerI(&participant, &given, 0x4001);
    given.as_topiclistener.listener_data = nullptr; /* the caller's record may change or go */
    DDS_DomainParticipantListener copy;
    memset((void *)&copy, 0xFF, sizeof(copy));
    ASSERT_EQ(DDS_DomainParticipant_get_listenerXI(&participant, &copy), DDS_RETCODE_OK);
    EXPECT_EQ(copy.as_topiclistener.listener_data, &topicData);
    EXPECT_EQ(copy.as_publisherlistener.as_datawriterlistener.listener_data, &publisherData);
    EXPECT_EQ(participant.listenerMask, 0x4001u);

    DDS_DomainParticipant_keep_listenerI(&participant, nullptr, 0);
    ASSERT_EQ(DDS_DomainParticipant_get_listenerXI(&participant, &copy), DDS_RETCODE_OK);
    EXPECT_EQ(copy.as_topiclistener.listener_data, nullptr);

    EXPECT_EQ(DDS_DomainParticipant_get_listenerXI(nullptr, &copy), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_get_listenerXI(&participant, nullptr), DDS_RETCODE_BAD_PARAMETER);
}

} // namespace

namespace {

void onPublicationMatchedNeverCalled(void *, DDS_DataWriter *, const DDS_PublicationMatchedStatus *) {}

/*
 * A listener record is no forwarder table: the presentation layer is handed the participant's forwarders, never the
 * application's record, and the participant keeps the copy they read.
 */
TEST(ParticipantListenerCopy, CreationWithAListenerHandsThePresentationLayerNoRecordOfTheApplication)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 1;
    qos.discovery_config.builtin_discovery_plugins = 0;
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo",
                                             DDS_BOOLEAN_FALSE);
    DDS_DomainParticipantListener listener;
    memset((void *)&listener, 0, sizeof(listener));
    int data = 0;
    listener.as_publisherlistener.as_datawriterlistener.listener_data = &data;
    listener.as_publisherlistener.as_datawriterlistener.on_publication_matched = onPublicationMatchedNeverCalled;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
        factory, TestDomain_for("ListenerMask"), &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(participant, nullptr);
    EXPECT_NE(participant->service.service->serviceListener, static_cast<const void *>(&listener));
    EXPECT_EQ(participant->service.service->serviceListener, DDS_DomainParticipant_get_service_forwardersI());
    EXPECT_EQ(participant->service.service->serviceListenerMask, 0x2000u);
    EXPECT_EQ(participant->listenerMask, (DDS_StatusMask)DDS_PUBLICATION_MATCHED_STATUS);
    DDS_DomainParticipantListener copy;
    ASSERT_EQ(DDS_DomainParticipant_get_listenerXI(participant, &copy), DDS_RETCODE_OK);
    EXPECT_EQ(copy.as_publisherlistener.as_datawriterlistener.listener_data, &data);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

} // namespace
