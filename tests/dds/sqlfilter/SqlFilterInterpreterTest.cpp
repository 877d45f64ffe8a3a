#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterInterpreterI.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * The interpreter path: the records below "__data" give the interpreter the
 * plug-in tree's layout, and serialized samples land where the program
 * reads them.
 */
namespace {

class SqlFilterInterpreter : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        SqlFilterFixture::SetUp();
        savedAll_ = DDS_SqlTypeSupport_g_deserializeAll;
        holder_ = types_.structure("Holder", {{"a", &DDS_g_tc_long},
                                              {"o", &DDS_g_tc_long, false, true},
                                              {"s1", types_.sequence(&DDS_g_tc_long, 20)},
                                              {"s2", types_.sequence(&DDS_g_tc_long, 20)},
                                              {"t", types_.string(64)}});
    }
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        DDS_SqlTypeSupport_g_deserializeAll = savedAll_;
    }

    DDS_SqlFilterProgram *compiled(const char *expression, DDS_TypeCode *type)
    {
        void *program = nullptr;
        EXPECT_EQ(compile(expression, {}, type, &program), DDS_RETCODE_OK) << expression;
        return static_cast<DDS_SqlFilterProgram *>(program);
    }

    static DDS_TypeCode *dataType(const DDS_SqlFilterProgram *program)
    {
        return DDS_TypeCode_member_type(program->typeSupport.filterSampleTypeCode, 0, nullptr);
    }
    static const DDS_SqlTypeSupport_DynamicTypePlugin *dataPlugin(const DDS_SqlFilterProgram *program)
    {
        return program->typeSupport.rootPlugin->members[0]->typePlugin;
    }

    bool savedAll_ = false;
    DDS_TypeCode *holder_ = nullptr;
};

TEST_F(SqlFilterInterpreter, RecordsFollowThePluginTreesLayout)
{
    struct Case {
        const char *expression;
        DDS_TypeCode *type;
    };
    const Case cases[] = {
        {"a = 1 AND name = 'x' AND opt = 2", topic_}, {"a = 1", holder_}, {"o = 1 AND t = 'x'", holder_}};
    for (const Case &c : cases) {
        DDS_SqlFilterProgram *program = compiled(c.expression, c.type);
        ASSERT_NE(program, nullptr);
        const DDS_TypeCode *data = dataType(program);
        const DDS_SqlTypeSupport_DynamicTypePlugin *plugin = dataPlugin(program);
        ASSERT_NE(data->sampleAccessInfo, nullptr);
        EXPECT_EQ(data->sampleAccessInfo->languageBinding, QEL_XCDR_BINDING_SQL_FILTER);
        EXPECT_EQ(data->sampleAccessInfo->elementSizes[0], plugin->size) << c.expression;
        for (DDS_Long i = 0; i < plugin->parameter.value; ++i) {
            const QELXCdrMemberAccessInfo &entry = data->sampleAccessInfo->memberAccessInfos[i];
            EXPECT_EQ(entry.offsets[0], plugin->members[i]->offset) << c.expression << " member " << i;
            /* Members the expression does not name are passed over in the stream. */
            EXPECT_EQ(entry.notInSample, plugin->members[i]->skip) << c.expression << " member " << i;
        }
    }
    const DDS_SqlFilterProgram *program = compiled("a = 1", holder_);
    const QELXCdrMemberAccessInfo *entries = dataType(program)->sampleAccessInfo->memberAccessInfos;
    EXPECT_EQ(entries[0].notInSample, 0);
    EXPECT_EQ(entries[1].notInSample, 1);
    EXPECT_EQ(entries[4].notInSample, 1);
}

TEST_F(SqlFilterInterpreter, OptionalMembersAndSequencesTakeTheirBlocksFromTheBuffer)
{
    DDS_SqlTypeSupport_g_deserializeAll = true;
    DDS_SqlFilterProgram *program = compiled("a = 1", holder_);
    ASSERT_NE(program, nullptr);
    const DDS_SqlTypeSupport_DynamicTypePlugin *plugin = dataPlugin(program);
    const int32_t seven = 7;
    for (const int32_t *optional : {&seven, static_cast<const int32_t *>(nullptr)}) {
        CdrBytes bytes;
        bytes.int32(1).optionalInt32(1, optional).int32(10);
        for (int32_t i = 0; i < 10; ++i) {
            bytes.int32(100 + i);
        }
        bytes.int32(0).text("temp");
        QELCdrStream stream = bytes.stream();
        ASSERT_TRUE(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_));
        const char *sample = static_cast<const char *>(program->typeSupport.sample);
        int32_t *held = nullptr;
        memcpy(&held, sample + plugin->members[1]->offset, sizeof(held));
        if (optional != nullptr) {
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(*held, 7);
        } else {
            EXPECT_EQ(held, nullptr);
        }
        DDS_LongSeq first;
        DDS_LongSeq second;
        memcpy(&first, sample + plugin->members[2]->offset, sizeof(first));
        memcpy(&second, sample + plugin->members[3]->offset, sizeof(second));
        EXPECT_EQ(first.length, 10u);
        EXPECT_EQ(first.maximum, 10u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first.contiguous_buffer) % 8, 0u);
        EXPECT_EQ(first.contiguous_buffer[9], 109);
        EXPECT_EQ(second.length, 0u);
        EXPECT_EQ(second.contiguous_buffer, nullptr);
        const char *text = nullptr;
        memcpy(&text, sample + plugin->members[4]->offset, sizeof(text));
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "temp");
    }
}

