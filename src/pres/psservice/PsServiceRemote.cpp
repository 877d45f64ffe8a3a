#include <stddef.h>
#include <string.h>

#include <initializer_list>

#include "osapi/Heap.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceLocatorFilter.h"
#include "pres/psservice/PsServiceRemote.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

int psRemoteSigned(int32_t left, int32_t right)
{
    return left > right ? 1 : (left < right ? -1 : 0);
}

int psRemoteUnsigned(uint32_t left, uint32_t right)
{
    return left > right ? 1 : (left < right ? -1 : 0);
}

int psRemoteTime(const QELNtpTime &left, const QELNtpTime &right)
{
    const int order = psRemoteSigned(left.sec, right.sec);
    return order != 0 ? order : psRemoteUnsigned(left.frac, right.frac);
}

int psRemoteWords(const uint32_t *left, const uint32_t *right, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const int order = psRemoteUnsigned(left[i], right[i]);
        if (order != 0) {
            return order;
        }
    }
    return 0;
}

int psRemoteLiveliness(const PRESLivelinessQosPolicy &left, const PRESLivelinessQosPolicy &right)
{
    int order = psRemoteSigned(left.kind, right.kind);
    if (order == 0) {
        order = psRemoteTime(left.lease_duration, right.lease_duration);
    }
    return order != 0 ? order : psRemoteSigned(left.assertions_per_lease_duration, right.assertions_per_lease_duration);
}

int psRemotePresentation(const PRESPresentationQosPolicy &left, const PRESPresentationQosPolicy &right)
{
    int order = psRemoteSigned(left.access_scope, right.access_scope);
    if (order == 0) {
        order = psRemoteSigned(left.coherent_access, right.coherent_access);
    }
    return order != 0 ? order : psRemoteSigned(left.ordered_access, right.ordered_access);
}

int psRemoteDestinationOrder(const PRESDestinationOrderQosPolicy &left, const PRESDestinationOrderQosPolicy &right)
{
    int order = psRemoteSigned(left.kind, right.kind);
    if (order == 0) {
        order = psRemoteSigned(left.scope, right.scope);
    }
    return order != 0 ? order : psRemoteTime(left.source_timestamp_tolerance, right.source_timestamp_tolerance);
}

int psRemoteVersions(uint16_t leftProtocol, uint16_t rightProtocol, uint16_t leftVendor, uint16_t rightVendor,
                     const PRESProductVersion &leftProduct, const PRESProductVersion &rightProduct)
{
    int order = psRemoteUnsigned(leftProtocol, rightProtocol);
    if (order == 0) {
        order = psRemoteUnsigned(leftVendor, rightVendor);
    }
    const uint8_t *l = &leftProduct.major;
    const uint8_t *r = &rightProduct.major;
    for (int i = 0; order == 0 && i < 4; ++i) {
        order = psRemoteUnsigned(l[i], r[i]);
    }
    return order;
}

/* A mask takes part only when one side says it is valid; the second only after the first found no difference. */
int psRemoteSecurityInfo(const PRESPsServiceEndpointSecurityInfo &left, const PRESPsServiceEndpointSecurityInfo &right)
{
    const uint32_t valid = PRES_PS_SERVICE_SECURITY_INFO_VALID;
    if (((left.endpointAttributes | right.endpointAttributes) & valid) != 0) {
        const int order = psRemoteUnsigned(left.endpointAttributes, right.endpointAttributes);
        if (order != 0) {
            return order;
        }
    }
    if (((left.pluginEndpointAttributes | right.pluginEndpointAttributes) & valid) != 0) {
        return psRemoteUnsigned(left.pluginEndpointAttributes, right.pluginEndpointAttributes);
    }
    return 0;
}

