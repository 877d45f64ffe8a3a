#include <vector>

#include "cdr/TypeCode.h"
#include "cdr/TypeCodeBuilder.h"
#include "dds/qos/ContentFilterProperty.h"
#include "dds/qos/SqlFilterGlue.h"
#include "dds/sqlfilter/SqlFilterServices.h"
#include "osapi/Heap.h"
#include "pres/participant/ParticipantFixture.h"
#include "pres/participant/SqlContentFilterType.h"

namespace {

struct SqlNotice {
    PRESContentFilterPolicy policy;
};
std::vector<SqlNotice> g_sqlNotices;

QELBool keepSqlNotice(PRESService *, void *, int32_t, const PRESContentFilterPolicy *policy,
                      const PRESContentFilterProperty *, REDAWorker *)
{
    g_sqlNotices.push_back({*policy});
    return QEL_TRUE;
}

class ContentFilterSqlTest : public ContentFilterTablesFixture {
protected:
    void SetUp() override
    {
        ContentFilterTablesFixture::SetUp();
        DDS_SqlFilter_registerServices();
        generatorQos = *DDS_SqlFilterServices_get()->DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
        PRESContentFilterType sql = SqlContentFilter_type(&generatorQos, false);
        int32_t reason = 0;
        ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "DDSSQL", &sql, 0, worker));
        typeCode = tcNew(DDS_TK_STRUCT, "T");
        tcAddMember(typeCode, "x", tcPrimitive(DDS_TK_LONG));
        PRESTypePlugin plugin;
        memset(&plugin, 0, sizeof(plugin));
        plugin.typeCode = typeCode;
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "T", nullptr, worker));
        topic = PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, nullptr, nullptr, 0,
                                            worker);
        ASSERT_NE(nullptr, topic);
        service.notifyOfContentFilterPolicyChange = keepSqlNotice;
        reader.service = &service;
        g_sqlNotices.clear();
    }
    void TearDown() override
    {
        ContentFilterTablesFixture::TearDown();
        QELCdrTypeCode_delete(typeCode);
    }
    PRESContentFilteredTopic *create(const char *name, const char *expression, int32_t *status)
    {
        return PRESParticipant_createContentFilteredTopic(participant, status, name, topic, expression, parameters("5"),
                                                          1, "DDSSQL", nullptr, worker);
    }

    DDS_SqlFilterGeneratorQos generatorQos;
    QELCdrTypeCode *typeCode = nullptr;
    PRESTopic *topic = nullptr;
    PRESService service = {};
    PRESLocalEndpoint reader;
};

} // namespace

TEST_F(ContentFilterSqlTest, ARealFilterCompilesAndReachesTheService)
{
    int32_t status = 0;
    PRESContentFilteredTopic *filtered = create("cf", "x > %0", &status);
    ASSERT_NE(nullptr, filtered);
    EXPECT_EQ(1, endpointCount(topic));
    ASSERT_TRUE(PRESContentFilteredTopic_associateReader(filtered, &reader, &status, worker));
    ASSERT_EQ(1u, g_sqlNotices.size());
    PRESContentFilterPolicy &policy = g_sqlNotices[0].policy;
    EXPECT_NE(nullptr, policy.compiledFilter);
    EXPECT_EQ(1, policy.doFilter);
    EXPECT_EQ((void *)&generatorQos, policy.filterObject);
    PRESContentFilter_callFinalize(&policy);
}

TEST_F(ContentFilterSqlTest, AMalformedExpressionFailsWithTheFiltersError)
{
    int32_t status = 0;
    ParticipantLogCapture log;
    EXPECT_EQ(nullptr, create("cf", "x >", &status));
    EXPECT_EQ(DDS_RETCODE_ERROR, status);
    EXPECT_TRUE(log.contains("content filter compile error 1"));
    EXPECT_EQ(0, endpointCount(topic));
}
