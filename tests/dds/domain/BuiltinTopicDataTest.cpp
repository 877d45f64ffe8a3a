#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTopicData.h"
#include "dds/infrastructure/String.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "typeobject/TypeObjectFactory.h"

namespace {

/* An octet sequence holding the given bytes. */
void setOctets(DDS_OctetSeq *seq, const char *bytes)
{
    DDS_OctetSeq_from_array(seq, (const DDS_Octet *)bytes, (DDS_Long)strlen(bytes));
}

std::string octets(DDS_OctetSeq *seq)
{
    std::string text;
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(seq); ++i) {
        text.push_back((char)*DDS_OctetSeq_get_reference(seq, i));
    }
    return text;
}

DDS_TypeCode *structTypeCode()
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    DDS_TypeCode *tc =
        DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Shape", DDS_EXTENSIBLE_EXTENSIBILITY, nullptr, &ex);
    DDS_TypeCode_add_member_ex(tc, "x", DDS_TC_AUTO_MEMBER_ID,
                               DDS_TypeCodeFactory_get_primitive_tc(factory, DDS_TK_LONG), DDS_TYPECODE_REQUIRED_MEMBER,
                               0, DDS_BOOLEAN_FALSE, -1, &ex);
    return tc;
}

TEST(BuiltinTopicData, FreshRecordsHoldTheDefaults)
{
    DDS_ParticipantBuiltinTopicData participant;
    DDS_PublicationBuiltinTopicData publication;
    DDS_SubscriptionBuiltinTopicData subscription;
    DDS_TopicBuiltinTopicData topic;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&participant));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&subscription));
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&topic));

    EXPECT_EQ(-1, participant.domain_id);
    EXPECT_EQ(1, participant.discovery_kind);
    EXPECT_EQ(DDS_DURATION_INFINITE_SEC, participant.lease_duration.sec);
    EXPECT_EQ(nullptr, participant.participant_name.name);

    EXPECT_EQ(1, publication.send_queue_size);
    EXPECT_EQ(DDS_BOOLEAN_TRUE, publication.durability.direct_communication);
    EXPECT_EQ(1, publication.durability_service.history_depth);
    EXPECT_EQ(-1, publication.durability_service.max_samples);
    EXPECT_EQ(3, publication.liveliness.assertions_per_lease_duration);
    EXPECT_EQ(100000000u, publication.reliability.max_blocking_time.nanosec);
    EXPECT_EQ(30, publication.destination_order.source_timestamp_tolerance.sec);
    ASSERT_NE(nullptr, publication.topic_name);
    EXPECT_STREQ("", publication.topic_name);

    EXPECT_EQ(1, subscription.receive_queue_size);
    EXPECT_EQ(DDS_AUTO_TYPE_COERCION, subscription.type_consistency.kind);
    EXPECT_TRUE(subscription.type_consistency.ignore_sequence_bounds);
    EXPECT_TRUE(subscription.type_consistency.ignore_string_bounds);
    EXPECT_FALSE(subscription.type_consistency.ignore_member_names);
    EXPECT_EQ(nullptr, subscription.content_filter_property.filter_expression);
    EXPECT_EQ(DDS_BOOLEAN_TRUE, subscription.durability.direct_communication);
    EXPECT_EQ(3, subscription.liveliness.assertions_per_lease_duration);
    EXPECT_EQ(100000000u, subscription.reliability.max_blocking_time.nanosec);
    EXPECT_EQ(30, subscription.destination_order.source_timestamp_tolerance.sec);
    EXPECT_EQ(DDS_DURATION_INFINITE_SEC, subscription.deadline.period.sec);
    ASSERT_NE(nullptr, subscription.type_name);
    EXPECT_STREQ("", subscription.type_name);

    EXPECT_EQ(1, topic.history.depth);
    ASSERT_NE(nullptr, topic.name);
    ASSERT_NE(nullptr, topic.type_name);

    DDS_ParticipantBuiltinTopicData_finalize(&participant);
    DDS_PublicationBuiltinTopicData_finalize(&publication);
    EXPECT_EQ(nullptr, publication.topic_name);
    DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
    DDS_TopicBuiltinTopicData_finalize(&topic);
    EXPECT_EQ(nullptr, topic.name);
}