int psRemoteDurabilityService(const PRESDurabilityServiceQosPolicy &left, const PRESDurabilityServiceQosPolicy &right)
{
    int order = psRemoteTime(left.service_cleanup_delay, right.service_cleanup_delay);
    const int32_t *l = &left.history.kind;
    const int32_t *r = &right.history.kind;
    const int32_t words =
        (int32_t)((sizeof(left) - offsetof(PRESDurabilityServiceQosPolicy, history)) / sizeof(int32_t));
    for (int32_t i = 0; order == 0 && i < words; ++i) {
        order = psRemoteSigned(l[i], r[i]);
    }
    return order;
}

void psRemoteReturnNames(PRESPsService *self, int32_t pool, PRESEntityNameQosPolicy *names)
{
    PRESPsService_returnNameI(self, pool, &names->name);
    PRESPsService_returnNameI(self, pool, &names->role_name);
}

/* The fields both descriptions begin with, in their order. */
template <typename RO>
int psRemoteCompareHead(const RO &a, const RO &b)
{
    int order = REDAWeakReference_compare(&a.topicType, &b.topicType);
    if (order == 0 && (order = psRemoteSigned(a.reliable, b.reliable)) == 0 &&
        (order = psRemoteTime(a.maxBlockingTime, b.maxBlockingTime)) == 0) {
        order = psRemoteSigned(a.acknowledgmentKind, b.acknowledgmentKind);
    }
    return order;
}

/* From ownership to the virtual GUID both descriptions agree. */
template <typename RO>
int psRemoteCompareMiddle(const RO &a, const RO &b)
{
    int order = psRemoteSigned(a.ownershipKind, b.ownershipKind);
    if (order == 0 && (order = psRemotePresentation(a.presentation, b.presentation)) == 0 &&
        (order = psRemoteDestinationOrder(a.destinationOrder, b.destinationOrder)) == 0 &&
        (order = psRemoteSigned(a.groupEntityId, b.groupEntityId)) == 0 &&
        (order = psRemoteSigned(a.serviceKind, b.serviceKind)) == 0) {
        order = psRemoteWords(a.virtualGuid, b.virtualGuid, 4);
    }
    return order;
}

} // namespace

int PRESPsServiceRemoteWriterRO_compare(const void *left, const void *right)
{
    const PRESPsServiceRemoteWriterRO &a = *(const PRESPsServiceRemoteWriterRO *)left;
    const PRESPsServiceRemoteWriterRO &b = *(const PRESPsServiceRemoteWriterRO *)right;
    int order = psRemoteCompareHead(a, b);
    if (order == 0 && (order = psRemoteSigned(a.sendQueueSize, b.sendQueueSize)) == 0 &&
        (order = psRemoteSigned(a.maxSerializedTypeSize, b.maxSerializedTypeSize)) == 0 &&
        (order = psRemoteLiveliness(a.liveliness, b.liveliness)) == 0 &&
        (order = psRemoteSigned(a.durability.kind, b.durability.kind)) == 0 &&
        (order = psRemoteSigned(a.durability.direct_communication, b.durability.direct_communication)) == 0 &&
        (order = psRemoteDurabilityService(a.durabilityService, b.durabilityService)) == 0 &&
        (order = psRemoteCompareMiddle(a, b)) == 0 &&
        (order = psRemoteWords(a.groupVirtualGuid, b.groupVirtualGuid, 4)) == 0 &&
        (order = psRemoteVersions(a.protocolVersion, b.protocolVersion, a.vendorId, b.vendorId, a.productVersion,
                                  b.productVersion)) == 0 &&
        (order = psRemoteWords(a.furtherWords, b.furtherWords, 2)) == 0 &&
        (order = psRemoteSecurityInfo(a.securityInfo, b.securityInfo)) == 0 &&
        (order = PRESEntityNameQosPolicy_compare(&a.publicationName, &b.publicationName)) == 0) {
        order = PRESDataTagQosPolicy_compare(&a.dataTags, &b.dataTags);
    }
    return order;
}

