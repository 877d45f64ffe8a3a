#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/EntityQosParticipantStandIns.h"
#include "dds/qos/EntityQosPresentationStandIns.h"
#include "dds/qos/FakeTransportConfigurator.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/PresentationEndpointQos.h"

namespace {

const DDS_UnsignedLong USER_READER_ID = 0x00000107u;

class DataReaderQosConversion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&qos));
        DDS_TransportMulticastQosPolicy_initialize(&scratch);
        core->endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
    }
    void TearDown() override
    {
        DDS_DataReaderQos_free_presentation_qos_arraysI(core.get());
        DDS_TransportMulticastQosPolicy_finalize(&scratch);
        DDS_DataReaderQos_finalize(&qos);
    }
    DDS_ReturnCode_t convert(DDS_UnsignedLong entityId = USER_READER_ID, DDS_DomainParticipant *handle = nullptr)
    {
        return DDS_DataReaderQos_to_presentation_qos(&qos, &scratch, core.get(), "Square", handle ? handle : limits.handle(),
                                                     entityId, nullptr);
    }
    void setFirstMulticastAddress(const char *address, DDS_Long port)
    {
        ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 1, 1));
        DDS_TransportMulticastSettings_t *first = DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0);
        DDS_String_replace(&first->receive_address, address);
        first->receive_port = port;
    }

    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    DDS_TransportMulticastQosPolicy scratch;
    std::unique_ptr<PRESPsReaderQos> core{new PRESPsReaderQos()};
    EntityQosStandInLimits limits;
    EntityQosPresentationParticipant participant;
};

TEST_F(DataReaderQosConversion, DefaultQosConverts)
{
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_EQ(7, core->serviceId);
    EXPECT_EQ(PRES_ENDPOINT_KIND_FLAG_USER, core->endpointKindFlags);
    EXPECT_EQ(0, core->builtinMarker);
    EXPECT_EQ(PRES_RELIABILITY_BEST_EFFORT, core->reliability.kind);
    EXPECT_EQ(30, core->destination_order.source_timestamp_tolerance.sec);
    EXPECT_EQ(DDS_LENGTH_UNLIMITED, core->maxSamplesPerRemoteWriter);
    EXPECT_EQ(2, core->reader_resource_limits.initial_remote_writers);
    EXPECT_EQ(0, core->unicastLocators.count);
    EXPECT_EQ(0, core->multicastLocators.count);
    EXPECT_EQ(nullptr, core->subscription_name.name);
    ASSERT_EQ(1, core->representation.length);
    EXPECT_EQ(DDS_XCDR_DATA_REPRESENTATION, core->representation.value[0]);
    EXPECT_EQ(1, participant.indexPreparations);
}

TEST_F(DataReaderQosConversion, ConvertsWithoutAParticipant)
{
    core->serviceId = 5;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_to_presentation_qos(&qos, &scratch, core.get(), "Square", nullptr,
                                                                    USER_READER_ID, nullptr));
    EXPECT_EQ(0, core->serviceId);
    EXPECT_EQ(0, participant.indexPreparations);

    /* An automatic multicast address needs the participant's mapping. */
    setFirstMulticastAddress("AUTOMATIC", 7777);
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_DataReaderQos_to_presentation_qos(&qos, &scratch, core.get(), "Square", nullptr,
                                                                    USER_READER_ID, nullptr));
    EXPECT_TRUE(log.contains("!determine multicast transport locators\n")) << log.text();
}

TEST_F(DataReaderQosConversion, IsolatedReaderIsBestEffortWithoutAcknowledgments)
{
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, core->reliability.kind);
    EXPECT_NE(0, core->reliability.acknowledgment_mode);

    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_reader.is_isolated",
                                                                         "YES", DDS_BOOLEAN_FALSE));
    DDS_DataReaderQos_free_presentation_qos_arraysI(core.get());
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_EQ(PRES_RELIABILITY_BEST_EFFORT, core->reliability.kind);
    EXPECT_EQ(0, core->reliability.acknowledgment_mode);
}

