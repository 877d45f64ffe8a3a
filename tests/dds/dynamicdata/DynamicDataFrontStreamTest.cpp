#include <gtest/gtest.h>

#include <vector>

#include "DynamicDataStreamTestSupport.h"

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
class DynamicDataFrontStreamTest : public ::testing::Test {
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
        for (auto it = types_.rbegin(); it != types_.rend(); ++it)
            tcDelete(*it);
        DDS_DynamicData_g_implementationSelector = saved_;
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        types_.push_back(tc);
        return tc;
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
    std::vector<DDS_TypeCode *> types_;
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

} // namespace
