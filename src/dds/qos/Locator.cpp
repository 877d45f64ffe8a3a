#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/qos/Locator.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_Boolean DDS_Locator_t_initialize(DDS_Locator_t *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    self->kind = DDS_LOCATOR_KIND_INVALID;
    self->port = 0;
    memset(self->address, 0, sizeof(self->address));
    DDS_EncapsulationIdSeq_initialize(&self->encapsulations);
    return DDS_BOOLEAN_TRUE;
}

void DDS_Locator_t_finalize(DDS_Locator_t *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (!DDS_EncapsulationIdSeq_finalize(&self->encapsulations)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "maximum to 0");
    }
}

DDS_Boolean DDS_Locator_t_copy(DDS_Locator_t *self, const DDS_Locator_t *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_BOOLEAN_FALSE;
    }
    self->kind = src->kind;
    self->port = src->port;
    memcpy(self->address, src->address, sizeof(self->address));
    if (DDS_EncapsulationIdSeq_copy(&self->encapsulations, &src->encapsulations) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "encapsulations");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_Locator_prepareStep(DDS_Locator_t *slot, const DDS_ElementAllocationParams_t *)
{
    return DDS_Locator_t_initialize(slot);
}

static void DDS_Locator_releaseStep(DDS_Locator_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_Locator_t_finalize(slot);
}

DDS_SEQUENCE_DEFINE(DDS_LocatorSeq, DDS_Locator_t, DDS_Locator_prepareStep, DDS_Locator_t_copy,
                    DDS_Locator_releaseStep)

DDS_ReturnCode_t DDS_LocatorSeq_from_presentation_qos_policy(DDS_LocatorSeq *self, const PRESLocatorQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (src->count <= 0) {
        return DDS_RETCODE_OK;
    }
    /* A core list never holds more than its array. */
    DDS_Long count = src->count > PRES_LOCATOR_LIST_MAX ? PRES_LOCATOR_LIST_MAX : src->count;
    if (!DDS_LocatorSeq_set_length(self, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_RETCODE_ERROR;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_Locator_t *locator = DDS_LocatorSeq_get_reference(self, i);
        if (locator == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "locator reference");
            return DDS_RETCODE_ERROR;
        }
        const QELNetioLocator *core = &src->locator[i];
        locator->kind = core->kind;
        locator->port = core->port;
        memcpy(locator->address, core->address, sizeof(locator->address));
        if (core->encapsulationCount <= 0) {
            continue;
        }
        if (core->encapsulationCount > QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "too many encapsulations");
            return DDS_RETCODE_ERROR;
        }
        if (!DDS_EncapsulationIdSeq_ensure_length(&locator->encapsulations, core->encapsulationCount,
                                                  core->encapsulationCount)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set encapsulation sequence maximum");
            return DDS_RETCODE_ERROR;
        }
        for (DDS_Long j = 0; j < core->encapsulationCount; ++j) {
            *DDS_EncapsulationIdSeq_get_reference(&locator->encapsulations, j) = core->encapsulations[j];
        }
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_TransportInfo_t_initialize(DDS_TransportInfo_t *self)
{
    self->class_id = -1;
    self->message_size_max = 0;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportInfo_t_copy(DDS_TransportInfo_t *self, const DDS_TransportInfo_t *from)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, from, "from")) {
        return DDS_BOOLEAN_FALSE;
    }
    *self = *from;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_TransportInfo_prepareStep(DDS_TransportInfo_t *slot, const DDS_ElementAllocationParams_t *)
{
    return DDS_TransportInfo_t_initialize(slot);
}

DDS_SEQUENCE_DEFINE(DDS_TransportInfoSeq, DDS_TransportInfo_t, DDS_TransportInfo_prepareStep,
                    DDS_TransportInfo_t_copy, nullptr)

DDS_ReturnCode_t DDS_TransportInfoSeq_from_presentation_sequence(DDS_TransportInfoSeq *self,
                                                                 const PRESTransportInfoSeq *src)
{
    DDS_Long length = src->length;
    if ((void *)DDS_TransportInfoSeq_get_contiguous_bufferI(self) == (void *)src->elements &&
        DDS_TransportInfoSeq_get_maximum(self) == src->maximum && DDS_TransportInfoSeq_get_length(self) == length) {
        return DDS_RETCODE_OK;
    }
    if (length <= 0) {
        if (!DDS_TransportInfoSeq_set_length(self, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    if (DDS_TransportInfoSeq_has_ownership(self)) {
        if (!DDS_TransportInfoSeq_ensure_length(self, length, length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "not enough space to store sequence");
            return DDS_RETCODE_ERROR;
        }
    } else {
        if (DDS_TransportInfoSeq_get_maximum(self) < length) {
            length = DDS_TransportInfoSeq_get_maximum(self);
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s,
                    "not enough room for all transport info, only copying some values");
        }
        if (!DDS_TransportInfoSeq_set_length(self, length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length");
            return DDS_RETCODE_ERROR;
        }
    }
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_TransportInfo_t *info = DDS_TransportInfoSeq_get_reference(self, i);
        if (info == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "ddsTransportInfo reference");
            return DDS_RETCODE_ERROR;
        }
        info->class_id = src->elements[i].classId;
        info->message_size_max = src->elements[i].messageSizeMax;
    }
    return DDS_RETCODE_OK;
}
