#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportSettingsCheck.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_Boolean DDS_TransportUnicastSettings_t_initialize(DDS_TransportUnicastSettings_t *self)
{
    DDS_StringSeq_initialize(&self->transports);
    self->receive_port = 0;
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportUnicastSettings_t_finalize(DDS_TransportUnicastSettings_t *self)
{
    if (!DDS_StringSeq_finalize(&self->transports)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

DDS_Boolean DDS_TransportUnicastSettings_t_copy(DDS_TransportUnicastSettings_t *self,
                                                const DDS_TransportUnicastSettings_t *from)
{
    if (!DDS_TransportSettings_copyTransportsI(__func__, self, from)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->receive_port = from->receive_port;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_TransportUnicastSettings_prepareStep(DDS_TransportUnicastSettings_t *slot,
                                                            const DDS_ElementAllocationParams_t *)
{
    return DDS_TransportUnicastSettings_t_initialize(slot);
}

static void DDS_TransportUnicastSettings_releaseStep(DDS_TransportUnicastSettings_t *slot,
                                                     const DDS_ElementDeallocationParams_t *)
{
    DDS_TransportUnicastSettings_t_finalize(slot);
}

DDS_SEQUENCE_DEFINE(DDS_TransportUnicastSettingsSeq, DDS_TransportUnicastSettings_t,
                    DDS_TransportUnicastSettings_prepareStep, DDS_TransportUnicastSettings_t_copy,
                    DDS_TransportUnicastSettings_releaseStep)

DDS_Boolean DDS_TransportUnicastSettings_is_equal(const DDS_TransportUnicastSettings_t *left,
                                                  const DDS_TransportUnicastSettings_t *right, DDS_Boolean report)
{
    const char *difference = nullptr;
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr) {
        difference = "default_unicast value";
    } else if (left->receive_port != right->receive_port) {
        difference = "default_unicast value.receive_port";
    } else if (!DDS_StringSeq_equals(&left->transports, &right->transports)) {
        difference = "default_unicast value.transports";
    } else {
        return DDS_BOOLEAN_TRUE;
    }
    if (report) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_IMMUTABLE_POLICY_s, difference);
    }
    return DDS_BOOLEAN_FALSE;
}

void DDS_TransportUnicastQosPolicy_finalize(DDS_TransportUnicastQosPolicy *self)
{
    if (!DDS_TransportUnicastSettingsSeq_set_maximum(&self->value, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
}

DDS_TransportUnicastQosPolicy *DDS_TransportUnicastQosPolicy_copy(DDS_TransportUnicastQosPolicy *dst,
                                                                  const DDS_TransportUnicastQosPolicy *src)
{
    if (DDS_TransportUnicastSettingsSeq_copy(&dst->value, &src->value) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    return dst;
}

DDS_Boolean DDS_TransportUnicastQosPolicy_is_equalI(const DDS_TransportUnicastQosPolicy *left,
                                                    const DDS_TransportUnicastQosPolicy *right, DDS_Boolean report)
{
    return DDS_TransportSettings_listsEqualI<DDS_TransportUnicastSettingsSeq_get_length,
                                             DDS_TransportUnicastSettingsSeq_get_reference>(
        __func__, &left->value, &right->value, report, DDS_TransportUnicastSettings_is_equal);
}

DDS_Boolean DDS_TransportUnicastQosPolicy_equals(const DDS_TransportUnicastQosPolicy *left,
                                                 const DDS_TransportUnicastQosPolicy *right)
{
    return DDS_TransportUnicastQosPolicy_is_equalI(left, right, DDS_BOOLEAN_FALSE);
}

static DDS_Boolean DDS_TransportUnicastSettings_isConsistent(DDS_Long index,
                                                              const DDS_TransportUnicastSettings_t *setting)
{
    return DDS_TransportSettings_checkTransportsI(index, &setting->transports) &&
           DDS_TransportSettings_checkPortI(index, setting->receive_port);
}

DDS_Boolean DDS_TransportUnicastQosPolicy_is_consistentI(const DDS_TransportUnicastQosPolicy *self)
{
    return DDS_TransportSettings_allConsistentI<DDS_TransportUnicastSettingsSeq_get_length,
                                                DDS_TransportUnicastSettingsSeq_get_reference>(
        &self->value, DDS_TransportUnicastSettings_isConsistent);
}

void DDS_TransportUnicastQosPolicy_save(const char *name, const DDS_TransportUnicastQosPolicy *self,
                                        const DDS_TransportUnicastQosPolicy *base, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_TransportUnicastQosPolicy_equals(self, base)) {
        return;
    }
    DDS_TransportUnicastSettingsSeq *settings = (DDS_TransportUnicastSettingsSeq *)&self->value;
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_tag("value", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_Long length = DDS_TransportUnicastSettingsSeq_get_length(settings);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportUnicastSettings_t *setting = DDS_TransportUnicastSettingsSeq_get_reference(settings, i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_ELEMENT, context);
        if (!context->error) {
            DDS_XMLHelper_save_string_seq("transports", &setting->transports, context);
            DDS_XMLHelper_save_int("receive_port", setting->receive_port, context);
        }
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_ELEMENT, context);
    }
    DDS_XMLHelper_save_tag("value", DDS_XML_TAG_CLOSE_ELEMENT, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}
