#include "DynamicData2TestSupport.h"
#include "reda/InlineMemory.h"

namespace {

class DynamicData2Object : public DynamicData2Fixture {
protected:
    DDS_TypeCode *point()
    {
        DDS_TypeCode *tc = keep(tcStruct("Point"));
        tcAdd(tc, "x", &DDS_g_tc_long);
        tcAdd(tc, "y", &DDS_g_tc_double);
        return tc;
    }
};

TEST_F(DynamicData2Object, NullPropertyIsRefused)
{
    DynamicDataCapture capture;
    EXPECT_EQ(DDS_DynamicData2_new(point(), nullptr), nullptr);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: property\n")) << capture.output();
}

TEST_F(DynamicData2Object, TypedObjectHoldsInitializedValuesInOneBlock)
{
    DDS_TypeCode *colors = tcEnum("Color", {{"RED", 7}, {"GREEN", 9}});
    DDS_TypeCode *tc = point();
    tcAdd(tc, "c", colors);
    tcDelete(colors);
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(DDS_DynamicData2_get_type_kind(dd), DDS_TK_STRUCT);
    EXPECT_EQ(dd->_plugin.kind, DDS_TK_STRUCT);
    EXPECT_EQ(dd->_flags, DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID);
    ASSERT_NE(dd->_values, nullptr);
    ASSERT_NE(dd->_memoryManager, nullptr);
    ASSERT_NE(dd->_programs, nullptr);
    EXPECT_EQ(DDS_TypeCodeSupport2_getValueSize(dd->_optimizedType.typeCode), 16u);
    EXPECT_EQ(dd->_optimizedType.optimizationLevel, DDS_DYNAMIC_DATA2_OPTIMIZED_LEVEL);
    EXPECT_EQ(dd->_optimizedType.language, DDS_DYNAMIC_DATA2_LANGUAGE);
    /* The enumeration starts at its first enumerator, the rest at zero. */
    int32_t color = 0;
    memcpy(&color, static_cast<char *>(dd->_values) + 12, 4);
    EXPECT_EQ(color, 7);
    EXPECT_EQ(DDS_DynamicData2_get_member_count(dd), 3u);
}

TEST_F(DynamicData2Object, ObjectWithoutTypeAnswersPreconditionNotMet)
{
    DDS_DynamicData2 *dd = make(nullptr);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(DDS_DynamicData2_get_type_kind(dd), DDS_TK_NULL);
    EXPECT_EQ(dd->_values, nullptr);
    EXPECT_EQ(dd->_memoryManager, nullptr);
    EXPECT_EQ(dd->_flags, DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID);

    DynamicDataCapture capture;
    DDS_DynamicData2MemberValue value{};
    DDS_DynamicData2MemberLocation location{};
    DDS_Boolean key = DDS_BOOLEAN_FALSE;
    DDS_TypeCode *type = nullptr;
    uint32_t count = 9;
    const DDS_ReturnCode_t results[] = {
        dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_LONG, DDS_BOOLEAN_FALSE, "the_get"),
        dd->_plugin.setPrimitive(nullptr, dd, &value, "the_set"),
        dd->_plugin.getMemberInfo(dd, &value.info, "a", 0, nullptr),
        dd->_plugin.locateMember(nullptr, dd, &location, &value, DDS_BOOLEAN_TRUE),
        dd->_plugin.isMemberKey(dd, &key, "a", 0),
        dd->_plugin.findMemberInType(dd, &value.info, "a", 0),
        dd->_plugin.getMemberType(&type, nullptr, &value.info),
        dd->_plugin.getMemberCount(dd, &count),
    };
    for (DDS_ReturnCode_t rc : results)
        EXPECT_EQ(rc, DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(capture.contains("the_get")) << capture.output();
    EXPECT_TRUE(capture.contains("the_set")) << capture.output();
    EXPECT_TRUE(capture.contains(" This DynamicData object does not have an associated type.\n"));
    capture.clear();
    EXPECT_EQ(DDS_DynamicData2_get_member_count(dd), 0u);
    EXPECT_TRUE(capture.contains("!get getMemberCount\n")) << capture.output();
}

TEST_F(DynamicData2Object, KindsWithoutMembersCannotBeBound)
{
    DDS_TypeCode *colors = keep(tcEnum("Color", {{"RED", 0}}));
    DDS_TypeCode *text = keep(tcString(8));
    DDS_TypeCode *sparse = keep(tcStruct("Sparse", DDS_EXTENSIBLE_EXTENSIBILITY, false, DDS_TK_SPARSE));
    struct Case {
        const DDS_TypeCode *type;
        const char *kind;
    };
    const Case cases[] = {{colors, "DDS_TK_ENUM"},
                          {text, "DDS_TK_STRING"},
                          {sparse, DDS_TypeCodeSupport2_kindToString(DDS_TK_SPARSE)},
                          {&DDS_g_tc_long, "DDS_TK_LONG"}};
    for (const Case &c : cases) {
        DynamicDataCapture capture;
        EXPECT_EQ(make(c.type), nullptr) << c.kind;
        EXPECT_TRUE(capture.contains(std::string(" DynamicData object has invalid TypeCode kind ") + c.kind +
                                     " for this operation. Only DynamicData objects with TypeCode kind DDS_TK_ARRAY, "
                                     "DDS_TK_SEQUENCE, DDS_TK_STRUCT, DDS_TK_VALUE, or DDS_TK_UNION are valid.\n"))
            << capture.output();
        EXPECT_TRUE(capture.contains("ERROR: Failed to initialize DDS_DynamicData2\n"));
    }
}

TEST_F(DynamicData2Object, PropertyDecidesTheMemorySettings)
{
    struct Case {
        DDS_DynamicDataProperty property;
        uint32_t initial;
        int32_t growth;
        int32_t word;
        bool flag;
    };
    DDS_DynamicDataProperty withWord = dd2Property(1024, -1, 256);
    withWord.word = 77;
    withWord.flag = DDS_BOOLEAN_TRUE;
    const Case cases[] = {
        {dd2Property(10, -1, 0), 128u, 100, 0, false},
        {dd2Property(1024, 1024, 0), 1024u, 50, 0, false},
        {withWord, 1024u, 25, 77, true},
    };
    DDS_TypeCode *tc = point();
    for (const Case &c : cases) {
        DDS_DynamicData2 *dd = DDS_DynamicData2_new(tc, &c.property);
        ASSERT_NE(dd, nullptr);
        EXPECT_EQ(dd->_memorySettings.initialSize, c.initial);
        EXPECT_EQ(dd->_memorySettings.maximumSize, 0x7FFFFFFF);
        EXPECT_EQ(dd->_memorySettings.growthPercentage, c.growth);
        EXPECT_EQ(dd->_propertyWord, c.word);
        EXPECT_EQ((dd->_flags & DDS_DYNAMIC_DATA2_FLAG_PROPERTY_FLAG) != 0, c.flag);
        /* The first area holds the sample and at least the initial size. */
        EXPECT_GE((uint32_t)dd->_memoryManager->property.size, c.initial);
        DDS_DynamicData2_delete(dd);
    }
    DynamicDataCapture capture;
    DDS_DynamicDataProperty refused = dd2Property(1024, 0, 0);
    EXPECT_EQ(DDS_DynamicData2_new(tc, &refused), nullptr);
    EXPECT_TRUE(capture.contains(" Property invalid: buffer_max_size.\n")) << capture.output();
    EXPECT_TRUE(capture.contains("DDS_DynamicData2_initialize_ex")) << capture.output();
}

TEST_F(DynamicData2Object, EqualTypesShareOneLaidOutTypeAndProgramSet)
{
    DDS_TypeCode *a = point();
    DDS_TypeCode *b = point();
    DDS_DynamicData2 *first = make(a);
    DDS_DynamicData2 *second = make(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->_optimizedType.typeCode, a);
    EXPECT_EQ(first->_optimizedType.typeCode, second->_optimizedType.typeCode);
    EXPECT_EQ(first->_programs, second->_programs);
    EXPECT_NE(first->_values, second->_values);
}

TEST_F(DynamicData2Object, AliasOfAStructureBindsThroughItsContent)
{
    DDS_TypeCode *alias = keep(tcAlias("PointAlias", tcClone(point())));
    DDS_DynamicData2 *dd = make(alias);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->_plugin.kind, DDS_TK_STRUCT);
    EXPECT_EQ(DDS_DynamicData2_get_type_kind(dd), DDS_TK_ALIAS);
    /* Its members are the structure's. */
    ASSERT_EQ(setValue<double>(dd, "y", 0, 2.5), DDS_RETCODE_OK);
    ASSERT_EQ(setValue<int32_t>(dd, nullptr, 1, -3), DDS_RETCODE_OK);
    double y = 0;
    int32_t x = 0;
    ASSERT_EQ(getValue<double>(dd, nullptr, 2, DDS_TK_DOUBLE, &y), DDS_RETCODE_OK);
    ASSERT_EQ(getValue<int32_t>(dd, "x", 0, DDS_TK_LONG, &x), DDS_RETCODE_OK);
    EXPECT_EQ(y, 2.5);
    EXPECT_EQ(x, -3);
}

