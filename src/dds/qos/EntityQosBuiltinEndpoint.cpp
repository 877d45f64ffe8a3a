#include "dds/qos/EntityQosBuiltinEndpoint.h"

#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/EntityQosCommon.h"

/* The builtin endpoints a writer's or reader's QoS may be for, and what becomes of each. */

struct DDS_EntityQosBuiltinEndpointRow {
    DDS_UnsignedLong entityId;
    DDS_EntityQosEndpointKind kind;
    const char *refusal; /* the "unsupported" text of a refused endpoint */
    DDS_UnsignedLong peerEntityId;
};

static const DDS_EntityQosBuiltinEndpointRow DDS_EntityQos_g_builtinWriters[] = {
    {DDS_ENTITY_ID_SPDP_PARTICIPANT_WRITER, DDS_ENTITY_QOS_REFUSED_ENDPOINT, "spdp participant writer", 0u},
    {DDS_ENTITY_ID_LOCATOR_PING_WRITER, DDS_ENTITY_QOS_REFUSED_ENDPOINT, "locator ping writer", 0u},
    {DDS_ENTITY_ID_STATELESS_MESSAGE_WRITER, DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT, nullptr,
     DDS_ENTITY_ID_STATELESS_MESSAGE_READER},
};

static const DDS_EntityQosBuiltinEndpointRow DDS_EntityQos_g_builtinReaders[] = {
    {DDS_ENTITY_ID_SPDP_PARTICIPANT_READER, DDS_ENTITY_QOS_REFUSED_ENDPOINT, "spdp participant reader", 0u},
    {DDS_ENTITY_ID_LOCATOR_PING_READER, DDS_ENTITY_QOS_REFUSED_ENDPOINT, "locator ping reader", 0u},
    {DDS_ENTITY_ID_STATELESS_MESSAGE_READER, DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT, nullptr,
     DDS_ENTITY_ID_STATELESS_MESSAGE_WRITER},
};

static DDS_EntityQosEndpointKind DDS_EntityQos_classifyEndpointI(const char *methodName, DDS_UnsignedLong submodule,
                                                                 DDS_Boolean marksBuiltin, DDS_UnsignedLong entityId,
                                                                 DDS_UnsignedLong secureVolatileId,
                                                                 const DDS_EntityQosBuiltinEndpointRow *rows,
                                                                 size_t count, DDS_UnsignedLong *peerEntityId)
{
    if (!marksBuiltin) {
        return entityId == secureVolatileId ? DDS_ENTITY_QOS_SECURE_VOLATILE_ENDPOINT : DDS_ENTITY_QOS_USER_ENDPOINT;
    }
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].entityId != entityId) {
            continue;
        }
        if (rows[i].kind == DDS_ENTITY_QOS_REFUSED_ENDPOINT) {
            QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_UNSUPPORTED_s,
                               rows[i].refusal);
        } else if (peerEntityId != nullptr) {
            *peerEntityId = rows[i].peerEntityId;
        }
        return rows[i].kind;
    }
    QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s,
                       "object-id");
    return DDS_ENTITY_QOS_REFUSED_ENDPOINT;
}

DDS_EntityQosEndpointKind DDS_DataWriterQos_get_endpoint_kindI(const DDS_DataWriterQos *self,
                                                               DDS_UnsignedLong entityId,
                                                               DDS_UnsignedLong *peerEntityId)
{
    return DDS_EntityQos_classifyEndpointI(
        __func__, DDS_SUBMODULE_MASK_PUBLICATION, DDS_DataWriterProtocolQosPolicy_is_special_object_idI(&self->protocol),
        entityId, DDS_ENTITY_ID_SECURE_VOLATILE_MESSAGE_WRITER, DDS_EntityQos_g_builtinWriters,
        sizeof(DDS_EntityQos_g_builtinWriters) / sizeof(DDS_EntityQos_g_builtinWriters[0]), peerEntityId);
}

DDS_EntityQosEndpointKind DDS_DataReaderQos_get_endpoint_kindI(const DDS_DataReaderQos *self,
                                                               DDS_UnsignedLong entityId,
                                                               DDS_UnsignedLong *peerEntityId)
{
    return DDS_EntityQos_classifyEndpointI(
        __func__, DDS_SUBMODULE_MASK_SUBSCRIPTION, DDS_DataReaderProtocolQosPolicy_is_special_object_idI(&self->protocol),
        entityId, DDS_ENTITY_ID_SECURE_VOLATILE_MESSAGE_READER, DDS_EntityQos_g_builtinReaders,
        sizeof(DDS_EntityQos_g_builtinReaders) / sizeof(DDS_EntityQos_g_builtinReaders[0]), peerEntityId);
}
