#include <gtest/gtest.h>

#include <string.h>

#include "cdr/TypeCodeRecord.h"
#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"

namespace {

const DDS_Long kUnbounded = DDS_BUILTIN_TYPE_UNBOUNDED;

DDS_BuiltinTypeSizes sizes(DDS_Long alloc, DDS_Long allocKey)
{
    DDS_BuiltinTypeSizes result = {alloc, allocKey, alloc, allocKey};
    return result;
}

TEST(BuiltinTypesSample, CreatedSamplesHaveBuffersOfTheirLimits)
{
    const struct {
        DDS_Long alloc;
        DDS_Long allocKey;
        bool value;
        bool key;
    } cases[] = {
        {8, 4, true, true},
        {kUnbounded, 4, false, true},
        {8, kUnbounded, true, false},
        {kUnbounded, kUnbounded, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.alloc << " " << c.allocKey);
        DDS_BuiltinTypeSizes s = sizes(c.alloc, c.allocKey);
        DDS_KeyedString *keyedString = DDS_KeyedStringPluginSupport_create_data_exI(1, &s);
        DDS_KeyedOctets *keyedOctets = DDS_KeyedOctetsPluginSupport_create_data_exI(1, &s);
        DDS_StringWrapper *string = DDS_StringPluginSupport_create_data_exI(1, &s);
        DDS_Octets *octets = DDS_OctetsPluginSupport_create_data_exI(1, &s);
        ASSERT_TRUE(keyedString && keyedOctets && string && octets);
        EXPECT_EQ(c.key, keyedString->key != nullptr);
        EXPECT_EQ(c.key, keyedOctets->key != nullptr);
        EXPECT_EQ(c.value, keyedString->value != nullptr);
        EXPECT_EQ(c.value, keyedOctets->value != nullptr);
        EXPECT_EQ(c.value, string->value != nullptr);
        EXPECT_EQ(c.value, octets->value != nullptr);
        EXPECT_EQ(0, octets->length);
        EXPECT_EQ(0, keyedOctets->length);
        if (c.key) {
            EXPECT_STREQ("", keyedString->key);
        }
        if (c.value) {
            EXPECT_STREQ("", string->value);
            /* The whole buffer is usable: alloc - 1 characters and the NUL. */
            memset(string->value, 'x', (size_t)c.alloc - 1);
            string->value[c.alloc - 1] = '\0';
            memset(octets->value, 0xFF, (size_t)c.alloc);
        }
        DDS_KeyedStringPluginSupport_destroy_data(keyedString);
        DDS_KeyedOctetsPluginSupport_destroy_data(keyedOctets);
        DDS_StringPluginSupport_destroy_data(string);
        DDS_OctetsPluginSupport_destroy_data(octets);
    }
    DDS_KeyedOctetsPluginSupport_destroy_data(nullptr);
}

TEST(BuiltinTypesSample, OctetsWithoutRoomHaveNoBuffer)
{
    for (DDS_Long alloc : {0, -5}) {
        DDS_BuiltinTypeSizes s = sizes(alloc, -1);
        DDS_Octets sample = {7, nullptr};
        EXPECT_TRUE(DDS_Octets_initialize_exI(&sample, 1, 1, &s));
        EXPECT_EQ(nullptr, sample.value);
        EXPECT_EQ(0, sample.length);
    }
}

TEST(BuiltinTypesSample, KeyHoldersAreCompleteSamples)
{
    DDS_BuiltinTypeSizes s = sizes(16, 8);
    DDS_KeyedString *key = nullptr;
    void *made = DDS_KeyedStringPluginSupport_create_key((void **)&key, &s);
    ASSERT_NE(nullptr, key);
    EXPECT_EQ(made, (void *)key);
    EXPECT_NE(nullptr, key->key);
    EXPECT_NE(nullptr, key->value);
    DDS_KeyedStringPluginSupport_destroy_data(key);
    void *sample = nullptr;
    EXPECT_TRUE(DDS_OctetsPluginSupport_create_data(&sample, &s));
    ASSERT_NE(nullptr, sample);
    DDS_OctetsPluginSupport_destroy_data((DDS_Octets *)sample);
}

TEST(BuiltinTypesSample, CopiesFillTheDestinationsBuffers)
{
    DDS_BuiltinTypeSizes s = sizes(16, 8);
    DDS_KeyedOctets *from = DDS_KeyedOctetsPluginSupport_create_data_exI(1, &s);
    DDS_KeyedOctets *to = DDS_KeyedOctetsPluginSupport_create_data_exI(1, &s);
    strcpy(from->key, "k1");
    from->length = 3;
    memcpy(from->value, "\x01\x02\x03", 3);
    EXPECT_TRUE(DDS_KeyedOctets_copy(to, from));
    EXPECT_STREQ("k1", to->key);
    EXPECT_EQ(3, to->length);
    EXPECT_EQ(0, memcmp(to->value, "\x01\x02\x03", 3));
    DDS_KeyedOctetsPluginSupport_destroy_data(from);
    DDS_KeyedOctetsPluginSupport_destroy_data(to);

    DDS_KeyedString *ksFrom = DDS_KeyedStringPluginSupport_create_data_exI(1, &s);
    DDS_KeyedString *ksTo = DDS_KeyedStringPluginSupport_create_data_exI(1, &s);
    strcpy(ksFrom->key, "key");
    strcpy(ksFrom->value, "value");
    EXPECT_TRUE(DDS_KeyedString_copy(ksTo, ksFrom));
    EXPECT_STREQ("key", ksTo->key);
    EXPECT_STREQ("value", ksTo->value);
    DDS_KeyedStringPluginSupport_destroy_data(ksFrom);
    DDS_KeyedStringPluginSupport_destroy_data(ksTo);
}

TEST(BuiltinTypesSample, CopyRefusesMissingBuffers)
{
    DdsLogCapture log;
    char buffer[8] = "old";
    EXPECT_FALSE(DDS_String_copy(buffer, nullptr));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to copy sample"));
    EXPECT_STREQ("old", buffer);

    DDS_Octets empty = {0, nullptr};
    DDS_Octets target = {5, nullptr};
    EXPECT_TRUE(DDS_Octets_copy(&target, &empty));
    EXPECT_EQ(0, target.length);
    DDS_Octets full = {2, (DDS_Octet *)"ab"};
    EXPECT_FALSE(DDS_Octets_copy(&target, &full));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to copy sample"));

    char key[4] = "k";
    DDS_KeyedString noValue = {key, nullptr};
    DDS_KeyedString to = {buffer, buffer};
    EXPECT_FALSE(DDS_KeyedString_copy(&to, &noValue));
    DDS_KeyedOctets keyedEmpty = {key, 0, nullptr};
    DDS_KeyedOctets keyedTarget = {buffer, 9, nullptr};
    EXPECT_TRUE(DDS_KeyedOctets_copy(&keyedTarget, &keyedEmpty));
    EXPECT_STREQ("k", keyedTarget.key);
    EXPECT_EQ(0, keyedTarget.length);
}

TEST(BuiltinTypesSample, TypeNamesAndDescriptions)
{
    EXPECT_STREQ("DDS::String", DDS_StringTypeSupport_get_type_name());
    EXPECT_STREQ("DDS::KeyedString", DDS_KeyedStringTypeSupport_get_type_name());
    EXPECT_STREQ("DDS::Octets", DDS_OctetsTypeSupport_get_type_name());
    EXPECT_STREQ("DDS::KeyedOctets", DDS_KeyedOctetsTypeSupport_get_type_name());

    /* A table links the member types of its description. */
    PRESTypePlugin *plugins[] = {DDS_StringPlugin_new(), DDS_KeyedStringPlugin_new(), DDS_OctetsPlugin_new(),
                                 DDS_KeyedOctetsPlugin_new()};
    const struct {
        DDS_TypeCode *tc;
        uint32_t memberCount;
        uint32_t lastKind;
        bool keyed;
    } cases[] = {
        {&DDS_g_tc_String, 1, DDS_TK_STRING, false},
        {&DDS_g_tc_KeyedString, 2, DDS_TK_STRING, true},
        {&DDS_g_tc_Octets, 1, DDS_TK_SEQUENCE, false},
        {&DDS_g_tc_KeyedOctets, 2, DDS_TK_SEQUENCE, true},
    };
    for (size_t i = 0; i < 4; ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(c.tc, plugins[i]->typeCode);
        EXPECT_EQ((uint32_t)DDS_TK_STRUCT, c.tc->kind);
        EXPECT_STREQ(plugins[i]->endpointTypeName, c.tc->name);
        ASSERT_EQ(c.memberCount, c.tc->memberCount);
        if (c.keyed) {
            EXPECT_STREQ("key", c.tc->members[0].name);
            EXPECT_EQ(0, c.tc->members[0].id);
            EXPECT_EQ(QEL_CDR_TYPECODE_MEMBER_KEY, c.tc->members[0].flags);
            ASSERT_NE(nullptr, c.tc->members[0].type);
            EXPECT_EQ((uint32_t)DDS_TK_STRING, c.tc->members[0].type->kind);
        }
        const DDS_TypeCode_Member &value = c.tc->members[c.memberCount - 1];
        EXPECT_STREQ("value", value.name);
        EXPECT_EQ((int32_t)(c.memberCount - 1), value.id);
        EXPECT_EQ(QEL_CDR_TYPECODE_MEMBER_REQUIRED, value.flags);
        ASSERT_NE(nullptr, value.type);
        EXPECT_EQ(c.lastKind, value.type->kind);
        EXPECT_EQ(2147483647u, value.type->length);
        if (c.lastKind == DDS_TK_SEQUENCE) {
            ASSERT_NE(nullptr, value.type->contentType);
            EXPECT_EQ((uint32_t)DDS_TK_OCTET, value.type->contentType->kind);
        }
        QELOsapiHeap_freeStructure(plugins[i]);
    }
}

} // namespace
