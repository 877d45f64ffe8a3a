#include <gtest/gtest.h>

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * A type support for a type that names its members through aliases: its
 * samples are laid out by the types the aliases stand for, they set, get,
 * write and read as the plain type's would, and the plug-in still answers
 * with the type it was given.
 * final struct A { Count c; Label l; Counts cs; }  Count = long, Label = string<8>, Counts = sequence<Count,3>
 */
class PluginAliasedMembers : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        DDS_TypeCode *a = keep(tcStruct("A", DDS_FINAL_EXTENSIBILITY));
        DDS_TypeCode *count = tcAlias("Count", tcClone(&DDS_g_tc_long));
        DDS_TypeCode *label = tcAlias("Label", tcString(8));
        DDS_TypeCode *counts = tcAlias("Counts", tcSequence(tcClone(count), 3));
        tcAdd(a, "c", count);
        tcAdd(a, "l", label);
        tcAdd(a, "cs", counts);
        tcDelete(count);
        tcDelete(label);
        tcDelete(counts);
        given = a;
        attach(a);
    }
    const DDS_TypeCode *given = nullptr;
};

TEST_F(PluginAliasedMembers, AliasedMembersTravelAsTheTypesTheyName)
{
    DDS_DynamicData *sample = newSample();
    ASSERT_NE(sample, nullptr);
    DDS_DynamicData2 *dd = sample->_dynamicData2;
    ASSERT_EQ(setValue<int32_t>(dd, "c", 0, -5), DDS_RETCODE_OK);
    ASSERT_EQ(setString(dd, "l", 0, "tag"), DDS_RETCODE_OK);
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(info(dd, &value, "cs", 0), DDS_RETCODE_OK);
    EXPECT_EQ(value.info.memberKind, DDS_TK_SEQUENCE);
    int32_t elements[2] = {7, 8};
    value.value = elements;
    value.capacity = 2;
    value.length = 2;
    ASSERT_EQ(dd->_plugin.setPrimitive(nullptr, dd, &value, "set"), DDS_RETCODE_OK);

    /* XCDR1 little-endian, as the plain type writes it */
    const std::vector<unsigned char> expected = {0x00, 0x01, 0x00, 0x00, 0xFB, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 't', 'a',
                                                 'g',  0,    2,    0,    0,    0,    7,    0,    0, 0, 8, 0, 0,   0};
    std::vector<unsigned char> wire = serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR_LE);
    EXPECT_EQ(wire, expected);
    DDS_DynamicData *received = receive(wire);
    ASSERT_NE(received, nullptr);
    int32_t c = 0;
    char text[9] = {0};
    ASSERT_EQ(getValue(received->_dynamicData2, "c", 0, DDS_TK_LONG, &c), DDS_RETCODE_OK);
    ASSERT_EQ(getString(received->_dynamicData2, "l", 0, text, sizeof(text)), DDS_RETCODE_OK);
    EXPECT_EQ(c, -5);
    EXPECT_STREQ(text, "tag");
    EXPECT_EQ(serialize(received, QEL_CDR_ENCAPSULATION_ID_CDR_LE), expected);
    giveBack(received);

    DDS_TCError error = 0;
    ASSERT_NE(support->givenType, nullptr);
    EXPECT_TRUE(DDS_TypeCode_equal(support->givenType->typeCode, given, &error));
}

} // namespace
