#include <gtest/gtest.h>

#include <memory>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/EntityQosParticipantStandIns.h"
#include "dds/qos/EntityQosPresentationStandIns.h"
#include "dds/qos/FakeTransportConfigurator.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/PresentationEndpointQos.h"

namespace {

const DDS_UnsignedLong USER_WRITER_ID = 0x00000102u;

class DataWriterQosConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
        core->endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
    }
    void TearDown() override
    {
        DDS_DataWriterQos_free_presentation_qos_arraysI(core.get());
        DDS_DataWriterQos_finalize(&qos);
    }
    DDS_ReturnCode_t convert(DDS_UnsignedLong entityId = USER_WRITER_ID)
    {
        return DDS_DataWriterQos_to_presentation_qosI(&qos, core.get(), limits.handle(), entityId, nullptr);
    }
    void markBuiltin(DDS_UnsignedLong objectId)
    {
        qos.protocol.builtin_channel_endpoint = DDS_BOOLEAN_TRUE;
        qos.protocol.rtps_object_id = objectId;
    }

    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    std::unique_ptr<PRESPsWriterQos> core{new PRESPsWriterQos()};
    EntityQosStandInLimits limits;
    EntityQosPresentationParticipant participant;
};

TEST_F(DataWriterQosConversion, DefaultQosConverts)
{
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_EQ(7, core->serviceId);
    EXPECT_EQ(PRES_ENDPOINT_KIND_FLAG_USER, core->endpointKindFlags);
    EXPECT_EQ(0, core->builtinMarker);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, core->reliability.kind);
    EXPECT_EQ(DDS_LENGTH_UNLIMITED, core->maxSamples);
    EXPECT_EQ(1, core->history.depth);
    EXPECT_EQ(0x7FFFFFFF, core->deadline.sec);
    EXPECT_EQ(1, core->writer_resource_limits.initial_concurrent_blocking_threads);
    EXPECT_EQ(DDS_LENGTH_UNLIMITED, core->writer_resource_limits.max_concurrent_blocking_threads);
    EXPECT_EQ(1024, core->batch.maxDataBytes);
    EXPECT_EQ(1, core->topic_query_dispatch.publication_period.sec);
    EXPECT_EQ(nullptr, core->publication_name.name);
    EXPECT_EQ(0, core->unicastLocators.count);
    EXPECT_STREQ("", core->enabledTransports);
    ASSERT_EQ(1, core->representation.length);
    EXPECT_EQ(DDS_XCDR_DATA_REPRESENTATION, core->representation.value[0]);
    EXPECT_EQ(1, participant.indexPreparations);
}

TEST_F(DataWriterQosConversion, ConvertsWithoutAParticipant)
{
    core->serviceId = 5;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_to_presentation_qosI(&qos, core.get(), nullptr, USER_WRITER_ID, nullptr));
    EXPECT_EQ(0, core->serviceId);
    EXPECT_EQ(0, participant.indexPreparations);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, core->reliability.kind);
}

TEST_F(DataWriterQosConversion, QosValuesReachTheirCoreFields)
{
    qos.resource_limits.max_samples = 40;
    qos.ownership_strength.value = 9;
    qos.transport_priority.value = 12;
    qos.protocol.push_on_write = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, "a.b", "c", DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&qos.data_tags, "tag", "value"));
    qos.publication_name.name = DDS_String_dup("writer one");
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_EQ(40, core->maxSamples);
    EXPECT_EQ(40, core->resource_limits.max_samples);
    EXPECT_EQ(9, core->ownership_strength);
    EXPECT_EQ(12, core->transport_priority);
    EXPECT_EQ(0, core->push_on_write);
    ASSERT_EQ(1, core->property.length);
    EXPECT_STREQ("a.b", core->property.entries[0].name);
    ASSERT_EQ(1, core->data_tags.length);
    EXPECT_STREQ("tag", core->data_tags.entries[0].name);
    EXPECT_STREQ("writer one", core->publication_name.name);
}

