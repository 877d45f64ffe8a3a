#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

TEST(SystemResourceLimitsPolicy, RangeOfObjectsPerThread)
{
    struct Row {
        DDS_Long value;
        bool consistent;
    };
    const Row rows[] = {{0, false}, {1, true}, {1024, true}, {1000000000, true}, {1000000001, false}, {-1, false}};
    for (const Row &row : rows) {
        PolicyLogCapture log;
        DDS_SystemResourceLimitsQosPolicy policy = {row.value};
        EXPECT_EQ(row.consistent, (bool)DDS_SystemResourceLimitsQosPolicy_is_consistentI(&policy)) << row.value;
        EXPECT_EQ(!row.consistent, log.contains("inconsistent QoS policy: max_objects_per_thread\n")) << log.text();
    }
}

struct LoggingRow {
    const char *name;
    DDS_Long maxBytes;
    DDS_Long maxFiles;
    const char *file;
    const char *suffix;
    const char *message; /* null: consistent */
};

const LoggingRow kLoggingRows[] = {
    {"defaults", -1, -1, nullptr, nullptr, nullptr},
    {"rotating set without a file", 1000, -1, nullptr, nullptr,
     "inconsistent QoS policies: logging.max_bytes_per_file and logging.output_file\n"},
    {"rotating set with an empty file", 1000, -1, "", nullptr,
     "inconsistent QoS policies: logging.max_bytes_per_file and logging.output_file\n"},
    {"rotating set of no files", 1000, 0, "log", nullptr, "inconsistent QoS policy: logging.max_files\n"},
    {"rotating set of unlimited files", 1000, -1, "log", nullptr, nullptr},
    {"rotating set of three files", 1000, 3, "log", "txt", nullptr},
    {"one file with a file count", -1, 3, nullptr, nullptr,
     "inconsistent QoS policies: logging.max_bytes_per_file and logging.max_files\n"},
    {"one file with a suffix", -1, -1, "log", "x",
     "inconsistent QoS policies: logging.max_bytes_per_file and logging.output_file_suffix\n"},
    {"one file with an empty suffix", -1, -1, "log", "", nullptr},
    {"zero bytes per file", 0, -1, "log", nullptr, "inconsistent QoS policy: logging.max_bytes_per_file\n"},
    {"below unlimited", -2, -1, "log", nullptr, "inconsistent QoS policy: logging.max_bytes_per_file\n"},
};

TEST(LoggingPolicy, ConsistencyRules)
{
    for (const LoggingRow &row : kLoggingRows) {
        DDS_LoggingQosPolicy policy = DDS_LOGGING_QOS_POLICY_DEFAULT;
        policy.max_bytes_per_file = row.maxBytes;
        policy.max_files = row.maxFiles;
        policy.output_file = const_cast<char *>(row.file);
        policy.output_file_suffix = const_cast<char *>(row.suffix);
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_LoggingQosPolicy_is_consistent(&policy)) << row.name;
        if (row.message != nullptr) {
            EXPECT_EQ(std::string("DDS_LoggingQosPolicy_is_consistent:") + row.message, log.text()) << row.name;
        }
    }
}

TEST(LoggingPolicy, CategoryIsOneTheLoggerKnows)
{
    for (DDS_Long category = -1; category <= 6; ++category) {
        DDS_LoggingQosPolicy policy = DDS_LOGGING_QOS_POLICY_DEFAULT;
        policy.category = category;
        const bool known = category >= 0 && category <= 5;
        PolicyLogCapture log;
        EXPECT_EQ(known, (bool)DDS_LoggingQosPolicy_is_consistent(&policy)) << category;
        EXPECT_EQ(known ? std::string()
                        : "DDS_LoggingQosPolicy_is_consistent:inconsistent QoS policy: logging.category\n",
                  log.text())
            << category;
    }
}

