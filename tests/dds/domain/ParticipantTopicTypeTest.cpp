#include <gtest/gtest.h>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "dds/qos/TopicDescription.h"
#include "dds/typecode/TypeCode.h"

namespace {

/* Descriptions over a pair of names {topic, type} instead of a presentation topic, while the test runs. */
const char *topicTypeTestName(const DDS_TopicDescription *self)
{
    return static_cast<const char *const *>(self->presentation_topic)[0];
}
const char *topicTypeTestTypeName(const DDS_TopicDescription *self)
{
    return static_cast<const char *const *>(self->presentation_topic)[1];
}
struct TopicTypeTestNames {
    const DDS_TopicDescriptionServices *saved = DDS_TopicDescriptionServices_get();
    const DDS_TopicDescriptionServices names = {topicTypeTestName, topicTypeTestTypeName};
    TopicTypeTestNames() { DDS_TopicDescriptionServices_register(&names); }
    ~TopicTypeTestNames() { DDS_TopicDescriptionServices_register(saved); }
};

class ParticipantTopicTypeTest : public DomainParticipantFixture {
protected:
    void registerType(const char *name, DDS_TypeCode *typeCode)
    {
        PRESTypePlugin plugin;
        memset(&plugin, 0, sizeof(plugin));
        plugin.typeCode = typeCode;
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, name, nullptr, worker));
    }
};

TEST_F(ParticipantTopicTypeTest, RepresentationsAndFlatDataComeFromTheRegisteredType)
{
    registerType("NoTypeCode", nullptr);
    registerType("Long", &DDS_g_tc_long);
    struct Case {
        const char *typeName;
        DDS_Boolean found;
        DDS_UnsignedLong mask;
    };
    const Case cases[] = {
        {"NoTypeCode", DDS_BOOLEAN_TRUE, 5u},
        {"Long", DDS_BOOLEAN_TRUE, 5u},
        {"Missing", DDS_BOOLEAN_FALSE, 0u},
    };
    TopicTypeTestNames standIn;
    for (const Case &c : cases) {
        DdsLogCapture log;
        const char *names[] = {"T", c.typeName};
        const DDS_TopicDescription topic = {DDS_TOPIC_DESCRIPTION_KIND_TOPIC, names, dds, nullptr, 0, c.typeName};
        DDS_UnsignedLong mask = 0;
        EXPECT_EQ(DDS_DomainParticipant_get_topic_allowed_data_representation(dds, &topic, &mask), c.found)
            << c.typeName;
        EXPECT_EQ(mask, c.mask) << c.typeName;
        EXPECT_FALSE(DDS_DomainParticipant_is_flat_data_topic(dds, &topic)) << c.typeName;
        EXPECT_EQ(log.contains("!get type plugin\n"), !c.found) << c.typeName;
    }
}

} // namespace
