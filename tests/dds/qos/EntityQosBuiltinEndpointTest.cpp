#include <gtest/gtest.h>

#include <string>

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

struct EndpointRow {
    DDS_Boolean builtinFlag;
    DDS_Boolean restrictedFlag;
    DDS_UnsignedLong objectId;
    DDS_UnsignedLong entityId;
    DDS_EntityQosEndpointKind kind;
    DDS_UnsignedLong peer;
    const char *message; /* logged line, or null */
};

const EndpointRow kWriterRows[] = {
    {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0x201u, 0x000201C3u, DDS_ENTITY_QOS_USER_ENDPOINT, 0u, nullptr},
    {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE, 0u, 0xFF0202C3u, DDS_ENTITY_QOS_SECURE_VOLATILE_ENDPOINT, 0u, nullptr},
    {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0x201u, 0x000201C3u, DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT, 0x000201C4u,
     nullptr},
    {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0x100u, 0x000100C2u, DDS_ENTITY_QOS_REFUSED_ENDPOINT, 0u,
     "DDS_DataWriterQos_get_endpoint_kindI:unsupported spdp participant writer\n"},
    {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0x201u, 0x00020182u, DDS_ENTITY_QOS_REFUSED_ENDPOINT, 0u,
     "DDS_DataWriterQos_get_endpoint_kindI:unsupported locator ping writer\n"},
    {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, 0x201u, 0x12345678u, DDS_ENTITY_QOS_REFUSED_ENDPOINT, 0u,
     "DDS_DataWriterQos_get_endpoint_kindI:ERROR: Bad parameter: object-id\n"},
    /* With the restricted flag only object id 0x201 marks a builtin endpoint. */
    {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, 0x100u, 0x000100C2u, DDS_ENTITY_QOS_USER_ENDPOINT, 0u, nullptr},
};

TEST(EntityQosBuiltinEndpoint, WriterEndpoints)
{
    for (const EndpointRow &row : kWriterRows) {
        DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
        qos.protocol.builtin_channel_endpoint = row.builtinFlag;
        qos.protocol.vendor_specific_entity = row.restrictedFlag;
        qos.protocol.rtps_object_id = row.objectId;
        DDS_UnsignedLong peer = 0u;
        PolicyLogCapture log;
        EXPECT_EQ(row.kind, DDS_DataWriterQos_get_endpoint_kindI(&qos, row.entityId, &peer)) << std::hex << row.entityId;
        EXPECT_EQ(row.peer, peer);
        EXPECT_EQ(row.message == nullptr ? "" : row.message, log.text());
    }
}

TEST(EntityQosBuiltinEndpoint, ReaderEndpoints)
{
    struct Row {
        DDS_UnsignedLong entityId;
        DDS_EntityQosEndpointKind kind;
        DDS_UnsignedLong peer;
        const char *message;
    };
    const Row rows[] = {
        {0x000201C4u, DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT, 0x000201C3u, nullptr},
        {0x000100C7u, DDS_ENTITY_QOS_REFUSED_ENDPOINT, 0u,
         "DDS_DataReaderQos_get_endpoint_kindI:unsupported spdp participant reader\n"},
        {0x00020187u, DDS_ENTITY_QOS_REFUSED_ENDPOINT, 0u,
         "DDS_DataReaderQos_get_endpoint_kindI:unsupported locator ping reader\n"},
    };
    for (const Row &row : rows) {
        DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
        qos.protocol.builtin_channel_endpoint = DDS_BOOLEAN_TRUE;
        qos.protocol.rtps_object_id = 0x201u;
        DDS_UnsignedLong peer = 0u;
        PolicyLogCapture log;
        EXPECT_EQ(row.kind, DDS_DataReaderQos_get_endpoint_kindI(&qos, row.entityId, &peer));
        EXPECT_EQ(row.peer, peer);
        EXPECT_EQ(row.message == nullptr ? "" : row.message, log.text());
    }
    DDS_DataReaderQos user = DDS_DataReaderQos_INITIALIZER;
    EXPECT_EQ(DDS_ENTITY_QOS_SECURE_VOLATILE_ENDPOINT, DDS_DataReaderQos_get_endpoint_kindI(&user, 0xFF0202C4u, nullptr));
}

} // namespace