TEST(BuiltinTopicData, PublicationNamesFitTheirBuffers)
{
    DdsLogCapture log;
    const struct {
        size_t topicLength;
        size_t typeLength;
        const char *failure; /* nullptr: copied */
    } cases[] = {
        {255, 1, nullptr},
        {256, 1, "ERROR: Bad parameter: topic_name"},
        {3, 256, "ERROR: Bad parameter: type_name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topicLength);
        DDS_PublicationBuiltinTopicData src;
        DDS_PublicationBuiltinTopicData self;
        DDS_PublicationBuiltinTopicData_initialize(&src);
        DDS_PublicationBuiltinTopicData_initialize(&self);
        std::string topicName(c.topicLength, 't');
        std::string typeName(c.typeLength, 'y');
        /* The source may hold longer names than a pool buffer: it owns its strings. */
        DDS_String_free(src.topic_name);
        DDS_String_free(src.type_name);
        src.topic_name = DDS_String_dup(topicName.c_str());
        src.type_name = DDS_String_dup(typeName.c_str());
        src.key.value[0] = 7;
        src.send_queue_size = 9;
        setOctets(&src.user_data.value, "ud");
        EXPECT_EQ(c.failure == nullptr, DDS_PublicationBuiltinTopicData_copy(&self, &src) != 0);
        EXPECT_EQ(7u, self.key.value[0]);
        if (c.failure == nullptr) {
            EXPECT_EQ(topicName, self.topic_name);
            EXPECT_EQ(9, self.send_queue_size);
            EXPECT_EQ("ud", octets(&self.user_data.value));
        } else {
            const std::string text = log.take();
            EXPECT_NE(std::string::npos, text.find(c.failure));
            /* Reported under the copy's own name, not a shared helper's. */
            EXPECT_NE(std::string::npos, text.find("DDS_PublicationBuiltinTopicData_copy"));
            EXPECT_EQ(1, self.send_queue_size);
            EXPECT_EQ(0, DDS_OctetSeq_get_length(&self.user_data.value));
        }
        DDS_PublicationBuiltinTopicData_finalize(&src);
        DDS_PublicationBuiltinTopicData_finalize(&self);
    }
}

TEST(BuiltinTopicData, CopyIntoARecordWithoutNameBuffersFails)
{
    DdsLogCapture log;
    DDS_SubscriptionBuiltinTopicData src;
    DDS_SubscriptionBuiltinTopicData self;
    DDS_SubscriptionBuiltinTopicData_initialize(&src);
    DDS_SubscriptionBuiltinTopicData_initialize_defaultsI(&self);
    src.key.value[3] = 0x1C1;
    EXPECT_FALSE(DDS_SubscriptionBuiltinTopicData_copy(&self, &src));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: topic_name"));
    EXPECT_EQ(0x1C1u, self.key.value[3]);
    EXPECT_FALSE(DDS_SubscriptionBuiltinTopicData_copy(nullptr, &src));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: self"));
    DDS_SubscriptionBuiltinTopicData_finalize(&src);
    DDS_SubscriptionBuiltinTopicData_finalize(&self);
}

TEST(BuiltinTopicData, SubscriptionCopiesEveryKindOfMember)
{
    DDS_SubscriptionBuiltinTopicData src;
    DDS_SubscriptionBuiltinTopicData self;
    DDS_SubscriptionBuiltinTopicData_initialize(&src);
    DDS_SubscriptionBuiltinTopicData_initialize(&self);
    strcpy(src.topic_name, "Square");
    strcpy(src.type_name, "Shape");
    src.expects_inline_qos = DDS_BOOLEAN_TRUE;
    src.receive_queue_size = 12;
    src.type_consistency.ignore_member_names = DDS_BOOLEAN_TRUE;
    setOctets(&src.group_data.value, "gd");
    src.content_filter_property.filter_expression = DDS_String_dup("x > %0");
    src.content_filter_property.filter_class_name = DDS_String_dup("DDSSQL");
    src.subscription_name.name = DDS_String_dup("reader");
    src.type_code = structTypeCode();
    src.type_object = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(nullptr, src.type_code);
    ASSERT_NE(nullptr, src.type_object);

    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_copy(&self, &src));
    EXPECT_STREQ("Square", self.topic_name);
    EXPECT_STREQ("Shape", self.type_name);
    EXPECT_TRUE(self.expects_inline_qos);
    EXPECT_EQ(12, self.receive_queue_size);
    EXPECT_TRUE(self.type_consistency.ignore_member_names);
    EXPECT_EQ("gd", octets(&self.group_data.value));
    EXPECT_STREQ("x > %0", self.content_filter_property.filter_expression);
    EXPECT_STREQ("DDSSQL", self.content_filter_property.filter_class_name);
    EXPECT_EQ(nullptr, self.content_filter_property.related_topic_name);
    EXPECT_STREQ("reader", self.subscription_name.name);
    ASSERT_NE(nullptr, self.type_code);
    EXPECT_NE(src.type_code, self.type_code);
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    EXPECT_TRUE(DDS_TypeCode_equal(self.type_code, src.type_code, &ex));
    EXPECT_NE(nullptr, self.type_object);
    EXPECT_NE(src.type_object, self.type_object);

    /* A copy of a record with a type code and no TypeObject has no TypeObject either. */
    QELCdrTypeObjectFactory_deleteTypeObject(nullptr, src.type_object);
    src.type_object = nullptr;
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_copy(&self, &src));
    EXPECT_EQ(nullptr, self.type_object);
    EXPECT_NE(nullptr, self.type_code);
    DDS_SubscriptionBuiltinTopicData_finalize(&src);
    DDS_SubscriptionBuiltinTopicData_finalize(&self);
}

