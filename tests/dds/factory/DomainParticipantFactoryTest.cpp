#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "FactoryTestSupport.h"
#include "dds/config/ConfigLogger.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "osapi/Heap.h"

namespace {

/*
 * The factory of the process, with a QoS that reads only the built-in
 * profiles and the documents a test puts in the policy's string list.
 */
class DomainParticipantFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        DDS_DomainParticipantFactoryQos_initialize(&qos_);
        DDS_DomainParticipantFactoryQos_get_defaultI(&qos_);
        qos_.profile.skip_working_directory_files = DDS_BOOLEAN_TRUE;
        qos_.profile.skip_environment_list = DDS_BOOLEAN_TRUE;
        qos_.profile.skip_resource_file = DDS_BOOLEAN_TRUE;
        qos_.resource_limits.max_objects_per_thread = factory_->qos.resource_limits.max_objects_per_thread;
    }
    void TearDown() override
    {
        DDS_DomainParticipantFactoryQos_finalize(&qos_);
        DDS_DomainParticipantFactoryQos restore = DDS_DomainParticipantFactoryQos_INITIALIZER;
        DDS_DomainParticipantFactoryQos_get_defaultI(&restore);
        restore.resource_limits.max_objects_per_thread = factory_->qos.resource_limits.max_objects_per_thread;
        restore.profile.skip_working_directory_files = DDS_BOOLEAN_TRUE;
        restore.profile.skip_environment_list = DDS_BOOLEAN_TRUE;
        restore.profile.skip_resource_file = DDS_BOOLEAN_TRUE;
        DDS_DomainParticipantFactory_set_qos(factory_, &restore);
        DDS_DomainParticipantFactoryQos_finalize(&restore);
    }
    void useDocument(const std::string &text)
    {
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos_.profile.xml_string_list, 1, 1));
        DDS_String_replace(DDS_StringSeq_get_reference(&qos_.profile.xml_string_list, 0), text.c_str());
    }

    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantFactoryQos qos_ = DDS_DomainParticipantFactoryQos_INITIALIZER;
};

TEST_F(DomainParticipantFactoryTest, OneInstancePerProcess)
{
    EXPECT_EQ(DDS_DomainParticipantFactory_get_instance(), factory_);
    EXPECT_NE(factory_->qosProvider, nullptr);
    EXPECT_NE(factory_->registry, nullptr);
    EXPECT_NE(factory_->xmlPlugin, nullptr);
    EXPECT_EQ(factory_->xmlPlugin->factory, factory_);
    EXPECT_NE(factory_->threadFactory.create_thread, nullptr);
    EXPECT_GE(DDS_DomainParticipantGlobals_get_instanceI()->referenceCount.load(), 1u);
}

TEST_F(DomainParticipantFactoryTest, StartLogsWelcomeOnceAtWarningLevel)
{
    FactoryLogCapture log;
    DDS_DomainParticipantFactory *other = DDS_DomainParticipantFactory_newI("build 1.2.3");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(log.count("Welcome to HUVA\nbuild 1.2.3\r\n"), 1u) << log.output();
    /* Each start holds the globals once more. */
    DDS_DomainParticipantFactory_finalizeI(other);
    DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE);
    QELOsapiHeap_freeStructure(other);
}

TEST_F(DomainParticipantFactoryTest, InconsistentQosChangesNothing)
{
    qos_.resource_limits.max_objects_per_thread = 0;
    FactoryLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_INCONSISTENT_POLICY);
    EXPECT_TRUE(log.contains("ERROR: Inconsistent QoS\n"));
    EXPECT_NE(factory_->qos.resource_limits.max_objects_per_thread, 0);
}

/* A category the logger does not know would set no verbosity, and the set would still report success. */
TEST_F(DomainParticipantFactoryTest, UnknownLoggingCategoryChangesNothing)
{
    const DDS_LoggingQosPolicy before = factory_->qos.logging;
    qos_.logging.verbosity = before.verbosity == 0x0F ? 0x03 : 0x0F;
    qos_.entity_factory.autoenable_created_entities = !factory_->qos.entity_factory.autoenable_created_entities;
    for (DDS_Long category : {-1, 6, 99}) {
        qos_.logging.category = category;
        FactoryLogCapture log;
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_INCONSISTENT_POLICY) << category;
        EXPECT_TRUE(log.contains("inconsistent QoS policy: logging.category\n")) << log.output();
        EXPECT_EQ(factory_->qos.logging.category, before.category) << category;
        EXPECT_EQ(factory_->qos.logging.verbosity, before.verbosity) << category;
        EXPECT_NE(factory_->qos.entity_factory.autoenable_created_entities,
                  qos_.entity_factory.autoenable_created_entities)
            << category;
    }
}