TEST(LoggingPolicy, CopyReplacesAndClearsStrings)
{
    DDS_LoggingQosPolicy source = DDS_LOGGING_QOS_POLICY_DEFAULT;
    source.verbosity = 7;
    source.output_file = DDS_String_dup("prefix");
    source.max_bytes_per_file = 100;
    source.max_files = 4;
    DDS_LoggingQosPolicy target = DDS_LOGGING_QOS_POLICY_DEFAULT;
    target.output_file_suffix = DDS_String_dup("old");

    ASSERT_EQ(&target, DDS_LoggingQosPolicy_copy(&target, &source));
    EXPECT_TRUE(DDS_LoggingQosPolicy_equals(&target, &source));
    EXPECT_NE(source.output_file, target.output_file);
    EXPECT_EQ(nullptr, target.output_file_suffix);
    DDS_LoggingQosPolicy_finalize(&source);
    EXPECT_STREQ("prefix", target.output_file);
    EXPECT_EQ(nullptr, source.output_file);
    DDS_LoggingQosPolicy_finalize(&target);
}

TEST(LoggingPolicy, EqualityNullRulesAndEveryField)
{
    DDS_LoggingQosPolicy a = DDS_LOGGING_QOS_POLICY_DEFAULT;
    DDS_LoggingQosPolicy b = DDS_LOGGING_QOS_POLICY_DEFAULT;
    EXPECT_TRUE(DDS_LoggingQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&a, nullptr));
    EXPECT_TRUE(DDS_LoggingQosPolicy_equals(&a, &b));
    b.category = 2;
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&a, &b));
    b = a;
    char suffix[] = "s";
    b.output_file_suffix = suffix;
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&a, &b));
    b = a;
    b.max_files = 3;
    EXPECT_FALSE(DDS_LoggingQosPolicy_equals(&a, &b));
}

TEST(ProfilePolicy, CopyGivesIndependentLists)
{
    DDS_ProfileQosPolicy source;
    DDS_ProfileQosPolicy_initialize(&source);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&source.url_list, 2, 2));
    *DDS_StringSeq_get_reference(&source.url_list, 0) = DDS_String_dup("file:///a.xml");
    *DDS_StringSeq_get_reference(&source.url_list, 1) = DDS_String_dup("file:///b.xml");
    source.skip_resource_file = DDS_BOOLEAN_TRUE;
    source.ignore_default_profile = DDS_BOOLEAN_TRUE;

    DDS_ProfileQosPolicy copy;
    DDS_ProfileQosPolicy_initialize(&copy);
    ASSERT_EQ(&copy, DDS_ProfileQosPolicy_copy(&copy, &source));
    DDS_ProfileQosPolicy_finalize(&source);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&copy.url_list));
    EXPECT_STREQ("file:///b.xml", DDS_StringSeq_get(&copy.url_list, 1));
    EXPECT_TRUE(copy.skip_resource_file);
    EXPECT_TRUE(copy.ignore_default_profile);
    DDS_ProfileQosPolicy_finalize(&copy);
}

TEST(ProfilePolicy, NullArgumentsGiveNull)
{
    PolicyLogCapture log;
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    EXPECT_EQ(nullptr, DDS_ProfileQosPolicy_copy(nullptr, &policy));
    EXPECT_EQ(nullptr, DDS_ProfileQosPolicy_copy(&policy, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self\n"));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: from\n"));
}

TEST(EntityFactoryPolicy, SaveAndEquality)
{
    DDS_EntityFactoryQosPolicy policy = {DDS_BOOLEAN_FALSE};
    DDS_EntityFactoryQosPolicy other = DDS_ENTITY_FACTORY_QOS_POLICY_DEFAULT;
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_EntityFactoryQosPolicy_save(&policy, &other, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<entity_factory>\n    <autoenable_created_entities>false</autoenable_created_entities>\n"
              "</entity_factory>\n",
              saved.text);
    EXPECT_FALSE(DDS_EntityFactoryQosPolicy_equals(&policy, &other));
    EXPECT_TRUE(DDS_EntityFactoryQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_EntityFactoryQosPolicy_equals(&policy, nullptr));
}

} // namespace