TEST_F(DataWriterQosConversion, BuiltinEndpointsByEntityId)
{
    struct Row {
        DDS_UnsignedLong objectId;
        DDS_UnsignedLong entityId;
        DDS_ReturnCode_t result;
        const char *message;
        uint32_t flags;
        int32_t marker;
        uint32_t peer;
    };
    const Row rows[] = {
        {0x201u, 0x000201C3u, DDS_RETCODE_OK, nullptr, 0x22u, 1, 0x000201C4u},
        {0x100u, 0x000201C3u, DDS_RETCODE_OK, nullptr, 0x22u, 1, 0x000201C4u},
        {0x201u, 0x000100C2u, DDS_RETCODE_ERROR, "unsupported spdp participant writer\n", 0x2u, 1, 0u},
        {0x201u, 0x00020182u, DDS_RETCODE_ERROR, "unsupported locator ping writer\n", 0x2u, 1, 0u},
        {0x201u, 0x00000102u, DDS_RETCODE_ERROR, "ERROR: Bad parameter: object-id\n", 0x2u, 1, 0u},
        /* Not marked builtin: the volatile secure writer only gets the marker. */
        {0u, 0xFF0202C3u, DDS_RETCODE_OK, nullptr, 0x1u, 1, 0u},
        {0u, 0x000201C3u, DDS_RETCODE_OK, nullptr, 0x1u, 0, 0u},
    };
    for (const Row &row : rows) {
        *core = PRESPsWriterQos();
        core->endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        if (row.objectId != 0u) {
            markBuiltin(row.objectId);
        } else {
            qos.protocol.builtin_channel_endpoint = DDS_BOOLEAN_FALSE;
        }
        PolicyLogCapture log;
        EXPECT_EQ(row.result, convert(row.entityId)) << std::hex << row.entityId;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
        EXPECT_EQ(row.flags, core->endpointKindFlags) << std::hex << row.entityId;
        EXPECT_EQ(row.marker, core->builtinMarker) << std::hex << row.entityId;
        EXPECT_EQ(row.peer, core->peerEntityId) << std::hex << row.entityId;
        DDS_DataWriterQos_free_presentation_qos_arraysI(core.get());
    }
}

TEST_F(DataWriterQosConversion, BuiltinWriterBlocksOneThreadAtATime)
{
    markBuiltin(0x201u);
    qos.writer_resource_limits.initial_concurrent_blocking_threads = 4;
    qos.writer_resource_limits.max_concurrent_blocking_threads = 8;
    ASSERT_EQ(DDS_RETCODE_OK, convert(0x000201C3u));
    EXPECT_EQ(1, core->writer_resource_limits.initial_concurrent_blocking_threads);
    EXPECT_EQ(1, core->writer_resource_limits.max_concurrent_blocking_threads);
}

TEST_F(DataWriterQosConversion, FailingStepIsLoggedWithItsLabel)
{
    struct Row {
        void (*spoil)(DDS_DataWriterQos *qos);
        const char *label;
    };
    const Row rows[] = {
        {[](DDS_DataWriterQos *q) { q->durability.kind = (DDS_DurabilityQosPolicyKind)9; }, "durability"},
        {[](DDS_DataWriterQos *q) { q->reliability.kind = (DDS_ReliabilityQosPolicyKind)7; }, "reliability"},
        {[](DDS_DataWriterQos *q) { q->history.kind = (DDS_HistoryQosPolicyKind)5; }, "history"},
        {[](DDS_DataWriterQos *q) { q->ownership.kind = (DDS_OwnershipQosPolicyKind)4; }, "ownership"},
        {[](DDS_DataWriterQos *q) { ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&q->representation.value, 5, 5)); },
         "data representation"},
    };
    for (const Row &row : rows) {
        DDS_DataWriterQos spoiled = DDS_DataWriterQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&spoiled));
        row.spoil(&spoiled);
        PolicyLogCapture log;
        EXPECT_NE(DDS_RETCODE_OK,
                  DDS_DataWriterQos_to_presentation_qosI(&spoiled, core.get(), limits.handle(), USER_WRITER_ID, nullptr));
        EXPECT_TRUE(log.contains(std::string("DDS_DataWriterQos_to_presentation_qosI:ERROR: Failed to set ") + row.label +
                                 "\n"))
            << log.text();
        DDS_DataWriterQos_free_presentation_qos_arraysI(core.get());
        DDS_DataWriterQos_finalize(&spoiled);
    }
}

TEST_F(DataWriterQosConversion, UnicastLocatorsReplaceTheMulticastOnes)
{
    FakeTransportConfigurator transports;
    transports.add("udpv4", 1, 96, {10});
    participant.configurator = transports.base;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.transport_selection.enabled_transports, 1, 1));
    *DDS_StringSeq_get_reference(&qos.transport_selection.enabled_transports, 0) = DDS_String_dup("udpv4");
    core->multicastLocators.count = 2;
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_STREQ("udpv4", core->enabledTransports);
    ASSERT_EQ(1, core->unicastLocators.count);
    /* The user unicast port of participant 3 in domain 2. */
    EXPECT_EQ(7400u + 250u * 2u + 2u * 3u + 11u, core->unicastLocators.locator[0].port);
    EXPECT_EQ(0, core->multicastLocators.count);

    transports.failAll();
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, convert());
    EXPECT_TRUE(log.contains("DDS_DataWriterQos_to_presentation_qosI:!determine unicast transport locators\n"))
        << log.text();
}

TEST_F(DataWriterQosConversion, WithoutTransportSettingsNoLocatorsAreMade)
{
    core->unicastLocators.count = 0;
    core->multicastLocators.count = 2;
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_EQ(0, core->unicastLocators.count);
    EXPECT_EQ(2, core->multicastLocators.count);
}

