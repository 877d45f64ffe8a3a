#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/ParticipantTestFixture.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/SqlFilterGlue.h"
#include "dds/sqlfilter/SqlFilterServices.h"
#include "osapi/Heap.h"

namespace {

DDS_ReturnCode_t participantFilterCompile(void *, void **compileData, const char *, const DDS_StringSeq *,
                                          const DDS_TypeCode *, const char *, void *)
{
    *compileData = nullptr;
    return DDS_RETCODE_OK;
}

DDS_Boolean participantFilterEvaluate(void *, void *, const void *, const DDS_FilterSampleInfo *)
{
    return DDS_BOOLEAN_TRUE;
}

void *participantFilterNewCallbackInfo(void *, REDAWorker *)
{
    DDS_DomainParticipantGlobalsCallbackInfo *info = nullptr;
    QELOsapiHeap_allocateStructure(&info, DDS_DomainParticipantGlobalsCallbackInfo);
    return info;
}

void participantFilterDeleteCallbackInfo(void *info, void *, REDAWorker *)
{
    QELOsapiHeap_freeStructure(static_cast<DDS_DomainParticipantGlobalsCallbackInfo *>(info));
}

class ContentFilterParticipantTest : public DomainParticipantFixture {
protected:
    void SetUp() override
    {
        DomainParticipantFixture::SetUp();
        /* The callback marks, as the globals keep them once their worker factory runs. */
        globals.callbackInfoPerWorker.store(REDAWorkerFactory_createObjectPerWorker(
            factory, nullptr, participantFilterNewCallbackInfo, nullptr, participantFilterDeleteCallbackInfo, nullptr));
        DDS_SqlFilter_registerServices();
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        for (const char *name : {"DDSSQL", "DDSSTRINGMATCH"}) {
            void *settings = nullptr;
            if (DDS_ContentFilter_unregister_filter(dds, name, &settings) == DDS_RETCODE_OK) {
                QELOsapiHeap_freeStructure(static_cast<DDS_SqlFilterGeneratorQos *>(settings));
            }
        }
        DDS_ContentFilter_unregister_filter(dds, "DDSPRIFLTR", nullptr);
        DDS_DomainParticipantQos_finalize(&qos);
        REDAWorkerFactory_destroyObjectPerWorker(factory, globals.callbackInfoPerWorker.load(), worker);
        globals.callbackInfoPerWorker.store(nullptr);
        DomainParticipantFixture::TearDown();
    }

    void registerBuiltins()
    {
        ASSERT_EQ(DDS_DomainParticipant_register_sql_filterI(dds, &qos), 0);
        ASSERT_EQ(DDS_DomainParticipant_register_stringmatch_filterI(dds), 0);
        ASSERT_EQ(DDS_DomainParticipant_register_priority_filterI(dds), 0);
    }
    DDS_ReturnCode_t registerUser(const char *name)
    {
        DDS_ContentFilter filter;
        memset(&filter, 0, sizeof(filter));
        filter.compile = participantFilterCompile;
        filter.evaluate = participantFilterEvaluate;
        return DDS_ContentFilter_register_filter(dds, name, &filter, nullptr, nullptr, nullptr, 0);
    }
    std::vector<std::string> names()
    {
        DDS_StringSeq sequence = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_DomainParticipant_get_registered_contentfilters(dds, &sequence), DDS_RETCODE_OK);
        std::vector<std::string> result;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&sequence); ++i) {
            result.push_back(*DDS_StringSeq_get_reference(&sequence, i));
        }
        DDS_StringSeq_finalize(&sequence);
        std::sort(result.begin(), result.end());
        return result;
    }
    DDS_SqlFilterGeneratorQos *settingsOf(const char *name)
    {
        /* Taken out and put back: the registry hands filter data back only on unregistering. */
        void *settings = nullptr;
        EXPECT_EQ(DDS_ContentFilter_unregister_filter(dds, name, &settings), DDS_RETCODE_OK);
        DDS_ContentFilter filter;
        DDS_ContentFilterExtraOperations extra;
        DDS_SqlFilter_getFilterRecord(&filter, &extra, static_cast<DDS_SqlFilterGeneratorQos *>(settings));
        EXPECT_EQ(DDS_ContentFilter_register_filter(dds, name, &filter, extra.evaluateOnSerialized,
                                                    extra.writerEvaluateOnSerialized, extra.keyOnlyQuery, 1),
                  DDS_RETCODE_OK);
        return static_cast<DDS_SqlFilterGeneratorQos *>(settings);
    }

    DDS_DomainParticipantQos qos;
};

TEST_F(ContentFilterParticipantTest, BuiltinFiltersAreListedAndTheSqlOneReadsItsProperties)
{
    DDS_PropertyQosPolicyHelper_add_property(
        &qos.property, "dds.content_filter.sql.deserialized_sample.min_buffer_size", "4096", DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.content_filter.sql.deserialized_sample.trim_to_size",
                                             "YES", DDS_BOOLEAN_FALSE);
    registerBuiltins();
    EXPECT_EQ(names(), (std::vector<std::string>{"DDSPRIFLTR", "DDSSQL", "DDSSTRINGMATCH"}));
    DDS_SqlFilterGeneratorQos *sql = settingsOf("DDSSQL");
    EXPECT_EQ(sql->minimumBufferSize, 4096);
    EXPECT_TRUE(sql->trimToSize);
    DDS_SqlFilterGeneratorQos *match = settingsOf("DDSSTRINGMATCH");
    EXPECT_EQ(match->minimumBufferSize, 32768);
    EXPECT_FALSE(match->trimToSize);
}