TEST_F(DomainParticipantFactoryTest, ObjectLimitIsFixedOnceAWorkerWasAskedFor)
{
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory_), nullptr);
    EXPECT_TRUE(factory_->inUse);
    qos_.resource_limits.max_objects_per_thread += 1;
    FactoryLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_IMMUTABLE_POLICY);
    EXPECT_NE(factory_->qos.resource_limits.max_objects_per_thread, qos_.resource_limits.max_objects_per_thread);
}

TEST_F(DomainParticipantFactoryTest, SetQosReloadsEveryProfile)
{
    useDocument("<dds><qos_library name=\"F\"><qos_profile name=\"P\"><datawriter_qos><history><depth>3</depth>"
                "</history></datawriter_qos></qos_profile></qos_library></dds>");
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(factory_, &writer, "F", "P",
                                                                                        nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(writer.history.depth, 3);

    DDS_StringSeq_set_length(&qos_.profile.xml_string_list, 0);
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
    FactoryLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(factory_, &writer, "F", "P",
                                                                                        nullptr),
              DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: Profile 'F::P' not found\n"));
    DDS_DataWriterQos_finalize(&writer);
}

TEST_F(DomainParticipantFactoryTest, FailedReloadKeepsTheNewQosAndReportsTheFailure)
{
    useDocument("<dds><qos_library name=\"F\">");
    FactoryLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_ERROR);
    EXPECT_FALSE(DDS_QosProvider_has_root(factory_->qosProvider));
    EXPECT_EQ(DDS_StringSeq_get_length(&factory_->qos.profile.xml_string_list), 1);
    EXPECT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_ERROR);
}

/*
 * Profiles read whole whose default participant QoS is refused fail the load like a document that does not parse:
 * nothing stays loaded, the default participant QoS stays as it was, and every later load fails the same way.
 */
TEST_F(DomainParticipantFactoryTest, RefusedDefaultParticipantQosLeavesNothingLoaded)
{
    DDS_DomainParticipantQos before = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &before), DDS_RETCODE_OK);
    useDocument("<dds><qos_library name=\"F\"><qos_profile name=\"P\" is_default_qos=\"true\"><participant_qos>"
                "<participant_name><name>Refused</name></participant_name><discovery_config>"
                "<participant_liveliness_lease_duration><sec>1</sec><nanosec>0</nanosec>"
                "</participant_liveliness_lease_duration></discovery_config></participant_qos></qos_profile>"
                "</qos_library></dds>");
    FactoryLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_INCONSISTENT_POLICY);
    EXPECT_FALSE(DDS_QosProvider_has_root(factory_->qosProvider));
    for (int attempt = 0; attempt < 2; ++attempt) {
        log.clear();
        EXPECT_EQ(DDS_DomainParticipantFactory_load_profiles(factory_), DDS_RETCODE_ERROR) << attempt;
        EXPECT_TRUE(log.contains("ERROR: Inconsistent QoS\n")) << attempt << log.output();
        EXPECT_FALSE(DDS_QosProvider_has_root(factory_->qosProvider)) << attempt;
    }
    DDS_DomainParticipantQos after = DDS_DomainParticipantQos_INITIALIZER;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &after), DDS_RETCODE_ERROR);
    EXPECT_EQ(factory_->defaultParticipantQos.participant_name.name == nullptr,
              before.participant_name.name == nullptr);
    EXPECT_EQ(factory_->defaultParticipantQos.discovery_config.participant_liveliness_lease_duration.sec,
              before.discovery_config.participant_liveliness_lease_duration.sec);
    DDS_DomainParticipantQos_finalize(&before);
    DDS_DomainParticipantQos_finalize(&after);
}

TEST_F(DomainParticipantFactoryTest, LookupsCheckTheFactory)
{
    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    FactoryLogCapture log;
    EXPECT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(nullptr, &writer, "A", "B",
                                                                                        nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self\n"));
    DDS_DataWriterQos_finalize(&writer);
}

TEST_F(DomainParticipantFactoryTest, ThreadFactoryOfNoFactoryIsEmpty)
{
    DDS_ThreadFactory out = {&out, DDS_ThreadFactoryDefault_createThread, DDS_ThreadFactoryDefault_deleteThread};
    FactoryLogCapture log;
    DDS_DomainParticipantFactory_get_thread_factory(&out, nullptr);
    EXPECT_EQ(out.factory_data, nullptr);
    EXPECT_EQ(out.create_thread, nullptr);
    EXPECT_EQ(out.delete_thread, nullptr);
    DDS_DomainParticipantFactory_get_thread_factory(&out, factory_);
    EXPECT_EQ(out.create_thread, DDS_ThreadFactoryDefault_createThread);
}

TEST_F(DomainParticipantFactoryTest, HooksAreHandedOutWithoutParameters)
{
    DDS_DomainParticipantFactoryHook *forward = DDS_DomainParticipantFactory_get_forwarding_hookI(factory_);
    EXPECT_EQ(forward, nullptr);
    for (const DDS_DomainParticipantFactoryHook &hook : factory_->hooks) {
        EXPECT_EQ(hook.parameter, nullptr);
    }
    EXPECT_EQ(DDS_DomainParticipantFactory_get_topic_query_hookI(factory_), &factory_->hooks[0]);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_topic_finalize_hookI(factory_), &factory_->hooks[7]);
}

