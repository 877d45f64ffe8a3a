#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "QosProviderFixture.h"
#include "dds/factory/BuiltinProfiles.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/xml/Parser.h"
#include "support/CommandOutput.h"
#include "xml/Dtd.h"

namespace {

std::string joined(const char *const *pieces, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += pieces[i];
    }
    return text;
}

std::string readFile(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Document {
    const char *file;
    const char *const *pieces;
    int count;
};

const Document kDocuments[] = {
    {"BuiltinProfilesBaseline.xml", DDS_BuiltinProfiles_g_baselinePieces, DDS_BuiltinProfiles_g_baselinePieceCount},
    {"BuiltinProfilesMain.xml", DDS_BuiltinProfiles_g_mainPieces, DDS_BuiltinProfiles_g_mainPieceCount},
};

TEST(BuiltinProfilesText, CompiledPiecesAreTheReferenceDocuments)
{
    for (const Document &document : kDocuments) {
        SCOPED_TRACE(document.file);
        for (int i = 0; i < document.count - 1; ++i) {
            EXPECT_EQ(strlen(document.pieces[i]), 1024u) << i;
        }
        EXPECT_EQ(joined(document.pieces, document.count),
                  readFile(std::string(QEL_SOURCE_DIR) + "/src/dds/factory/" + document.file));
    }
}

TEST(BuiltinProfilesText, DocumentsValidateAgainstTheProfileDtd)
{
    /*
     * The program's validation checks which children an element may hold,
     * not how many: every choice group of the compiled-in DTD is let repeat,
     * as the QoS elements' own groups already do.
     */
    std::string dtd = joined(QELXMLDtd_g_qosProfilePieces, QELXMLDtd_QOS_PROFILE_PIECE_COUNT);
    std::regex choice(R"((<!ELEMENT\s+\S+\s+\([^#>]*\|[^>]*\))>)");
    dtd = std::regex_replace(dtd, choice, "$1*>");
    for (const Document &document : kDocuments) {
        SCOPED_TRACE(document.file);
        std::string text = joined(document.pieces, document.count);
        std::string declaration = "<?xml version=\"1.0\"?>\n";
        ASSERT_EQ(text.compare(0, declaration.size(), declaration), 0);
        char path[] = "/tmp/qel_factory_builtin_XXXXXX";
        int descriptor = mkstemp(path);
        ASSERT_GE(descriptor, 0);
        close(descriptor);
        std::ofstream(path) << declaration << "<!DOCTYPE dds [\n" << dtd << "]>\n" << text.substr(declaration.size());
        EXPECT_EQ(commandOutput(std::string("xmllint --noout --valid ") + path + " 2>&1; echo rc=$?"), "rc=0\n");
        unlink(path);
    }
}

/* Every built-in profile, in document order, with the base it names. */
const struct {
    const char *library;
    const char *profile;
    const char *base;
} kProfiles[] = {
    {"ZazorozAriDad", "Baseline.Root", ""},
    {"ZazorozAriDad", "Baseline.5.0.0", "Baseline.Root"},
    {"ZazorozAriDad", "Baseline.5.1.0", "Baseline.5.0.0"},
    {"ZazorozAriDad", "Baseline.5.2.0", "Baseline.5.1.0"},
    {"ZazorozAriDad", "Baseline.5.3.0", "Baseline.5.2.0"},
    {"ZazorozAriDad", "Baseline.6.0.0", "Baseline.5.3.0"},
    {"ZazorozAriDad", "Baseline", "Baseline.6.0.0"},
    {"ZazorozAriDad", "Generic.Common", "Baseline"},
    {"ZazorozAriDad", "Generic.Monitoring.Common", "Baseline"},
    {"ZazorozAriDad", "Generic.PellaroCompatibility", "Baseline"},
    {"ZazorozAriDad", "Generic.PellaroCompatibility.2.4.9", "Baseline"},
    {"ZazorozAriDad", "Generic.PellaroCompatibility.2.4.3", "Baseline"},
    {"ZazorozAriDad", "Generic.OtherDDSVendorCompatibility", "Baseline"},
    {"ZazorozAriDad", "Generic.510TransportCompatibility", "Baseline"},
    {"ZazorozAriDad", "Generic.Security", "ZazorozAriDad::Generic.Common"},
    {"ZazorozAriDadExp", "Generic.StrictReliable", "ZazorozAriDad::Generic.Common"},
    {"ZazorozAriDadExp", "Generic.KeepLastReliable", "Generic.StrictReliable"},
    {"ZazorozAriDadExp", "Generic.BestEffort", "ZazorozAriDad::Generic.Common"},
    {"ZazorozAriDadExp", "Generic.StrictReliable.HighThroughput", "Generic.StrictReliable"},
    {"ZazorozAriDadExp", "Generic.StrictReliable.LowLatency", "Generic.StrictReliable"},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData", "Generic.StrictReliable"},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData.Monitoring", "Generic.Participant.LargeData"},
    {"ZazorozAriDadExp", "Generic.StrictReliable.LargeData", "Generic.Participant.LargeData"},
    {"ZazorozAriDadExp", "Generic.KeepLastReliable.LargeData", "Generic.StrictReliable.LargeData"},
    {"ZazorozAriDadExp", "Generic.StrictReliable.LargeData.FastFlow", "Generic.StrictReliable.LargeData"},
    {"ZazorozAriDadExp", "Generic.StrictReliable.LargeData.MediumFlow", "Generic.StrictReliable.LargeData"},
    {"ZazorozAriDadExp", "Generic.StrictReliable.LargeData.SlowFlow", "Generic.StrictReliable.LargeData"},
    {"ZazorozAriDadExp", "Generic.KeepLastReliable.LargeData.FastFlow", "Generic.KeepLastReliable.LargeData"},
    {"ZazorozAriDadExp", "Generic.KeepLastReliable.LargeData.MediumFlow", "Generic.KeepLastReliable.LargeData"},
    {"ZazorozAriDadExp", "Generic.KeepLastReliable.LargeData.SlowFlow", "Generic.KeepLastReliable.LargeData"},
    {"ZazorozAriDadExp", "Generic.KeepLastReliable.TransientLocal", "Generic.KeepLastReliable"},
    {"ZazorozAriDadExp", "Generic.KeepLastReliable.Transient", "Generic.KeepLastReliable.TransientLocal"},
    {"ZazorozAriDadExp", "Generic.KeepLastReliable.Persistent", "Generic.KeepLastReliable.Transient"},
    {"ZazorozAriDadExp", "Generic.AutoTuning", "ZazorozAriDadExp::Generic.StrictReliable.HighThroughput"},
    {"ZazorozAriDadExp", "Generic.MinimalMemoryFootprint", ""},
    {"ZazorozAriDadExp", "Pattern.PeriodicData", "Generic.BestEffort"},
    {"ZazorozAriDadExp", "Pattern.Streaming", "Pattern.PeriodicData"},
    {"ZazorozAriDadExp", "Pattern.ReliableStreaming", "Generic.KeepLastReliable"},
    {"ZazorozAriDadExp", "Pattern.Event", "Generic.StrictReliable"},
    {"ZazorozAriDadExp", "Pattern.AlarmEvent", "Pattern.Event"},
    {"ZazorozAriDadExp", "Pattern.Status", "Generic.KeepLastReliable.TransientLocal"},
    {"ZazorozAriDadExp", "Pattern.AlarmStatus", "Pattern.Status"},
    {"ZazorozAriDadExp", "Pattern.LastValueCache", "Generic.KeepLastReliable.TransientLocal"},
};