TEST(BuiltinTopicData, TypeObjectWithoutTypeCodeCannotBeCopied)
{
    DdsLogCapture log;
    DDS_SubscriptionBuiltinTopicData src;
    DDS_SubscriptionBuiltinTopicData self;
    DDS_SubscriptionBuiltinTopicData_initialize(&src);
    DDS_SubscriptionBuiltinTopicData_initialize(&self);
    DDS_TypeCode *tc = structTypeCode();
    src.type_object = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(nullptr, tc);
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
    EXPECT_FALSE(DDS_SubscriptionBuiltinTopicData_copy(&self, &src));
    EXPECT_NE(std::string::npos, log.take().find("!create TypeObject from TypeCode"));
    DDS_SubscriptionBuiltinTopicData_finalize(&src);
    DDS_SubscriptionBuiltinTopicData_finalize(&self);
}

TEST(BuiltinTopicData, ParticipantAndTopicCopies)
{
    DDS_ParticipantBuiltinTopicData src;
    DDS_ParticipantBuiltinTopicData self;
    DDS_ParticipantBuiltinTopicData_initialize(&src);
    DDS_ParticipantBuiltinTopicData_initialize(&self);
    src.domain_id = 4;
    src.vendor_word = 0xABCD;
    src.participant_name.name = DDS_String_dup("p");
    DDS_TransportInfoSeq_ensure_length(&src.transport_info, 1, 1);
    DDS_TransportInfoSeq_get_reference(&src.transport_info, 0)->class_id = 1;
    DDS_LocatorSeq_ensure_length(&src.default_unicast_locators, 2, 2);
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_copy(&self, &src));
    EXPECT_EQ(4, self.domain_id);
    EXPECT_EQ(0xABCDu, self.vendor_word);
    EXPECT_STREQ("p", self.participant_name.name);
    EXPECT_EQ(1, DDS_TransportInfoSeq_get_length(&self.transport_info));
    EXPECT_EQ(2, DDS_LocatorSeq_get_length(&self.default_unicast_locators));
    DDS_ParticipantBuiltinTopicData_finalize(&src);
    DDS_ParticipantBuiltinTopicData_finalize(&self);

    DdsLogCapture log;
    DDS_TopicBuiltinTopicData topicSrc;
    DDS_TopicBuiltinTopicData topic;
    DDS_TopicBuiltinTopicData_initialize(&topicSrc);
    DDS_TopicBuiltinTopicData_initialize(&topic);
    strcpy(topicSrc.name, "Square");
    topicSrc.history.depth = 5;
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_copy(&topic, &topicSrc));
    EXPECT_STREQ("Square", topic.name);
    EXPECT_EQ(5, topic.history.depth);
    /* A name too long for the buffer is refused, not written past it. */
    std::string longName(300, 'n');
    DDS_String_free(topicSrc.name);
    topicSrc.name = DDS_String_dup(longName.c_str());
    EXPECT_FALSE(DDS_TopicBuiltinTopicData_copy(&topic, &topicSrc));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: name"));
    DDS_TopicBuiltinTopicData_finalize(&topicSrc);
    DDS_TopicBuiltinTopicData_finalize(&topic);
}