TEST_F(DynamicData2Object, ObjectWithABoundMemberIsNeitherDeletedNorFinalized)
{
    DDS_DynamicData2 *dd = make(point());
    ASSERT_NE(dd, nullptr);
    dd->_flags |= DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER;
    dd->_boundMemberId = 2;
    DynamicDataCapture capture;
    DDS_DynamicData2_delete(dd);
    EXPECT_TRUE(capture.contains(" self has a member with member id 2 bound.\n")) << capture.output();
    capture.clear();
    DDS_DynamicData2_finalize_ex(dd, DDS_BOOLEAN_FALSE);
    EXPECT_TRUE(capture.contains(" self has a member with member id 2 bound.\n")) << capture.output();
    /* Still whole: type, values and memory. */
    EXPECT_NE(dd->_optimizedType.typeCode, nullptr);
    EXPECT_NE(dd->_values, nullptr);
    EXPECT_NE(dd->_memoryManager, nullptr);
    dd->_flags &= ~DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER;
    dd->_boundMemberId = 0;
}

TEST_F(DynamicData2Object, FinalizeKeepingMemoryLeavesAnEmptyManagerForTheNextBinding)
{
    DDS_TypeCode *tc = point();
    DDS_DynamicData2 *dd = make(tc);
    ASSERT_NE(dd, nullptr);
    REDAInlineMemory *memory = dd->_memoryManager;
    DDS_DynamicData2_finalize_ex(dd, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(dd->_memoryManager, memory);
    EXPECT_EQ(dd->_values, nullptr);
    EXPECT_EQ(dd->_flags, 0u);
    EXPECT_EQ(dd->_optimizedType.typeCode, nullptr);
    EXPECT_EQ(dd->_plugin.kind, DDS_TK_NULL);
    ASSERT_EQ(DDS_DynamicData2_bind_typeI(dd, nullptr, nullptr, tc, nullptr, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(dd->_memoryManager, memory);
    EXPECT_NE(dd->_values, nullptr);
    EXPECT_EQ(dd->_plugin.kind, DDS_TK_STRUCT);
}

} // namespace