/* The profiles of both documents as "library::profile<base" lines, in order. */
std::string profileList()
{
    std::string text = joined(DDS_BuiltinProfiles_g_baselinePieces, DDS_BuiltinProfiles_g_baselinePieceCount) +
                       joined(DDS_BuiltinProfiles_g_mainPieces, DDS_BuiltinProfiles_g_mainPieceCount);
    std::regex tag(R"re(<qos_library name="([^"]*)"|<qos_profile name="([^"]*)"(?: base_name="([^"]*)")?)re");
    std::string library;
    std::string list;
    for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it) {
        if ((*it)[1].matched) {
            library = (*it)[1];
        } else {
            list += library + "::" + (*it)[2].str() + "<" + (*it)[3].str() + "\n";
        }
    }
    return list;
}

TEST(BuiltinProfilesText, DocumentsHoldEveryProfileWithItsBase)
{
    std::string expected;
    for (const auto &row : kProfiles) {
        expected += std::string(row.library) + "::" + row.profile + "<" + row.base + "\n";
    }
    EXPECT_EQ(profileList(), expected);
}

TEST(BuiltinProfilesText, NoProfileChoosesTheDefaults)
{
    for (const Document &document : kDocuments) {
        std::string text = joined(document.pieces, document.count);
        EXPECT_EQ(text.find("is_default_qos"), std::string::npos) << document.file;
        EXPECT_EQ(text.find("is_default_participant_factory_profile"), std::string::npos) << document.file;
    }
}

/* The QoS of one kind saved as text, for comparisons that name the differing element. */
template <typename Qos>
std::string saved(const Qos &qos, void (*save)(const Qos *, const Qos *, QELXMLSaveContext *))
{
    char buffer[1 << 16];
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.buffer = buffer;
    context.size = sizeof(buffer);
    save(&qos, nullptr, &context);
    return context.count < sizeof(buffer) ? std::string(buffer, context.count) : std::string();
}

class BuiltinProfiles : public QosProviderFixture {
protected:
    void SetUp() override
    {
        QosProviderFixture::SetUp();
        policy_.skip_working_directory_files = DDS_BOOLEAN_TRUE;
        policy_.skip_environment_list = DDS_BOOLEAN_TRUE;
        policy_.skip_resource_file = DDS_BOOLEAN_TRUE;
        ASSERT_EQ(load(), DDS_RETCODE_OK);
    }
    DDS_DataWriterQos writer(const char *library, const char *profile)
    {
        DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
        EXPECT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider_, &qos, library, profile, nullptr),
                  DDS_RETCODE_OK);
        return qos;
    }
    DDS_DataReaderQos reader(const char *library, const char *profile)
    {
        DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
        EXPECT_EQ(DDS_QosProvider_get_datareader_qos_from_profile(provider_, &qos, library, profile, nullptr),
                  DDS_RETCODE_OK);
        return qos;
    }
};