/* A finalized topic record (as its pool lends it again) takes a short copy, then a longer one in place. */
TEST(BuiltinTopicData, FinalizedTopicTakesALongerNameAfterAShortOne)
{
    DDS_TopicBuiltinTopicData topic;
    DDS_TopicBuiltinTopicData_initialize(&topic);
    DDS_TopicBuiltinTopicData_finalize(&topic);
    ASSERT_EQ(nullptr, topic.name);
    const std::string longest(DDS_BUILTIN_TOPIC_NAME_CAPACITY - 1, 'q');
    for (const char *name : {"T", longest.c_str()}) {
        SCOPED_TRACE(strlen(name));
        DDS_TopicBuiltinTopicData src;
        DDS_TopicBuiltinTopicData_initialize(&src);
        strcpy(src.name, name);
        strcpy(src.type_name, name);
        ASSERT_TRUE(DDS_TopicBuiltinTopicData_copy(&topic, &src));
        EXPECT_STREQ(name, topic.name);
        EXPECT_STREQ(name, topic.type_name);
        DDS_TopicBuiltinTopicData_finalize(&src);
    }
    DDS_TopicBuiltinTopicData_finalize(&topic);
}

TEST(BuiltinTopicData, SmallValueHelpers)
{
    DDS_Octet vendor[2] = {0x01, 0x0A};
    EXPECT_EQ(0x010Au, DDS_VendorId_from_presentationI(vendor));
    DDS_Locator_t locators[16];
    memset(locators, 0x77, sizeof(locators));
    EXPECT_TRUE(DDS_LocatorArray_initializeI(locators, 16));
    for (const DDS_Locator_t &locator : locators) {
        EXPECT_EQ(DDS_LOCATOR_KIND_INVALID, locator.kind);
        EXPECT_EQ(0u, locator.port);
        EXPECT_EQ(0, DDS_EncapsulationIdSeq_get_length(const_cast<DDS_EncapsulationIdSeq *>(&locator.encapsulations)));
    }
    DDS_LocatorArray_finalizeI(locators, 16);

    DDS_ContentFilterProperty_t a;
    DDS_ContentFilterProperty_t b;
    DDS_ContentFilterProperty_initializeI(&a);
    DDS_ContentFilterProperty_initializeI(&b);
    a.related_topic_name = DDS_String_dup("Square");
    DDS_StringSeq_ensure_length(&a.expression_parameters, 1, 1);
    *DDS_StringSeq_get_reference(&a.expression_parameters, 0) = DDS_String_dup("5");
    b.filter_expression = DDS_String_dup("old");
    EXPECT_EQ(&b, DDS_ContentFilterProperty_copyI(&b, &a));
    EXPECT_STREQ("Square", b.related_topic_name);
    EXPECT_EQ(nullptr, b.filter_expression);
    ASSERT_EQ(1, DDS_StringSeq_get_length(&b.expression_parameters));
    EXPECT_STREQ("5", DDS_StringSeq_get(&b.expression_parameters, 0));
    DDS_ContentFilterProperty_finalizeI(&a);
    DDS_ContentFilterProperty_finalizeI(&b);
    EXPECT_EQ(nullptr, b.related_topic_name);
}

