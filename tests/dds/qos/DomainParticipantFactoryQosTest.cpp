#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

std::string &debugText()
{
    static std::string text;
    return text;
}

int collectDebug(const char *text)
{
    debugText() += text;
    return 0;
}

void addUrl(DDS_DomainParticipantFactoryQos *qos, const char *url)
{
    DDS_Long length = DDS_StringSeq_get_length(&qos->profile.url_list);
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos->profile.url_list, length + 1, length + 1));
    *DDS_StringSeq_get_reference(&qos->profile.url_list, length) = DDS_String_dup(url);
}

TEST(DomainParticipantFactoryQos, InitializeAndDefaults)
{
    DDS_DomainParticipantFactoryQos qos;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_initialize(&qos));
    EXPECT_TRUE(qos.entity_factory.autoenable_created_entities);
    EXPECT_EQ(1024, qos.resource_limits.max_objects_per_thread);
    EXPECT_EQ(0, DDS_StringSeq_get_length(&qos.profile.url_list));
    EXPECT_EQ(1, qos.logging.verbosity);
    EXPECT_EQ(5, qos.logging.category);
    EXPECT_EQ(0x412, qos.logging.print_format);
    EXPECT_EQ(-1, qos.logging.max_bytes_per_file);
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_is_consistentI(&qos));

    DDS_DomainParticipantFactoryQos defaulted = DDS_DomainParticipantFactoryQos_INITIALIZER;
    defaulted.resource_limits.max_objects_per_thread = 5;
    defaulted.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipantFactoryQos_get_defaultI(&defaulted);
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&qos, &defaulted));
}

TEST(DomainParticipantFactoryQos, CopyIsIndependentAndFinalizeTwiceIsSafe)
{
    DDS_DomainParticipantFactoryQos source = DDS_DomainParticipantFactoryQos_INITIALIZER;
    addUrl(&source, "file:///one.xml");
    addUrl(&source, "file:///two.xml");
    source.logging.output_file = DDS_String_dup("out");
    source.resource_limits.max_objects_per_thread = 2048;

    DDS_DomainParticipantFactoryQos copy = DDS_DomainParticipantFactoryQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_copy(&copy, &source));
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&copy, &source));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_finalize(&source));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantFactoryQos_finalize(&source));
    EXPECT_EQ(0, DDS_StringSeq_get_length(&source.profile.url_list));
    EXPECT_EQ(nullptr, source.logging.output_file);

    ASSERT_EQ(2, DDS_StringSeq_get_length(&copy.profile.url_list));
    EXPECT_STREQ("file:///one.xml", DDS_StringSeq_get(&copy.profile.url_list, 0));
    EXPECT_STREQ("out", copy.logging.output_file);
    EXPECT_EQ(2048, copy.resource_limits.max_objects_per_thread);
    DDS_DomainParticipantFactoryQos_finalize(&copy);
}

TEST(DomainParticipantFactoryQos, NullArguments)
{
    PolicyLogCapture log;
    DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_finalize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_copy(nullptr, &qos));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DomainParticipantFactoryQos_copy(&qos, nullptr));
    DDS_DomainParticipantFactoryQos_get_defaultI(nullptr);
    EXPECT_TRUE(log.contains("DDS_DomainParticipantFactoryQos_get_defaultI:ERROR: Bad parameter: qos (NULL)\n"))
        << log.text();
    EXPECT_TRUE(log.contains("DDS_DomainParticipantFactoryQos_copy:ERROR: Bad parameter: in\n"));
}

TEST(DomainParticipantFactoryQos, ConsistencyNamesTheFailingPolicy)
{
    struct Row {
        DDS_Long maxObjects;
        DDS_Long maxBytes;
        const char *line;
    };
    const Row rows[] = {
        {0, -1, "DDS_DomainParticipantFactoryQos_is_consistentI:inconsistent QoS policy: resource_limits\n"},
        {0, 0, "DDS_DomainParticipantFactoryQos_is_consistentI:inconsistent QoS policy: resource_limits\n"},
        {1024, 0, "DDS_DomainParticipantFactoryQos_is_consistentI:inconsistent QoS policy: logging\n"},
    };
    for (const Row &row : rows) {
        DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
        qos.resource_limits.max_objects_per_thread = row.maxObjects;
        qos.logging.max_bytes_per_file = row.maxBytes;
        PolicyLogCapture log;
        EXPECT_FALSE(DDS_DomainParticipantFactoryQos_is_consistentI(&qos));
        EXPECT_TRUE(log.contains(row.line)) << log.text();
        EXPECT_EQ(row.maxBytes == 0 && row.maxObjects != 0, log.contains("logging.max_bytes_per_file")) << log.text();
    }
}

TEST(DomainParticipantFactoryQos, ImmutableObjectsPerThread)
{
    struct Row {
        bool inUse;
        DDS_Long current;
        DDS_Long requested;
        DDS_Long fixed;
        bool accepted;
        const char *message;
    };
    const Row rows[] = {
        {true, 1024, 2048, 4096, false, "ERROR: Trying to change immutable policy resource_limits.max_objects_per_thread"},
        {true, 1024, 1024, 4096, true, nullptr},
        {false, 1024, 2048, 4096, true, nullptr},
        {false, 1024, 2048, 1024, false,
         "DDS_DomainParticipantFactoryQos_check_immutableI:resource_limits.max_objects_per_thread was already set to "
         "1024 by another DomainParticipantFactory and cannot be increased to 2048\n"},
        {false, 1024, 512, 1024, true, nullptr},
    };
    int marker = 0;
    for (const Row &row : rows) {
        DDS_DomainParticipantFactoryQos current = DDS_DomainParticipantFactoryQos_INITIALIZER;
        DDS_DomainParticipantFactoryQos requested = DDS_DomainParticipantFactoryQos_INITIALIZER;
        current.resource_limits.max_objects_per_thread = row.current;
        requested.resource_limits.max_objects_per_thread = row.requested;
        PolicyLogCapture log;
        debugText().clear();
        QELLog_setDebugPrintFunction(collectDebug);
        QELBool accepted = DDS_DomainParticipantFactoryQos_check_immutableI(&current, &requested,
                                                                            row.inUse ? &marker : nullptr, row.fixed);
        QELLog_setDebugPrintFunction(nullptr);
        EXPECT_EQ(row.accepted, (bool)accepted);
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message) || debugText().find(row.message) != std::string::npos)
                << log.text() << debugText();
        }
    }
}

} // namespace
