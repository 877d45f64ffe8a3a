#include "SqlFilterFixture.h"
#include "cdr/Stream.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "reda/BufferManager.h"

namespace {

/*
 * The plug-in deserialization path with a stand-in for the user type's
 * deserialize operation: it reads one long into the sample and asks the
 * buffer for as many out-of-line bytes as the test says.
 */
int32_t g_extraBytes = 0;
bool g_failQuietly = false;
int g_calls = 0;

DDS_Boolean readLong(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, QELCdrStream *stream, void *sample,
                     DDS_UnsignedLong offset, DDS_Boolean, DDS_Boolean)
{
    ++g_calls;
    if (g_failQuietly) {
        return DDS_BOOLEAN_FALSE;
    }
    if (g_extraBytes > 0 && REDABufferManager_getBuffer(plugin->bufferManager, g_extraBytes, 8) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(static_cast<char *>(sample) + offset, stream->currentPosition, 4);
    stream->currentPosition += 4;
    return DDS_BOOLEAN_TRUE;
}

class SqlFilterEvaluateSerialized : public SqlFilterFixture {
protected:
    void SetUp() override
    {
        saved_ = DDS_SqlTypeSupport_g_pluginDeserialization;
        DDS_SqlTypeSupport_g_pluginDeserialization = true;
        SqlFilterFixture::SetUp();
        small_ = types_.structure("Small", {{"a", &DDS_g_tc_long}, {"text", types_.string(200)}});
        g_extraBytes = 0;
        g_failQuietly = false;
        g_calls = 0;
        memset(bytes_, 0, sizeof(bytes_));
        QELCdrStream_init(&stream_);
        QELCdrStream_setBuffer(&stream_, bytes_, sizeof(bytes_));
    }
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        DDS_SqlTypeSupport_g_pluginDeserialization = saved_;
    }

    DDS_SqlFilterProgram *compileSmall(const char *expression)
    {
        void *compiled = nullptr;
        EXPECT_EQ(compile(expression, {}, small_, &compiled), DDS_RETCODE_OK);
        DDS_SqlFilterProgram *program = static_cast<DDS_SqlFilterProgram *>(compiled);
        if (program != nullptr && program->typeSupport.rootPlugin != nullptr) {
            program->typeSupport.rootPlugin->members[0]->typePlugin->deserialize = readLong;
        }
        return program;
    }

    bool passesSerialized(int32_t a)
    {
        memcpy(bytes_, &a, 4);
        return DDS_SqlFilter_evaluateOnSerialized(&qos_, program_, &stream_, &info_) != 0;
    }

    DDS_TypeCode *small_ = nullptr;
    char bytes_[64];
    QELCdrStream stream_;
    bool saved_ = false;
};

TEST_F(SqlFilterEvaluateSerialized, DeserializesIntoTheProgramsBufferAndLeavesTheStream)
{
    DDS_SqlFilterProgram *program = compileSmall("a > 5");
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->typeSupport.rootPlugin, nullptr);
    const QELCdrStream before = stream_;
    EXPECT_TRUE(passesSerialized(6));
    EXPECT_EQ(memcmp(&before, &stream_, sizeof(stream_)), 0);
    EXPECT_FALSE(passesSerialized(5));
    EXPECT_EQ(g_calls, 2);
    EXPECT_FALSE(DDS_SqlFilter_evaluateOnSerialized(&qos_, nullptr, &stream_, &info_));
}

TEST_F(SqlFilterEvaluateSerialized, GuidOnlyProgramsSkipDeserialization)
{
    ASSERT_NE(compileSmall("@related_source_guid.value = &hex(01000000000000000000000000000000)"), nullptr);
    info_.related_source_guid[0] = 1;
    EXPECT_TRUE(passesSerialized(0));
    info_.related_source_guid[0] = 2;
    EXPECT_FALSE(passesSerialized(0));
    EXPECT_EQ(g_calls, 0);
}

TEST_F(SqlFilterEvaluateSerialized, BufferGrowsUpToTheTypesMaximum)
{
    qos_.minimumBufferSize = 16;
    DDS_SqlFilterProgram *program = compileSmall("a = 1");
    ASSERT_NE(program, nullptr);
    /* The fixed part (a long and a reference) fits; the 200-character string is the bound of the rest. */
    EXPECT_EQ(program->typeSupport.bufferManager.manager.size, 16);
    uint32_t maximum = program->typeSupport.maxBufferSize;
    EXPECT_GT(maximum, 200u);
    EXPECT_LT(maximum, 300u);
    g_extraBytes = 150;
    EXPECT_TRUE(passesSerialized(1));
    EXPECT_GE(program->typeSupport.bufferManager.manager.size, 150);

    SqlFilterLogCapture capture;
    g_extraBytes = 1000;
    EXPECT_FALSE(passesSerialized(1));
    EXPECT_TRUE(capture.contains("!sample exceeds maximum total length\n")) << capture.output();
    EXPECT_TRUE(capture.contains("deserialization error: sample\n")) << capture.output();
}

TEST_F(SqlFilterEvaluateSerialized, MinimumBufferSettings)
{
    struct Case {
        int32_t minimum;
        bool atMaximum;
        int32_t size;
    };
    const Case cases[] = {{-1, true, 0}, {16, false, 16}, {4096, false, 4096}};
    for (const Case &c : cases) {
        qos_.minimumBufferSize = c.minimum;
        DDS_SqlFilterProgram *program = compileSmall("a = 1");
        ASSERT_NE(program, nullptr);
        int32_t expected = c.atMaximum ? (int32_t)program->typeSupport.maxBufferSize : c.size;
        EXPECT_EQ(program->typeSupport.bufferManager.manager.size, expected) << c.minimum;
    }
}

TEST_F(SqlFilterEvaluateSerialized, FailedDeserializationDoesNotPass)
{
    ASSERT_NE(compileSmall("a = 1 OR a <> 1"), nullptr);
    g_failQuietly = true;
    SqlFilterLogCapture capture;
    EXPECT_FALSE(passesSerialized(1));
    EXPECT_EQ(g_calls, 1);
    EXPECT_TRUE(capture.contains("deserialization error: sample\n")) << capture.output();
}

TEST_F(SqlFilterEvaluateSerialized, NoDeserializationSupportNeverPasses)
{
    qos_.buildDeserializationSupport = 0;
    ASSERT_EQ(compile("a = 1", {}, small_), DDS_RETCODE_OK);
    EXPECT_FALSE(passesSerialized(1));
}

} // namespace