/* A record the caller did not give is refused by every kind, and finalizing one does nothing. */
TEST(BuiltinTopicData, NullRecordsAreRefusedByEveryKind)
{
    DDS_ParticipantBuiltinTopicData participant;
    DDS_PublicationBuiltinTopicData publication;
    DDS_SubscriptionBuiltinTopicData subscription;
    DDS_TopicBuiltinTopicData topic;
    ASSERT_TRUE(DDS_ParticipantBuiltinTopicData_initialize(&participant));
    ASSERT_TRUE(DDS_PublicationBuiltinTopicData_initialize(&publication));
    ASSERT_TRUE(DDS_SubscriptionBuiltinTopicData_initialize(&subscription));
    ASSERT_TRUE(DDS_TopicBuiltinTopicData_initialize(&topic));
    struct Kind {
        const char *name;
        std::function<DDS_Boolean()> initialize;
        std::function<DDS_Boolean()> copyInto;
        std::function<DDS_Boolean()> copyFrom;
        std::function<void()> finalize;
    };
    const Kind kinds[] = {
        {"participant", [] { return DDS_ParticipantBuiltinTopicData_initialize(nullptr); },
         [&] { return DDS_ParticipantBuiltinTopicData_copy(nullptr, &participant); },
         [&] { return DDS_ParticipantBuiltinTopicData_copy(&participant, nullptr); },
         [] { DDS_ParticipantBuiltinTopicData_finalize(nullptr); }},
        {"publication", [] { return DDS_PublicationBuiltinTopicData_initialize(nullptr); },
         [&] { return DDS_PublicationBuiltinTopicData_copy(nullptr, &publication); },
         [&] { return DDS_PublicationBuiltinTopicData_copy(&publication, nullptr); },
         [] { DDS_PublicationBuiltinTopicData_finalize(nullptr); }},
        {"subscription", [] { return DDS_SubscriptionBuiltinTopicData_initialize(nullptr); },
         [&] { return DDS_SubscriptionBuiltinTopicData_copy(nullptr, &subscription); },
         [&] { return DDS_SubscriptionBuiltinTopicData_copy(&subscription, nullptr); },
         [] { DDS_SubscriptionBuiltinTopicData_finalize(nullptr); }},
        {"topic", [] { return DDS_TopicBuiltinTopicData_initialize(nullptr); },
         [&] { return DDS_TopicBuiltinTopicData_copy(nullptr, &topic); },
         [&] { return DDS_TopicBuiltinTopicData_copy(&topic, nullptr); },
         [] { DDS_TopicBuiltinTopicData_finalize(nullptr); }},
    };
    DdsLogCapture log;
    for (const Kind &kind : kinds) {
        EXPECT_FALSE(kind.initialize()) << kind.name;
        EXPECT_FALSE(kind.copyInto()) << kind.name;
        EXPECT_FALSE(kind.copyFrom()) << kind.name;
        kind.finalize();
    }
    DDS_ParticipantBuiltinTopicData_finalize(&participant);
    DDS_PublicationBuiltinTopicData_finalize(&publication);
    DDS_SubscriptionBuiltinTopicData_finalize(&subscription);
    DDS_TopicBuiltinTopicData_finalize(&topic);
}

} // namespace
