#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/TransportEncapsulation.h"
#include "dds/qos/TransportSettingsCheck.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_Boolean DDS_TransportEncapsulationSettings_t_initialize(DDS_TransportEncapsulationSettings_t *self)
{
    DDS_StringSeq_initialize(&self->transports);
    DDS_EncapsulationIdSeq_initialize(&self->encapsulations);
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportEncapsulationSettings_t_finalize(DDS_TransportEncapsulationSettings_t *self)
{
    if (!DDS_StringSeq_finalize(&self->transports)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
    if (!DDS_EncapsulationIdSeq_set_maximum(&self->encapsulations, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

DDS_Boolean DDS_TransportEncapsulationSettings_t_copy(DDS_TransportEncapsulationSettings_t *self,
                                                      const DDS_TransportEncapsulationSettings_t *from)
{
    if (!DDS_TransportSettings_copyTransportsI(__func__, self, from)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_EncapsulationIdSeq_copy(&self->encapsulations, &from->encapsulations) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "encapsulations");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_TransportEncapsulationSettings_prepareStep(DDS_TransportEncapsulationSettings_t *slot,
                                                                  const DDS_ElementAllocationParams_t *)
{
    return DDS_TransportEncapsulationSettings_t_initialize(slot);
}

static void DDS_TransportEncapsulationSettings_releaseStep(DDS_TransportEncapsulationSettings_t *slot,
                                                           const DDS_ElementDeallocationParams_t *)
{
    DDS_TransportEncapsulationSettings_t_finalize(slot);
}

DDS_SEQUENCE_DEFINE(DDS_TransportEncapsulationSettingsSeq, DDS_TransportEncapsulationSettings_t,
                    DDS_TransportEncapsulationSettings_prepareStep, DDS_TransportEncapsulationSettings_t_copy,
                    DDS_TransportEncapsulationSettings_releaseStep)

void DDS_TransportEncapsulationQosPolicy_finalize(DDS_TransportEncapsulationQosPolicy *self)
{
    if (!DDS_TransportEncapsulationSettingsSeq_set_maximum(&self->value, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

DDS_TransportEncapsulationQosPolicy *DDS_TransportEncapsulationQosPolicy_copy(
    DDS_TransportEncapsulationQosPolicy *dst, const DDS_TransportEncapsulationQosPolicy *src)
{
    if (DDS_TransportEncapsulationSettingsSeq_copy(&dst->value, &src->value) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    return dst;
}

static DDS_Boolean DDS_TransportEncapsulationSettings_sameI(const DDS_TransportEncapsulationSettings_t *left,
                                                            const DDS_TransportEncapsulationSettings_t *right,
                                                            DDS_Boolean)
{
    if (!DDS_StringSeq_equals(&left->transports, &right->transports)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_EncapsulationIdSeq *l = const_cast<DDS_EncapsulationIdSeq *>(&left->encapsulations);
    DDS_EncapsulationIdSeq *r = const_cast<DDS_EncapsulationIdSeq *>(&right->encapsulations);
    const DDS_Long length = DDS_EncapsulationIdSeq_get_length(l);
    if (length != DDS_EncapsulationIdSeq_get_length(r)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        if (DDS_EncapsulationIdSeq_get(l, i) != DDS_EncapsulationIdSeq_get(r, i)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_TransportEncapsulationQosPolicy_equals(const DDS_TransportEncapsulationQosPolicy *left,
                                                       const DDS_TransportEncapsulationQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return DDS_TransportSettings_listsEqualI<DDS_TransportEncapsulationSettingsSeq_get_length,
                                             DDS_TransportEncapsulationSettingsSeq_get_reference>(
        __func__, &left->value, &right->value, DDS_BOOLEAN_FALSE, DDS_TransportEncapsulationSettings_sameI);
}

static DDS_Boolean DDS_TransportEncapsulationSettings_isConsistent(
    DDS_Long index, const DDS_TransportEncapsulationSettings_t *setting)
{
    return DDS_TransportSettings_checkTransportsI(index, &setting->transports);
}

DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_consistentI(const DDS_TransportEncapsulationQosPolicy *self)
{
    return DDS_TransportSettings_allConsistentI<DDS_TransportEncapsulationSettingsSeq_get_length,
                                                DDS_TransportEncapsulationSettingsSeq_get_reference>(
        &self->value, DDS_TransportEncapsulationSettings_isConsistent);
}

void PRESCommon_addUniqueEntryToSequence(PRESTransportEncapsulationQosPolicy *list,
                                         const PRESTransportEncapsulationProperty *entryTemplate, DDS_Long count,
                                         const DDS_UnsignedShort *ids, QELBool merge, QELBool *overflow)
{
    PRESTransportEncapsulationProperty *entry = nullptr;
    if (merge) {
        for (DDS_Long i = 0; i < list->length && entry == nullptr; ++i) {
            PRESTransportEncapsulationProperty *candidate = &list->elements[i];
            if (candidate->allTransports == entryTemplate->allTransports &&
                candidate->plugin == entryTemplate->plugin &&
                memcmp(candidate->networkAddress, entryTemplate->networkAddress, 16) == 0) {
                entry = candidate;
            }
        }
    }
    if (entry == nullptr) {
        if (list->length >= list->maximum) {
            /* The caller sized the list; an entry beyond it is dropped, never written past the array. */
            if (overflow != nullptr) {
                *overflow = QEL_TRUE;
            }
            return;
        }
        entry = &list->elements[list->length++];
        entry->allTransports = entryTemplate->allTransports;
        entry->plugin = entryTemplate->plugin;
        memcpy(entry->networkAddress, entryTemplate->networkAddress, 16);
        entry->encapsulationCount = 0;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        QELBool present = QEL_FALSE;
        for (DDS_Long j = 0; j < entry->encapsulationCount && !present; ++j) {
            present = entry->encapsulation[j] == ids[i];
        }
        if (present) {
            continue;
        }
        if (entry->encapsulationCount >= QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX) {
            if (overflow != nullptr) {
                *overflow = QEL_TRUE;
            }
            continue;
        }
        entry->encapsulation[entry->encapsulationCount++] = ids[i];
    }
}

DDS_ReturnCode_t DDS_TransportEncapsulationQosPolicy_to_presentation_qos_policy(
    const DDS_TransportEncapsulationQosPolicy *self, PRESTransportEncapsulationQosPolicy *dst, DDS_Boolean merge,
    QELNetioConfigurator *configuratorIn, REDAWorker *worker)
{
    if (self == nullptr || dst == nullptr || configuratorIn == nullptr || worker == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr             ? "self"
                : dst == nullptr            ? "dst"
                : configuratorIn == nullptr ? "configuratorIn"
                                            : "worker");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_TransportEncapsulationSettingsSeq *settings = (DDS_TransportEncapsulationSettingsSeq *)&self->value;
    DDS_Long length = DDS_TransportEncapsulationSettingsSeq_get_length(settings);
    dst->length = 0;
    if (length == 0) {
        return DDS_RETCODE_OK;
    }
    int64_t needed = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_Long transports = DDS_StringSeq_get_length(&DDS_TransportEncapsulationSettingsSeq_get_reference(settings, i)->transports);
        needed += transports > 0 ? transports : 1;
    }
    if (dst->maximum < needed) {
        if (dst->elements != nullptr) {
            QELOsapiHeap_freeArray(dst->elements);
            dst->elements = nullptr;
            dst->maximum = 0;
        }
        if (needed > INT32_MAX ||
            QELOsapiHeap_allocateArray(&dst->elements, needed, PRESTransportEncapsulationProperty) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocation failure");
            return DDS_RETCODE_ERROR;
        }
        dst->maximum = (DDS_Long)needed;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        DDS_TransportEncapsulationSettings_t *setting = DDS_TransportEncapsulationSettingsSeq_get_reference(settings, i);
        DDS_Long idCount = DDS_EncapsulationIdSeq_get_length(&setting->encapsulations);
        const DDS_UnsignedShort *ids = DDS_EncapsulationIdSeq_get_contiguous_bufferI(&setting->encapsulations);
        DDS_Long transports = DDS_StringSeq_get_length(&setting->transports);
        QELBool overflow = QEL_FALSE;
        PRESTransportEncapsulationProperty entry;
        memset(&entry, 0, sizeof(entry));
        if (transports == 0) {
            entry.allTransports = 1;
            PRESCommon_addUniqueEntryToSequence(dst, &entry, idCount, ids, merge, &overflow);
            continue;
        }
        for (DDS_Long t = 0; t < transports; ++t) {
            char alias[DDS_TRANSPORT_ALIAS_LIST_MAX_LENGTH + 1];
            const char *text = DDS_StringSeq_get(&setting->transports, t);
            strncpy(alias, text != nullptr ? text : "", sizeof(alias) - 1);
            alias[sizeof(alias) - 1] = '\0';
            memset(&entry, 0, sizeof(entry));
            entry.plugin = QELNetioConfigurator_getTransportPluginFromAlias(configuratorIn, entry.networkAddress,
                                                                           alias, worker);
            if (entry.plugin == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "transport with specified alias not found");
                return DDS_RETCODE_ERROR;
            }
            PRESCommon_addUniqueEntryToSequence(dst, &entry, idCount, ids, merge, &overflow);
        }
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_TransportEncapsulationQosPolicy_is_locator_in_networkI(const DDS_Octet networkAddress[16],
                                                                      DDS_Long addressBitCount,
                                                                      const QELNetioLocator *locator)
{
    DDS_Long magnitude = addressBitCount < 0 ? -addressBitCount : addressBitCount;
    DDS_Long networkBits = magnitude >= 128 ? 0 : 128 - magnitude;
    DDS_Long wholeBytes = networkBits / 8;
    DDS_Long remainder = networkBits % 8;
    for (DDS_Long i = 0; i < wholeBytes; ++i) {
        DDS_Long index = addressBitCount > 0 ? i : 15 - i;
        if (networkAddress[index] != locator->address[index]) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (wholeBytes < 16 && remainder > 0) {
        DDS_Octet mask;
        DDS_Long index;
        if (addressBitCount > 0) {
            mask = (DDS_Octet)(0xFFu << (8 - remainder));
            index = wholeBytes;
        } else {
            mask = (DDS_Octet)(0xFFu >> (8 - remainder));
            index = 15 - wholeBytes;
        }
        if ((networkAddress[index] & mask) != (locator->address[index] & mask)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportEncapsulationQosPolicy_finalize_presentation_qosI(PRESTransportEncapsulationQosPolicy *list)
{
    if (list->elements != nullptr) {
        QELOsapiHeap_freeArray(list->elements);
    }
    list->elements = nullptr;
    list->maximum = 0;
    list->length = 0;
}