TEST_F(DataReaderQosConversion, BuiltinEndpointsByEntityId)
{
    struct Row {
        DDS_Boolean markedBuiltin;
        DDS_UnsignedLong entityId;
        DDS_ReturnCode_t result;
        const char *message;
        uint32_t flags;
        int32_t marker;
        uint32_t peer;
    };
    const Row rows[] = {
        {DDS_BOOLEAN_TRUE, 0x000201C4u, DDS_RETCODE_OK, nullptr, 0x2u, 1, 0x000201C3u},
        {DDS_BOOLEAN_TRUE, 0x000100C7u, DDS_RETCODE_ERROR, "unsupported spdp participant reader\n", 0x2u, 1, 0u},
        {DDS_BOOLEAN_TRUE, 0x00020187u, DDS_RETCODE_ERROR, "unsupported locator ping reader\n", 0x2u, 1, 0u},
        {DDS_BOOLEAN_TRUE, 0x00000107u, DDS_RETCODE_ERROR, "ERROR: Bad parameter: object-id\n", 0x2u, 1, 0u},
        {DDS_BOOLEAN_FALSE, 0xFF0202C4u, DDS_RETCODE_OK, nullptr, 0x1u, 1, 0u},
    };
    for (const Row &row : rows) {
        *core = PRESPsReaderQos();
        core->endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        qos.protocol.builtin_channel_endpoint = row.markedBuiltin;
        qos.protocol.rtps_object_id = 0x201u;
        PolicyLogCapture log;
        EXPECT_EQ(row.result, convert(row.entityId)) << std::hex << row.entityId;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
        EXPECT_EQ(row.flags, core->endpointKindFlags) << std::hex << row.entityId;
        EXPECT_EQ(row.marker, core->builtinMarker) << std::hex << row.entityId;
        EXPECT_EQ(row.peer, core->peerEntityId) << std::hex << row.entityId;
        DDS_DataReaderQos_free_presentation_qos_arraysI(core.get());
    }
}

TEST_F(DataReaderQosConversion, FailingStepIsLoggedWithItsLabel)
{
    struct Row {
        void (*spoil)(DDS_DataReaderQos *qos);
        const char *label;
    };
    const Row rows[] = {
        {[](DDS_DataReaderQos *q) { q->durability.kind = (DDS_DurabilityQosPolicyKind)9; }, "durability"},
        {[](DDS_DataReaderQos *q) { q->reliability.kind = (DDS_ReliabilityQosPolicyKind)7; }, "reliability"},
        {[](DDS_DataReaderQos *q) { q->destination_order.kind = (DDS_DestinationOrderQosPolicyKind)6; },
         "destination_order"},
        {[](DDS_DataReaderQos *q) { ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&q->representation.value, 5, 5)); },
         "data representation"},
    };
    for (const Row &row : rows) {
        DDS_DataReaderQos spoiled = DDS_DataReaderQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&spoiled));
        row.spoil(&spoiled);
        PolicyLogCapture log;
        EXPECT_NE(DDS_RETCODE_OK, DDS_DataReaderQos_to_presentation_qos(&spoiled, &scratch, core.get(), "Square",
                                                                        limits.handle(), USER_READER_ID, nullptr));
        EXPECT_TRUE(log.contains(std::string("DDS_DataReaderQos_to_presentation_qos:ERROR: Failed to set ") + row.label +
                                 "\n"))
            << log.text();
        DDS_DataReaderQos_free_presentation_qos_arraysI(core.get());
        DDS_DataReaderQos_finalize(&spoiled);
    }
}

TEST_F(DataReaderQosConversion, AutomaticMulticastAddressComesFromTheParticipantMapping)
{
    FakeTransportConfigurator transports;
    transports.add("udpv4", 1, 96, {10});
    participant.configurator = transports.base;
    ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&participant.qos.multicast_mapping.value, 1, 1));
    DDS_TransportMulticastMapping_t *entry =
        DDS_TransportMulticastMappingSeq_get_reference(&participant.qos.multicast_mapping.value, 0);
    entry->addresses = DDS_String_dup("239.255.100.1");
    entry->topic_expression = DDS_String_dup("Sq*");
    setFirstMulticastAddress("AUTOMATIC", 7777);

    ASSERT_EQ(DDS_RETCODE_OK, convert());
    ASSERT_EQ(1, core->multicastLocators.count);
    EXPECT_EQ(7777u, core->multicastLocators.locator[0].port);
    static const uint8_t MAPPED[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 239, 255, 100, 1};
    EXPECT_EQ(0, memcmp(MAPPED, core->multicastLocators.locator[0].address, 16));
}

TEST_F(DataReaderQosConversion, MulticastFailuresEndTheConversion)
{
    setFirstMulticastAddress("AUTOMATIC", 7777);
    participant.getQosResult = DDS_RETCODE_ERROR;
    {
        PolicyLogCapture log;
        EXPECT_NE(DDS_RETCODE_OK, convert());
        EXPECT_TRUE(log.contains("DDS_DataReaderQos_to_presentation_qos:!determine multicast transport locators\n"))
            << log.text();
    }
    DDS_DataReaderQos_free_presentation_qos_arraysI(core.get());

    /* A written address needs no mapping, but its transports must make locators of it. */
    FakeTransportConfigurator transports;
    transports.add("udpv4", 1, 96, {10});
    transports.failAll();
    participant.configurator = transports.base;
    setFirstMulticastAddress("239.1.1.1", 7777);
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, convert());
    EXPECT_TRUE(log.contains("DDS_DataReaderQos_to_presentation_qos:!determine multicast transport locators\n"))
        << log.text();
}

