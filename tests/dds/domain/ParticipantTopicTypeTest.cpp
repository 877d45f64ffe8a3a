#include <gtest/gtest.h>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "dds/qos/TopicDescription.h"
#include "dds/typecode/TypeCode.h"

namespace {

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
    for (const Case &c : cases) {
        DdsLogCapture log;
        const DDS_TopicDescription topic = {"T", c.typeName, c.typeName};
        DDS_UnsignedLong mask = 0;
        EXPECT_EQ(DDS_DomainParticipant_get_topic_allowed_data_representation(dds, &topic, &mask), c.found)
            << c.typeName;
        EXPECT_EQ(mask, c.mask) << c.typeName;
        EXPECT_FALSE(DDS_DomainParticipant_is_flat_data_topic(dds, &topic)) << c.typeName;
        EXPECT_EQ(log.contains("!get type plugin\n"), !c.found) << c.typeName;
    }
}

} // namespace
