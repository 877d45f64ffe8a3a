#include <gtest/gtest.h>

#include <fnmatch.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/SqlFilterGlue.h"
#include "dds/sqlfilter/FactoryTypes.h"
#include "dds/sqlfilter/SqlFilterServices.h"
#include "pres/participant/ParticipantFixture.h"
#include "pres/psservice/PsServiceMatch.h"

namespace {

DDS_ReturnCode_t compileNothing(void *, void **compileData, const char *, const DDS_StringSeq *, const DDS_TypeCode *,
                                const char *, void *)
{
    *compileData = nullptr;
    return DDS_RETCODE_OK;
}

DDS_Boolean acceptAll(void *, void *, const void *, const DDS_FilterSampleInfo *)
{
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t writerCompileNothing(void *, void *, DDS_SqlFilterWriterCompileResult *, const char *,
                                      const DDS_StringSeq *, const DDS_TypeCode *, const char *, const DDS_Cookie_t *)
{
    return DDS_RETCODE_OK;
}

struct NameSample {
    const char *name;
};

class ContentFilterRegistryTest : public ContentFilterTablesFixture {
protected:
    void SetUp() override
    {
        ContentFilterTablesFixture::SetUp();
        DDS_SqlFilter_registerServices();
        settings = *DDS_SqlFilterServices_get()->DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
    }

    DDS_ReturnCode_t registerSql(const char *name)
    {
        DDS_ContentFilter record;
        DDS_ContentFilterExtraOperations extra;
        DDS_SqlFilter_getFilterRecord(&record, &extra, &settings);
        return DDS_ContentFilter_register_with_presentationI(participant, worker, name, &record,
                                                             extra.evaluateOnSerialized,
                                                             extra.writerEvaluateOnSerialized, extra.keyOnlyQuery, 0);
    }

    std::vector<std::string> listed()
    {
        DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
        EXPECT_EQ(DDS_ContentFilter_list_with_presentationI(participant, worker, &names), DDS_RETCODE_OK);
        std::vector<std::string> result;
        for (DDS_Long i = 0; i < DDS_StringSeq_get_length(&names); ++i) {
            result.push_back(*DDS_StringSeq_get_reference(&names, i));
        }
        DDS_StringSeq_finalize(&names);
        std::sort(result.begin(), result.end());
        return result;
    }

    DDS_SqlFilterGeneratorQos settings;
};

TEST_F(ContentFilterRegistryTest, RegisterListAndUnregister)
{
    ASSERT_EQ(registerSql("DDSSQL"), DDS_RETCODE_OK);
    ASSERT_EQ(registerSql("DDSSTRINGMATCH"), DDS_RETCODE_OK);
    EXPECT_EQ(listed(), (std::vector<std::string>{"DDSSQL", "DDSSTRINGMATCH"}));
    /* A name already registered is refused and the first registration stays. */
    EXPECT_NE(registerSql("DDSSQL"), DDS_RETCODE_OK);
    EXPECT_EQ(listed().size(), 2u);

    void *filterData = nullptr;
    ASSERT_EQ(DDS_ContentFilter_unregister_with_presentationI(participant, worker, "DDSSTRINGMATCH", &filterData),
              DDS_RETCODE_OK);
    EXPECT_EQ(filterData, &settings);
    EXPECT_EQ(listed(), (std::vector<std::string>{"DDSSQL"}));
    EXPECT_NE(DDS_ContentFilter_unregister_with_presentationI(participant, worker, "DDSSTRINGMATCH", nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ContentFilter_unregister_with_presentationI(participant, worker, "DDSSQL", nullptr), DDS_RETCODE_OK);

    DdsLogCapture log;
    EXPECT_EQ(DDS_ContentFilter_unregister_with_presentationI(nullptr, worker, "DDSSQL", nullptr), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: participant"));
}

TEST_F(ContentFilterRegistryTest, ListingKeepsALoanedSequenceAsItWas)
{
    ASSERT_EQ(registerSql("DDSSQL"), DDS_RETCODE_OK);
    DDS_StringPtr buffer[2] = {nullptr, nullptr};
    DDS_StringSeq names = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_loan_contiguous(&names, buffer, 0, 2));
    EXPECT_EQ(DDS_ContentFilter_list_with_presentationI(participant, worker, &names), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_StringSeq_get_length(&names), 0);
    EXPECT_EQ(buffer[0], nullptr);
    DDS_StringSeq_unloan(&names);

    /* A sequence reused for a second listing gets its names again, without leaking the first ones. */
    DDS_StringSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_ContentFilter_list_with_presentationI(participant, worker, &owned), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_ContentFilter_list_with_presentationI(participant, worker, &owned), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&owned), 1);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&owned, 0), "DDSSQL");
    DDS_StringSeq_finalize(&owned);
    EXPECT_EQ(DDS_ContentFilter_unregister_with_presentationI(participant, worker, "DDSSQL", nullptr), DDS_RETCODE_OK);
}