TEST_F(BuiltinProfiles, StrictReliableWriter)
{
    DDS_DataWriterQos qos = writer("ZazorozAriDadExp", "Generic.StrictReliable");
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(qos.reliability.max_blocking_time.sec, 5);
    EXPECT_EQ(qos.reliability.max_blocking_time.nanosec, 0u);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.min_send_window_size, 40);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.max_send_window_size, 40);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.heartbeat_period.sec, 0);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.heartbeat_period.nanosec, 200000000u);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples, 10);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.high_watermark, 25);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.low_watermark, 10);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.max_heartbeat_retries, 500);
    DDS_DataWriterQos_finalize(&qos);
}

TEST_F(BuiltinProfiles, UserProfileInheritsStrictReliable)
{
    addString("<dds><qos_library name=\"User\"><qos_profile name=\"Mine\" "
              "base_name=\"ZazorozAriDadExp::Generic.StrictReliable\"><datawriter_qos><durability>"
              "<kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability></datawriter_qos></qos_profile>"
              "</qos_library></dds>");
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    DDS_DataWriterQos qos = writer("User", "Mine");
    EXPECT_EQ(qos.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    EXPECT_EQ(qos.protocol.rtps_reliable_writer.max_send_window_size, 40);
    EXPECT_EQ(qos.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);
    DDS_DataWriterQos_finalize(&qos);
}

TEST_F(BuiltinProfiles, DerivedProfilesChangeWhatTheirRowsName)
{
    DDS_DataWriterQos keepLast = writer("ZazorozAriDadExp", "Generic.KeepLastReliable");
    EXPECT_EQ(keepLast.history.kind, DDS_KEEP_LAST_HISTORY_QOS);
    EXPECT_EQ(keepLast.protocol.rtps_reliable_writer.max_send_window_size, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(keepLast.reliability.max_blocking_time.sec, 5);
    DDS_DataWriterQos_finalize(&keepLast);

    DDS_DataReaderQos periodic = reader("ZazorozAriDadExp", "Pattern.PeriodicData");
    EXPECT_EQ(periodic.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(periodic.history.depth, 100);
    EXPECT_EQ(periodic.deadline.period.sec, 10);
    DDS_DataReaderQos_finalize(&periodic);

    DDS_DataWriterQos persistent = writer("ZazorozAriDadExp", "Generic.KeepLastReliable.Persistent");
    EXPECT_EQ(persistent.durability.kind, DDS_PERSISTENT_DURABILITY_QOS);
    EXPECT_EQ(persistent.durability_service.history_depth, 1);
    DDS_DataWriterQos_finalize(&persistent);
}

/* Participant properties the rows of the general-purpose profiles name. */
const struct {
    const char *library;
    const char *profile;
    const char *name;
    const char *value;
    bool propagate;
} kParticipantProperties[] = {
    {"ZazorozAriDad", "Generic.Monitoring.Common", "qel.monitor.library", "qelmonitoring", false},
    {"ZazorozAriDad", "Generic.Monitoring.Common", "qel.monitor.create_function", "QELDefaultMonitor_create", false},
    {"ZazorozAriDad", "Generic.Monitoring.Common", "qel.monitor.config.writer_pool_buffer_max_size", "4096", false},
    {"ZazorozAriDad", "Generic.510TransportCompatibility", "dds.transport.use_510_compatible_locator_kinds", "true",
     true},
    {"ZazorozAriDad", "Generic.Security", "com.qel.serv.load_plugin", "com.qel.serv.secure", false},
    {"ZazorozAriDad", "Generic.Security", "com.qel.serv.secure.library", "huvasecurity", false},
    {"ZazorozAriDad", "Generic.Security", "com.qel.serv.secure.create_function", "QEL_Security_PluginSuite_create",
     false},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData",
     "dds.flow_controller.token_bucket.fast_flow.token_bucket.max_tokens", "128", false},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData",
     "dds.flow_controller.token_bucket.medium_flow.token_bucket.tokens_added_per_period", "32", false},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData",
     "dds.flow_controller.token_bucket.slow_flow.token_bucket.max_tokens", "8", false},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData",
     "dds.flow_controller.token_bucket.slow_flow.token_bucket.bytes_per_token", "8192", false},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData",
     "dds.flow_controller.token_bucket.medium_flow.token_bucket.period.sec", "0", false},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData",
     "dds.flow_controller.token_bucket.fast_flow.token_bucket.period.nanosec", "10000000", false},
    /* Monitoring added beside the inherited flow controllers. */
    {"ZazorozAriDadExp", "Generic.Participant.LargeData.Monitoring", "qel.monitor.library", "qelmonitoring", false},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData.Monitoring",
     "dds.flow_controller.token_bucket.fast_flow.token_bucket.max_tokens", "128", false},
    {"ZazorozAriDadExp", "Generic.AutoTuning", "dds.domain_participant.auto_throttle.enable", "true", false},
};

