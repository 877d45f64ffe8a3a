#include "ParametrizedCdrTestSupport.h"
#include "dds/typecode/TypeCodeSizes.h"

namespace {

DDS_DynamicDataTypeProperty typeProperty(int32_t initial, uint32_t maximum)
{
    DDS_DynamicDataTypeProperty p{};
    p.max_size_serialized = maximum;
    p.initialSerializedSize = initial;
    return p;
}

class DynamicData1TypePluginSupport : public ConversionFixture {
protected:
    void TearDown() override
    {
        for (DDS_DynamicDataPluginSupport *s : supports_)
            DDS_DynamicDataPluginSupport_delete(s);
        ConversionFixture::TearDown();
        DDS_TypeCodeFactory_finalize_instance();
    }
    DDS_DynamicDataPluginSupport *support(const DDS_TypeCode *type, int32_t initial = -1, uint32_t maximum = 65536)
    {
        DDS_DynamicDataTypeProperty p = typeProperty(initial, maximum);
        DDS_DynamicDataPluginSupport *s = DDS_DynamicDataPluginSupport_new(type, &p);
        if (s != nullptr)
            supports_.push_back(s);
        return s;
    }
    DDS_TypeCode *mutableStructOf(int members)
    {
        DDS_TypeCode *tc = keep(tcStruct("M", DDS_MUTABLE_EXTENSIBILITY));
        for (int i = 0; i < members; ++i) {
            char name[8] = {'m', (char)('a' + i), 0};
            tcAdd(tc, name, longType(), i + 1);
        }
        return tc;
    }
    std::vector<DDS_DynamicDataPluginSupport *> supports_;
};

TEST_F(DynamicData1TypePluginSupport, MaximumMemberCountCoversTheDeepestPathOfMutableLevels)
{
    DDS_TypeCode *u = keep(tcUnion("U", tcMake(DDS_TK_LONG)));
    DDS_TypeCode_set_extensibility_kind(u, DDS_MUTABLE_EXTENSIBILITY, nullptr);
    tcAddCase(u, "x", longType(), {1});
    tcAddCase(u, "y", longType(), {2});
    DDS_TypeCode *withUnion = keep(tcStruct("WithUnion", DDS_MUTABLE_EXTENSIBILITY));
    tcAdd(withUnion, "a", longType(), 1);
    tcAdd(withUnion, "u", u, 2);
    tcAdd(withUnion, "c", longType(), 3);
    DDS_TypeCode *twice = keep(tcStruct("Twice", DDS_FINAL_EXTENSIBILITY));
    tcAdd(twice, "first", mutableStructOf(4), 1);
    tcAdd(twice, "second", mutableStructOf(4), 2);
    DDS_TypeCode *inSequence = keep(tcStruct("InSequence", DDS_EXTENSIBLE_EXTENSIBILITY));
    tcAdd(inSequence, "q", keep(tcSequence(tcClone(mutableStructOf(3)), 4)), 1);
    struct Case {
        const char *name;
        const DDS_TypeCode *type;
        DDS_Long count;
    };
    const Case cases[] = {
        {"mutable struct of 3 holding a mutable union of 2", withUnion, 6},
        {"final struct holding a mutable struct of 4 twice", twice, 4},
        {"mutable struct of 3 as sequence elements", inSequence, 3},
        {"final struct of longs", twoLongs(DDS_FINAL_EXTENSIBILITY), 0},
        {"a long", longType(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.count, DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(c.type)) << c.name;
}

TEST_F(DynamicData1TypePluginSupport, ConversionAndPositionNeedsFollowTheType)
{
    DDS_TypeCode *optional = keep(tcStruct("Opt", DDS_FINAL_EXTENSIBILITY));
    tcAdd(optional, "x", longType(), 1, DDS_TYPECODE_OPTIONAL_MEMBER);
    struct Case {
        const char *name;
        const DDS_TypeCode *type;
        bool conversion;
        bool positions;
    };
    const Case cases[] = {
        {"final", twoLongs(DDS_FINAL_EXTENSIBILITY), false, false},
        {"appendable", twoLongs(DDS_EXTENSIBLE_EXTENSIBILITY), false, true},
        {"mutable", twoLongs(DDS_MUTABLE_EXTENSIBILITY), true, true},
        {"final with an optional member", optional, true, true},
    };
    for (const Case &c : cases) {
        DDS_DynamicDataPluginSupport *s = support(c.type);
        ASSERT_NE(nullptr, s) << c.name;
        EXPECT_EQ(c.conversion, DDS_DynamicDataPluginSupport_needs_conversion(s) != 0) << c.name;
        EXPECT_EQ(c.positions, DDS_DynamicDataPluginSupport_needs_positions(s) != 0) << c.name;
    }
}

TEST_F(DynamicData1TypePluginSupport, InitialBufferSizeIsClampedToBothMaximums)
{
    const DDS_TypeCode *type = twoLongs(DDS_FINAL_EXTENSIBILITY);
    DDS_DynamicDataPluginSupport *s = support(type, 4096, 100);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(16u, s->maxSerializedSize); /* 4 + 8, rounded up to 8 */
    EXPECT_EQ(16, s->property.initialSerializedSize);
    s = support(type, 12, 100);
    EXPECT_EQ(12, s->property.initialSerializedSize);
    s = support(type, 4096, 8);
    EXPECT_EQ(8, s->property.initialSerializedSize);
    s = support(type, -1, 100);
    EXPECT_EQ(16, s->property.initialSerializedSize);

    DDS_TypeCode *open = keep(tcStruct("Open", DDS_FINAL_EXTENSIBILITY));
    tcAdd(open, "s", keep(tcString(0x7FFFFFFFu)), 1);
    s = support(open, -1, 100);
    EXPECT_EQ(DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED, s->maxSerializedSize);
    EXPECT_EQ(100, s->property.initialSerializedSize);
}

TEST_F(DynamicData1TypePluginSupport, SerializedSizesCountTheHeaderAndRefuseUnknownIds)
{
    DDS_DynamicDataPluginSupport *s = support(twoLongs(DDS_FINAL_EXTENSIBILITY));
    ASSERT_NE(nullptr, s);
    DDS_DynamicDataTypePluginEndpointData own{};
    own.support = s;
    PRESTypePluginDefaultEndpointData defaults{};
    defaults.userData = &own;

    EXPECT_EQ(12u, DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(&defaults, QEL_TRUE, 1, 0));
    /* A current alignment of 3: one byte of padding before the 4-byte header. */
    EXPECT_EQ(13u, DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(&defaults, QEL_TRUE, 1, 3));
    EXPECT_EQ(8u, DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(&defaults, QEL_FALSE, 1, 0));
    EXPECT_EQ(12u, DDS_DynamicDataTypePlugin_get_serialized_sample_min_size(&defaults, QEL_TRUE, 1, 0));
    EXPECT_EQ(4u, DDS_DynamicDataTypePlugin_get_serialized_key_max_size(&defaults, QEL_TRUE, 1, 0));
    {
        ConversionLogCapture log;
        EXPECT_EQ(1u, DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(&defaults, QEL_TRUE, 4, 0));
        EXPECT_TRUE(log.contains("invalid encapsulation id 4"));
    }
    /* The serialized maximum caps the type's. */
    s->property.max_size_serialized = 6;
    EXPECT_EQ(6u, DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(&defaults, QEL_FALSE, 1, 0));
    EXPECT_EQ(10u, DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(&defaults, QEL_TRUE, 1, 0));

    own.sampleUnbounded = DDS_BOOLEAN_TRUE;
    own.keyUnbounded = DDS_BOOLEAN_TRUE;
    for (QELCdrEncapsulationId id : {0, 1, 4, 11}) {
        EXPECT_EQ(DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED,
                  DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(&defaults, QEL_TRUE, id, 3));
        EXPECT_EQ(DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED,
                  DDS_DynamicDataTypePlugin_get_serialized_key_max_size(&defaults, QEL_FALSE, id, 3));
    }
}

} // namespace