struct FilterCheckCase {
    bool compile;
    bool evaluate;
    bool writerCompile;
    bool writerAttach;
    DDS_ReturnCode_t expected;
    const char *message;
};

TEST(ContentFilterCheck, RequiredOperationsAndWholeWriterSide)
{
    const FilterCheckCase cases[] = {
        {true, true, false, false, DDS_RETCODE_OK, nullptr},
        {false, true, false, false, DDS_RETCODE_BAD_PARAMETER, "compile of content filter"},
        {true, false, false, false, DDS_RETCODE_BAD_PARAMETER, "evaluate of content filter"},
        {true, true, true, false, DDS_RETCODE_BAD_PARAMETER, "writer filter api"},
        {true, true, false, true, DDS_RETCODE_BAD_PARAMETER, "writer filter api"},
    };
    for (const FilterCheckCase &c : cases) {
        DdsLogCapture log;
        DDS_ContentFilter filter;
        memset(&filter, 0, sizeof(filter));
        filter.compile = c.compile ? compileNothing : nullptr;
        filter.evaluate = c.evaluate ? acceptAll : nullptr;
        filter.writer_compile = c.writerCompile ? writerCompileNothing : nullptr;
        if (c.writerAttach) {
            DDS_ContentFilter sql;
            DDS_ContentFilterExtraOperations extra;
            DDS_SqlFilterGeneratorQos settings = DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
            DDS_SqlFilter_getFilterRecord(&sql, &extra, &settings);
            filter.writer_attach = sql.writer_attach;
        }
        EXPECT_EQ(DDS_ContentFilter_check_filterI(&filter), c.expected);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(std::string("ERROR: Bad parameter: ") + c.message)) << log.output();
        }
    }
    DDS_ContentFilter sql;
    DDS_ContentFilterExtraOperations extra;
    DDS_SqlFilterGeneratorQos settings = DDS_SQLFILTER_GENERATOR_QOS_DEFAULT;
    DDS_SqlFilter_getFilterRecord(&sql, &extra, &settings);
    EXPECT_EQ(DDS_ContentFilter_check_filterI(&sql), DDS_RETCODE_OK);
}

