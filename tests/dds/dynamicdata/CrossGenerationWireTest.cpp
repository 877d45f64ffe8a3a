#include "DynamicData2TypePluginTestSupport.h"
#include "ParametrizedCdrTestSupport.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"
#include "dds/qos/TopicDescription.h"

/*
 * Each generation reads the other's XCDR1 bytes. The first generation's
 * internal representation of a zoo of types is written by hand; its wire
 * form goes to the second generation, which reads it and writes it again;
 * the first generation reads that back to the same internal bytes. Final
 * types without optional members travel byte for byte unchanged.
 */

namespace {

/* Plain little-endian CDR built by hand, aligned from its first byte. */
struct Cdr {
    Bytes b;
    Cdr &align(size_t n)
    {
        while (b.size() % n != 0)
            b.push_back(0);
        return *this;
    }
    Cdr &raw(const void *p, size_t n, size_t alignment)
    {
        align(alignment);
        const unsigned char *c = static_cast<const unsigned char *>(p);
        b.insert(b.end(), c, c + n); /* this machine is little-endian, as the data */
        return *this;
    }
    Cdr &i32(int32_t v) { return raw(&v, 4, 4); }
    Cdr &i16(int16_t v) { return raw(&v, 2, 2); }
    Cdr &u8(uint8_t v) { return raw(&v, 1, 1); }
    Cdr &f64(double v) { return raw(&v, 8, 8); }
    Cdr &str(const char *s)
    {
        i32((int32_t)strlen(s) + 1);
        return raw(s, strlen(s) + 1, 1);
    }
};

class CrossGenerationWire : public DynamicData2PluginFixture {
protected:
    static Bytes first3(const Bytes &b) { return Bytes(b.begin(), b.begin() + (b.size() < 3 ? b.size() : 3)); }
    void TearDown() override
    {
        if (tree_ != nullptr)
            DDS_DynamicDataOptionalMemberTree_delete(tree_);
        DynamicData2PluginFixture::TearDown();
    }
    DDS_TypeCode *longType() { return keep(tcMake(DDS_TK_LONG)); }

