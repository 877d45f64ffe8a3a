/* The QoS value of an element on its own: scratch elements for resolving several bases. */

#include <stddef.h>
#include <string.h>

#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* The element may have room for its kind's record only: what lies beyond is not touched. */
static DDS_Boolean DDS_XMLQos_initializeRecordOnly(DDS_XMLQos *self, const char *tag, int32_t inherit)
{
    int32_t kind = DDS_XMLQos_kindOfTag(tag);
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(kind);
    if (ops == nullptr || ops->size == 0) {
        memset(self, 0, sizeof(DDS_XMLQos));
        self->inherit = inherit;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "initialize cache object of type=", tag);
        return DDS_BOOLEAN_FALSE;
    }
    memset(self, 0, DDS_XMLQos_allocationSize(kind));
    self->inherit = inherit;
    self->qosKind = (DDS_XMLQosKind)kind;
    self->qos = DDS_XMLQos_allocateValueToFill(kind);
    if (self->qos == nullptr || !DDS_XMLQos_initializeRecord(kind, self->qos)) {
        DDS_XMLQos_freeValue(self->qos);
        self->qos = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "initialize cache object of type=", tag);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_initializeQosOnlyToCopy(DDS_XMLQos *self, const char *tag, int32_t inherit)
{
    return DDS_XMLQos_initializeRecordOnly(self, tag, inherit);
}

DDS_Boolean DDS_XMLQos_initializeQosOnly(DDS_XMLQos *self, const char *tag, int32_t inherit)
{
    if (!DDS_XMLQos_initializeRecordOnly(self, tag, inherit)) {
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(self->qosKind);
    if (!ops->getDefault(self->qos)) {
        DDS_XMLQos_finalizeValue(self);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "initialize cache object of type=", tag);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQos_finalizeQosOnly(DDS_XMLQos *self)
{
    DDS_XMLQos_releaseReading(self);
    DDS_XMLQos_finalizeValue(self);
}

void DDS_XMLQos_copyQosOnly(DDS_XMLQos *target, DDS_XMLQos *source)
{
    if (target->qosKind != source->qosKind) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_COPY_CHANGES_FAILURE_ss, DDS_XMLQos_kindName(source->qosKind),
                DDS_XMLQos_kindName(target->qosKind));
        return;
    }
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(target->qosKind);
    if (ops == nullptr || ops->size == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "unknown self->qosKind");
        return;
    }
    if (target->qosKind == DDS_XML_PARTICIPANT_FACTORY_QOS) {
        target->entityFactorySet = source->entityFactorySet;
        target->loggingSet = source->loggingSet;
    }
    DDS_XMLQosValue *to = DDS_XMLQos_value(target);
    const unsigned char *from = DDS_XMLQos_sourceBytes(source);
    if (to == nullptr || from == nullptr || !ops->copy(to, from)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "DDS_XMLQos");
    }
}

void DDS_XMLQos_swapQosOnly(DDS_XMLQos *left, DDS_XMLQos *right)
{
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(left->qosKind);
    if (left->qosKind != right->qosKind || ops == nullptr || ops->size == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_COPY_CHANGES_FAILURE_ss, DDS_XMLQos_kindName(right->qosKind),
                DDS_XMLQos_kindName(left->qosKind));
        return;
    }
    if (left->qosKind == DDS_XML_PARTICIPANT_FACTORY_QOS) {
        int32_t entityFactorySet = left->entityFactorySet;
        int32_t loggingSet = left->loggingSet;
        left->entityFactorySet = right->entityFactorySet;
        left->loggingSet = right->loggingSet;
        right->entityFactorySet = entityFactorySet;
        right->loggingSet = loggingSet;
    }
    /* Both records are made again when frozen, so that the exchange moves whole records. */
    if (DDS_XMLQos_value(left) == nullptr || DDS_XMLQos_value(right) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_COPY_CHANGES_FAILURE_ss, DDS_XMLQos_kindName(right->qosKind),
                DDS_XMLQos_kindName(left->qosKind));
        return;
    }
    DDS_XMLQosValue *value = left->qos;
    left->qos = right->qos;
    right->qos = value;
}