TEST_F(ContentFilterRegistryTest, StringMatchTopicMatchesNamesAsFnmatchDoes)
{
    ASSERT_EQ(registerSql("DDSSTRINGMATCH"), DDS_RETCODE_OK);
    FactoryTypes types;
    DDS_TypeCode *type = types.structure("Named", {{"name", types.string(64)}});
    PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.typeCode = type;
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "Named", nullptr, worker));
    PRESTopic *topic =
        PRESParticipant_createTopic(participant, &status, nullptr, "Names", "Named", 0x0A, nullptr, nullptr, 0, worker);
    ASSERT_NE(topic, nullptr);

    const char *const patterns[] = {"A*", "?b*", "a/*", "[ab]c"};
    const char *const names[] = {"Abc", "A", "abc", "bbx", "a/b", "a/b/c", "ac", "cc", ""};
    int index = 0;
    for (const char *pattern : patterns) {
        DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
        char *expression = nullptr;
        std::string written = std::string("name MATCH '") + pattern + "'";
        ASSERT_EQ(DDS_StringMatchFilter_adjust_parametersI(written.c_str(), &parameters, &expression), DDS_RETCODE_OK);
        EXPECT_STREQ(expression, "name MATCH %0");
        char **packed = DDS_ContentFilteredTopic_pack_parametersI(&parameters);
        ASSERT_NE(packed, nullptr);
        std::string topicName = "cf" + std::to_string(index++);
        PRESContentFilteredTopic *filtered = PRESParticipant_createContentFilteredTopic(
            participant, &status, topicName.c_str(), topic, expression, packed, 1, "DDSSTRINGMATCH", nullptr, worker);
        DDS_String_free(expression);
        DDS_StringSeq_finalize(&parameters);
        ASSERT_NE(filtered, nullptr) << pattern;
        PRESParticipantContentFilteredTopicRW *area = nullptr;
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_CONTENT_FILTERED_TOPIC, worker);
        /* The record goes under the table's lock: the clean-up thread walks the table's removed records. */
        ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
        ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &filtered->self));
        area = (PRESParticipantContentFilteredTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(area, nullptr);
        PRESContentFilterPolicy policy = area->policy;
        REDACursor_finishReadWriteArea(cursor);
        ASSERT_NE(policy.compiledFilter, nullptr) << pattern;
        for (const char *name : names) {
            NameSample sample = {name};
            bool expected = fnmatch(pattern, name, FNM_NOESCAPE | FNM_PATHNAME) == 0;
            EXPECT_EQ(policy.evaluate(policy.filterObject, policy.compiledFilter, &sample, nullptr) != 0, expected)
                << pattern << " on " << name;
        }
        /* The presentation layer has no deletion of its own yet: the record goes, with its count on the filter. */
        REDACursor_removeRecord(cursor, nullptr, nullptr);
        REDACursor_unlockTable(cursor);
        REDACursor_finish(cursor);
        PRESContentFilter_callFinalize(&policy);
        ASSERT_TRUE(
            PRESParticipant_updateReferenceCountToContentFilterType(participant, &policy.filterType, -1, worker));
    }
    EXPECT_EQ(DDS_ContentFilter_unregister_with_presentationI(participant, worker, "DDSSTRINGMATCH", nullptr),
              DDS_RETCODE_OK);
}

/*
 * A writer's filter state made through the registered record, as the presentation layer makes it: from the local
 * participant's GUID prefix and the writer's filter maximum. It holds as many readers' GUID-only filters as the
 * maximum allows, whatever the prefix.
 */
TEST_F(ContentFilterRegistryTest, WriterAttachHoldsAsManyReadersAsTheWritersMaximumWhateverThePrefix)
{
    ASSERT_EQ(registerSql("WriterSql"), DDS_RETCODE_OK);
    PRESContentFilterType type;
    memset(&type, 0, sizeof(type));
    ASSERT_TRUE(PRESParticipant_lookupContentFilterType(participant, "WriterSql", &type, nullptr, 0, worker));
    const auto attach = (PRESContentFilterWriterAttachFunction)type.operations7To10[1];
    const auto detach = (PRESContentFilterWriterDetachFunction)type.operations7To10[2];
    const auto returnLoan = (PRESContentFilterWriterReturnLoanFunction)type.operations7To10[3];
    const auto compile = (PRESContentFilterWriterCompileFunction)type.operation1;
    const auto evaluate = (PRESContentFilterWriterEvaluateFunction)type.operation3;
    ASSERT_TRUE(attach != nullptr && detach != nullptr && returnLoan != nullptr && compile != nullptr &&
                evaluate != nullptr);
    FactoryTypes types;
    DDS_TypeCode *typeCode = types.structure("Named", {{"name", types.string(64)}});
    struct Case {
        const char *name;
        PRESContentFilterWriterAttachValue value;
        int held; /* of four readers */
    };
    const Case cases[] = {
        /* Read as pool counts: 252 million entries at once, refused, and no writer-side filtering. */
        {"a large prefix, no maximum", {{0x0F0F0A01u, 0x0F0F0A02u, 0x0F0F0A03u}, -1}, 4},
        /* Read as pool counts: one entry and no growth. */
        {"a prefix of ones, no maximum", {{1u, 1u, 0u}, -1}, 4},
        {"a large prefix, two at most", {{0x0F0F0A01u, 0x0F0F0A02u, 0x0F0F0A03u}, 2}, 2},
    };
    for (const Case &c : cases) {
        void *writerFilterData = nullptr;
        if (attach(type.filterData, &writerFilterData, &c.value) != 0 || writerFilterData == nullptr) {
            ADD_FAILURE() << c.name << ": no filter state";
            continue;
        }
        for (unsigned char reader = 1; reader <= 4; ++reader) {
            unsigned char cookie[12] = {reader};
            DDS_Long words[2] = {0, 0};
            compile(type.filterData, writerFilterData, words,
                    "@related_source_guid.value = &hex(05000000000000000000000000000000)", "", 0, typeCode, "Named",
                    cookie);
        }
        PRESFilterSampleInfo info;
        PRESFilterSampleInfo_initialize(&info);
        info.relatedSourceGuid[0] = 5;
        NameSample sample = {"any"};
        DDS_CookieSeq *passed = evaluate(type.filterData, writerFilterData, &sample, &info, DDS_BOOLEAN_FALSE);
        ASSERT_NE(passed, nullptr) << c.name;
        EXPECT_EQ(DDS_CookieSeq_get_length(passed), c.held) << c.name;
        returnLoan(type.filterData, writerFilterData, passed);
        detach(type.filterData, writerFilterData);
    }
    EXPECT_EQ(DDS_ContentFilter_unregister_with_presentationI(participant, worker, "WriterSql", nullptr),
              DDS_RETCODE_OK);
}