TEST_F(DataReaderQosConversion, EncapsulationsAreAddedToTheReaderLocators)
{
    ASSERT_TRUE(DDS_TransportEncapsulationSettingsSeq_ensure_length(&qos.encapsulation.value, 1, 1));
    DDS_TransportEncapsulationSettings_t *setting =
        DDS_TransportEncapsulationSettingsSeq_get_reference(&qos.encapsulation.value, 0);
    ASSERT_TRUE(DDS_EncapsulationIdSeq_ensure_length(&setting->encapsulations, 1, 1));
    *DDS_EncapsulationIdSeq_get_reference(&setting->encapsulations, 0) = (DDS_EncapsulationId_t)7;
    {
        PolicyLogCapture log;
        EXPECT_NE(DDS_RETCODE_OK, convert());
        EXPECT_TRUE(log.contains("DDS_DataReaderQos_to_presentation_qos:!determine enabled transport plugins\n"))
            << log.text();
    }
    FakeTransportConfigurator transports;
    transports.add("udpv4", 1, 96, {10});
    participant.configurator = transports.base;
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    ASSERT_EQ(1, core->unicastLocators.count);
    ASSERT_EQ(1, core->unicastLocators.locator[0].encapsulationCount);
    EXPECT_EQ(7, core->unicastLocators.locator[0].encapsulations[0]);
}

TEST_F(DataReaderQosConversion, FreeingTheArraysEmptiesTheLists)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, "a.b", "c", DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataTagQosPolicyHelper_add_tag(&qos.data_tags, "tag", "value"));
    ASSERT_TRUE(DDS_EndpointGroupSeq_ensure_length(&qos.availability.required_matched_endpoint_groups, 1, 1));
    DDS_EndpointGroupSeq_get_reference(&qos.availability.required_matched_endpoint_groups, 0)->role_name =
        DDS_String_dup("group");
    ASSERT_EQ(DDS_RETCODE_OK, convert());
    EXPECT_NE(nullptr, core->property.entries);
    EXPECT_NE(nullptr, core->data_tags.entries);
    EXPECT_NE(nullptr, core->availability.required_matched_endpoint_groups.groups);

    DDS_DataReaderQos_free_presentation_qos_arraysI(core.get());
    EXPECT_EQ(nullptr, core->property.entries);
    EXPECT_EQ(nullptr, core->data_tags.entries);
    EXPECT_EQ(nullptr, core->availability.required_matched_endpoint_groups.groups);
}

TEST(DataReaderQosPresentationStorage, SetupLendsRoomAndCleanupReleasesIt)
{
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    std::unique_ptr<PRESPsReaderQos> core(new PRESPsReaderQos());
    const DDS_EntityQosPresentationCapacity capacity = {64, 8, 512, 4, 256, 2, 100};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_setup_presentation_qosI(&qos, core.get(), &capacity));
    EXPECT_GE(core->user_data.maximum, 64);
    EXPECT_EQ(2, core->availability.required_matched_endpoint_groups.maximum);
    EXPECT_NE(nullptr, core->subscription_name.name);
    EXPECT_EQ(8, core->property.maximum);
    EXPECT_EQ(4, core->data_tags.maximum);

    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_cleanup_presentation_qosI(core.get()));
    EXPECT_EQ(nullptr, core->availability.required_matched_endpoint_groups.groups);
    EXPECT_EQ(nullptr, core->subscription_name.name);
    EXPECT_EQ(nullptr, core->property.entries);
    EXPECT_EQ(nullptr, core->data_tags.entries);
    DDS_DataReaderQos_finalize(&qos);
}

TEST(DataReaderQosPresentationStorage, SetupStopsAtTheFirstFailure)
{
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    std::unique_ptr<PRESPsReaderQos> core(new PRESPsReaderQos());
    /* The group room fails before the names and lists are made. */
    const DDS_EntityQosPresentationCapacity capacity = {64, 8, 512, 4, 256, 0x7FFFFFFF, 0x7FFFFFFF};
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_DataReaderQos_setup_presentation_qosI(&qos, core.get(), &capacity));
    EXPECT_EQ(nullptr, core->subscription_name.name);
    EXPECT_EQ(nullptr, core->property.entries);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_cleanup_presentation_qosI(core.get()));
    DDS_DataReaderQos_finalize(&qos);
}

} // namespace
