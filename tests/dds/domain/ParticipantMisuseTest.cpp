#include <gtest/gtest.h>

#include "AtLeastFilter.h"
#include "MisuseFixture.h"
#include "dds/domain/DomainParticipantBuiltinTopicKey.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/FlowController.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"

/*
 * What an application can get wrong calling the participant, its factory and its topics: nulls, another participant's
 * entities, deletions of entities that still have children. Each is refused with its code, and the participants work
 * on afterwards.
 */
namespace {

class ParticipantMisuseTest : public MisuseFixture {};

TEST_F(ParticipantMisuseTest, NullsAndUnknownNamesAreRefused)
{
    DDS_DomainParticipant *a = participants[0];
    DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    DDS_PublisherSeq publisherList = DDS_SEQUENCE_INITIALIZER;
    DDS_SubscriberSeq subscriberList = DDS_SEQUENCE_INITIALIZER;
    DDS_TopicSeq topicList = DDS_SEQUENCE_INITIALIZER;
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    DDS_FlowControllerProperty flowProperty;
    DDS_FlowControllerProperty_get_default(&flowProperty);
    DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(a, keyed[0]);
    ASSERT_NE(filtered, nullptr);
    DDS_StringSeq threshold = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&threshold, 1, 1));
    *DDS_StringSeq_get_reference(&threshold, 0) = DDS_String_dup("10");
    DdsLogCapture log;
    expectNulls({
        {"publisher: no self",
         [&] { return DDS_DomainParticipant_create_publisher(nullptr, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0); }},
        {"publisher: no qos", [&] { return DDS_DomainParticipant_create_publisher(a, nullptr, nullptr, 0); }},
        {"subscriber: no self",
         [&] { return DDS_DomainParticipant_create_subscriber(nullptr, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0); }},
        {"subscriber: no qos", [&] { return DDS_DomainParticipant_create_subscriber(a, nullptr, nullptr, 0); }},
        {"topic: no self",
         [&] {
             return DDS_DomainParticipant_create_topic(nullptr, "T", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
         }},
        {"topic: no name",
         [&] {
             return DDS_DomainParticipant_create_topic(a, nullptr, "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
         }},
        {"topic: no type name",
         [&] { return DDS_DomainParticipant_create_topic(a, "T", nullptr, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0); }},
        {"topic: unregistered type",
         [&] { return DDS_DomainParticipant_create_topic(a, "T", "Unknown", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0); }},
        {"topic: no qos", [&] { return DDS_DomainParticipant_create_topic(a, "T", "KeyedPair", nullptr, nullptr, 0); }},
        {"topic: existing name, other type",
         [&] { return DDS_DomainParticipant_create_topic(a, "Keyed", "Pair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0); }},
        {"filtered topic: no self",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(nullptr, "F", keyed[0], "key = 1",
                                                                                  &noParameters, "DDSSQL");
         }},
        {"filtered topic: no name",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, nullptr, keyed[0], "key = 1",
                                                                                  &noParameters, "DDSSQL");
         }},
        {"filtered topic: no related topic",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, "F", nullptr, "key = 1",
                                                                                  &noParameters, "DDSSQL");
         }},
        {"filtered topic: no expression",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, "F", keyed[0], nullptr,
                                                                                  &noParameters, "DDSSQL");
         }},
        {"filtered topic: no parameters",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, "F", keyed[0], "key = 1", nullptr,
                                                                                  "DDSSQL");
         }},
        {"filtered topic: no filter",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, "F", keyed[0], "key = 1",
                                                                                  &noParameters, nullptr);
         }},
        {"filtered topic: unregistered filter",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, "F", keyed[0], "key = 1",
                                                                                  &noParameters, "NoSuchFilter");
         }},
        {"filtered topic: a filtered topic's name",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, "BigValues", keyed[0],
                                                                                  "value >= %0", &threshold, "AtLeast");
         }},
        {"flow controller: no self",
         [&] { return DDS_DomainParticipant_create_flowcontroller(nullptr, "fc", &flowProperty); }},
        {"flow controller: no name",
         [&] { return DDS_DomainParticipant_create_flowcontroller(a, nullptr, &flowProperty); }},
        {"flow controller: no property", [&] { return DDS_DomainParticipant_create_flowcontroller(a, "fc", nullptr); }},
        {"flow controller lookup: no self", [&] { return DDS_DomainParticipant_lookup_flowcontroller(nullptr, "fc"); }},
        {"flow controller lookup: unknown", [&] { return DDS_DomainParticipant_lookup_flowcontroller(a, "none"); }},
    });
    expectCodes({
        {"delete publisher: no self", [&] { return DDS_DomainParticipant_delete_publisher(nullptr, publishers[0]); },
         DDS_RETCODE_BAD_PARAMETER},
        {"delete subscriber: no self", [&] { return DDS_DomainParticipant_delete_subscriber(nullptr, subscribers[0]); },
         DDS_RETCODE_BAD_PARAMETER},
        {"delete topic: no self", [&] { return DDS_DomainParticipant_delete_topic(nullptr, keyed[0]); },
         DDS_RETCODE_BAD_PARAMETER},
        {"delete participant: no factory", [&] { return DDS_DomainParticipantFactory_delete_participant(nullptr, a); },
         DDS_RETCODE_BAD_PARAMETER},
        {"register type: no self",
         [&] { return DDS_DomainParticipant_register_type(nullptr, "T", &keyedPlugin, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"register type: no name",
         [&] { return DDS_DomainParticipant_register_type(a, nullptr, &keyedPlugin, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"register type: no plug-in", [&] { return DDS_DomainParticipant_register_type(a, "T", nullptr, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"publishers: no sequence", [&] { return DDS_DomainParticipant_get_publishers(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"publishers: no self", [&] { return DDS_DomainParticipant_get_publishers(nullptr, &publisherList); },
         DDS_RETCODE_BAD_PARAMETER},
        {"subscribers: no sequence", [&] { return DDS_DomainParticipant_get_subscribers(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"subscribers: no self", [&] { return DDS_DomainParticipant_get_subscribers(nullptr, &subscriberList); },
         DDS_RETCODE_BAD_PARAMETER},
        {"topics: no sequence", [&] { return DDS_DomainParticipant_get_topics(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"topics: no self", [&] { return DDS_DomainParticipant_get_topics(nullptr, &topicList); },
         DDS_RETCODE_BAD_PARAMETER},
        {"qos: no qos", [&] { return DDS_DomainParticipant_get_qos(a, nullptr); }, DDS_RETCODE_BAD_PARAMETER},
        {"default publisher qos: no self",
         [&] { return DDS_DomainParticipant_get_default_publisher_qos(nullptr, &publisherQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default publisher qos: no qos", [&] { return DDS_DomainParticipant_get_default_publisher_qos(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"set default publisher qos: no qos",
         [&] { return DDS_DomainParticipant_set_default_publisher_qos(a, nullptr); }, DDS_RETCODE_BAD_PARAMETER},
        {"set default publisher qos: no self",
         [&] { return DDS_DomainParticipant_set_default_publisher_qos(nullptr, &publisherQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default subscriber qos: no qos", [&] { return DDS_DomainParticipant_get_default_subscriber_qos(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"set default subscriber qos: no qos",
         [&] { return DDS_DomainParticipant_set_default_subscriber_qos(a, nullptr); }, DDS_RETCODE_BAD_PARAMETER},
        {"set default subscriber qos: no self",
         [&] { return DDS_DomainParticipant_set_default_subscriber_qos(nullptr, &subscriberQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default writer qos: no qos", [&] { return DDS_DomainParticipant_get_default_datawriter_qos(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default reader qos: no qos", [&] { return DDS_DomainParticipant_get_default_datareader_qos(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default topic qos: no qos",
         [&] { return DDS_DomainParticipant_get_default_topic_qos_w_topic_name(a, nullptr, "Keyed"); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default flow controller property: no property",
         [&] { return DDS_DomainParticipant_get_default_flowcontroller_property(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"entity enable: no self", [&] { return DDS_Entity_enable(nullptr); }, DDS_RETCODE_BAD_PARAMETER},
        {"flow controller property: no controller",
         [&] { return DDS_FlowController_get_property(nullptr, &flowProperty); }, DDS_RETCODE_BAD_PARAMETER},
        {"set flow controller property: no controller",
         [&] { return DDS_FlowController_set_property(nullptr, &flowProperty); }, DDS_RETCODE_BAD_PARAMETER},
        {"monitoring listener: no self",
         [&] { return DDS_DomainParticipant_set_monitoring_listener(nullptr, nullptr); }, DDS_RETCODE_BAD_PARAMETER},
    });
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisher(nullptr), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_subscriber(nullptr), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_builtin_publisher(nullptr), nullptr);
    DDS_UnsignedLong representationMask = 0;
    EXPECT_FALSE(DDS_DomainParticipant_get_topic_allowed_data_representation(nullptr, &keyed[0]->description,
                                                                             &representationMask));
    EXPECT_FALSE(DDS_DomainParticipant_get_topic_allowed_data_representation(a, nullptr, &representationMask));
    EXPECT_FALSE(DDS_DomainParticipant_get_topic_allowed_data_representation(a, &keyed[0]->description, nullptr));
    EXPECT_FALSE(DDS_DomainParticipant_is_flat_data_topic(nullptr, &keyed[0]->description));
    EXPECT_FALSE(DDS_DomainParticipant_is_flat_data_topic(a, nullptr));
    EXPECT_EQ(DDS_DomainParticipant_get_domain_id(nullptr), 0) << "no self";
    EXPECT_EQ(DDS_Entity_get_status_changes(nullptr), 0u) << "no self";
    EXPECT_EQ(DDS_Entity_get_entity_kind(nullptr), DDS_ENTITY_KIND_UNKNOWN) << "no self";
    EXPECT_EQ(DDS_Publisher_get_participant(nullptr), nullptr);
    EXPECT_EQ(DDS_Subscriber_get_participant(nullptr), nullptr);
    EXPECT_EQ(DDS_TopicDescription_get_participant(nullptr), nullptr);
    EXPECT_EQ(DDS_ContentFilteredTopic_get_related_topic(nullptr), nullptr);
    EXPECT_EQ(DDS_DataWriter_get_publisher(nullptr), nullptr);
    EXPECT_EQ(DDS_DataWriter_get_topic(nullptr), nullptr);
    EXPECT_EQ(DDS_DataReader_get_subscriber(nullptr), nullptr);
    EXPECT_EQ(DDS_DataReader_get_topicdescription(nullptr), nullptr);
    EXPECT_TRUE(log.contains("Bad parameter")) << log.output();
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_SubscriberQos_finalize(&subscriberQos);
    DDS_PublisherSeq_finalize(&publisherList);
    DDS_SubscriberSeq_finalize(&subscriberList);
    DDS_TopicSeq_finalize(&topicList);
    DDS_StringSeq_finalize(&noParameters);
    DDS_StringSeq_finalize(&threshold);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(a, filtered), DDS_RETCODE_OK);
    expectParticipantWorks(0, "after the refused calls");
}

/* Only its own participant deletes an entity: A refuses B's, which B then deletes as usual. */
TEST_F(ParticipantMisuseTest, AnotherParticipantsEntitiesAreNeitherDeletedNorUsed)
{
    DDS_DomainParticipant *a = participants[0];
    DDS_DomainParticipant *b = participants[1];
    DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *filteredB = createAtLeastTenTopic(b, keyed[1]);
    ASSERT_NE(filteredB, nullptr);
    DDS_FlowControllerProperty flowProperty;
    DDS_FlowControllerProperty_get_default(&flowProperty);
    DDS_FlowController *controllerB = DDS_DomainParticipant_create_flowcontroller(b, "ControllerB", &flowProperty);
    ASSERT_NE(controllerB, nullptr);
    DdsLogCapture log;
    expectCodes({
        {"B's publisher", [&] { return DDS_DomainParticipant_delete_publisher(a, publishers[1]); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"B's subscriber", [&] { return DDS_DomainParticipant_delete_subscriber(a, subscribers[1]); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"B's topic", [&] { return DDS_DomainParticipant_delete_topic(a, keyed[1]); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"B's filtered topic", [&] { return DDS_DomainParticipant_delete_contentfilteredtopic(a, filteredB); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"B's flow controller", [&] { return DDS_DomainParticipant_delete_flowcontroller(a, controllerB); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
    });
    expectNulls({
        {"filtered topic on B's topic",
         [&] {
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, "FilteredA", keyed[1], "key = 1",
                                                                                  &noParameters, "AtLeast");
         }},
        {"writer of A on B's topic",
         [&] {
             return DDS_Publisher_create_datawriter(publishers[0], keyed[1], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
         }},
        {"writer of A on B's topic, its QoS",
         [&] {
             return DDS_Publisher_create_datawriter(publishers[0], keyed[1], &DDS_DATAWRITER_QOS_USE_TOPIC_QOS, nullptr,
                                                    0);
         }},
        {"reader of A on B's topic",
         [&] {
             return DDS_Subscriber_create_datareader(subscribers[0], &keyed[1]->description,
                                                     &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
         }},
        {"reader of A on B's topic, its QoS",
         [&] {
             return DDS_Subscriber_create_datareader(subscribers[0], &keyed[1]->description,
                                                     &DDS_DATAREADER_QOS_USE_TOPIC_QOS, nullptr, 0);
         }},
        {"reader of A on B's filtered topic",
         [&] {
             return DDS_Subscriber_create_datareader(subscribers[0], &filteredB->description,
                                                     &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
         }},
    });
    /* B's entities were not touched: B uses and deletes them. */
    DDS_FlowControllerProperty readBack;
    EXPECT_EQ(DDS_FlowController_get_property(controllerB, &readBack), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(b, "ControllerB"), controllerB);
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(a, "ControllerB"), nullptr);
    DDS_DataWriter *writer = writerOf(1);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(write(writer, 1, 1), DDS_RETCODE_OK);
    DDS_DataReader *reader = readerOf(1, &filteredB->description);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[1], writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(b, filteredB), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(b, controllerB), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&noParameters);
    expectParticipantWorks(0, "A");
    expectParticipantWorks(1, "B");
}

/* An entity with children stays, and works, until they are gone. */
TEST_F(ParticipantMisuseTest, EntitiesWithChildrenAreNotDeleted)
{
    DDS_DomainParticipant *a = participants[0];
    DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(a, plain[0]);
    ASSERT_NE(filtered, nullptr);
    DDS_DataWriter *writer = writerOf(0);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = readerOf(0, &filtered->description);
    ASSERT_NE(reader, nullptr);
    DDS_FlowControllerProperty flowProperty;
    DDS_FlowControllerProperty_get_default(&flowProperty);
    DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(a, "Used", &flowProperty);
    ASSERT_NE(controller, nullptr);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &qos, "Plain"), DDS_RETCODE_OK);
    qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    DDS_String_replace(&qos.publish_mode.flow_controller_name, "Used");
    DDS_DataWriter *shaped = DDS_Publisher_create_datawriter(publishers[0], plain[0], &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(shaped, nullptr);

    DdsLogCapture log;
    expectCodes({
        {"participant with groups and topics",
         [&] { return DDS_DomainParticipantFactory_delete_participant(factory, a); }, DDS_RETCODE_PRECONDITION_NOT_MET},
        {"publisher with writers", [&] { return DDS_DomainParticipant_delete_publisher(a, publishers[0]); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"subscriber with a reader", [&] { return DDS_DomainParticipant_delete_subscriber(a, subscribers[0]); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"topic with a writer", [&] { return DDS_DomainParticipant_delete_topic(a, keyed[0]); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"topic with a filtered topic", [&] { return DDS_DomainParticipant_delete_topic(a, plain[0]); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"filtered topic with a reader", [&] { return DDS_DomainParticipant_delete_contentfilteredtopic(a, filtered); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"flow controller with a writer", [&] { return DDS_DomainParticipant_delete_flowcontroller(a, controller); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
    });
    /* All still work: the writer writes, the topics take new endpoints, the reader goes. */
    EXPECT_EQ(write(writer, 1, 2), DDS_RETCODE_OK);
    DDS_DataReader *second = readerOf(0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], second), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(a, "Used"), controller);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(a, plain[0]), DDS_RETCODE_PRECONDITION_NOT_MET)
        << "the filtered topic is left";
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(a, filtered), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], shaped), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(a, controller), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&noParameters);
    expectParticipantWorks(0, "after the refused deletions");
}

/* QoS that contradicts itself makes nothing, at creation and as a default. */
TEST_F(ParticipantMisuseTest, InconsistentQosCreatesNothing)
{
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &writerQos, "Keyed"),
              DDS_RETCODE_OK);
    writerQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    writerQos.history.depth = 5;
    writerQos.resource_limits.max_samples_per_instance = 2;
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &readerQos, "Keyed"),
              DDS_RETCODE_OK);
    readerQos.deadline.period = {1, 0u};
    readerQos.time_based_filter.minimum_separation = {2, 0u};
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(participants[0], &topicQos, "T"),
              DDS_RETCODE_OK);
    topicQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    topicQos.history.depth = 5;
    topicQos.resource_limits.max_samples_per_instance = 2;
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    publisherQos.presentation.access_scope = (DDS_PresentationQosPolicyAccessScopeKind)77;
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    subscriberQos.presentation.access_scope = (DDS_PresentationQosPolicyAccessScopeKind)77;
    DdsLogCapture log;
    expectNulls({
        {"writer: depth above max_samples_per_instance",
         [&] { return DDS_Publisher_create_datawriter(publishers[0], keyed[0], &writerQos, nullptr, 0); }},
        {"reader: deadline below time_based_filter",
         [&] {
             return DDS_Subscriber_create_datareader(subscribers[0], &keyed[0]->description, &readerQos, nullptr, 0);
         }},
        {"topic: depth above max_samples_per_instance",
         [&] { return DDS_DomainParticipant_create_topic(participants[0], "T", "KeyedPair", &topicQos, nullptr, 0); }},
        {"publisher: unknown access scope",
         [&] { return DDS_DomainParticipant_create_publisher(participants[0], &publisherQos, nullptr, 0); }},
        {"subscriber: unknown access scope",
         [&] { return DDS_DomainParticipant_create_subscriber(participants[0], &subscriberQos, nullptr, 0); }},
    });
    EXPECT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(participants[0], &subscriberQos),
              DDS_RETCODE_INCONSISTENT_POLICY);
    DDS_SubscriberQos_finalize(&subscriberQos);
    EXPECT_EQ(DDS_DomainParticipant_set_default_publisher_qos(participants[0], &publisherQos),
              DDS_RETCODE_INCONSISTENT_POLICY);
    DDS_PublisherQos current;
    DDS_PublisherQos_initialize(&current);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participants[0], &current), DDS_RETCODE_OK);
    EXPECT_NE(current.presentation.access_scope, publisherQos.presentation.access_scope) << "the default is kept";
    DDS_PublisherQos_finalize(&current);
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_TopicQos_finalize(&topicQos);
    DDS_DataReaderQos_finalize(&readerQos);
    DDS_DataWriterQos_finalize(&writerQos);
    expectParticipantWorks(0, "after the refused creations");
}

/* Filters, keys and the factory: what they are given wrongly is refused, and a filter in use stays registered. */
TEST_F(ParticipantMisuseTest, FiltersKeysAndTheFactoryRefuseBadArguments)
{
    DDS_DomainParticipant *a = participants[0];
    DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(a, keyed[0]);
    ASSERT_NE(filtered, nullptr);
    DDS_ContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    filter.compile = AtLeastFilter::compile;
    filter.evaluate = AtLeastFilter::evaluate;
    filter.finalize = AtLeastFilter::finalize;
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    DDS_BuiltinTopicKey_t key;
    memset(&key, 0, sizeof(key));
    DDS_BuiltinTopicKey_t keyB;
    ASSERT_EQ(DDS_DomainParticipant_get_builtin_topic_key(participants[1], &keyB), DDS_RETCODE_OK);
    DDS_DomainParticipantQos participantQos;
    DDS_DomainParticipantQos_initialize(&participantQos);
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    /* A builtin profile: there is always one to find. */
    const char *const kLibrary = "ZazorozAriDad";
    const char *const kProfile = "Baseline.5.0.0";
    ASSERT_EQ(DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory, &publisherQos, kLibrary, kProfile),
              DDS_RETCODE_OK);
    DdsLogCapture log;
    expectCodes({
        {"register filter: no participant",
         [&] {
             return DDS_ContentFilter_register_filter(nullptr, "Other", &filter, AtLeastFilter::evaluateSerialized,
                                                      nullptr, nullptr, 0);
         },
         DDS_RETCODE_ERROR},
        {"register filter: a registered name",
         [&] {
             return DDS_ContentFilter_register_filter(a, "AtLeast", &filter, AtLeastFilter::evaluateSerialized, nullptr,
                                                      nullptr, 0);
         },
         DDS_RETCODE_ERROR},
        {"unregister filter: no participant",
         [&] { return DDS_ContentFilter_unregister_filter(nullptr, "AtLeast", nullptr); }, DDS_RETCODE_ERROR},
        {"list filters: no participant", [&] { return DDS_ContentFilter_get_registered_filters(nullptr, &names); },
         DDS_RETCODE_ERROR},
        {"list filters: no names", [&] { return DDS_DomainParticipant_get_registered_contentfilters(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"unregister: a builtin filter", [&] { return DDS_DomainParticipant_unregister_contentfilter(a, "DDSSQL"); },
         DDS_RETCODE_BAD_PARAMETER},
        {"unregister: no name", [&] { return DDS_DomainParticipant_unregister_contentfilter(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"unregister: a filter in use", [&] { return DDS_DomainParticipant_unregister_contentfilter(a, "AtLeast"); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"builtin topic key: no participant",
         [&] { return DDS_DomainParticipant_get_builtin_topic_key(nullptr, &key); }, DDS_RETCODE_ERROR},
        {"builtin topic key: no key", [&] { return DDS_DomainParticipant_get_builtin_topic_key(a, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"factory default qos: no factory",
         [&] { return DDS_DomainParticipantFactory_get_default_participant_qos(nullptr, &participantQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"factory default qos: no qos",
         [&] { return DDS_DomainParticipantFactory_get_default_participant_qos(factory, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"factory set default qos: no qos",
         [&] { return DDS_DomainParticipantFactory_set_default_participant_qos(factory, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"factory set qos: no qos", [&] { return DDS_DomainParticipantFactory_set_qos(factory, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"profile participant qos: no qos",
         [&] {
             return DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory, nullptr, kLibrary, kProfile);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"profile publisher qos: no qos",
         [&] {
             return DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory, nullptr, kLibrary, kProfile);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"profile subscriber qos: no qos",
         [&] {
             return DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(factory, nullptr, kLibrary, kProfile);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"profile topic qos: no qos",
         [&] {
             return DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(factory, nullptr, kLibrary,
                                                                                         kProfile, "Keyed");
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"profile writer qos: no qos",
         [&] {
             return DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
                 factory, nullptr, kLibrary, kProfile, "Keyed");
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"profile reader qos: no qos",
         [&] {
             return DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
                 factory, nullptr, kLibrary, kProfile, "Keyed");
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"profile qos: no factory",
         [&] {
             return DDS_DomainParticipantFactory_get_publisher_qos_from_profile(nullptr, &publisherQos, "NoLibrary",
                                                                                "NoProfile");
         },
         DDS_RETCODE_BAD_PARAMETER},
    });
    const std::string longName(300, 'n');
    DDS_DomainParticipantQos loopback;
    LoopbackParticipant_initializeQos(factory, {}, &loopback);
    EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_PRECONDITION_NOT_MET)
        << "participants are left";
    EXPECT_EQ(DDS_DomainParticipant_register_type(a, longName.c_str(), &keyedPlugin, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    expectNulls({
        {"participant: no factory",
         [&] { return DDS_DomainParticipantFactory_create_participant(nullptr, 0, &loopback, nullptr, 0); }},
        {"participant: no qos",
         [&] { return DDS_DomainParticipantFactory_create_participant(factory, 0, nullptr, nullptr, 0); }},
        {"participant: a domain beyond the ports",
         [&] { return DDS_DomainParticipantFactory_create_participant(factory, 100000, &loopback, nullptr, 0); }},
        {"topic: too long a name",
         [&] {
             return DDS_DomainParticipant_create_topic(a, longName.c_str(), "KeyedPair", &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
         }},
        {"filtered topic: too long a name",
         [&] {
             DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
             return DDS_DomainParticipant_create_contentfilteredtopic_with_filter(a, longName.c_str(), keyed[0],
                                                                                  "value >= %0", &none, "AtLeast");
         }},
        {"lookup: no key", [&] { return DDS_DomainParticipant_lookup_entity(a, nullptr); }},
        {"lookup: no participant", [&] { return DDS_DomainParticipant_lookup_entity(nullptr, &keyB); }},
        {"lookup: B's key in A", [&] { return DDS_DomainParticipant_lookup_entity(a, &keyB); }},
    });
    EXPECT_NE(
        DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory, &publisherQos, "NoLibrary", "NoProfile"),
        DDS_RETCODE_OK)
        << "an unknown profile";
    /* The filter in use still filters for a new reader; once its topic goes, it unregisters. */
    DDS_DataReader *reader = readerOf(0, &filtered->description);
    EXPECT_NE(reader, nullptr);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(a, filtered), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(a, "AtLeast"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_get_registered_contentfilters(a, &names), DDS_RETCODE_OK);
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&names); ++i) {
        EXPECT_STRNE(*DDS_StringSeq_get_reference(&names, i), "AtLeast");
    }
    DDS_StringSeq_finalize(&names);
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_DomainParticipantQos_finalize(&participantQos);
    DDS_DomainParticipantQos_finalize(&loopback);
    expectParticipantWorks(0, "after the refused calls");
}

/* A flow controller keeps what it has when a change it cannot take is refused. */
TEST_F(ParticipantMisuseTest, FlowControllersRefuseWhatTheyCannotTake)
{
    DDS_DomainParticipant *a = participants[0];
    DDS_FlowControllerProperty property;
    DDS_FlowControllerProperty_get_default(&property);
    property.token_bucket.period = {1, 0u};
    property.token_bucket.max_tokens = 4;
    DDS_FlowController *controller = DDS_DomainParticipant_create_flowcontroller(a, "Shaper", &property);
    ASSERT_NE(controller, nullptr);
    struct Change {
        const char *what;
        void (*apply)(DDS_FlowControllerProperty *);
        DDS_ReturnCode_t expected;
    };
    const Change changes[] = {
        {"scheduling policy",
         [](DDS_FlowControllerProperty *p) { p->scheduling_policy = DDS_RR_FLOW_CONTROLLER_SCHED_POLICY; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"finite to infinite period",
         [](DDS_FlowControllerProperty *p) { p->token_bucket.period = DDS_DURATION_INFINITE; },
         DDS_RETCODE_IMMUTABLE_POLICY},
        {"no tokens", [](DDS_FlowControllerProperty *p) { p->token_bucket.max_tokens = 0; },
         DDS_RETCODE_INCONSISTENT_POLICY},
        {"nothing added per period", [](DDS_FlowControllerProperty *p) { p->token_bucket.tokens_added_per_period = 0; },
         DDS_RETCODE_INCONSISTENT_POLICY},
        {"a zero period",
         [](DDS_FlowControllerProperty *p) {
             p->token_bucket.period = {0, 0u};
         },
         DDS_RETCODE_INCONSISTENT_POLICY},
    };
    DdsLogCapture log;
    for (const Change &c : changes) {
        DDS_FlowControllerProperty changed = property;
        c.apply(&changed);
        EXPECT_EQ(DDS_FlowController_set_property(controller, &changed), c.expected) << c.what;
        DDS_FlowControllerProperty current;
        ASSERT_EQ(DDS_FlowController_get_property(controller, &current), DDS_RETCODE_OK);
        EXPECT_EQ(current.token_bucket.max_tokens, 4) << c.what;
        EXPECT_EQ(current.token_bucket.period.sec, 1) << c.what;
        EXPECT_EQ(current.scheduling_policy, property.scheduling_policy) << c.what;
        DDS_FlowControllerProperty_get_default(&changed);
        c.apply(&changed);
        if (c.expected == DDS_RETCODE_INCONSISTENT_POLICY) {
            EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(a, "Refused", &changed), nullptr) << c.what;
        }
    }
    DDS_FlowControllerProperty unknown = property;
    unknown.scheduling_policy = (DDS_FlowControllerSchedulingPolicy)77;
    EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(a, "Refused", &unknown), nullptr) << "unknown policy";
    EXPECT_EQ(DDS_DomainParticipant_create_flowcontroller(a, "Shaper", &property), nullptr) << "a taken name";
    DDS_FlowControllerProperty accepted = property;
    accepted.token_bucket.max_tokens = 8;
    EXPECT_EQ(DDS_FlowController_set_property(controller, &accepted), DDS_RETCODE_OK);
    DDS_FlowControllerProperty current;
    ASSERT_EQ(DDS_FlowController_get_property(controller, &current), DDS_RETCODE_OK);
    EXPECT_EQ(current.token_bucket.max_tokens, 8);
    EXPECT_EQ(DDS_DomainParticipant_lookup_flowcontroller(a, "Refused"), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_delete_flowcontroller(a, controller), DDS_RETCODE_OK);
}

/*
 * The builtin publisher is handed out, and with it the participant's own writers: what the application deletes of
 * them, one writer at a time or all at once, the participant no longer hands out, and it goes without touching them.
 */
TEST_F(ParticipantMisuseTest, BuiltinEndpointsTheApplicationDeletedAreForgotten)
{
    const struct {
        const char *what;
        std::function<DDS_ReturnCode_t(DDS_Publisher *, DDS_DataWriter *)> deleteWriter;
    } cases[] = {
        {"delete_datawriter",
         [](DDS_Publisher *publisher, DDS_DataWriter *writer) {
             return DDS_Publisher_delete_datawriter(publisher, writer);
         }},
        {"delete_contained_entities",
         [](DDS_Publisher *publisher, DDS_DataWriter *) { return DDS_Publisher_delete_contained_entities(publisher); }},
    };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].what);
        DDS_DomainParticipant *participant = participants[i];
        DDS_Publisher *builtin = DDS_DomainParticipant_get_builtin_publisher(participant);
        ASSERT_NE(builtin, nullptr);
        DDS_DataWriter *requests =
            DDS_DomainParticipant_lookup_builtin_datawriterI(participant, "DDSServiceRequest", DDS_BOOLEAN_FALSE);
        ASSERT_NE(requests, nullptr);
        EXPECT_EQ(DDS_DataWriter_get_publisher(requests), builtin);
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, builtin), DDS_RETCODE_PRECONDITION_NOT_MET)
            << "it holds the writer";
        ASSERT_EQ(cases[i].deleteWriter(builtin, requests), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_lookup_builtin_datawriterI(participant, "DDSServiceRequest", DDS_BOOLEAN_FALSE),
                  nullptr);
        ASSERT_EQ(DDS_DomainParticipant_delete_publisher(participant, builtin), DDS_RETCODE_OK);
        /* A new one on next use, which works; the participant's deletion (at the end) finds nothing deleted. */
        DDS_Publisher *again = DDS_DomainParticipant_get_builtin_publisher(participant);
        ASSERT_NE(again, nullptr);
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(again, keyed[i], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(write(writer, 1, 1), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_datawriter(again, writer), DDS_RETCODE_OK);
    }
}

/*
 * Groups made with the QoS the builtin groups read back carry their vendor flag: they are the application's all the
 * same. While one is left, or a publisher stands beside an implicit one of that kind, the participant's deletion is
 * refused before anything is torn down: its builtin writers stay and it makes endpoints that write as before. Once
 * the groups are gone the deletion goes through.
 */
TEST_F(ParticipantMisuseTest, GroupsOfAVendorQosHoldTheParticipantWhole)
{
    using Release = std::function<void()>;
    const struct {
        const char *what;
        std::function<Release(DDS_DomainParticipant *, const DDS_PublisherQos &, const DDS_SubscriberQos &)> make;
    } cases[] = {
        {"a vendor publisher",
         [](DDS_DomainParticipant *c, const DDS_PublisherQos &vendor, const DDS_SubscriberQos &) -> Release {
             DDS_Publisher *made = DDS_DomainParticipant_create_publisher(c, &vendor, nullptr, 0);
             EXPECT_NE(made, nullptr);
             return [c, made] { EXPECT_EQ(DDS_DomainParticipant_delete_publisher(c, made), DDS_RETCODE_OK); };
         }},
        {"a vendor subscriber",
         [](DDS_DomainParticipant *c, const DDS_PublisherQos &, const DDS_SubscriberQos &vendor) -> Release {
             DDS_Subscriber *made = DDS_DomainParticipant_create_subscriber(c, &vendor, nullptr, 0);
             EXPECT_NE(made, nullptr);
             return [c, made] { EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(c, made), DDS_RETCODE_OK); };
         }},
        {"a publisher beside a vendor implicit one",
         [](DDS_DomainParticipant *c, const DDS_PublisherQos &vendor, const DDS_SubscriberQos &) -> Release {
             EXPECT_EQ(DDS_DomainParticipant_set_default_publisher_qos(c, &vendor), DDS_RETCODE_OK);
             EXPECT_NE(DDS_DomainParticipant_get_implicit_publisher(c), nullptr);
             EXPECT_EQ(DDS_DomainParticipant_set_default_publisher_qos(c, &DDS_PUBLISHER_QOS_DEFAULT), DDS_RETCODE_OK);
             DDS_Publisher *made = DDS_DomainParticipant_create_publisher(c, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
             EXPECT_NE(made, nullptr);
             return [c, made] { EXPECT_EQ(DDS_DomainParticipant_delete_publisher(c, made), DDS_RETCODE_OK); };
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DDS_DomainParticipant *participant = LoopbackParticipant_create(factory, TestDomain_for("Misuse"), {});
        ASSERT_NE(participant, nullptr);
        DDS_PublisherQos vendorPublisher;
        DDS_PublisherQos_initialize(&vendorPublisher);
        ASSERT_EQ(DDS_Publisher_get_qos(DDS_DomainParticipant_get_builtin_publisher(participant), &vendorPublisher),
                  DDS_RETCODE_OK);
        ASSERT_TRUE(vendorPublisher.builtin);
        DDS_SubscriberQos vendorSubscriber;
        DDS_SubscriberQos_initialize(&vendorSubscriber);
        vendorSubscriber.builtin = DDS_BOOLEAN_TRUE;
        const Release release = c.make(participant, vendorPublisher, vendorSubscriber);
        DDS_PublisherQos_finalize(&vendorPublisher);
        DDS_SubscriberQos_finalize(&vendorSubscriber);
        {
            DdsLogCapture log;
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant),
                      DDS_RETCODE_PRECONDITION_NOT_MET);
        }
        EXPECT_NE(DDS_DomainParticipant_lookup_builtin_datawriterI(participant, "DDSServiceRequest", DDS_BOOLEAN_FALSE),
                  nullptr)
            << "the builtin entities are kept";
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant, "KeyedPair", &keyedPlugin, nullptr), DDS_RETCODE_OK);
        DDS_Topic *topic =
            DDS_DomainParticipant_create_topic(participant, "Kept", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(write(writer, 1, 1), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
        release();
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

/* A second topic of a taken name is refused, and the first one works on. */
TEST_F(ParticipantMisuseTest, ASecondTopicOfATakenNameIsRefused)
{
    DDS_DomainParticipant *a = participants[0];
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_create_topic(a, "Keyed", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0), nullptr);
    DDS_TopicSeq topics = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_topics(a, &topics), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_TopicSeq_get_length(&topics), 2) << "Keyed and Plain";
    DDS_TopicSeq_finalize(&topics);
    DDS_DataWriter *writer = writerOf(0);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(write(writer, 1, 1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
}

/*
 * The implicit publisher and subscriber refused deletion while they hold a writer and a reader stay the participant's
 * implicit ones: handed out again, not replaced by new ones beside them. Once their endpoints and the fixture's
 * entities are gone, the participant's deletion takes them with it.
 */
TEST_F(ParticipantMisuseTest, ImplicitGroupsRefusedDeletionStayImplicit)
{
    DDS_DomainParticipant *a = participants[0];
    DDS_Publisher *publisher = DDS_DomainParticipant_get_implicit_publisher(a);
    ASSERT_NE(publisher, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_implicit_subscriber(a);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, keyed[0], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, &keyed[0]->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    DdsLogCapture log;
    expectCodes({
        {"implicit publisher with a writer", [&] { return DDS_DomainParticipant_delete_publisher(a, publisher); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"implicit subscriber with a reader", [&] { return DDS_DomainParticipant_delete_subscriber(a, subscriber); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
    });
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_publisher(a), publisher);
    EXPECT_EQ(DDS_DomainParticipant_get_implicit_subscriber(a), subscriber);
    EXPECT_EQ(write(writer, 1, 1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    DDS_PublisherSeq publisherList = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_publishers(a, &publisherList), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_PublisherSeq_get_length(&publisherList), 2) << "the fixture's and the implicit one";
    DDS_PublisherSeq_finalize(&publisherList);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(a, publishers[0]), DDS_RETCODE_OK);
    publishers[0] = nullptr;
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(a, subscribers[0]), DDS_RETCODE_OK);
    subscribers[0] = nullptr;
    for (DDS_Topic **topic : {&keyed[0], &plain[0]}) {
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(a, *topic), DDS_RETCODE_OK);
        *topic = nullptr;
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, a), DDS_RETCODE_OK);
    participants[0] = nullptr;
}

} // namespace