/* A remote reader's filter parameters come as consecutive strings: each is one parameter of the writer's compile. */
TEST_F(ContentFilterRegistryTest, WriterCompileTakesTheParametersOfItsBuffer)
{
    ASSERT_EQ(registerSql("WriterSql"), DDS_RETCODE_OK);
    PRESContentFilterType type;
    memset(&type, 0, sizeof(type));
    ASSERT_TRUE(PRESParticipant_lookupContentFilterType(participant, "WriterSql", &type, nullptr, 0, worker));
    const auto attach = (PRESContentFilterWriterAttachFunction)type.operations7To10[1];
    const auto detach = (PRESContentFilterWriterDetachFunction)type.operations7To10[2];
    const auto returnLoan = (PRESContentFilterWriterReturnLoanFunction)type.operations7To10[3];
    const auto compile = (PRESContentFilterWriterCompileFunction)type.operation1;
    const auto evaluate = (PRESContentFilterWriterEvaluateFunction)type.operation3;
    FactoryTypes types;
    DDS_TypeCode *typeCode = types.structure("Named", {{"name", types.string(64)}});
    const PRESContentFilterWriterAttachValue value = {{1u, 1u, 0u}, 4};
    void *writerFilterData = nullptr;
    ASSERT_EQ(attach(type.filterData, &writerFilterData, &value), 0);
    ASSERT_NE(writerFilterData, nullptr);
    /* Reader 1 wants samples related to source 5, reader 2 to source 6: the second string of each buffer. */
    const std::string parameters[] = {std::string("0\0005", 3), std::string("0\0006", 3)};
    for (unsigned char reader = 1; reader <= 2; ++reader) {
        unsigned char cookie[12] = {reader};
        DDS_Long words[2] = {0, 0};
        const std::string &buffer = parameters[reader - 1];
        EXPECT_EQ(compile(type.filterData, writerFilterData, words, "@related_source_guid.value[0] = %1",
                          buffer.c_str(), 2, typeCode, "Named", cookie),
                  0)
            << (int)reader;
    }
    const struct {
        unsigned char source;
        int passed;
    } cases[] = {{5, 1}, {6, 1}, {7, 0}};
    for (const auto &c : cases) {
        PRESFilterSampleInfo info;
        PRESFilterSampleInfo_initialize(&info);
        info.relatedSourceGuid[0] = c.source;
        NameSample sample = {"any"};
        DDS_CookieSeq *passed = evaluate(type.filterData, writerFilterData, &sample, &info, DDS_BOOLEAN_FALSE);
        ASSERT_NE(passed, nullptr) << (int)c.source;
        ASSERT_EQ(DDS_CookieSeq_get_length(passed), c.passed) << (int)c.source;
        if (c.passed > 0) {
            EXPECT_EQ(*DDS_OctetSeq_get_reference(&DDS_CookieSeq_get_reference(passed, 0)->value, 0), c.source - 4)
                << (int)c.source;
        }
        returnLoan(type.filterData, writerFilterData, passed);
    }
    detach(type.filterData, writerFilterData);
    EXPECT_EQ(DDS_ContentFilter_unregister_with_presentationI(participant, worker, "WriterSql", nullptr),
              DDS_RETCODE_OK);
}

} // namespace