int PRESPsServiceRemoteReaderRO_compare(const void *left, const void *right)
{
    const PRESPsServiceRemoteReaderRO &a = *(const PRESPsServiceRemoteReaderRO *)left;
    const PRESPsServiceRemoteReaderRO &b = *(const PRESPsServiceRemoteReaderRO *)right;
    const PRESTypeConsistencyEnforcementQosPolicy &ta = a.typeConsistency;
    const PRESTypeConsistencyEnforcementQosPolicy &tb = b.typeConsistency;
    const DDS_Boolean flagsA[6] = {ta.ignore_sequence_bounds, ta.ignore_string_bounds,  ta.ignore_member_names,
                                   ta.prevent_type_widening,  ta.force_type_validation, ta.ignore_enum_literal_names};
    const DDS_Boolean flagsB[6] = {tb.ignore_sequence_bounds, tb.ignore_string_bounds,  tb.ignore_member_names,
                                   tb.prevent_type_widening,  tb.force_type_validation, tb.ignore_enum_literal_names};
    int order = psRemoteCompareHead(a, b);
    if (order == 0 && (order = psRemoteSigned(a.receiveQueueSize, b.receiveQueueSize)) == 0 &&
        (order = psRemoteLiveliness(a.liveliness, b.liveliness)) == 0 &&
        (order = psRemoteSigned(a.durability.kind, b.durability.kind)) == 0 &&
        (order = psRemoteSigned(a.durability.direct_communication, b.durability.direct_communication)) == 0 &&
        (order = psRemoteCompareMiddle(a, b)) == 0 &&
        (order = psRemoteVersions(a.protocolVersion, b.protocolVersion, a.vendorId, b.vendorId, a.productVersion,
                                  b.productVersion)) == 0 &&
        (order = psRemoteSecurityInfo(a.securityInfo, b.securityInfo)) == 0 &&
        (order = psRemoteSigned(ta.kind, tb.kind)) == 0) {
        for (int i = 0; order == 0 && i < 6; ++i) {
            order = psRemoteUnsigned(flagsA[i], flagsB[i]);
        }
        if (order == 0 && (order = PRESEntityNameQosPolicy_compare(&a.subscriptionName, &b.subscriptionName)) == 0) {
            order = PRESDataTagQosPolicy_compare(&a.dataTags, &b.dataTags);
        }
    }
    return order;
}

bool PRESPsServiceRemoteWriter_isTopicQueryChannel(const PRESPsServiceRemoteWriterRO *ro,
                                                   const PRESPsServiceRemoteWriterRW *rw, int32_t channel)
{
    if (ro->topicQueryChannels == 0) {
        return false;
    }
    const int32_t filters = rw->locatorFilters.count;
    return channel >= (filters > 0 ? filters : 1);
}

void PRESPsServiceRemoteWriterRO_returnBuffers(PRESPsServiceRemoteWriterRO *area, PRESPsService *service)
{
    psRemoteReturnNames(service, PRES_PS_SERVICE_POOL_REMOTE_WRITER_PUBLICATION_NAME, &area->publicationName);
    PRESPsService_returnListI(service, PRES_PS_SERVICE_POOL_REMOTE_WRITER_DATA_TAG, &area->dataTags);
}

void PRESPsServiceRemoteReaderRO_returnBuffers(PRESPsServiceRemoteReaderRO *area, PRESPsService *service)
{
    psRemoteReturnNames(service, PRES_PS_SERVICE_POOL_REMOTE_READER_SUBSCRIPTION_NAME, &area->subscriptionName);
    PRESPsService_returnListI(service, PRES_PS_SERVICE_POOL_REMOTE_READER_DATA_TAG, &area->dataTags);
}