    /* The first generation's wire form of an internal representation, header included. */
    Bytes firstWrite(const DDS_TypeCode *type, Bytes internal, uint16_t id, DDS_DynamicDataOptionalMemberIterator *it)
    {
        Bytes out(512, 0);
        out[1] = (unsigned char)id; /* id high byte first, options 0 */
        QELCdrStream in = streamOver(internal);
        QELCdrStream o = streamOver(out);
        QELCdrStream_setBuffer(&o, reinterpret_cast<char *>(out.data()) + 4, (int32_t)out.size() - 4);
        DDS_DynamicDataTypePluginTypeInfo info = typeInfoOf(type);
        EXPECT_TRUE(DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(nullptr, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE,
                                                                      nullptr, &in, &o, it, &info, DDS_BOOLEAN_TRUE));
        out.resize(4 + (size_t)(o.currentPosition - o.bufferStart));
        return out;
    }
    /* The first generation's internal representation of a received sample, header included. */
    Bytes firstRead(const DDS_TypeCode *type, Bytes wire)
    {
        if (tree_ != nullptr)
            DDS_DynamicDataOptionalMemberTree_delete(tree_);
        tree_ = DDS_DynamicDataOptionalMemberTree_new(4, -1, 4, 1);
        DDS_DynamicDataOptionalMemberIterator it{tree_, tree_->root, tree_->root, 1, 0};
        DDS_DynamicDataTypePluginStreamMemberPositionInfo entries[32] = {};
        uint64_t stamp = 0;
        DDS_DynamicDataTypePluginPositionWindow window{&stamp, 32, entries};
        PRESTypePluginSampleAssignabilityProperty assignability{QEL_FALSE, QEL_FALSE};
        DDS_DynamicDataTypePluginTypeInfo info = typeInfoOf(type);
        Bytes out(512, 0xEE);
        EXPECT_GE(wire.size(), 4u);
        QELCdrStream in = streamOver(wire);
        QELCdrStream_setBuffer(&in, reinterpret_cast<char *>(wire.data()) + 4, (int32_t)wire.size() - 4);
        QELCdrStream o = streamOver(out);
        EXPECT_TRUE(DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(nullptr, &window, &it, DDS_BOOLEAN_FALSE, &in, &o,
                                                                      &info, &assignability));
        return written(o);
    }
    /* The second generation reads the bytes and writes them again. */
    Bytes secondRoundTrip(const DDS_TypeCode *type, Bytes wire, uint16_t id)
    {
        if (support != nullptr) {
            detach();
            DDS_DynamicData2PluginSupport_delete(support);
            support = nullptr;
        }
        attach(type);
        DDS_DynamicData *sample = receive(wire);
        EXPECT_NE(nullptr, sample);
        if (sample == nullptr)
            return {};
        Bytes again = serialize(sample, id);
        giveBack(sample);
        return again;
    }
    DDS_DynamicDataOptionalMemberTree *tree_ = nullptr;
};

TEST_F(CrossGenerationWire, FinalTypeTravelsByteForByte)
{
    DDS_TypeCode *type = keep(tcStruct("Final", DDS_FINAL_EXTENSIBILITY));
    tcAdd(type, "a", longType(), 1);
    tcAdd(type, "s", keep(tcString(16)), 2);
    tcAdd(type, "q", keep(tcSequence(tcMake(DDS_TK_SHORT), 4)), 3);
    tcAdd(type, "d", keep(tcMake(DDS_TK_DOUBLE)), 4);
    tcAdd(type, "o", keep(tcArray({3}, tcMake(DDS_TK_OCTET))), 5);
    Cdr internal;
    internal.i32(-5).str("zoo").i32(3).i16(1).i16(-2).i16(3).f64(2.5).u8(7).u8(8).u8(9);

    Bytes first = firstWrite(type, internal.b, 1, nullptr);
    EXPECT_EQ(internal.b, Bytes(first.begin() + 4, first.end()));
    Bytes second = secondRoundTrip(type, first, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(internal.b, firstRead(type, second));
}

TEST_F(CrossGenerationWire, MutableTypeWithOptionalsUnionsAndSequencesKeepsItsValues)
{
    DDS_TypeCode *inner = keep(tcStruct("Inner", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(inner, "x", longType(), 1);
    tcAdd(inner, "y", keep(tcMake(DDS_TK_SHORT)), 2);
    DDS_TypeCode *u = keep(tcUnion("U", tcMake(DDS_TK_LONG)));
    DDS_TypeCode_set_extensibility_kind(u, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    tcAddCase(u, "l", longType(), {1});
    tcAddCase(u, "t", keep(tcString(8)), {2});
    DDS_TypeCode *type = keep(tcStruct("Zoo", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(type, "a", longType(), 1, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcAdd(type, "s", keep(tcString(16)), 2);
    tcAdd(type, "u", u, 3);
    tcAdd(type, "q", keep(tcSequence(tcClone(inner), 3)), 4);
    tcAdd(type, "b", longType(), 5, DDS_TYPECODE_OPTIONAL_MEMBER);
    Cdr internal;
    internal.i32(42).str("hello").i32(2).str("hi").i32(2).i32(10).i16(11).i32(20).i16(21).i32(0);

    DDS_DynamicDataOptionalMemberTree *written = DDS_DynamicDataOptionalMemberTree_new(4, -1, 4, 1);
    ASSERT_NE(nullptr,
              DDS_DynamicDataOptionalMemberTree_assertChild(written, written->root, nullptr, 1, DDS_BOOLEAN_TRUE));
    DDS_DynamicDataOptionalMemberIterator it{written, written->root, written->root->firstChild, 1, 0};
    Bytes first = firstWrite(type, internal.b, 3, &it);
    DDS_DynamicDataOptionalMemberTree_delete(written);

    Bytes second = secondRoundTrip(type, first, 3);
    ASSERT_GE(second.size(), 4u);
    EXPECT_EQ(3, second[1]);
    EXPECT_EQ(internal.b, firstRead(type, second));
    /* a present, b absent: the tree read back says so. */
    ASSERT_NE(nullptr, tree_->root->firstChild);
    EXPECT_EQ(1, tree_->root->firstChild->memberId);
    EXPECT_TRUE(tree_->root->firstChild->present);
    EXPECT_EQ(nullptr, DDS_DynamicDataOptionalMemberTree_find_sibling(tree_->root->firstChild, 5));

    /* The same through the first generation's plug-in slots (no endpoint data), on a sample of its own. */
    const uint8_t saved = DDS_DynamicData_g_implementationSelector;
    DDS_DynamicData_g_implementationSelector = 0;
    DDS_DynamicDataProperty property{};
    property.buffer_max_size = -1;
    DDS_DynamicData plugged;
    memset(&plugged, 0, sizeof(plugged));
    ASSERT_TRUE(DDS_DynamicData_initialize(&plugged, type, &property));
    plugged._buffer.typeProperty.max_size_serialized = 0x7FFFFFFFu;
    plugged._buffer.typeProperty.initialSerializedSize = -1;
    Bytes received = second;
    QELCdrStream in = streamOver(received);
    void *target = &plugged;
    EXPECT_TRUE(DDS_DynamicDataTypePlugin_deserialize(nullptr, &target, nullptr, &in, QEL_TRUE, QEL_TRUE, nullptr));
    const unsigned char *start = plugged._buffer.storage + plugged._buffer.originOffset;
    EXPECT_EQ(internal.b, Bytes(start, start + plugged._buffer.sections[0].endOffset));
    Bytes out(512, 0);
    QELCdrStream o = streamOver(out);
    EXPECT_TRUE(DDS_DynamicDataTypePlugin_serialize(nullptr, &plugged, &o, QEL_TRUE, 1, QEL_TRUE, nullptr));
    Bytes fromPlugin = ::written(o);
    DDS_DynamicData_finalize(&plugged);
    DDS_DynamicData_g_implementationSelector = saved;
    EXPECT_EQ(first3(fromPlugin), first3(Bytes{0x00, 0x03, 0x00}));
    EXPECT_EQ(internal.b, firstRead(type, secondRoundTrip(type, fromPlugin, 3)));
}

} // namespace