struct Forwarded {
    void *data = nullptr;
    void *extra = nullptr;
    int calls = 0;
};

static void recordForward(void *data, void *extra)
{
    Forwarded *forwarded = static_cast<Forwarded *>(data);
    forwarded->data = data;
    forwarded->extra = extra;
    ++forwarded->calls;
}

TEST_F(DomainParticipantFactoryTest, ForwardingHooksCallTheirPairOfTheRecord)
{
    Forwarded first;
    Forwarded second;
    struct {
        void (*function)(void *, void *);
        void *data;
    } record[2] = {{recordForward, &first}, {recordForward, &second}};
    int extra = 0;
    EXPECT_TRUE(factory_->hooks[10].function(nullptr, record, &extra));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(first.extra, &extra);
    EXPECT_EQ(second.calls, 0);
    EXPECT_TRUE(factory_->hooks[11].function(nullptr, record, &extra));
    EXPECT_EQ(second.calls, 1);
    /* A missing record is nothing to forward. */
    EXPECT_TRUE(factory_->hooks[10].function(nullptr, nullptr, &extra));
    EXPECT_EQ(first.calls, 1);
}

TEST_F(DomainParticipantFactoryTest, SpinCountIsMeasuredOnce)
{
    uint64_t first = DDS_DomainParticipantFactory_get_spin_per_usec(factory_);
    EXPECT_FALSE(factory_->spinNotMeasured);
    EXPECT_EQ(DDS_DomainParticipantFactory_get_spin_per_usec(factory_), first);
}

TEST_F(DomainParticipantFactoryTest, DefaultProfileGivesTheDefaultParticipantQos)
{
    useDocument("<dds><qos_library name=\"F\"><qos_profile name=\"P\" is_default_qos=\"true\"><participant_qos>"
                "<wire_protocol><participant_id>7</participant_id></wire_protocol></participant_qos></qos_profile>"
                "</qos_library></dds>");
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
    DDS_XMLObject *profile = DDS_DomainParticipantFactory_get_default_profileI(factory_);
    ASSERT_NE(profile, nullptr);
    EXPECT_STREQ(DDS_XMLObject_get_name(profile), "P");

    DDS_DomainParticipantQos participant = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &participant), DDS_RETCODE_OK);
    EXPECT_EQ(participant.wire_protocol.participant_id, 7);

    /* The marker stands for the library defaults. */
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, DDS_PARTICIPANT_QOS_DEFAULT),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &participant), DDS_RETCODE_OK);
    EXPECT_EQ(participant.wire_protocol.participant_id, -1);
    DDS_DomainParticipantQos_finalize(&participant);
}

TEST_F(DomainParticipantFactoryTest, FactoryProfileAppliesOnlyWhatItSets)
{
    useDocument("<dds><qos_library name=\"F\"><qos_profile name=\"P\" "
                "is_default_participant_factory_profile=\"true\"><participant_factory_qos><entity_factory>"
                "<autoenable_created_entities>false</autoenable_created_entities></entity_factory>"
                "</participant_factory_qos></qos_profile></qos_library></dds>");
    qos_.logging.print_format = 0x13;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
    EXPECT_FALSE(factory_->qos.entity_factory.autoenable_created_entities);
    /* The profile leaves logging alone: the factory keeps what set_qos gave it. */
    EXPECT_EQ(factory_->qos.logging.print_format, 0x13);
}

struct FactoryProfileCase {
    const char *mark;     /* the profile attribute that makes it a default */
    DDS_Boolean ignoreDefaultProfile;
    DDS_Boolean autoenable; /* what the factory QoS holds afterwards */
};

