#include <gtest/gtest.h>

#include <vector>

#include "DynamicDataStreamTestSupport.h"
#include "DynamicDataTypeCodeFixture.h"

namespace {

using Bytes = std::vector<unsigned char>;
typedef DDS_ReturnCode_t (*StreamOperation)(DDS_DynamicData *, QELCdrStream *);

const StreamOperation STREAM_OPERATIONS[] = {DDS_DynamicData_to_stream, DDS_DynamicData_from_stream,
                                             DDS_DynamicData_to_key_stream, DDS_DynamicData_from_key_stream};

TEST(DynamicDataFrontSelectorAsShipped, StreamOperationsAreUnsupportedSilently)
{
    ASSERT_FALSE(DDS_DynamicData_is_first_generation_enabled());
    DDS_DynamicData object;
    memset(&object, 0, sizeof object);
    OutputBytes out(8);
    TypeCodeLogCapture log;
    for (StreamOperation operation : STREAM_OPERATIONS) {
        EXPECT_EQ(operation(nullptr, nullptr), DDS_RETCODE_UNSUPPORTED);
        EXPECT_EQ(operation(&object, &out.stream), DDS_RETCODE_UNSUPPORTED);
    }
    EXPECT_EQ(log.output(), "");
}

/* The first generation behind the selector, which every test puts back. */
class DynamicDataFrontStreamTest : public DynamicDataTypeCodeFixture {
protected:
    void SetUp() override
    {
        saved_ = DDS_DynamicData_g_implementationSelector;
        DDS_DynamicData_g_implementationSelector = 0;
        memset(&property_, 0, sizeof property_);
        property_.buffer_max_size = -1;
    }
    void TearDown() override
    {
        for (DDS_DynamicData *object : objects_) {
            DDS_DynamicData_finalize(object);
            delete object;
        }
        DynamicDataTypeCodeFixture::TearDown();
        DDS_DynamicData_g_implementationSelector = saved_;
    }
    DDS_DynamicData *object(const DDS_TypeCode *type)
    {
        DDS_DynamicData *o = new DDS_DynamicData;
        memset(o, 0, sizeof *o);
        EXPECT_TRUE(DDS_DynamicData_initialize_ex(o, type, &property_, DDS_BOOLEAN_FALSE));
        objects_.push_back(o);
        return o;
    }
    DDS_DynamicData *stored(const DDS_TypeCode *type, const Bytes &bytes, DDS_Long alignment = 0)
    {
        DDS_DynamicData *o = object(type);
        EXPECT_EQ(DDS_DynamicData_initialize_from_bufferI(o, bytes.data(), (DDS_UnsignedLong)bytes.size(), alignment, 1,
                                                          DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN),
                  DDS_RETCODE_OK);
        return o;
    }
    /* struct S { long a; octet b; long long c; } with a as key */
    DDS_TypeCode *threeMembers()
    {
        DDS_TypeCode *tc = keep(tcStruct("S", DDS_FINAL_EXTENSIBILITY));
        tcAdd(tc, "a", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
        tcAdd(tc, "b", &DDS_g_tc_octet);
        tcAdd(tc, "c", &DDS_g_tc_longlong);
        return tc;
    }
    DDS_DynamicDataProperty property_;

private:
    uint8_t saved_ = 1;
    std::vector<DDS_DynamicData *> objects_;
};

TEST_F(DynamicDataFrontStreamTest, TopLevelTypesAreChecked)
{
    DDS_TypeCode *element = keep(tcStruct("E", DDS_FINAL_EXTENSIBILITY));
    tcAdd(element, "x", &DDS_g_tc_long);
    const struct {
        const DDS_TypeCode *type;
        bool accepted;
    } cases[] = {
        {&DDS_g_tc_long, false},
        {keep(tcString(4)), false},
        {keep(tcEnum("En", {{"A", 0}})), false},
        {keep(tcSequence(tcClone(element), 3)), true},
        {element, true},
    };
    for (const auto &c : cases) {
        TypeCodeLogCapture log;
        DDS_DynamicData o;
        memset(&o, 0, sizeof o);
        EXPECT_EQ(DDS_DynamicData_initialize_ex(&o, c.type, &property_, DDS_BOOLEAN_FALSE) != 0, c.accepted);
        EXPECT_EQ(log.contains("type not supported (primitive or string not allowed as a top-level type)\n"),
                  !c.accepted);
        DDS_DynamicData_finalize(&o);
    }
}

TEST_F(DynamicDataFrontStreamTest, MissingMembersAreWrittenWithTheirDefaults)
{
    DDS_TypeCode *tc = threeMembers();
    DDS_DynamicData *o = stored(tc, StoredBytes().u32(42).bytes);
    OutputBytes out(32);
    ASSERT_EQ(DDS_DynamicData_to_stream(o, &out.stream), DDS_RETCODE_OK);
    EXPECT_EQ(out.written(), StoredBytes().u32(42).u8(0).pad(3).u32(0).u32(0).bytes);
    EXPECT_EQ(DDS_DynamicData_get_member_count(o), 3u);
}

TEST_F(DynamicDataFrontStreamTest, PlainSampleInTheSamePhaseIsAppendedAsItIs)
{
    DDS_TypeCode *tc = threeMembers();
    Bytes sample = StoredBytes().u32(7).u8(0x55).u8(0xAB).u8(0xCD).u8(0xEF).u32(0).u32(9).bytes;
    DDS_DynamicData *o = stored(tc, sample);
    EXPECT_TRUE(DDS_DynamicData_is_plain_layoutI(o));
    OutputBytes out(32);
    ASSERT_EQ(DDS_DynamicData_to_stream(o, &out.stream), DDS_RETCODE_OK);
    EXPECT_EQ(out.written(), sample) << "padding bytes kept: a ready copy";

    OutputBytes shifted(40);
    shifted.stream.currentPosition += 4;
    ASSERT_EQ(DDS_DynamicData_to_stream(o, &shifted.stream), DDS_RETCODE_OK);
    Bytes rewritten = StoredBytes().u32(7).u8(0x55).bytes;
    rewritten.insert(rewritten.end(), 7, 0xEE);
    StoredBytes tail;
    tail.u32(0).u32(9);
    rewritten.insert(rewritten.end(), tail.bytes.begin(), tail.bytes.end());
    EXPECT_EQ(Bytes(shifted.bytes.begin() + 4,
                    shifted.stream.currentPosition - shifted.stream.bufferStart + shifted.bytes.begin()),
              rewritten)
        << "another phase: written member by member";
}

TEST_F(DynamicDataFrontStreamTest, StreamChecks)
{
    DDS_TypeCode *tc = threeMembers();
    DDS_DynamicData *o = stored(tc, StoredBytes().u32(1).bytes);
    DDS_DynamicData *untyped = object(nullptr);
    OutputBytes wrongId(16);
    wrongId.stream.encapsulationId = 2;
    OutputBytes out(16);
    const struct {
        StreamOperation operation;
        DDS_DynamicData *self;
        QELCdrStream *stream;
        DDS_ReturnCode_t rc;
        const char *message;
    } cases[] = {
        {DDS_DynamicData_to_key_stream, o, &wrongId.stream, DDS_RETCODE_BAD_PARAMETER,
         "ERROR: Bad parameter: encapsulation_kind of stream\n"},
        {DDS_DynamicData_to_stream, nullptr, &out.stream, DDS_RETCODE_BAD_PARAMETER, "ERROR: Bad parameter: self\n"},
        {DDS_DynamicData_from_stream, o, nullptr, DDS_RETCODE_BAD_PARAMETER, "ERROR: Bad parameter: stream\n"},
        {DDS_DynamicData_from_stream, untyped, &out.stream, DDS_RETCODE_PRECONDITION_NOT_MET, "type not initialized\n"},
    };
    for (const auto &c : cases) {
        TypeCodeLogCapture log;
        EXPECT_EQ(c.operation(c.self, c.stream), c.rc) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.output();
    }
    o->_hasBoundMember = 1;
    o->_boundMemberId = 3;
    TypeCodeLogCapture log;
    EXPECT_EQ(DDS_DynamicData_to_stream(o, &out.stream), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("invalid operation, bound to member id 3\n"));
    o->_hasBoundMember = 0;
}

TEST_F(DynamicDataFrontStreamTest, SerializedSizeByEncapsulationKind)
{
    DDS_TypeCode *tc = threeMembers();
    DDS_DynamicData *o = stored(tc, StoredBytes().u32(1).u8(2).pad(3).u32(0).u32(3).bytes);
    EXPECT_EQ(DDS_DynamicData_get_serialized_size(o, 1, DDS_BOOLEAN_FALSE), 16u);
    EXPECT_EQ(DDS_DynamicData_get_serialized_size(o, 0x7FFFFFFF, DDS_BOOLEAN_FALSE), 16u);
    TypeCodeLogCapture log;
    EXPECT_EQ(DDS_DynamicData_get_serialized_size(o, 2, DDS_BOOLEAN_FALSE), 0u);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: encapsulation_kind\n"));
}

TEST_F(DynamicDataFrontStreamTest, KeysGoOutAndComeBackIn)
{
    DDS_TypeCode *tc = threeMembers();
    DDS_DynamicData *o = stored(tc, StoredBytes().u32(0x0A0B0C0D).u8(2).pad(3).u32(0).u32(3).bytes);
    OutputBytes key(16);
    ASSERT_EQ(DDS_DynamicData_to_key_stream(o, &key.stream), DDS_RETCODE_OK);
    EXPECT_EQ(key.written(), StoredBytes().u32(0x0A0B0C0D).bytes);

    DDS_DynamicData *back = object(tc);
    QELCdrStream in = key.stream;
    in.bufferLength = 4;
    in.currentPosition = in.bufferStart;
    ASSERT_EQ(DDS_DynamicData_from_key_stream(back, &in), DDS_RETCODE_OK);
    OutputBytes out(32);
    ASSERT_EQ(DDS_DynamicData_to_stream(back, &out.stream), DDS_RETCODE_OK);
    EXPECT_EQ(out.written(), StoredBytes().u32(0x0A0B0C0D).u8(0).pad(3).u32(0).u32(0).bytes);
}

TEST_F(DynamicDataFrontStreamTest, UnionKeyKeepsItsDiscriminator)
{
    DDS_TypeCode *u = keep(tcUnion("U", &DDS_g_tc_short));
    tcAddCase(u, "x", &DDS_g_tc_long, {3});
    tcAddCase(u, "y", &DDS_g_tc_octet, {4});
    DDS_DynamicData *o = stored(u, StoredBytes().u16(3).pad(2).u32(5).bytes);
    OutputBytes key(16);
    ASSERT_EQ(DDS_DynamicData_to_key_stream(o, &key.stream), DDS_RETCODE_OK);
    EXPECT_EQ(key.written(), StoredBytes().u16(3).u8(0xEE).u8(0xEE).u32(5).bytes) << "padding left as it was";

    for (const Bytes &sample : {StoredBytes().u16(3).pad(2).u32(5).bytes, StoredBytes().u16(4).u8(9).bytes}) {
        DDS_DynamicData *from = stored(u, sample);
        OutputBytes out(16);
        ASSERT_EQ(DDS_DynamicData_to_key_stream(from, &out.stream), DDS_RETCODE_OK);
        DDS_DynamicData *back = object(u);
        QELCdrStream in = out.stream;
        in.bufferLength = (int32_t)(in.currentPosition - in.bufferStart);
        in.currentPosition = in.bufferStart;
        ASSERT_EQ(DDS_DynamicData_from_key_stream(back, &in), DDS_RETCODE_OK);
        OutputBytes again(16);
        ASSERT_EQ(DDS_DynamicData_to_key_stream(back, &again.stream), DDS_RETCODE_OK);
        EXPECT_EQ(out.written(), again.written()) << "the union comes back with its discriminator and member";
        OutputBytes whole(16);
        ASSERT_EQ(DDS_DynamicData_to_stream(back, &whole.stream), DDS_RETCODE_OK);
        EXPECT_EQ(sample, whole.written());
    }
}

TEST_F(DynamicDataFrontStreamTest, ReceivedSampleIsTakenInWithItsPhase)
{
    DDS_TypeCode *tc = threeMembers();
    DDS_DynamicData *o = object(tc);
    Bytes wire = StoredBytes().pad(4).u32(5).u8(6).pad(3).u32(0).u32(0).bytes;
    QELCdrStream in;
    QELCdrStream_init(&in);
    QELCdrStream_setBuffer(&in, reinterpret_cast<char *>(wire.data()), (int32_t)wire.size());
    in.currentPosition += 4;
    ASSERT_EQ(DDS_DynamicData_from_stream(o, &in), DDS_RETCODE_OK);
    EXPECT_EQ(QELCdrStream_getRemainder(&in), 0);
    EXPECT_EQ(o->_buffer.originOffset, 4);
    EXPECT_EQ(DDS_DynamicData_get_encapsulation_kindI(o), 1);
    OutputBytes out(32);
    out.stream.currentPosition += 4;
    ASSERT_EQ(DDS_DynamicData_to_stream(o, &out.stream), DDS_RETCODE_OK);
    EXPECT_EQ(Bytes(out.bytes.begin() + 4, out.bytes.begin() + 20), Bytes(wire.begin() + 4, wire.end()));
}

TEST_F(DynamicDataFrontStreamTest, SparseSampleIsWrittenAsEntries)
{
    DDS_TypeCode *sp = keep(tcStruct("Sp", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE));
    tcAdd(sp, "k", &DDS_g_tc_long, 2, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(sp, "x", &DDS_g_tc_short, 5);
    DDS_DynamicData *o = object(sp);
    Bytes section = StoredBytes().u16(5).u16(4).u16(0x77).pad(2).bytes;
    ASSERT_EQ(DDS_DynamicData_initialize_from_bufferI(o, section.data(), (DDS_UnsignedLong)section.size(), 0, 1,
                                                      DDS_DYNAMIC_DATA_BUFFER_FORMAT_PARAMETER_LIST),
              DDS_RETCODE_OK);
    OutputBytes out(32);
    ASSERT_EQ(DDS_DynamicData_to_stream(o, &out.stream), DDS_RETCODE_OK);
    EXPECT_EQ(out.written(), StoredBytes().u16(5).u16(4).u16(0x77).pad(2).u16(2).u16(4).u32(0).u16(0).bytes)
        << "the key's default entry added, then the end";
}

TEST_F(DynamicDataFrontStreamTest, CopyKeepsTheStoredFormAndItsPhase)
{
    DDS_TypeCode *tc = threeMembers();
    Bytes sample = StoredBytes().u32(3).u8(4).pad(3).u32(5).u32(6).bytes;
    DDS_DynamicData *source = stored(tc, sample, 4);
    DDS_DynamicData *copy = object(tc);
    ASSERT_EQ(DDS_DynamicData_copy(copy, source), DDS_RETCODE_OK);
    OutputBytes out(32);
    out.stream.currentPosition += 4;
    ASSERT_EQ(DDS_DynamicData_to_stream(copy, &out.stream), DDS_RETCODE_OK);
    EXPECT_EQ(Bytes(out.bytes.begin() + 4, out.bytes.begin() + 20), sample);

    DDS_DynamicData *lent = object(tc);
    alignas(8) unsigned char small[8];
    ASSERT_EQ(DDS_DynamicData_set_buffer_ex(lent, small, sizeof small, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    TypeCodeLogCapture log;
    EXPECT_EQ(DDS_DynamicData_copy(lent, source), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("destination buffer too small\n"));
    DDS_DynamicData_set_buffer_ex(lent, nullptr, 0, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_DynamicData_clear_all_members(lent), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_type_kind(lent), DDS_TK_STRUCT);
}

TEST_F(DynamicDataFrontStreamTest, SequenceSampleKeepsItsElementsAndCount)
{
    DDS_TypeCode *seq = keep(tcSequence(tcClone(&DDS_g_tc_long), 5));
    DDS_DynamicData *o = object(seq);
    Bytes wire = StoredBytes().u32(2).u32(10).u32(20).bytes;
    QELCdrStream in;
    QELCdrStream_init(&in);
    QELCdrStream_setBuffer(&in, reinterpret_cast<char *>(wire.data()), (int32_t)wire.size());
    ASSERT_EQ(DDS_DynamicData_from_stream(o, &in), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DynamicData_get_member_count(o), 2u);
    EXPECT_EQ(DDS_DynamicData_get_serialized_size(o, 1, DDS_BOOLEAN_FALSE), 12u);
    OutputBytes out(32);
    ASSERT_EQ(DDS_DynamicData_to_stream(o, &out.stream), DDS_RETCODE_OK);
    EXPECT_EQ(out.written(), wire);

    Bytes tooLong = StoredBytes().u32(6).bytes;
    QELCdrStream_setBuffer(&in, reinterpret_cast<char *>(tooLong.data()), (int32_t)tooLong.size());
    EXPECT_EQ(DDS_DynamicData_from_stream(o, &in), DDS_RETCODE_ERROR) << "above the bound";
}

TEST_F(DynamicDataFrontStreamTest, LongSequencePassesTheSixteenBitMemberIndex)
{
    const uint32_t count = 70000;
    DDS_TypeCode *seq = keep(tcSequence(tcClone(&DDS_g_tc_octet), 0));
    DDS_DynamicData *o = object(seq);
    StoredBytes wire;
    wire.u32(count);
    for (uint32_t i = 0; i < count; ++i)
        wire.u8((uint8_t)i);
    QELCdrStream in;
    QELCdrStream_init(&in);
    QELCdrStream_setBuffer(&in, reinterpret_cast<char *>(wire.bytes.data()), (int32_t)wire.bytes.size());
    ASSERT_EQ(DDS_DynamicData_from_stream(o, &in), DDS_RETCODE_OK);
    OutputBytes out(count + 16);
    out.stream.currentPosition += 4; /* another phase: written element by element */
    ASSERT_EQ(DDS_DynamicData_to_stream(o, &out.stream), DDS_RETCODE_OK);
    EXPECT_EQ(Bytes(out.bytes.begin() + 4, out.bytes.begin() + (out.stream.currentPosition - out.stream.bufferStart)),
              wire.bytes);
    EXPECT_EQ(DDS_DynamicData_get_serialized_size_with_alignI(o, 1, DDS_BOOLEAN_TRUE, 4, DDS_BOOLEAN_FALSE),
              4u + count);
}

TEST_F(DynamicDataFrontStreamTest, PropertiesAreChecked)
{
    const struct {
        int32_t initial, maximum, increment;
        const char *message; /* null: accepted */
    } cases[] = {
        {0, -1, 0, nullptr},
        {16, 64, 0, nullptr},
        {-1, -1, 0, "property invalid: initial_count\n"},
        {1073741825, -1, 0, "property invalid: initial_count\n"},
        {0, 0, 0, "property invalid: max_count\n"},
        {32, 16, 0, "properties inconsistent: max_count, initial_count\n"},
        {0, 64, 64, "property invalid: incremental_count\n"},
        {0, -1, 268435457, "property invalid: incremental_count\n"},
    };
    DDS_TypeCode *tc = threeMembers();
    for (const auto &c : cases) {
        DDS_DynamicDataProperty p = property_;
        p.buffer_initial_size = c.initial;
        p.buffer_max_size = c.maximum;
        p.buffer_max_size_increment = c.increment;
        TypeCodeLogCapture log;
        DDS_DynamicData o;
        memset(&o, 0, sizeof o);
        EXPECT_EQ(DDS_DynamicData_initialize_ex(&o, tc, &p, DDS_BOOLEAN_FALSE) != 0, c.message == nullptr)
            << c.initial << " " << c.maximum << " " << c.increment;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.output();
            EXPECT_EQ(o._type, nullptr);
        }
        DDS_DynamicData_finalize(&o);
    }
    DDS_DynamicData *untyped = object(nullptr);
    EXPECT_EQ(DDS_DynamicData_get_type_kind(untyped), DDS_TK_NULL);
}

TEST_F(DynamicDataFrontStreamTest, MembersTheStoredFormCannotHoldAreRefused)
{
    DDS_TypeCode *bits = keep(tcStruct("Bits", DDS_FINAL_EXTENSIBILITY));
    DDS_TCError ex = 0;
    DDS_TypeCode_add_member_ex(bits, "f", DDS_TC_AUTO_MEMBER_ID, &DDS_g_tc_long, DDS_TYPECODE_REQUIRED_MEMBER,
                               DDS_PUBLIC_MEMBER, 0, 3, &ex);
    DDS_TypeCode *twoKeys = keep(tcStruct("Sp", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE));
    tcAdd(twoKeys, "a", &DDS_g_tc_long, 1, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(twoKeys, "b", &DDS_g_tc_long, 2, DDS_TYPECODE_KEY_MEMBER);
    DDS_TypeCode *sparseKey = keep(tcStruct("K", DDS_FINAL_EXTENSIBILITY));
    tcAdd(sparseKey, "s", twoKeys, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    const struct {
        const DDS_TypeCode *type;
        const char *message;
    } cases[] = {
        {bits, "type not supported (bitfield member)\n"},
        {twoKeys, "type not supported (more than one key member in sparse type)\n"},
        {sparseKey, "key field not supported (sparse member)\n"},
    };
    for (const auto &c : cases) {
        TypeCodeLogCapture log;
        DDS_DynamicData o;
        memset(&o, 0, sizeof o);
        EXPECT_FALSE(DDS_DynamicData_initialize_ex(&o, c.type, &property_, DDS_BOOLEAN_FALSE)) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        DDS_DynamicData_finalize(&o);
        memset(&o, 0, sizeof o);
        EXPECT_FALSE(DDS_DynamicData_initialize_ex(&o, c.type, &property_, DDS_BOOLEAN_TRUE))
            << "a clone is refused too, and not leaked";
        EXPECT_EQ(o._ownsType, 0);
        DDS_DynamicData_finalize(&o);
    }
}

TEST_F(DynamicDataFrontStreamTest, UnbindingWritesTheMemberBackIntoItsOwner)
{
    DDS_TypeCode *inner = keep(tcStruct("In", DDS_FINAL_EXTENSIBILITY));
    tcAdd(inner, "x", &DDS_g_tc_long);
    DDS_TypeCode *outer = keep(tcStruct("Out", DDS_FINAL_EXTENSIBILITY));
    tcAdd(outer, "a", &DDS_g_tc_octet);
    tcAdd(outer, "in", inner);
    tcAdd(outer, "z", &DDS_g_tc_short);
    const struct {
        Bytes owner;
        Bytes expected;
    } cases[] = {
        {Bytes{5}, StoredBytes().u8(5).pad(3).u32(9).u16(0).bytes},
        {StoredBytes().u8(5).pad(3).u32(1).u16(7).bytes, StoredBytes().u8(5).pad(3).u32(9).u16(7).bytes},
    };
    for (const auto &c : cases) {
        DDS_DynamicData *self = stored(outer, c.owner);
        DDS_DynamicData *value = stored(inner, StoredBytes().u32(9).bytes);
        self->_hasBoundMember = 1;
        self->_boundMemberId = 2;
        value->_boundTo = self;
        TypeCodeLogCapture log;
        EXPECT_EQ(DDS_DynamicData_to_stream(self, nullptr), DDS_RETCODE_PRECONDITION_NOT_MET) << "bound";
        ASSERT_EQ(DDS_DynamicData_unbind_complex_member(self, value), DDS_RETCODE_OK) << log.output();
        EXPECT_EQ(self->_hasBoundMember, 0);
        EXPECT_EQ(value->_boundTo, nullptr);
        OutputBytes out(32);
        ASSERT_EQ(DDS_DynamicData_to_stream(self, &out.stream), DDS_RETCODE_OK);
        EXPECT_EQ(out.written(), c.expected);
        EXPECT_EQ(DDS_DynamicData_unbind_complex_member(self, value), DDS_RETCODE_PRECONDITION_NOT_MET);
    }
}

} // namespace
