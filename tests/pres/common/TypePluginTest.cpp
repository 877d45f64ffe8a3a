#include <gtest/gtest.h>

#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"

namespace {

struct BuiltinCase {
    const char *typeName;
    bool builtin;
};

TEST(PRESTypePlugin, BuiltinTypesAreTheFourPredefinedNamesInAnyCase)
{
    const BuiltinCase cases[] = {
        {"DDS::String", true},      {"DDS::Octets", true},   {"DDS::KeyedString", true},
        {"dds::keyedoctets", true}, {"DDS::StringX", false}, {"DDS_ParticipantBuiltinTopicData", false},
        {"@DynamicData", false},    {nullptr, false},
    };
    for (const BuiltinCase &c : cases) {
        SCOPED_TRACE(c.typeName != nullptr ? c.typeName : "(null)");
        PRESTypePlugin plugin;
        memset(&plugin, 0, sizeof(plugin));
        plugin.endpointTypeName = c.typeName;
        EXPECT_EQ(PRESTypePlugin_isBuiltinType(&plugin) != 0, c.builtin);
        EXPECT_EQ(PRESTypePlugin_getEndpointTypeName(&plugin), c.typeName);
    }
}

void *createSample(PRESTypePluginEndpointData)
{
    return nullptr;
}

TEST(PRESTypePlugin, CopyTakesEveryWordSoTheCopyWorksAlone)
{
    PRESTypePlugin *original = nullptr;
    QELOsapiHeap_allocateStructure(&original, struct PRESTypePlugin);
    ASSERT_NE(original, nullptr);
    original->create_sample = createSample;
    original->kind = PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2;
    original->version = PRES_TYPEPLUGIN_VERSION;
    original->endpointTypeName = "@DynamicData";
    original->dynamicDataOption = 0xABCDu;
    original->selfReference = original;
    PRESTypePlugin copy;
    memset(&copy, 0xEE, sizeof(copy));
    PRESTypePlugin_copy(&copy, original);
    EXPECT_EQ(memcmp(&copy, original, sizeof(copy)), 0);
    QELOsapiHeap_freeStructure(original);
    EXPECT_EQ(copy.create_sample, &createSample);
    EXPECT_EQ(copy.dynamicDataOption, 0xABCDu);
}

TEST(PRESTypePlugin, SlotsKeepTheirOrder)
{
    const size_t slot = sizeof(void *);
    EXPECT_EQ(offsetof(PRESTypePlugin, on_participant_attached), 0 * slot);
    EXPECT_EQ(offsetof(PRESTypePlugin, instance_to_keyhash), 8 * slot);
    EXPECT_EQ(offsetof(PRESTypePlugin, get_key_kind), 18 * slot);
    EXPECT_EQ(offsetof(PRESTypePlugin, deserialize_key_sample), 26 * slot);
    EXPECT_EQ(offsetof(PRESTypePlugin, typeCode), 28 * slot);
    EXPECT_EQ(offsetof(PRESTypePlugin, kind), 31 * slot);
    EXPECT_EQ(offsetof(PRESTypePlugin, get_buffer), 32 * slot);
    EXPECT_EQ(offsetof(PRESTypePlugin, endpointTypeName), 41 * slot);
    EXPECT_EQ(offsetof(PRESTypePlugin, dynamicDataOption), 44 * slot);
}

struct BooleanPropertyCase {
    const char *name;
    int result;
    QELBool value; /* after the call, starting from 7 */
};

TEST(PRESTypePlugin, BooleanPropertiesReportAbsentReadOrInvalid)
{
    const PRESTypePluginProperty entries[] = {
        {"a", "YES", QEL_FALSE}, {"b", "no", QEL_FALSE}, {"c", "maybe", QEL_FALSE},
        {"d", "1", QEL_FALSE},   {"a", "no", QEL_FALSE}, {"e", "False", QEL_FALSE},
    };
    const PRESTypePluginPropertyList list = {6, entries};
    const BooleanPropertyCase cases[] = {
        {"a", 0, 1}, /* the first entry of a name */
        {"b", 0, 0}, {"c", 1, 7}, {"d", 0, 1}, {"e", 0, 0}, {"A", -1, 7}, {"absent", -1, 7},
    };
    for (const BooleanPropertyCase &c : cases) {
        SCOPED_TRACE(c.name);
        QELBool value = 7;
        EXPECT_EQ(PRESTypePlugin_getBooleanPropertyValue(&value, &list, c.name), c.result);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_STREQ(PRESTypePlugin_getPropertyValue(&list, "c"), "maybe");
    EXPECT_EQ(PRESTypePlugin_getPropertyValue(&list, "z"), nullptr);
    const PRESTypePluginPropertyList empty = {0, nullptr};
    EXPECT_EQ(PRESTypePlugin_getPropertyValue(&empty, "a"), nullptr);
}

} // namespace