TEST_F(BuiltinProfiles, ParticipantPropertiesOfTheGeneralProfiles)
{
    for (const auto &row : kParticipantProperties) {
        SCOPED_TRACE(std::string(row.profile) + " " + row.name);
        DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &qos, row.library, row.profile),
                  DDS_RETCODE_OK);
        DDS_Property_t *element = DDS_PropertySeq_lookup_element(&qos.property.value, row.name);
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->value, row.value);
        EXPECT_EQ(element->propagate != DDS_BOOLEAN_FALSE, row.propagate);
        DDS_DomainParticipantQos_finalize(&qos);
    }
}

/* Participant resource limits of the general-purpose profiles. */
const struct {
    const char *library;
    const char *profile;
    DDS_Long propertyStringMax;
    DDS_Long propertyListMax;
    DDS_Long typeObjectMax;
} kParticipantLimits[] = {
    {"ZazorozAriDad", "Baseline", 4096, 32, 8192},
    {"ZazorozAriDad", "Generic.Common", 4096, 45, 8192},
    {"ZazorozAriDad", "Generic.Monitoring.Common", 4096, 45, 35840},
    {"ZazorozAriDad", "Generic.Security", 4096, 45, 8192},
    {"ZazorozAriDadExp", "Generic.StrictReliable", 4096, 45, 8192},
    {"ZazorozAriDadExp", "Generic.Participant.LargeData.Monitoring", 4096, 45, 35840},
};

TEST_F(BuiltinProfiles, ParticipantLimitsOfTheGeneralProfiles)
{
    for (const auto &row : kParticipantLimits) {
        SCOPED_TRACE(row.profile);
        DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &qos, row.library, row.profile),
                  DDS_RETCODE_OK);
        EXPECT_EQ(qos.resource_limits.participant_property_string_max_length, row.propertyStringMax);
        EXPECT_EQ(qos.resource_limits.participant_property_list_max_length, row.propertyListMax);
        EXPECT_EQ(qos.resource_limits.type_object_max_serialized_length, row.typeObjectMax);
        DDS_DomainParticipantQos_finalize(&qos);
    }
}

TEST_F(BuiltinProfiles, DiscoverySettingsOfTheCompatibilityAndSecurityProfiles)
{
    DDS_DomainParticipantQos other = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &other, "ZazorozAriDad",
                                                               "Generic.OtherDDSVendorCompatibility"),
              DDS_RETCODE_OK);
    EXPECT_EQ(other.discovery_config.default_domain_announcement_period.sec, DDS_DURATION_INFINITE_SEC);
    EXPECT_EQ(other.discovery_config.default_domain_announcement_period.nanosec, DDS_DURATION_INFINITE_NSEC);
    DDS_DomainParticipantQos_finalize(&other);

    DDS_DomainParticipantQos security = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &security, "ZazorozAriDad",
                                                               "Generic.Security"),
              DDS_RETCODE_OK);
    const DDS_RtpsReliableWriterProtocol_t *writers[] = {&security.discovery_config.publication_writer,
                                                         &security.discovery_config.subscription_writer};
    for (const DDS_RtpsReliableWriterProtocol_t *writer : writers) {
        EXPECT_EQ(writer->fast_heartbeat_period.sec, 0);
        EXPECT_EQ(writer->fast_heartbeat_period.nanosec, 100000000u);
        EXPECT_EQ(writer->late_joiner_heartbeat_period.sec, 0);
        EXPECT_EQ(writer->late_joiner_heartbeat_period.nanosec, 100000000u);
        EXPECT_EQ(writer->max_heartbeat_retries, 300);
    }
    /* Only the two discovery writers the row names. */
    EXPECT_EQ(security.discovery_config.participant_message_writer.max_heartbeat_retries, 10);
    DDS_DomainParticipantQos_finalize(&security);
}

TEST_F(BuiltinProfiles, ParticipantSettingsOfTheBaselines)
{
    DDS_DomainParticipantQos root = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &root, "ZazorozAriDad", "Baseline.Root"),
              DDS_RETCODE_OK);
    EXPECT_EQ(root.wire_protocol.rtps_auto_id_kind, DDS_RTPS_AUTO_ID_FROM_IP);
    EXPECT_EQ(root.discovery_config.participant_liveliness_lease_duration.sec, 100);

    DDS_DomainParticipantQos newest = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &newest, "ZazorozAriDad", "Baseline"),
              DDS_RETCODE_OK);
    EXPECT_EQ(newest.wire_protocol.rtps_auto_id_kind, DDS_RTPS_AUTO_ID_FROM_UUID);
    DDS_DomainParticipantQos_finalize(&root);
    DDS_DomainParticipantQos_finalize(&newest);
}