TEST_F(DataWriterQosConversion, EncapsulationsMergePerTransportAndNeedTheTransports)
{
    ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&qos.encapsulation.value, 2, 2));
    for (DDS_Long i = 0; i < 2; ++i) {
        DDS_TransportEncapsulationSettings_t *setting =
            DDS_TransportEncapsulationSettingsSeq_get_reference(&qos.encapsulation.value, i);
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&setting->transports, 1, 1));
        *DDS_StringSeq_get_reference(&setting->transports, 0) = DDS_String_dup("udpv4");
        ASSERT_TRUE(DDS_EncapsulationIdSeq_ensure_length(&setting->encapsulations, 1, 1));
        *DDS_EncapsulationIdSeq_get_reference(&setting->encapsulations, 0) = (DDS_EncapsulationId_t)(i + 1);
    }
    {
        PolicyLogCapture log;
        EXPECT_NE(DDS_RETCODE_OK, convert());
        EXPECT_TRUE(log.contains("DDS_DataWriterQos_to_presentation_qosI:!determine enabled transport plugins\n"))
            << log.text();
    }
    FakeTransportConfigurator transports;
    transports.add("udpv4", 1, 96, {10});
    participant.configurator = transports.base;
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    ASSERT_EQ(1, core->encapsulation.length);
    EXPECT_EQ(2, core->encapsulation.elements[0].encapsulationCount);
    DDS_DataWriterQos_free_presentation_qos_arraysI(core.get());
    EXPECT_EQ(nullptr, core->encapsulation.elements);
    EXPECT_EQ(0, core->encapsulation.length);
}

TEST_F(DataWriterQosConversion, FreeingTheArraysEmptiesTheLists)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, "a.b", "c", DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&qos.data_tags, "tag", "value"));
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&qos.availability.required_matched_endpoint_groups, 1, 1));
    DDS_EndpointGroupSeq_get_reference(&qos.availability.required_matched_endpoint_groups, 0)->role_name =
        DDS_String_dup("group");
    ASSERT_TRUE(DDS_ChannelSettingsSeq_ensure_length(&qos.multi_channel.channels, 1, 1));
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_NE(nullptr, core->property.entries);
    EXPECT_NE(nullptr, core->data_tags.entries);
    EXPECT_NE(nullptr, core->availability.required_matched_endpoint_groups.groups);
    EXPECT_NE(nullptr, core->channels.elements);

    DDS_DataWriterQos_free_presentation_qos_arraysI(core.get());
    EXPECT_EQ(nullptr, core->property.entries);
    EXPECT_EQ(nullptr, core->data_tags.entries);
    EXPECT_EQ(nullptr, core->availability.required_matched_endpoint_groups.groups);
    EXPECT_EQ(nullptr, core->channels.elements);
    EXPECT_EQ(nullptr, core->encapsulation.elements);
}

TEST(DataWriterQosPresentationStorage, SetupLendsRoomAndCleanupReleasesIt)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    std::unique_ptr<PRESPsWriterQos> core(new PRESPsWriterQos());
    const DDS_EntityQosPresentationCapacity capacity = {64, 8, 512, 4, 256, 2, 100};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_setup_presentation_qosI(&qos, core.get(), &capacity));
    EXPECT_GE(core->user_data.maximum, 64);
    EXPECT_NE(nullptr, core->publication_name.name);
    EXPECT_NE(nullptr, core->publication_name.role_name);
    EXPECT_EQ(8, core->property.maximum);
    EXPECT_EQ(512, core->property.stringCapacity);
    EXPECT_EQ(4, core->data_tags.maximum);
    EXPECT_EQ(2, core->availability.required_matched_endpoint_groups.maximum);
    EXPECT_EQ(100, core->availability.required_matched_endpoint_groups.characterMaximum);

    DDS_DataWriterQos_cleanup_presentation_qosI(core.get());
    EXPECT_EQ(nullptr, core->data_tags.entries);
    EXPECT_EQ(nullptr, core->property.entries);
    EXPECT_EQ(nullptr, core->publication_name.name);
    EXPECT_EQ(nullptr, core->publication_name.role_name);
    EXPECT_EQ(nullptr, core->availability.required_matched_endpoint_groups.groups);
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosPresentationStorage, SetupStopsAtTheFirstFailure)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    std::unique_ptr<PRESPsWriterQos> core(new PRESPsWriterQos());
    const DDS_EntityQosPresentationCapacity capacity = {64, -1, 512, 4, 256, 2, 100};
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_DataWriterQos_setup_presentation_qosI(&qos, core.get(), &capacity));
    EXPECT_EQ(nullptr, core->data_tags.entries);
    EXPECT_EQ(nullptr, core->availability.required_matched_endpoint_groups.groups);
    DDS_DataWriterQos_cleanup_presentation_qosI(core.get());
    EXPECT_EQ(nullptr, core->publication_name.name);
    DDS_DataWriterQos_finalize(&qos);
}

} // namespace
