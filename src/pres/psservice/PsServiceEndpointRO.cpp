#include <string.h>

#include "dds/qos/PresentationIdentities.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

QELBool psEndpointROCopyFrom(PRESPsServiceEndpointRO *area, const PRESDataTagQosPolicy *tags,
                             const PRESPsServiceEndpointVersions *versions, QELBool shallow)
{
    area->protocolVersion = versions->protocolVersion;
    area->vendorId = versions->vendorId;
    area->productVersion = versions->productVersion;
    static const PRESDataTagQosPolicy kNoTags = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    const PRESDataTagQosPolicy *source = tags != nullptr ? tags : &kNoTags;
    if (shallow) {
        area->dataTags = *source;
        return QEL_TRUE;
    }
    if (!PRESDataTagQosPolicy_copy(&area->dataTags, source)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copyDataTagPolicy");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool psEndpointROCopyTo(const PRESPsServiceEndpointRO *area, uint16_t *protocolVersion, uint16_t *vendorId,
                           PRESProductVersion *productVersion, PRESDataTagQosPolicy *tags, QELBool shallow)
{
    *protocolVersion = area->protocolVersion;
    *vendorId = area->vendorId;
    *productVersion = area->productVersion;
    if (shallow) {
        *tags = area->dataTags;
        return QEL_TRUE;
    }
    if (tags->entries == nullptr) {
        return QEL_TRUE;
    }
    if (!PRESDataTagQosPolicy_copy(tags, &area->dataTags)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "copyDataTagPolicy");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

int psEndpointROCompareUnsigned(uint16_t left, uint16_t right)
{
    return left > right ? 1 : (left < right ? -1 : 0);
}

int psEndpointROCompare(const void *left, const void *right)
{
    const PRESPsServiceEndpointRO *a = (const PRESPsServiceEndpointRO *)left;
    const PRESPsServiceEndpointRO *b = (const PRESPsServiceEndpointRO *)right;
    int order = psEndpointROCompareUnsigned(a->protocolVersion, b->protocolVersion);
    const char *what = "protocol version";
    if (order == 0) {
        order = psEndpointROCompareUnsigned(a->vendorId, b->vendorId);
        what = "vendor ID";
    }
    if (order == 0) {
        order = PRESProductVersion_compare(&a->productVersion, &b->productVersion);
        what = "product version";
    }
    if (order == 0) {
        order = PRESDataTagQosPolicy_compare(&a->dataTags, &b->dataTags);
        what = "DataTagQosPolicy";
    }
    if (order != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_IMMUTABLE_s, what);
    }
    return order;
}

} // namespace

void PRESPsServiceEndpointVersions_fromParticipant(PRESPsServiceEndpointVersions *self,
                                                   const PRESParticipant *participant)
{
    const PRESParticipantProperty &p = participant->property;
    self->protocolVersion = p.protocolVersion;
    self->vendorId = p.vendorId;
    self->productVersion.major = (DDS_Octet)(p.productVersion >> 24);
    self->productVersion.minor = (DDS_Octet)(p.productVersion >> 16);
    self->productVersion.release = (DDS_Octet)(p.productVersion >> 8);
    self->productVersion.revision = (DDS_Octet)p.productVersion;
}

QELBool PRESPsServiceWriterRO_copyFromProperty(PRESPsServiceWriterRO *area, const PRESPsWriterProperty *property,
                                               const PRESPsServiceEndpointVersions *versions, QELBool shallow)
{
    return psEndpointROCopyFrom(area, property != nullptr ? &property->qos.data_tags : nullptr, versions, shallow);
}

QELBool PRESPsServiceReaderRO_copyFromProperty(PRESPsServiceReaderRO *area, const PRESPsReaderProperty *property,
                                               const PRESPsServiceEndpointVersions *versions, QELBool shallow)
{
    return psEndpointROCopyFrom(area, property != nullptr ? &property->qos.data_tags : nullptr, versions, shallow);
}

QELBool PRESPsServiceWriterRO_copyToProperty(const PRESPsServiceWriterRO *area, PRESPsWriterProperty *property,
                                             QELBool shallow)
{
    return psEndpointROCopyTo(area, &property->protocolVersion, &property->vendorId, &property->productVersion,
                              &property->qos.data_tags, shallow);
}

QELBool PRESPsServiceReaderRO_copyToProperty(const PRESPsServiceReaderRO *area, PRESPsReaderProperty *property,
                                             QELBool shallow)
{
    return psEndpointROCopyTo(area, &property->protocolVersion, &property->vendorId, &property->productVersion,
                              &property->qos.data_tags, shallow);
}

int PRESPsServiceWriterRO_compare(const void *left, const void *right)
{
    return psEndpointROCompare(left, right);
}

int PRESPsServiceReaderRO_compare(const void *left, const void *right)
{
    return psEndpointROCompare(left, right);
}

void PRESPsService_getRemoteReaderTypeConsistency(const PRESPsWriter *writer, int32_t options[6],
                                                  const PRESTypeConsistencyEnforcementQosPolicy *remote)
{
    /*
     * An override holds the writer property's value (2 true, 1 false): a writer told not to ignore names or bounds
     * must not ignore them, else it matches a reader that refuses it and waits on that reader for ever.
     */
    const int32_t names = writer->ignoreMemberNamesOverride;
    options[0] = names != 0 ? (names == 2 ? 1 : 0) : remote->ignore_member_names;
    options[1] = names != 0 ? (names == 2 ? 1 : 0) : remote->ignore_enum_literal_names;
    const int32_t bounds = writer->ignoreSequenceBoundsOverride;
    options[2] = bounds != 0 ? (bounds == 2 ? 1 : 0) : remote->ignore_sequence_bounds;
    options[3] = bounds != 0 ? (bounds == 2 ? 1 : 0) : remote->ignore_string_bounds;
    options[4] = remote->prevent_type_widening;
    options[5] = writer->representation.length == 1 && writer->representation.value[0] == 2;
}

void PRESPsService_getLocalReaderTypeConsistency(const PRESPsReader *reader, int32_t options[6])
{
    const PRESTypeConsistencyEnforcementQosPolicy &own = reader->qos.type_consistency;
    options[0] = own.ignore_member_names;
    options[1] = own.ignore_enum_literal_names;
    options[2] = own.ignore_sequence_bounds;
    options[3] = own.ignore_string_bounds;
    options[4] = own.prevent_type_widening;
    options[5] = reader->remoteOffersXcdr2Only != 0 ? 1 : 0;
}

int32_t PRESPsWriter_getMaxRemoteReaderFilters(const PRESPsWriter *writer, const HUVA_WriterHistory_Plugin *plugin)
{
    const int32_t limit = writer->maxRemoteReaderFilters;
    const int32_t classId = writer->historyDriver != nullptr
                                ? PRESWriterHistoryDriver_getPluginClassId(writer->historyDriver)
                                : (plugin != nullptr ? plugin->classId : 0);
    /* The database history keeps no per-filter state, so it cannot bound the filters it serves. */
    if (classId == 2 && limit != 0) {
        return -1;
    }
    return limit;
}