/* The root baseline's values that release 5.0.0 had and later releases changed. */
TEST_F(BuiltinProfiles, RootHoldsTheReleaseValues)
{
    DDS_DataWriterQos writer = this->writer("ZazorozAriDad", "Baseline.Root");
    EXPECT_EQ(writer.reliability.kind, DDS_RELIABLE_RELIABILITY_QOS);
    EXPECT_EQ(writer.reliability.max_blocking_time.sec, 0);
    EXPECT_EQ(writer.reliability.max_blocking_time.nanosec, 100000000u);
    EXPECT_EQ(writer.history.kind, DDS_KEEP_LAST_HISTORY_QOS);
    EXPECT_EQ(writer.history.depth, 1);
    EXPECT_EQ(writer.durability.kind, DDS_VOLATILE_DURABILITY_QOS);
    EXPECT_EQ(writer.liveliness.kind, DDS_AUTOMATIC_LIVELINESS_QOS);
    EXPECT_EQ(writer.protocol.rtps_reliable_writer.heartbeat_period.sec, 3);
    EXPECT_EQ(writer.resource_limits.max_samples, DDS_LENGTH_UNLIMITED);
    EXPECT_EQ(writer.liveliness.assertions_per_lease_duration, 2);
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&writer.representation.value), 1);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get(&writer.representation.value, 0), DDS_XCDR_DATA_REPRESENTATION);
    DDS_DataWriterQos_finalize(&writer);

    DDS_DataReaderQos reader = this->reader("ZazorozAriDad", "Baseline.Root");
    EXPECT_EQ(reader.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(reader.history.kind, DDS_KEEP_LAST_HISTORY_QOS);
    EXPECT_EQ(reader.history.depth, 1);
    EXPECT_FALSE(reader.type_consistency.ignore_sequence_bounds);
    ASSERT_EQ(DDS_DataRepresentationIdSeq_get_length(&reader.representation.value), 1);
    EXPECT_EQ(DDS_DataRepresentationIdSeq_get(&reader.representation.value, 0), DDS_XCDR_DATA_REPRESENTATION);
    DDS_DataReaderQos_finalize(&reader);

    DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_topic_qos_from_profile(provider_, &topic, "ZazorozAriDad", "Baseline.Root", nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(topic.reliability.kind, DDS_BEST_EFFORT_RELIABILITY_QOS);
    EXPECT_EQ(topic.history.kind, DDS_KEEP_LAST_HISTORY_QOS);
    EXPECT_EQ(topic.history.depth, 1);
    DDS_TopicQos_finalize(&topic);

    DDS_DomainParticipantQos participant = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &participant, "ZazorozAriDad",
                                                               "Baseline.Root"),
              DDS_RETCODE_OK);
    EXPECT_EQ(participant.resource_limits.type_code_max_serialized_length, 2048);
    EXPECT_EQ(participant.resource_limits.participant_property_string_max_length, 1024);
    EXPECT_EQ(participant.receiver_pool.buffer_size, 9216);
    EXPECT_EQ(DDS_PropertySeq_lookup_element(&participant.property.value,
                                             "dds.transport.UDPv4.builtin.parent.message_size_max"),
              nullptr);
    DDS_DomainParticipantQos_finalize(&participant);
}

/* Saves the QoS of a kind from two profiles and compares the texts. */
template <typename Qos>
void expectSameKind(DDS_QosProvider *provider,
                    DDS_ReturnCode_t (*lookup)(DDS_QosProvider *, Qos *, const char *, const char *),
                    void (*save)(const Qos *, const Qos *, QELXMLSaveContext *), DDS_ReturnCode_t (*finalize)(Qos *),
                    Qos initializer, const char *first, const char *second)
{
    Qos left = initializer;
    Qos right = initializer;
    ASSERT_EQ(lookup(provider, &left, "ZazorozAriDad", first), DDS_RETCODE_OK);
    ASSERT_EQ(lookup(provider, &right, "ZazorozAriDad", second), DDS_RETCODE_OK);
    std::string leftText = saved(left, save);
    EXPECT_FALSE(leftText.empty());
    EXPECT_EQ(leftText, saved(right, save));
    finalize(&left);
    finalize(&right);
}

#define BUILTIN_LOOKUP(KIND, TYPE)                                                                              \
    [](DDS_QosProvider *provider, TYPE *qos, const char *library, const char *profile) {                      \
        return DDS_QosProvider_get_##KIND##_qos_from_profile(provider, qos, library, profile, nullptr);        \
    }

TEST_F(BuiltinProfiles, Baseline500EqualsTheRoot)
{
    expectSameKind<DDS_DataWriterQos>(provider_, BUILTIN_LOOKUP(datawriter, DDS_DataWriterQos), DDS_DataWriterQos_save,
                                      DDS_DataWriterQos_finalize, DDS_DataWriterQos_INITIALIZER, "Baseline.Root",
                                      "Baseline.5.0.0");
    expectSameKind<DDS_DataReaderQos>(provider_, BUILTIN_LOOKUP(datareader, DDS_DataReaderQos), DDS_DataReaderQos_save,
                                      DDS_DataReaderQos_finalize, DDS_DataReaderQos_INITIALIZER, "Baseline.Root",
                                      "Baseline.5.0.0");
    expectSameKind<DDS_TopicQos>(provider_, BUILTIN_LOOKUP(topic, DDS_TopicQos), DDS_TopicQos_save,
                                 DDS_TopicQos_finalize, DDS_TopicQos_INITIALIZER, "Baseline.Root", "Baseline.5.0.0");
    expectSameKind<DDS_PublisherQos>(provider_, DDS_QosProvider_get_publisher_qos_from_profile, DDS_PublisherQos_save,
                                     DDS_PublisherQos_finalize, DDS_PublisherQos_INITIALIZER, "Baseline.Root",
                                     "Baseline.5.0.0");
    expectSameKind<DDS_SubscriberQos>(provider_, DDS_QosProvider_get_subscriber_qos_from_profile,
                                      DDS_SubscriberQos_save, DDS_SubscriberQos_finalize,
                                      DDS_SubscriberQos_INITIALIZER, "Baseline.Root", "Baseline.5.0.0");
    expectSameKind<DDS_DomainParticipantQos>(provider_, DDS_QosProvider_get_participant_qos_from_profile,
                                             DDS_DomainParticipantQos_save, DDS_DomainParticipantQos_finalize,
                                             DDS_DomainParticipantQos_INITIALIZER, "Baseline.Root", "Baseline.5.0.0");
}

