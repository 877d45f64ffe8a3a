#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/Listener.h"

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
