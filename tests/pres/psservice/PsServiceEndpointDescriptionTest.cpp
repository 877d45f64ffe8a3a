#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "pres/psservice/PsServiceEndpointChangeI.h"

namespace {

/*
 * What discovery reads of an announcement: the attribute word at the start,
 * the parameters one pointer further. The announcement is large: one per
 * test, on the heap, zeroed as the service makes it.
 */
struct Announcement {
    Announcement() : record(new PRESPsServiceEndpointAnnouncement()) { memset(record.get(), 0, sizeof(*record)); }
    template <typename Parameters>
    const Parameters &parameters() const
    {
        return *(const Parameters *)((const char *)record.get() + sizeof(void *));
    }
    std::unique_ptr<PRESPsServiceEndpointAnnouncement> record;
};

TEST(PsServiceEndpointDescription, AWritersAnnouncementCarriesItsNamesQosAndGroup)
{
    Announcement a;
    PRESPsServiceEndpointAnnouncement &r = *a.record;
    strcpy(r.topicName, "Squares");
    strcpy(r.typeName, "Zoo::Point");
    r.groupObjectId = 0x80000008u;
    PRESPsWriterQos &q = r.writer.qos;
    q.reliability.kind = PRES_RELIABILITY_BEST_EFFORT;
    q.durability.kind = 1;
    q.ownership.kind = 1;
    q.ownership_strength = 7;
    q.lifespan = {3, 0};
    q.deadline = {2, 0};
    static DDS_Octet userData[3] = {1, 2, 3};
    q.user_data = {3, 3, userData};
    r.partition = {4, 4, (char *)"A,B"};

    PRESPsService_describeAnnouncedEndpointI(true, &r);
    const DISCBuiltinTopicPublicationParameterData &p = a.parameters<DISCBuiltinTopicPublicationParameterData>();
    EXPECT_EQ(0, r.description.publication.leading);
    EXPECT_STREQ("Squares", p.topic_name);
    EXPECT_STREQ("Zoo::Point", p.type_name);
    EXPECT_EQ(0x80000008u, p.publisher_entity_id);
    EXPECT_EQ(PRES_RELIABILITY_BEST_EFFORT, p.reliability.kind);
    EXPECT_EQ(1, p.durability.kind);
    EXPECT_EQ(1, p.ownership.kind);
    EXPECT_EQ(7, p.ownership_strength);
    EXPECT_EQ(3, p.lifespan.sec);
    EXPECT_EQ(2, p.deadline.sec);
    EXPECT_EQ(userData, p.user_data.buffer);
    EXPECT_EQ(3, p.user_data.length);
    EXPECT_STREQ("A,B", p.partition.buffer);
    /* No locator of its own: its participant's default ones are meant. */
    EXPECT_EQ(1, p.unicast_locators_unset);
    /* What the writer's QoS does not say keeps the announced defaults. */
    EXPECT_EQ(0x0203, p.protocol_version);
    EXPECT_EQ(1, p.expects_ack);
}

/* A writer that answers TopicQueries announces its extra channel with the enabled vendor option, others none. */
TEST(PsServiceEndpointDescription, AWriterAnsweringTopicQueriesAnnouncesItsChannel)
{
    for (const int32_t dispatch : {0, 1}) {
        Announcement a;
        PRESPsServiceEndpointAnnouncement &r = *a.record;
        r.writer.qos.topic_query_dispatch.enable = dispatch;
        PRESPsService_describeAnnouncedEndpointI(true, &r);
        const DISCBuiltinTopicPublicationParameterData &p = a.parameters<DISCBuiltinTopicPublicationParameterData>();
        EXPECT_EQ((uint32_t)dispatch, p.vendor_option.flag) << dispatch;
        EXPECT_EQ((uint32_t)dispatch, p.vendor_option.value) << dispatch;
    }
}

TEST(PsServiceEndpointDescription, AReadersAnnouncementCarriesItsLocatorsAndFilterQos)
{
    Announcement a;
    PRESPsServiceEndpointAnnouncement &r = *a.record;
    strcpy(r.topicName, "Squares");
    strcpy(r.typeName, "Zoo::Point");
    r.groupObjectId = 0x80000009u;
    PRESPsReaderQos &q = r.reader.qos;
    q.reliability.kind = PRES_RELIABILITY_RELIABLE;
    q.time_based_filter.minimum_separation = {1, 0};
    q.unicastLocators.count = 1;
    q.unicastLocators.locator[0].kind = 1;
    q.unicastLocators.locator[0].port = 7411;
    /* More multicast locators than the announcement holds: the first ones go. */
    q.multicastLocators.count = DISC_BUILTIN_MULTICAST_LOCATOR_MAX + 2;
    for (int32_t i = 0; i < q.multicastLocators.count; ++i) {
        q.multicastLocators.locator[i].kind = 1;
        q.multicastLocators.locator[i].port = (uint32_t)(7400 + i);
    }

    PRESPsService_describeAnnouncedEndpointI(false, &r);
    const DISCBuiltinTopicSubscriptionParameterData &p = a.parameters<DISCBuiltinTopicSubscriptionParameterData>();
    EXPECT_STREQ("Squares", p.topic_name);
    EXPECT_EQ(0x80000009u, p.subscriber_entity_id);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, p.reliability.kind);
    EXPECT_EQ(1, p.time_based_filter.minimum_separation.sec);
    EXPECT_EQ(0, p.unicast_locators_unset);
    ASSERT_EQ(1, p.unicast_locators.count);
    EXPECT_EQ(7411u, p.unicast_locators.locator[0].port);
    ASSERT_EQ(DISC_BUILTIN_MULTICAST_LOCATOR_MAX, p.multicast_locators.count);
    EXPECT_EQ(7400u, p.multicast_locators.locator[0].port);
    EXPECT_EQ((uint32_t)(7400 + DISC_BUILTIN_MULTICAST_LOCATOR_MAX - 1),
              p.multicast_locators.locator[DISC_BUILTIN_MULTICAST_LOCATOR_MAX - 1].port);
}

