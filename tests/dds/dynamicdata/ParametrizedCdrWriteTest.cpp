#include "ParametrizedCdrTestSupport.h"

/*
 * Internal representation to wire form. Expected bytes computed
 * independently with Python's struct module (little-endian), e.g.
 * struct.pack('<HHiHHiHH', 1, 4, 42, 2, 4, 7, 0x7F02, 0).
 */

namespace {

class ParametrizedCdrWrite : public ConversionFixture {};

TEST_F(ParametrizedCdrWrite, MutableStructMembersGetHeadersAndAListEnd)
{
    struct Case {
        const char *name;
        Bytes internal;
        Bytes wire;
    };
    const Case cases[] = {
        // struct.pack('<HHiHHiHH', 1, 4, 42, 2, 4, 7, 0x7F02, 0)
        {"both members", {0x2A, 0, 0, 0, 0x07, 0, 0, 0}, {0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x00,
                                                          0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}},
        // an internal buffer that ends before b: b travels as 0
        // struct.pack('<HHiHHiHH', 1, 4, 42, 2, 4, 0, 0x7F02, 0)
        {"buffer ends before b", {0x2A, 0, 0, 0}, {0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x00,
                                                   0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}},
    };
    const DDS_TypeCode *type = twoLongs(DDS_MUTABLE_EXTENSIBILITY);
    for (const Case &c : cases) {
        Bytes wire;
        EXPECT_TRUE(toWire(type, c.internal, &wire)) << c.name;
        EXPECT_EQ(c.wire, wire) << c.name;
    }
}

TEST_F(ParametrizedCdrWrite, OptionalMembersFollowTheTree)
{
    DDS_TypeCode *finalType = keep(tcStruct("FinalOpt", DDS_FINAL_EXTENSIBILITY));
    tcAdd(finalType, "x", longType(), 1, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcAdd(finalType, "y", longType(), 2);
    DDS_TypeCode *mutableType = keep(tcStruct("MutableOpt", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(mutableType, "a", longType(), 1, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcAdd(mutableType, "b", longType(), 2);
    const Bytes finalInternal = {0x2A, 0, 0, 0, 0x05, 0, 0, 0};
    const Bytes mutableInternal = {0x2A, 0, 0, 0, 0x07, 0, 0, 0};

    Bytes wire;
    // Absent: a zero-length header where x would be, its internal slot read and dropped.
    // struct.pack('<HHi', 1, 0, 5)
    ASSERT_TRUE(toWire(finalType, finalInternal, &wire));
    EXPECT_EQ((Bytes{0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}), wire);
    // struct.pack('<HHiHH', 2, 4, 7, 0x7F02, 0): no header at all in a mutable type
    ASSERT_TRUE(toWire(mutableType, mutableInternal, &wire));
    EXPECT_EQ((Bytes{0x02, 0x00, 0x04, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}), wire);

    // Present: the tree holds a node at position 1 with its present flag set.
    DDS_DynamicDataOptionalMemberIterator it = rootIterator();
    ASSERT_NE(nullptr,
              DDS_DynamicDataOptionalMemberTree_assertChild(tree(), tree()->root, nullptr, 1, DDS_BOOLEAN_TRUE));
    it.current = tree()->root->firstChild;
    // struct.pack('<HHii', 1, 4, 42, 5)
    ASSERT_TRUE(toWire(finalType, finalInternal, &wire, &it));
    EXPECT_EQ((Bytes{0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}), wire);
}

TEST_F(ParametrizedCdrWrite, LargeMemberIdsGetTheExtendedHeader)
{
    DDS_TypeCode *type = keep(tcStruct("Big", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(type, "big", longType(), 0x3F01);
    Bytes wire;
    ASSERT_TRUE(toWire(type, {0x2A, 0, 0, 0}, &wire));
    // struct.pack('<HHIIiHH', 0x7F01, 8, 0x3F01, 4, 42, 0x7F02, 0)
    EXPECT_EQ((Bytes{0x01, 0x7F, 0x08, 0x00, 0x01, 0x3F, 0x00, 0x00, 0x04, 0x00,
                     0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}),
              wire);
}

TEST_F(ParametrizedCdrWrite, ComplexMembersGetTheExtendedHeaderWhenSamplesMayPass65535Bytes)
{
    DDS_TypeCode *type = keep(tcStruct("Holder", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(type, "inner", twoLongs(DDS_FINAL_EXTENSIBILITY), 5);
    tcAdd(type, "n", longType(), 6);
    const Bytes internal = {0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0};
    struct Case {
        uint32_t maximum;
        Bytes wire;
    };
    const Case cases[] = {
        // struct.pack('<HHIIiiHHiHH', 0x7F01, 8, 5, 8, 1, 2, 6, 4, 3, 0x7F02, 0)
        {70000u, {0x01, 0x7F, 0x08, 0x00, 0x05, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                  0x02, 0x00, 0x00, 0x00, 0x06, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}},
        // struct.pack('<HHiiHHiHH', 5, 8, 1, 2, 6, 4, 3, 0x7F02, 0)
        {60000u, {0x05, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                  0x06, 0x00, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        PRESTypePluginDefaultEndpointData endpoint{};
        endpoint.serializedSampleMaxSize = c.maximum;
        Bytes in = internal;
        Bytes out(128, 0);
        QELCdrStream i = streamOver(in);
        QELCdrStream o = streamOver(out);
        DDS_DynamicDataTypePluginTypeInfo info = typeInfoOf(type);
        ASSERT_TRUE(DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(
            &endpoint, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, nullptr, &i, &o, nullptr, &info, DDS_BOOLEAN_TRUE));
        EXPECT_EQ(c.wire, written(o)) << c.maximum;
    }
}

TEST_F(ParametrizedCdrWrite, MutableUnionWithoutSelectedMemberIsDiscriminatorAndListEnd)
{
    DDS_TypeCode *type = keep(tcUnion("U", tcMake(DDS_TK_LONG)));
    DDS_TypeCode_set_extensibility_kind(type, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    tcAddCase(type, "x", longType(), {1});
    Bytes wire;
    ASSERT_TRUE(toWire(type, {0x05, 0, 0, 0}, &wire));
    // struct.pack('<HHiHH', 0, 4, 5, 0x7F02, 0)
    EXPECT_EQ((Bytes{0x00, 0x00, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}), wire);
}

TEST_F(ParametrizedCdrWrite, KeyOnlyConversionReadsAndWritesOnlyTheKey)
{
    DDS_TypeCode *type = keep(tcStruct("Keyed", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(type, "k", longType(), 1, DDS_TYPECODE_KEY_MEMBER | DDS_TYPECODE_REQUIRED_MEMBER);
    tcAdd(type, "x", longType(), 2);
    Bytes wire;
    ASSERT_TRUE(toWire(type, {0x2A, 0, 0, 0}, &wire, nullptr, DDS_BOOLEAN_TRUE));
    // struct.pack('<HHiHH', 1, 4, 42, 0x7F02, 0)
    EXPECT_EQ((Bytes{0x01, 0x00, 0x04, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x7F, 0x00, 0x00}), wire);
}

TEST_F(ParametrizedCdrWrite, StringsAndWideStringsMoveTheirContentUnchanged)
{
    DDS_TypeCode *type = keep(tcStruct("Texts", DDS_FINAL_EXTENSIBILITY));
    tcAdd(type, "s", keep(tcString(10)), 1);
    tcAdd(type, "w", keep(tcString(10, DDS_TK_WSTRING)), 2);
    const Bytes internal = {0x02, 0, 0, 0, 'A', 0, 0, 0, 0x03, 0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 'c', 0, 0, 0};
    Bytes wire;
    ASSERT_TRUE(toWire(type, internal, &wire));
    EXPECT_EQ(internal, wire);
    // A content that would end past the internal buffer is refused, not read beyond.
    Bytes cut(internal.begin(), internal.end() - 4);
    ConversionLogCapture log;
    EXPECT_FALSE(toWire(type, cut, &wire));
    EXPECT_TRUE(log.contains("deserialization error: no space"));
}

TEST_F(ParametrizedCdrWrite, OutputTooSmallFailsSilentlyWithoutReport)
{
    const DDS_TypeCode *type = twoLongs(DDS_MUTABLE_EXTENSIBILITY);
    Bytes internal = {0x2A, 0, 0, 0, 0x07, 0, 0, 0};
    Bytes out(10, 0);
    QELCdrStream in = streamOver(internal);
    QELCdrStream o = streamOver(out);
    DDS_DynamicDataTypePluginTypeInfo info = typeInfoOf(type, DDS_BOOLEAN_FALSE);
    ConversionLogCapture log;
    EXPECT_FALSE(DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(nullptr, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE,
                                                                   nullptr, &in, &o, nullptr, &info, DDS_BOOLEAN_TRUE));
    EXPECT_EQ("", log.output());
}

} // namespace
