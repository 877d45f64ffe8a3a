#include "SqlFilterFixture.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportI.h"
#include "dds/typecode/TypeCodeFactory.h"

/* The type support's buffer settings and lifecycle on the default (interpreter) path. */
namespace {

using VerboseCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false, QEL_LOG_VERBOSITY_STATUS_LOCAL>;
using ErrorCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false, QEL_LOG_VERBOSITY_ERROR>;

class SqlFilterTypeSupport : public SqlFilterFixture {
protected:
    DDS_SqlFilterProgram *compiled(const char *expression, DDS_TypeCode *type)
    {
        void *program = nullptr;
        EXPECT_EQ(compile(expression, {}, type, &program), DDS_RETCODE_OK) << expression;
        return static_cast<DDS_SqlFilterProgram *>(program);
    }
    static int32_t bufferSize(const DDS_SqlFilterProgram *program)
    {
        return program->typeSupport.bufferManager.manager.size;
    }
    static DDS_UnsignedLong fixedSize(const DDS_SqlFilterProgram *program)
    {
        return program->typeSupport.rootPlugin->members[0]->typePlugin->size;
    }
};

TEST_F(SqlFilterTypeSupport, MinimumBufferSettings)
{
    /* Five longs: a fixed part of 20 bytes, bounded by it. */
    DDS_TypeCode *five = types_.structure("Five", {{"a", &DDS_g_tc_long},
                                                   {"b", &DDS_g_tc_long},
                                                   {"c", &DDS_g_tc_long},
                                                   {"d", &DDS_g_tc_long},
                                                   {"e", types_.string(40)}});
    qos_.minimumBufferSize = -1;
    DDS_SqlFilterProgram *atMaximum = compiled("a = 1", five);
    ASSERT_NE(atMaximum, nullptr);
    EXPECT_EQ(bufferSize(atMaximum), (int32_t)atMaximum->typeSupport.maxBufferSize);
    EXPECT_GT(atMaximum->typeSupport.maxBufferSize, fixedSize(atMaximum) + 40);

    struct Case {
        bool verbose;
        bool printed;
    };
    const Case cases[] = {{false, false}, {true, true}};
    for (const Case &c : cases) {
        qos_.minimumBufferSize = 16;
        std::string output;
        DDS_SqlFilterProgram *program = nullptr;
        if (c.verbose) {
            VerboseCapture capture;
            program = compiled("a = 1", five);
            output = capture.output();
        } else {
            ErrorCapture capture;
            program = compiled("a = 1", five);
            output = capture.output();
        }
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(bufferSize(program), (int32_t)fixedSize(program));
        char line[128];
        snprintf(line, sizeof(line), "DDS_SqlTypeSupport_initialize:Buffer max size of 16 is too small; using %u\n",
                 (unsigned)fixedSize(program));
        EXPECT_EQ(output.find(line) != std::string::npos, c.printed) << output;
    }
}

TEST_F(SqlFilterTypeSupport, NegativeMinimumBufferSettingsOtherThanMinusOneAreRefused)
{
    /* Compared unsigned such a setting is never too small, and the buffer manager refuses a negative size. */
    DDS_TypeCode *two = types_.structure("Two", {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_long}});
    const int32_t settings[] = {-2, -5, -2147483647 - 1};
    for (int32_t setting : settings) {
        qos_.minimumBufferSize = setting;
        SqlFilterLogCapture capture;
        void *program = nullptr;
        EXPECT_NE(compile("a = 1", {}, two, &program), DDS_RETCODE_OK) << setting;
        EXPECT_EQ(program, nullptr) << setting;
        EXPECT_TRUE(capture.contains("!create allocator manager")) << setting << capture.output();
    }
}

TEST_F(SqlFilterTypeSupport, UnboundedStringsTakeTheLargestBuffer)
{
    DDS_SqlFilterProgram *program = compiled("a = 1", topic_);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->typeSupport.maxBufferSize, 2147482623u);
}

TEST_F(SqlFilterTypeSupport, FinalizingReleasesNothingTwice)
{
    DDS_SqlFilterProgram *program = compiled("a = 1 AND name = 'x'", topic_);
    ASSERT_NE(program, nullptr);
    DDS_SqlTypeSupport_finalize(&program->typeSupport);
    DDS_SqlTypeSupport_finalize(&program->typeSupport);
    EXPECT_EQ(program->typeSupport.filterSampleTypeCode, nullptr);
    EXPECT_EQ(program->typeSupport.programSet, nullptr);
    EXPECT_EQ(program->typeSupport.rootPlugin, nullptr);

    /* A failed initialization (here: no filter-sample TypeCode given) leaves the record finalized. */
    DDS_TypeCode *sampleType = DDS_SqlFilter_createFilterSampleTypecode(topic_, 2);
    ASSERT_NE(sampleType, nullptr);
    DDS_SqlTypeSupportAlignmentSettings alignments;
    memcpy(alignments.alignments, qos_.alignments, sizeof(alignments.alignments));
    DDS_SqlTypeSupportGlobalUnionMap *map = DDS_SqlTypeSupportGlobalUnionMap_new();
    DDS_SqlTypeSupport_DynamicType *root = DDS_SqlTypeSupport_create_dynamic_type(sampleType, &alignments, map, 1);
    ASSERT_NE(root, nullptr);
    DDS_SqlTypePlugin failed;
    memset(&failed, 0, sizeof(failed));
    SqlFilterLogCapture capture;
    EXPECT_FALSE(DDS_SqlTypeSupport_initialize(&failed, map, root, 64, DDS_BOOLEAN_FALSE, nullptr));
    EXPECT_EQ(failed.filterSampleTypeCode, nullptr);
    EXPECT_EQ(failed.rootPlugin, nullptr);
    EXPECT_EQ(failed.bufferManager.initialBuffer.start, nullptr);
    DDS_SqlTypeSupport_finalize(&failed);
    DDS_SqlTypeSupport_delete_dynamic_type(root);
    DDS_SqlTypeSupportGlobalUnionMap_delete(map);
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), sampleType, nullptr);
}

} // namespace