TEST_F(SqlFilterInterpreter, PrivatePrimitivesKeepTheirSharedRecords)
{
    DDS_SqlFilterProgram *program = compiled("a = 1 AND o = 2", holder_);
    ASSERT_NE(program, nullptr);
    DDS_TypeCode *privateLong = DDS_SqlTypeInterpreter_getBuiltinTypeCode(DDS_TK_LONG);
    ASSERT_NE(privateLong, nullptr);
    EXPECT_EQ(DDS_TypeCode_member_type(dataType(program), 0, nullptr), privateLong);
    DDS_SqlFilter_finalize(&qos_, program);
    programs_.pop_back();
    EXPECT_EQ(privateLong->sampleAccessInfo, DDS_SqlTypeInterpreter_getPrimitiveAccessInfo(4));
    EXPECT_EQ(privateLong->typePlugin, nullptr);
    /* The process-wide records are never written. */
    EXPECT_EQ(DDS_g_tc_long.sampleAccessInfo, nullptr);
    EXPECT_EQ(DDS_g_tc_long.typePlugin, nullptr);
}

TEST_F(SqlFilterInterpreter, SampleBeyondTheMaximumBufferDoesNotPass)
{
    qos_.minimumBufferSize = 16;
    CdrBytes bytes;
    bytes.int32(1).optionalInt32(1, nullptr).int32(0).int32(0).text(std::string(40, 'y'));
    DDS_SqlFilterProgram *program = compiled("t = 'x' OR t <> 'x'", holder_);
    ASSERT_NE(program, nullptr);
    QELCdrStream stream = bytes.stream();
    EXPECT_TRUE(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_));
    /* A cap at the fixed part: the text cannot fit, and the sample is refused instead of passed. */
    program = compiled("t = 'x' OR t <> 'x'", holder_);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->typeSupport.bufferManager.manager.size, (int32_t)dataPlugin(program)->size);
    program->typeSupport.maxBufferSize = dataPlugin(program)->size;
    stream = bytes.stream();
    SqlFilterLogCapture capture;
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_));
    EXPECT_TRUE(capture.contains("!sample exceeds maximum total length\n")) << capture.output();
}

} // namespace

namespace {

/* Element count times size is reckoned in 64 bits: what a signed 32-bit request cannot hold fails, never wraps. */
TEST(SqlFilterInterpreterSequenceCount, LargeCountsFailInsteadOfWrapping)
{
    FactoryTypes types;
    DDS_TypeCode *sequenceType = types.sequence(&DDS_g_tc_long, 0x7FFFFFFF);
    struct Case {
        uint32_t count;
        uint32_t elementSize;
        bool succeeds;
    };
    const Case cases[] = {{3, 4, true}, {0x10000000u, 8, false}, {0x20000000u, 16, false}, {0x7FFFFFFFu, 1, false}};
    for (const Case &c : cases) {
        char arena[256];
        REDABufferManager manager = {(int32_t)sizeof(arena), arena, arena, 0};
        DDS_ShortSeq sequence = DDS_SEQUENCE_INITIALIZER;
        uint8_t failed = 0;
        QELXCdrAccessResult result = DDS_SqlTypeInterpreter_setSequenceMemberElementCount(
            &failed, &sequence, c.count, 0, sequenceType, nullptr, 1, &manager, c.elementSize);
        EXPECT_EQ(failed == 0, c.succeeds) << c.count << " x " << c.elementSize;
        EXPECT_EQ(result.address != nullptr, c.succeeds) << c.count << " x " << c.elementSize;
        EXPECT_EQ(sequence.maximum, c.succeeds ? c.count : 0u);
    }
}

} // namespace
