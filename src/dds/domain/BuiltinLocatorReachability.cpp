#include <string.h>

#include "dds/domain/BuiltinChannelPlugin.h"
#include "dds/domain/BuiltinLocatorReachability.h"
#include "dds/domain/BuiltinLogI.h"
#include "osapi/Heap.h"
#include "pres/common/Common.h"
#include "pres/common/Sequence.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_Boolean DDS_LocatorReachabilityData_initialize_ex(DDS_LocatorReachabilityData *self, DDS_Boolean allocatePointers,
                                                      DDS_Boolean allocateMemory)
{
    if (self == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!allocateMemory) {
        return DDS_LocatorSeq_set_length(&self->locator_list, 0);
    }
    const DDS_ElementAllocationParams_t params = {allocatePointers, DDS_BOOLEAN_FALSE, allocateMemory};
    DDS_LocatorSeq_initialize(&self->locator_list);
    DDS_LocatorSeq_set_element_allocation_params(&self->locator_list, &params);
    return DDS_LocatorSeq_set_maximum(&self->locator_list, 0);
}

DDS_Boolean DDS_LocatorReachabilityData_initialize(DDS_LocatorReachabilityData *self)
{
    return DDS_LocatorReachabilityData_initialize_ex(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
}

void DDS_LocatorReachabilityData_finalize(DDS_LocatorReachabilityData *self)
{
    if (self == nullptr) {
        return;
    }
    const DDS_ElementDeallocationParams_t params = DDS_ELEMENT_DEALLOCATION_PARAMS_DEFAULT;
    DDS_LocatorSeq_set_element_deallocation_params(&self->locator_list, &params);
    DDS_LocatorSeq_finalize(&self->locator_list);
}

DDS_ServiceRequest *DDS_LocatorReachabilityPlugin_create_sample(const uint32_t participantGuid[4])
{
    static const uint32_t zero[4] = {0, 0, 0, 0};
    if (memcmp(participantGuid, zero, sizeof(zero)) == 0) {
        /* The ping channel still reports, so the request is made all the same. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "unexpected invalid participant guid");
    }
    DDS_ServiceRequest *request = nullptr;
    if (QELOsapiHeap_allocateStructure(&request, struct DDS_ServiceRequest) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_CREATE_s, "DDS_ServiceRequest");
        return nullptr;
    }
    request->service_id = DDS_SERVICE_ID_LOCATOR_REACHABILITY;
    PRESCommon_guidToNetworkOrder(request->instance_id.value, participantGuid);
    DDS_OctetSeq_initialize(&request->request_body);
    if (!DDS_OctetSeq_set_maximum(&request->request_body, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_INIT_s, "request_body");
        QELOsapiHeap_freeStructure(request);
        return nullptr;
    }
    return request;
}

DDS_Boolean DDS_LocatorReachabilityPlugin_delete_sample(DDS_ServiceRequest *request)
{
    if (request == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_finalize(&request->request_body)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_INIT_s, "request_body");
    }
    QELOsapiHeap_freeStructure(request);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(const DDS_LocatorReachabilityData *data,
                                                                            DDS_OctetSeq *octets)
{
    uint32_t length = 0;
    if (!DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer(nullptr, &length, data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "get serialized length of the LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_OctetSeq_ensure_length(octets, (DDS_Long)length, (DDS_Long)length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s,
                "ensure length for OctetSeq for LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_LocatorReachabilityDataPlugin_serialize_to_cdr_buffer((char *)DDS_OctetSeq_get_contiguous_bufferI(octets),
                                                                   &length, data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "serialize the LocatorReachabilityData");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_LocatorReachabilityDataHelper_locator_reachability_from_octet_seq(DDS_LocatorReachabilityData *data,
                                                                                  DDS_OctetSeq *octets)
{
    if (!DDS_LocatorReachabilityDataPlugin_deserialize_from_cdr_buffer(
            data, (const char *)DDS_OctetSeq_get_contiguous_bufferI(octets),
            (uint32_t)DDS_OctetSeq_get_length(octets))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "deserialize LocatorReachabilityData from cdr buffer");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_LocatorReachabilityPlugin_transform_sample_from_pres(DDS_ServiceRequest *request,
                                                                     const REDAInlineList *locatorList)
{
    DDS_LocatorReachabilityData data;
    if (!DDS_LocatorReachabilityData_initialize(&data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "LocatorReachabilityData");
        DDS_LocatorReachabilityData_finalize(&data);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long count = REDAInlineList_getSize(locatorList);
    DDS_Boolean ok = DDS_LocatorSeq_ensure_length(&data.locator_list, count, count);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s,
                "ensure length for LocatorSeq for the provided locator list");
    }
    DDS_Long i = 0;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(locatorList); ok && node != nullptr && i < count;
         node = REDAInlineListNode_getNext(node), ++i) {
        const DDS_LocatorReachabilityPresNode *from = (const DDS_LocatorReachabilityPresNode *)node;
        DDS_Locator_t *to = DDS_LocatorSeq_get_reference(&data.locator_list, i);
        to->kind = from->kind;
        to->port = from->port;
        memcpy(to->address, from->address, sizeof(to->address));
    }
    if (ok && !DDS_LocatorReachabilityHelper_locator_reachability_to_octet_seq(&data, &request->request_body)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "serialize the LocatorReachabilityData");
        ok = DDS_BOOLEAN_FALSE;
    }
    DDS_LocatorReachabilityData_finalize(&data);
    return ok;
}

DDS_Boolean DDS_LocatorReachabilityPlugin_transform_sample_to_pres(DDS_LocatorReachabilityPresSample *sample,
                                                                   REDAFastBufferPool *nodePool,
                                                                   const DDS_ServiceRequest *request)
{
    PRESCommon_guidFromNetworkOrder(sample->participantGuid, request->instance_id.value);
    DDS_LocatorReachabilityData data;
    if (!DDS_LocatorReachabilityData_initialize(&data)) {
        DDS_LocatorReachabilityData_finalize(&data);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_LocatorReachabilityDataHelper_locator_reachability_from_octet_seq(
            &data, (DDS_OctetSeq *)&request->request_body)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "deserialize the LocatorReachabilityData");
        DDS_LocatorReachabilityData_finalize(&data);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean ok = DDS_BOOLEAN_TRUE;
    for (DDS_Long i = 0; i < DDS_LocatorSeq_get_length(&data.locator_list); ++i) {
        DDS_LocatorReachabilityPresNode *node = (DDS_LocatorReachabilityPresNode *)REDAFastBufferPool_getBuffer(
            nodePool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_GET_s, "locator node buffer");
            ok = DDS_BOOLEAN_FALSE;
            break;
        }
        memset(node, 0, sizeof(*node));
        const DDS_Locator_t *from = DDS_LocatorSeq_get_reference(&data.locator_list, i);
        node->kind = from->kind;
        node->port = from->port;
        memcpy(node->address, from->address, sizeof(node->address));
        REDAInlineList_addNodeToFrontEA(&sample->locatorList, &node->node);
    }
    DDS_LocatorReachabilityData_finalize(&data);
    return ok;
}

DDS_Boolean DDS_LocatorReachabilityPlugin_return_pres_sample_loan(DDS_LocatorReachabilityPresSample *sample,
                                                                  REDAFastBufferPool *nodePool)
{
    REDAInlineListNode *node = REDAInlineList_getFirst(&sample->locatorList);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(nodePool, node);
        node = next;
    }
    return DDS_BOOLEAN_TRUE;
}