struct MemoryPropertyCase {
    const char *size;
    const char *trim;
    DDS_Boolean read;
    int32_t expectedSize;
    DDS_Boolean expectedTrim;
};

TEST_F(ContentFilterParticipantTest, MemoryPropertiesReadAsTheFactoryDoes)
{
    const MemoryPropertyCase cases[] = {
        {nullptr, nullptr, DDS_BOOLEAN_TRUE, 32768, DDS_BOOLEAN_FALSE},
        {"4096", "yes", DDS_BOOLEAN_TRUE, 4096, DDS_BOOLEAN_TRUE},
        {"", "TRUE", DDS_BOOLEAN_TRUE, 32768, DDS_BOOLEAN_TRUE},
        {"100", "2", DDS_BOOLEAN_TRUE, 100, DDS_BOOLEAN_FALSE},
        {"abc", "yes", DDS_BOOLEAN_FALSE, 32768, DDS_BOOLEAN_FALSE},
        /* Beyond 32 bits saturates, never the low bits: 0, -1 (the maximum) and 4096 here. */
        {"4294967296", nullptr, DDS_BOOLEAN_TRUE, INT32_MAX, DDS_BOOLEAN_FALSE},
        {"4294967295", nullptr, DDS_BOOLEAN_TRUE, INT32_MAX, DDS_BOOLEAN_FALSE},
        {"-4294963200", nullptr, DDS_BOOLEAN_TRUE, INT32_MIN, DDS_BOOLEAN_FALSE},
    };
    for (const MemoryPropertyCase &c : cases) {
        DDS_DomainParticipantQos properties;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&properties), DDS_RETCODE_OK);
        if (c.size != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(
                &properties.property, "dds.content_filter.sql.deserialized_sample.min_buffer_size", c.size, 0);
        }
        if (c.trim != nullptr) {
            DDS_PropertyQosPolicyHelper_add_property(
                &properties.property, "dds.content_filter.sql.deserialized_sample.trim_to_size", c.trim, 0);
        }
        DdsLogCapture log;
        DDS_SqlFilterGeneratorQos settings;
        memset(&settings, 0xff, sizeof(settings));
        EXPECT_EQ(DDS_DomainParticipantFactory_get_sqlfilter_memory_magement_property(&properties, &settings), c.read)
            << (c.size != nullptr ? c.size : "(none)");
        EXPECT_EQ(settings.minimumBufferSize, c.expectedSize);
        EXPECT_EQ(settings.trimToSize, c.expectedTrim);
        EXPECT_EQ(log.contains("Error reading property dds.content_filter.sql.deserialized_sample.min_buffer_size"),
                  !c.read);
        DDS_DomainParticipantQos_finalize(&properties);
    }
}

TEST_F(ContentFilterParticipantTest, BuiltinFiltersStayWhenUserFiltersGo)
{
    registerBuiltins();
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_unregister_contentfilter(dds, "DDSSQL"), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("!Cannot unregister builtin filter: DDSSQL"));
    }
    ASSERT_EQ(registerUser("MINE"), DDS_RETCODE_OK);
    ASSERT_EQ(registerUser("OTHER"), DDS_RETCODE_OK);
    EXPECT_EQ(names().size(), 5u);
    EXPECT_EQ(DDS_DomainParticipant_unregister_all_content_filtersI(dds), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"DDSPRIFLTR", "DDSSQL", "DDSSTRINGMATCH"}));
    /* Gone already: the presentation layer's refusal comes back mapped. */
    EXPECT_NE(DDS_DomainParticipant_unregister_contentfilter(dds, "MINE"), DDS_RETCODE_OK);
}

TEST_F(ContentFilterParticipantTest, InsideARefusingCallbackRegisteringIsIllegalAndUnregisteringAnError)
{
    ASSERT_EQ(registerUser("MINE"), DDS_RETCODE_OK);
    int entity = 0;
    ASSERT_TRUE(DDS_DomainParticipant_set_callback_infoI(dds, &entity, participant->tableEA, DDS_DATA_AVAILABLE_STATUS,
                                                         DDS_BOOLEAN_TRUE, worker));
    {
        DdsLogCapture log;
        EXPECT_EQ(registerUser("OTHER"), DDS_RETCODE_ILLEGAL_OPERATION);
        EXPECT_TRUE(log.contains("INTERNAL ERROR: illegal operation"));
        EXPECT_EQ(DDS_ContentFilter_unregister_filter(dds, "MINE", nullptr), DDS_RETCODE_ERROR);
    }
    ASSERT_TRUE(DDS_DomainParticipant_clear_callback_infoI(dds, worker));
    EXPECT_EQ(DDS_ContentFilter_unregister_filter(dds, "MINE", nullptr), DDS_RETCODE_OK);
}

} // namespace