/* A factory profile is used even when default profiles are ignored; a default QoS profile only when they are not. */
TEST_F(DomainParticipantFactoryTest, WhichDefaultProfileGivesTheFactorySettings)
{
    static const FactoryProfileCase cases[] = {
        {"is_default_participant_factory_profile", DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE},
        {"is_default_participant_factory_profile", DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE},
        {"is_default_qos", DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE},
        {"is_default_qos", DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE},
    };
    for (const FactoryProfileCase &c : cases) {
        useDocument(std::string("<dds><qos_library name=\"F\"><qos_profile name=\"P\" ") + c.mark +
                    "=\"true\"><participant_factory_qos><entity_factory><autoenable_created_entities>false"
                    "</autoenable_created_entities></entity_factory></participant_factory_qos></qos_profile>"
                    "</qos_library></dds>");
        qos_.profile.ignore_default_profile = c.ignoreDefaultProfile;
        qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_TRUE;
        ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK) << c.mark;
        EXPECT_EQ(factory_->qos.entity_factory.autoenable_created_entities, c.autoenable)
            << c.mark << " " << (int)c.ignoreDefaultProfile;
    }
}

TEST_F(DomainParticipantFactoryTest, AFactoryProfileOfLoggingOnlyLeavesEntityFactoryAlone)
{
    useDocument("<dds><qos_library name=\"F\"><qos_profile name=\"P\" "
                "is_default_participant_factory_profile=\"true\"><participant_factory_qos><logging>"
                "<print_format>verbose_timestamped</print_format></logging></participant_factory_qos></qos_profile>"
                "</qos_library></dds>");
    qos_.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
    EXPECT_FALSE(factory_->qos.entity_factory.autoenable_created_entities);
    EXPECT_EQ(factory_->qos.logging.print_format, 0xf16);
}

/* The logger is configured only when the logging policy changes; an unchanged policy leaves the logger as it is. */
TEST_F(DomainParticipantFactoryTest, OnlyAChangedLoggingPolicyReachesTheLogger)
{
    char path[] = "/tmp/qel_factory_logger_XXXXXX";
    int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    HUVA_Config_Logger *logger = HUVA_Config_Logger_get_instance();
    static const bool changes[] = {false, true};
    for (bool change : changes) {
        ASSERT_NE(DDS_LoggingQosPolicy_copy(&qos_.logging, &factory_->qos.logging), nullptr);
        if (change) {
            qos_.logging.print_format = HUVA_CONFIG_LOG_PRINT_FORMAT_VERBOSE_TIMESTAMPED;
        }
        ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(logger, path));
        ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &qos_), DDS_RETCODE_OK);
        /* A policy without an output file sends the output back to the console. */
        EXPECT_EQ(logger->outputFile == nullptr, change) << change;
        HUVA_Config_Logger_set_output_file_name(logger, nullptr);
    }
    unlink(path);
}

/*
 * One thread sets the default participant QoS, in turn to one of two with user data of their own, while another
 * reads it: every call succeeds and every read gives one of the two whole, never user data the set had freed.
 */
TEST_F(DomainParticipantFactoryTest, DefaultParticipantQosSetWhileAnotherThreadReadsItIsReadWhole)
{
    const std::string userData[2] = {"first", "the second user data, longer"};
    DDS_DomainParticipantQos given[2];
    for (int v = 0; v < 2; ++v) {
        DDS_DomainParticipantQos_initialize(&given[v]);
        DDS_DomainParticipantQos_get_defaultI(&given[v]);
        ASSERT_TRUE(DDS_OctetSeq_from_array(&given[v].user_data.value,
                                            reinterpret_cast<const DDS_Octet *>(userData[v].data()),
                                            (DDS_Long)userData[v].size()));
    }
    std::atomic<bool> reading{true};
    std::atomic<int> failures{0};
    std::atomic<int> torn{0};
    std::thread setter([&] {
        for (long i = 0; reading; ++i) {
            if (DDS_DomainParticipantFactory_set_default_participant_qos(factory_, &given[i % 2]) != DDS_RETCODE_OK)
                ++failures;
        }
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
    while (std::chrono::steady_clock::now() < until) {
        DDS_DomainParticipantQos read = DDS_DomainParticipantQos_INITIALIZER;
        if (DDS_DomainParticipantFactory_get_default_participant_qos(factory_, &read) != DDS_RETCODE_OK) {
            ++failures;
        } else {
            std::string got;
            for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(&read.user_data.value); ++i)
                got += (char)DDS_OctetSeq_get(&read.user_data.value, i);
            if (got != userData[0] && got != userData[1] && !got.empty())
                ++torn;
        }
        DDS_DomainParticipantQos_finalize(&read);
    }
    reading = false;
    setter.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory_, DDS_PARTICIPANT_QOS_DEFAULT),
              DDS_RETCODE_OK);
    for (DDS_DomainParticipantQos &each : given)
        DDS_DomainParticipantQos_finalize(&each);
}

}  // namespace