bool sameDuration(const DDS_Duration_t &left, const DDS_Duration_t &right)
{
    return left.sec == right.sec && left.nanosec == right.nanosec;
}

/*
 * Fields the saved form leaves out, so the text comparisons cannot see them:
 * the root baseline states them at the library defaults (no later release
 * changed them), and its nil entity names leave the names unset.
 */
TEST_F(BuiltinProfiles, RootStatesTheUnsavedFieldsAtTheirDefaults)
{
    DDS_DomainParticipantQos participant = DDS_DomainParticipantQos_INITIALIZER;
    DDS_DomainParticipantQos participantDefaults = DDS_DomainParticipantQos_INITIALIZER;
    DDS_DomainParticipantQos_get_defaultI(&participantDefaults);
    ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &participant, "ZazorozAriDad",
                                                               "Baseline.Root"),
              DDS_RETCODE_OK);
    EXPECT_EQ(participant.wire_protocol.rtps_instance_id, participantDefaults.wire_protocol.rtps_instance_id);
    EXPECT_TRUE(DDS_RtpsReliableWriterProtocol_is_equalI(&participant.discovery_config.participant_state_writer,
                                                         &participantDefaults.discovery_config.participant_state_writer,
                                                         DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(DDS_RtpsReliableReaderProtocol_equalI(&participant.discovery_config.participant_proxy_reader,
                                                      &participantDefaults.discovery_config.participant_proxy_reader,
                                                      DDS_BOOLEAN_FALSE));
    EXPECT_EQ(participant.discovery_config.asynchronous_publisher.asynchronous_batch_blocking_kind,
              participantDefaults.discovery_config.asynchronous_publisher.asynchronous_batch_blocking_kind);
    EXPECT_EQ(participant.participant_name.name, nullptr);
    EXPECT_EQ(participant.participant_name.role_name, nullptr);
    DDS_DomainParticipantQos_finalize(&participant);
    DDS_DomainParticipantQos_finalize(&participantDefaults);

    DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_topic_qos_from_profile(provider_, &topic, "ZazorozAriDad", "Baseline.Root", nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(topic.durability_service.service_cleanup_delay.sec, 0);
    EXPECT_EQ(topic.durability_service.service_cleanup_delay.nanosec, 0u);
    DDS_TopicQos_finalize(&topic);

    DDS_PublisherQos publisher = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos publisherDefaults = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_get_defaultI(&publisherDefaults);
    ASSERT_EQ(DDS_QosProvider_get_publisher_qos_from_profile(provider_, &publisher, "ZazorozAriDad", "Baseline.Root"),
              DDS_RETCODE_OK);
    EXPECT_EQ(publisher.asynchronous_publisher.asynchronous_batch_blocking_kind,
              publisherDefaults.asynchronous_publisher.asynchronous_batch_blocking_kind);
    EXPECT_EQ(publisher.publisher_name.name, nullptr);
    DDS_PublisherQos_finalize(&publisher);
    DDS_PublisherQos_finalize(&publisherDefaults);

    DDS_DataWriterQos writer = this->writer("ZazorozAriDad", "Baseline.Root");
    DDS_DataWriterQos writerDefaults = DDS_DataWriterQos_INITIALIZER;
    DDS_DataWriterQos_get_defaultI(&writerDefaults);
    EXPECT_EQ(writer.batch.max_meta_data_bytes, writerDefaults.batch.max_meta_data_bytes);
    EXPECT_TRUE(sameDuration(writer.durability_service.service_cleanup_delay,
                             writerDefaults.durability_service.service_cleanup_delay));
    EXPECT_TRUE(sameDuration(writer.writer_data_lifecycle.autopurge_unregistered_instances_delay,
                             writerDefaults.writer_data_lifecycle.autopurge_unregistered_instances_delay));
    EXPECT_TRUE(sameDuration(writer.writer_data_lifecycle.autopurge_disposed_instances_delay,
                             writerDefaults.writer_data_lifecycle.autopurge_disposed_instances_delay));
    EXPECT_EQ(writer.protocol.initial_virtual_sequence_number.high, -1);
    EXPECT_EQ(writer.protocol.initial_virtual_sequence_number.low, 0xFFFFFFFFu);
    EXPECT_EQ(writer.publication_name.name, nullptr);
    DDS_DataWriterQos_finalize(&writer);
    DDS_DataWriterQos_finalize(&writerDefaults);

    DDS_DataReaderQos reader = this->reader("ZazorozAriDad", "Baseline.Root");
    EXPECT_EQ(reader.subscription_name.name, nullptr);
    DDS_DataReaderQos_finalize(&reader);
}

/* The named values of a kind, checked and put back to the library defaults. */
template <typename Qos>
using UndoNamedValues = void (*)(Qos *baseline, const Qos *defaults);

/* Saves the newest baseline's QoS of a kind, with its rows' named values undone, and the kind's library defaults. */
template <typename Qos>
void expectBaselineIsTheDefault(DDS_QosProvider *provider,
                                DDS_ReturnCode_t (*lookup)(DDS_QosProvider *, Qos *, const char *, const char *),
                                void (*save)(const Qos *, const Qos *, QELXMLSaveContext *),
                                DDS_ReturnCode_t (*finalize)(Qos *), Qos initializer, void (*getDefault)(Qos *),
                                UndoNamedValues<Qos> undo = nullptr)
{
    Qos baseline = initializer;
    Qos defaults = initializer;
    getDefault(&defaults);
    ASSERT_EQ(lookup(provider, &baseline, "ZazorozAriDad", "Baseline"), DDS_RETCODE_OK);
    if (undo != nullptr) {
        undo(&baseline, &defaults);
    }
    std::string expected = saved(defaults, save);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(saved(baseline, save), expected);
    finalize(&baseline);
    finalize(&defaults);
}

/* The empty entity names of release 5.1.0 stand where the defaults hold none. */
void undoEmptyName(DDS_EntityNameQosPolicy *name)
{
    ASSERT_NE(name->name, nullptr);
    EXPECT_STREQ(name->name, "");
    DDS_String_free(name->name);
    name->name = nullptr;
    EXPECT_EQ(name->role_name, nullptr);
}

/* The transport properties of release 5.1.0, all non-propagated. */
const struct {
    const char *name;
    const char *value;
} kTransportProperties[] = {
    {"dds.transport.UDPv4.builtin.parent.message_size_max", "65507"},
    {"dds.transport.UDPv4.builtin.send_socket_buffer_size", "131072"},
    {"dds.transport.UDPv4.builtin.recv_socket_buffer_size", "131072"},
    {"dds.transport.UDPv6.builtin.parent.message_size_max", "65507"},
    {"dds.transport.UDPv6.builtin.send_socket_buffer_size", "131072"},
    {"dds.transport.UDPv6.builtin.recv_socket_buffer_size", "131072"},
    {"dds.transport.shmem.builtin.parent.message_size_max", "65536"},
    {"dds.transport.shmem.builtin.receive_buffer_size", "1048576"},
    {"dds.transport.shmem.builtin.received_message_count_max", "64"},
};

void undoParticipant(DDS_DomainParticipantQos *baseline, const DDS_DomainParticipantQos *)
{
    undoEmptyName(&baseline->participant_name);
    for (const auto &property : kTransportProperties) {
        SCOPED_TRACE(property.name);
        DDS_Property_t *element = DDS_PropertySeq_lookup_element(&baseline->property.value, property.name);
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->value, property.value);
        EXPECT_FALSE(element->propagate);
        EXPECT_EQ(DDS_PropertySeq_remove_element(&baseline->property.value, property.name), DDS_RETCODE_OK);
    }
}

TEST_F(BuiltinProfiles, NewestBaselineIsTheLibraryDefaultsKindByKind)
{
    expectBaselineIsTheDefault<DDS_DataWriterQos>(
        provider_, BUILTIN_LOOKUP(datawriter, DDS_DataWriterQos), DDS_DataWriterQos_save, DDS_DataWriterQos_finalize,
        DDS_DataWriterQos_INITIALIZER, [](DDS_DataWriterQos *qos) { DDS_DataWriterQos_get_defaultI(qos); });
    expectBaselineIsTheDefault<DDS_DataReaderQos>(
        provider_, BUILTIN_LOOKUP(datareader, DDS_DataReaderQos), DDS_DataReaderQos_save, DDS_DataReaderQos_finalize,
        DDS_DataReaderQos_INITIALIZER, [](DDS_DataReaderQos *qos) { DDS_DataReaderQos_get_defaultI(qos); },
        [](DDS_DataReaderQos *baseline, const DDS_DataReaderQos *defaults) {
            /* The newest baseline's own row. */
            EXPECT_TRUE(baseline->type_consistency.ignore_sequence_bounds);
            EXPECT_TRUE(baseline->type_consistency.ignore_string_bounds);
            baseline->type_consistency.ignore_sequence_bounds = defaults->type_consistency.ignore_sequence_bounds;
            baseline->type_consistency.ignore_string_bounds = defaults->type_consistency.ignore_string_bounds;
        });
    expectBaselineIsTheDefault<DDS_TopicQos>(provider_, BUILTIN_LOOKUP(topic, DDS_TopicQos), DDS_TopicQos_save,
                                             DDS_TopicQos_finalize, DDS_TopicQos_INITIALIZER,
                                             [](DDS_TopicQos *qos) { DDS_TopicQos_get_defaultI(qos); });
    expectBaselineIsTheDefault<DDS_PublisherQos>(
        provider_, DDS_QosProvider_get_publisher_qos_from_profile, DDS_PublisherQos_save, DDS_PublisherQos_finalize,
        DDS_PublisherQos_INITIALIZER, DDS_PublisherQos_get_defaultI,
        [](DDS_PublisherQos *baseline, const DDS_PublisherQos *) { undoEmptyName(&baseline->publisher_name); });
    expectBaselineIsTheDefault<DDS_SubscriberQos>(
        provider_, DDS_QosProvider_get_subscriber_qos_from_profile, DDS_SubscriberQos_save,
        DDS_SubscriberQos_finalize, DDS_SubscriberQos_INITIALIZER,
        [](DDS_SubscriberQos *qos) { DDS_SubscriberQos_get_defaultI(qos); },
        [](DDS_SubscriberQos *baseline, const DDS_SubscriberQos *) { undoEmptyName(&baseline->subscriber_name); });
    expectBaselineIsTheDefault<DDS_DomainParticipantQos>(
        provider_, DDS_QosProvider_get_participant_qos_from_profile, DDS_DomainParticipantQos_save,
        DDS_DomainParticipantQos_finalize, DDS_DomainParticipantQos_INITIALIZER,
        [](DDS_DomainParticipantQos *qos) { DDS_DomainParticipantQos_get_defaultI(qos); }, undoParticipant);
}

/* Saves the QoS of a kind from the same profile of two providers and compares the texts. */
template <typename Qos>
void expectSameInBoth(DDS_QosProvider *left, DDS_QosProvider *right,
                      DDS_ReturnCode_t (*lookup)(DDS_QosProvider *, Qos *, const char *, const char *),
                      void (*save)(const Qos *, const Qos *, QELXMLSaveContext *), DDS_ReturnCode_t (*finalize)(Qos *),
                      Qos initializer, const char *library, const char *profile)
{
    Qos fromLeft = initializer;
    Qos fromRight = initializer;
    ASSERT_EQ(lookup(left, &fromLeft, library, profile), DDS_RETCODE_OK);
    ASSERT_EQ(lookup(right, &fromRight, library, profile), DDS_RETCODE_OK);
    std::string leftText = saved(fromLeft, save);
    EXPECT_FALSE(leftText.empty());
    EXPECT_EQ(leftText, saved(fromRight, save));
    finalize(&fromLeft);
    finalize(&fromRight);
}

/*
 * The program loads the built-in documents from the events recorded when it
 * was built: every profile must hold, kind by kind, what a parse of the
 * documents' text gives.
 */
TEST_F(BuiltinProfiles, RecordedEventsLoadWhatTheTextLoads)
{
    DDS_QosProvider *fromText = DDS_QosProvider_new(&policy_);
    ASSERT_NE(fromText, nullptr);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(fromText, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    DDS_QosProvider_unload_profilesI(fromText);
    fromText->root = DDS_XMLParser_parse_from_string(fromText->parser, nullptr, 0, DDS_BuiltinProfiles_g_baselinePieces,
                                                     DDS_BuiltinProfiles_g_baselinePieceCount, nullptr);
    ASSERT_NE(fromText->root, nullptr);
    ASSERT_EQ(DDS_XMLParser_parse_from_string(fromText->parser, nullptr, 0, DDS_BuiltinProfiles_g_mainPieces,
                                              DDS_BuiltinProfiles_g_mainPieceCount, fromText->root),
              fromText->root);

    for (const auto &row : kProfiles) {
        SCOPED_TRACE(std::string(row.library) + "::" + row.profile);
        expectSameInBoth<DDS_DataWriterQos>(provider_, fromText, BUILTIN_LOOKUP(datawriter, DDS_DataWriterQos),
                                            DDS_DataWriterQos_save, DDS_DataWriterQos_finalize,
                                            DDS_DataWriterQos_INITIALIZER, row.library, row.profile);
        expectSameInBoth<DDS_DataReaderQos>(provider_, fromText, BUILTIN_LOOKUP(datareader, DDS_DataReaderQos),
                                            DDS_DataReaderQos_save, DDS_DataReaderQos_finalize,
                                            DDS_DataReaderQos_INITIALIZER, row.library, row.profile);
        expectSameInBoth<DDS_TopicQos>(provider_, fromText, BUILTIN_LOOKUP(topic, DDS_TopicQos), DDS_TopicQos_save,
                                       DDS_TopicQos_finalize, DDS_TopicQos_INITIALIZER, row.library, row.profile);
        expectSameInBoth<DDS_PublisherQos>(provider_, fromText, DDS_QosProvider_get_publisher_qos_from_profile,
                                           DDS_PublisherQos_save, DDS_PublisherQos_finalize,
                                           DDS_PublisherQos_INITIALIZER, row.library, row.profile);
        expectSameInBoth<DDS_SubscriberQos>(provider_, fromText, DDS_QosProvider_get_subscriber_qos_from_profile,
                                            DDS_SubscriberQos_save, DDS_SubscriberQos_finalize,
                                            DDS_SubscriberQos_INITIALIZER, row.library, row.profile);
        expectSameInBoth<DDS_DomainParticipantQos>(
            provider_, fromText, DDS_QosProvider_get_participant_qos_from_profile, DDS_DomainParticipantQos_save,
            DDS_DomainParticipantQos_finalize, DDS_DomainParticipantQos_INITIALIZER, row.library, row.profile);
    }
    DDS_QosProvider_delete(fromText);
}

}  // namespace