void PRESPsService_remoteWriterTableRecordFinalize(void *service, void *, void *readOnlyArea, void *readWriteArea,
                                                   REDAWorker *)
{
    PRESPsService *self = (PRESPsService *)service;
    PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)readWriteArea;
    if (rw != nullptr) {
        PRESPsService_returnOctetsI(self, PRES_PS_SERVICE_POOL_REMOTE_WRITER_USER_DATA, &rw->userData);
        PRESPsService_returnOctetsI(self, PRES_PS_SERVICE_POOL_REMOTE_WRITER_GROUP_DATA, &rw->groupData);
        PRESPsService_returnOctetsI(self, PRES_PS_SERVICE_POOL_REMOTE_WRITER_TOPIC_DATA, &rw->topicData);
        PRESPsService_returnListI(self, PRES_PS_SERVICE_POOL_REMOTE_WRITER_PROPERTY, &rw->property);
        PRESLocatorFilterQosPolicy_returnBuffer(&rw->locatorFilters,
                                                self->pools[PRES_PS_SERVICE_POOL_WRITER_LOCATOR_FILTER_PROPERTY]);
        /* Lists of at most one entry live in the record itself; only longer ones were allocated. */
        for (REDASequenceNumber **array : {&rw->sequenceNumbers, &rw->secondSequenceNumbers}) {
            if (*array != nullptr && (*array < rw->inlineSequenceNumbers || *array >= rw->inlineSequenceNumbers + 2)) {
                QELOsapiHeap_freeArray(*array);
            }
            *array = nullptr;
        }
    }
    if (readOnlyArea != nullptr) {
        PRESPsServiceRemoteWriterRO_returnBuffers((PRESPsServiceRemoteWriterRO *)readOnlyArea, self);
    }
}

void PRESPsService_remoteReaderTableRecordFinalize(void *service, void *, void *readOnlyArea, void *readWriteArea,
                                                   REDAWorker *)
{
    PRESPsService *self = (PRESPsService *)service;
    PRESPsServiceRemoteReaderRW *rw = (PRESPsServiceRemoteReaderRW *)readWriteArea;
    if (rw != nullptr) {
        PRESPsService_returnOctetsI(self, PRES_PS_SERVICE_POOL_REMOTE_READER_USER_DATA, &rw->userData);
        PRESPsService_returnOctetsI(self, PRES_PS_SERVICE_POOL_REMOTE_READER_GROUP_DATA, &rw->groupData);
        PRESPsService_returnOctetsI(self, PRES_PS_SERVICE_POOL_REMOTE_READER_TOPIC_DATA, &rw->topicData);
        PRESPsService_returnListI(self, PRES_PS_SERVICE_POOL_REMOTE_READER_PROPERTY, &rw->property);
        REDAFastBufferPool *filterProperties = self->pools[PRES_PS_SERVICE_POOL_READER_FILTER_PROPERTY];
        if (rw->contentFilterProperty.buffer != nullptr && filterProperties != nullptr) {
            REDAFastBufferPool_returnBuffer(filterProperties, rw->contentFilterProperty.buffer);
        }
        rw->contentFilterProperty.buffer = nullptr;
    }
    if (readOnlyArea != nullptr) {
        PRESPsServiceRemoteReaderRO_returnBuffers((PRESPsServiceRemoteReaderRO *)readOnlyArea, self);
    }
}

int PRESPsServiceMatchRO_compare(const void *left, const void *right)
{
    const PRESPsServiceMatchRO &a = *(const PRESPsServiceMatchRO *)left;
    const PRESPsServiceMatchRO &b = *(const PRESPsServiceMatchRO *)right;
    int order = REDAWeakReference_compare(&a.localEndpoint, &b.localEndpoint);
    if (order == 0 && (order = REDAWeakReference_compare(&a.remoteEndpoint, &b.remoteEndpoint)) == 0) {
        order = psRemoteSigned(a.topicQuerySession, b.topicQuerySession);
    }
    return order;
}

static_assert(sizeof(PRESPsServiceMatchKey) == 20, "the match tables' five-word key");

void PRESPsServiceRemoteLocatorSeq_copyToPolicy(PRESLocatorQosPolicy *out, const PRESPsServiceRemoteLocatorSeq *list)
{
    out->count = 0;
    for (int32_t i = 0; list != nullptr && list->buffer != nullptr && i < list->length && i < PRES_LOCATOR_LIST_MAX;
         ++i) {
        out->locator[out->count++] = list->buffer[i].locator;
    }
}