/*
 * Writers and readers announce the security words and mask their copy back gave; those of an endpoint without
 * security are the announcement's own defaults, so its discovery data stays as it was.
 */
TEST(PsServiceEndpointDescription, AnEndpointAnnouncesTheSecurityOfItsProperty)
{
    const struct {
        const char *name;
        PRESEndpointSecurityInfo words;
        uint32_t mask;
    } cases[] = {
        {"protected", {0x80000012u, 0x80000005u}, 0x9u},
        {"words withheld", {0x80000012u, 0x80000005u}, 0x20000009u},
        {"without security", {0, 0}, 0x80000000u},
    };
    /* The writer's and the reader's property and announced parameters, as the kind picks them. */
    const auto check = [](bool writer, const PRESEndpointSecurityInfo &words, uint32_t mask) {
        SCOPED_TRACE(writer ? "writer" : "reader");
        Announcement a;
        (writer ? a.record->writer.securityAttributes : a.record->reader.securityAttributes) = words;
        (writer ? a.record->writer.securityInfoMask : a.record->reader.securityInfoMask) = mask;
        PRESPsService_describeAnnouncedEndpointI(writer, a.record.get());
        const DISCBuiltinSecurityInfo &info =
            writer ? a.parameters<DISCBuiltinTopicPublicationParameterData>().security_info
                   : a.parameters<DISCBuiltinTopicSubscriptionParameterData>().security_info;
        EXPECT_EQ(words.securityAttributes, info.bitmask);
        EXPECT_EQ(words.pluginSecurityAttributes, info.pluginBitmask);
        EXPECT_EQ(mask, writer ? a.parameters<DISCBuiltinTopicPublicationParameterData>().vendor_security_attributes
                               : a.parameters<DISCBuiltinTopicSubscriptionParameterData>().vendor_security_attributes);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        check(true, c.words, c.mask);
        check(false, c.words, c.mask);
    }
    DISCBuiltinTopicPublicationParameterData defaults;
    memset(&defaults, 0, sizeof(defaults));
    DISCBuiltinTopicPublicationData sample = {{}, {}, &defaults};
    DISCBuiltinTopicPublicationData_initializeDefaults(&sample);
    EXPECT_EQ(0u, defaults.security_info.bitmask);
    EXPECT_EQ(0u, defaults.security_info.pluginBitmask);
    EXPECT_EQ(0x80000000u, defaults.vendor_security_attributes);
}

} // namespace

namespace {

/*
 * Writers and readers announce their topic type's TypeObject under its root type id, the key a receiving participant
 * stores it by: without it the remote side can match by type name only, whatever the types' assignability.
 */
TEST(PsServiceEndpointDescription, AnEndpointAnnouncesItsTypeObjectUnderItsRootId)
{
    for (const bool writer : {true, false}) {
        SCOPED_TRACE(writer ? "writer" : "reader");
        Announcement a;
        QELCdrTypeObject *typeObject = reinterpret_cast<QELCdrTypeObject *>(&a);
        a.record->typeObject = typeObject;
        memset(&a.record->typeObjectKey, 0x5A, sizeof(a.record->typeObjectKey));
        PRESPsService_describeAnnouncedEndpointI(writer, a.record.get());
        const QELCdrTypeObject *announced = writer
                                                ? a.parameters<DISCBuiltinTopicPublicationParameterData>().type_object
                                                : a.parameters<DISCBuiltinTopicSubscriptionParameterData>().type_object;
        const QELCdrTypeObjectTypeIdKey &root =
            writer ? a.parameters<DISCBuiltinTopicPublicationParameterData>().type_object_root_id
                   : a.parameters<DISCBuiltinTopicSubscriptionParameterData>().type_object_root_id;
        EXPECT_EQ(typeObject, announced);
        EXPECT_EQ(0, memcmp(&root, &a.record->typeObjectKey, sizeof(root)));
    }
}

} // namespace
