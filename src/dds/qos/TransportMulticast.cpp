#include <string.h>

#include "dds/infrastructure/SequenceDefine.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportSettingsCheck.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_Boolean DDS_TransportMulticastSettings_t_initialize(DDS_TransportMulticastSettings_t *self)
{
    DDS_StringSeq_initialize(&self->transports);
    self->receive_address = nullptr;
    self->receive_port = 0;
    return DDS_BOOLEAN_TRUE;
}

void DDS_TransportMulticastSettings_t_finalize(DDS_TransportMulticastSettings_t *self)
{
    if (!DDS_StringSeq_finalize(&self->transports)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
    DDS_String_free(self->receive_address);
    self->receive_address = nullptr;
    self->receive_port = 0;
}

DDS_Boolean DDS_TransportMulticastSettings_t_copy(DDS_TransportMulticastSettings_t *self,
                                                  const DDS_TransportMulticastSettings_t *from)
{
    if (!DDS_TransportSettings_copyTransportsI(__func__, self, from)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (from->receive_address == nullptr) {
        DDS_String_free(self->receive_address);
        self->receive_address = nullptr;
    } else if (DDS_String_replace(&self->receive_address, from->receive_address) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "receive_address");
        return DDS_BOOLEAN_FALSE;
    }
    self->receive_port = from->receive_port;
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_TransportMulticastSettings_prepareStep(DDS_TransportMulticastSettings_t *slot,
                                                              const DDS_ElementAllocationParams_t *)
{
    return DDS_TransportMulticastSettings_t_initialize(slot);
}

static void DDS_TransportMulticastSettings_releaseStep(DDS_TransportMulticastSettings_t *slot,
                                                       const DDS_ElementDeallocationParams_t *)
{
    DDS_TransportMulticastSettings_t_finalize(slot);
}

DDS_SEQUENCE_DEFINE(DDS_TransportMulticastSettingsSeq, DDS_TransportMulticastSettings_t,
                    DDS_TransportMulticastSettings_prepareStep, DDS_TransportMulticastSettings_t_copy,
                    DDS_TransportMulticastSettings_releaseStep)

void DDS_TransportMulticastQosPolicy_initialize(DDS_TransportMulticastQosPolicy *self)
{
    DDS_TransportMulticastSettingsSeq_initialize(&self->value);
    self->kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
}

void DDS_TransportMulticastQosPolicy_finalize(DDS_TransportMulticastQosPolicy *self)
{
    if (!DDS_TransportMulticastSettingsSeq_set_maximum(&self->value, 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SEQUENCE_NOT_OWNER);
    }
    self->kind = DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS;
}

DDS_TransportMulticastQosPolicy *DDS_TransportMulticastQosPolicy_copy(DDS_TransportMulticastQosPolicy *dst,
                                                                      const DDS_TransportMulticastQosPolicy *src)
{
    if (DDS_TransportMulticastSettingsSeq_copy(&dst->value, &src->value) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    dst->kind = src->kind;
    return dst;
}

/* Never reports: a multicast difference is only the answer. */
static DDS_Boolean DDS_TransportMulticastSettings_sameI(const DDS_TransportMulticastSettings_t *left,
                                                        const DDS_TransportMulticastSettings_t *right, DDS_Boolean)
{
    if (left == right) {
        return DDS_BOOLEAN_TRUE;
    }
    if (left == nullptr || right == nullptr || left->receive_port != right->receive_port) {
        return DDS_BOOLEAN_FALSE;
    }
    if ((left->receive_address == nullptr) != (right->receive_address == nullptr) ||
        (left->receive_address != nullptr && strcmp(left->receive_address, right->receive_address) != 0)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_StringSeq_equals(&left->transports, &right->transports);
}

DDS_Boolean DDS_TransportMulticastSettingsSeq_is_equalI(const DDS_TransportMulticastSettingsSeq *left,
                                                        const DDS_TransportMulticastSettingsSeq *right,
                                                        const char *methodName, DDS_Boolean report)
{
    return DDS_TransportSettings_listsEqualI<DDS_TransportMulticastSettingsSeq_get_length,
                                             DDS_TransportMulticastSettingsSeq_get_reference>(
        methodName, left, right, report, DDS_TransportMulticastSettings_sameI);
}

DDS_Boolean DDS_TransportMulticastQosPolicy_is_equalI(const DDS_TransportMulticastQosPolicy *left,
                                                      const DDS_TransportMulticastQosPolicy *right)
{
    return left->kind == right->kind &&
           DDS_TransportMulticastSettingsSeq_is_equalI(&left->value, &right->value,
                                                       "DDS_TransportMulticastQosPolicy_is_equalI", DDS_BOOLEAN_TRUE);
}

static DDS_Boolean DDS_TransportMulticastSettings_isConsistent(DDS_Long index,
                                                                DDS_TransportMulticastSettings_t *setting)
{
    if (!DDS_TransportSettings_checkTransportsI(index, &setting->transports)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Later stages expect an address text; an absent one is the empty text. */
    if (setting->receive_address == nullptr) {
        setting->receive_address = DDS_String_dup("");
    }
    return DDS_TransportSettings_checkPortI(index, setting->receive_port);
}

DDS_Boolean DDS_TransportMulticastQosPolicy_is_consistentI(DDS_TransportMulticastQosPolicy *self)
{
    /* The locator step takes any other kind for automatic, and a QoS holding one cannot be written out again. */
    if (self->kind != DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS && self->kind != DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "kind");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->kind == DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS &&
        DDS_TransportMulticastSettingsSeq_get_length(&self->value) > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s,
                "kind ==  DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS but value has elements");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_TransportSettings_allConsistentI<DDS_TransportMulticastSettingsSeq_get_length,
                                                DDS_TransportMulticastSettingsSeq_get_reference>(
        &self->value, DDS_TransportMulticastSettings_isConsistent);
}

void DDS_TransportMulticastSettings_t_save(const char *name, const DDS_TransportMulticastSettingsSeq *settings,
                                           QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    DDS_TransportMulticastSettingsSeq *list = (DDS_TransportMulticastSettingsSeq *)settings;
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_Long length = DDS_TransportMulticastSettingsSeq_get_length(list);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_TransportMulticastSettings_t *setting = DDS_TransportMulticastSettingsSeq_get_reference(list, i);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_OPEN_ELEMENT, context);
        DDS_XMLHelper_save_string_seq("transports", &setting->transports, context);
        DDS_XMLHelper_save_string("receive_address", setting->receive_address, context);
        DDS_XMLHelper_save_int("receive_port", setting->receive_port, context);
        DDS_XMLHelper_save_tag("element", DDS_XML_TAG_CLOSE_ELEMENT, context);
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}

struct DDS_TransportMulticastKindName {
    DDS_TransportMulticastQosPolicyKind kind;
    const char *name;
};

/* One form is written without the "DDS_" prefix and the other with it; the reader accepts both. */
static const DDS_TransportMulticastKindName DDS_TRANSPORT_MULTICAST_KIND_NAMES[] = {
    {DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS, "AUTOMATIC_TRANSPORT_MULTICAST_QOS"},
    {DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS, "DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS"},
};

void DDS_TransportMulticastQosPolicy_save(const char *name, const DDS_TransportMulticastQosPolicy *self,
                                          const DDS_TransportMulticastQosPolicy *base, QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && self->kind == base->kind &&
        DDS_TransportMulticastSettingsSeq_is_equalI(&self->value, &base->value,
                                                    "DDS_TransportMulticastQosPolicy_save", DDS_BOOLEAN_FALSE)) {
        return;
    }
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_TransportMulticastSettings_t_save("value", &self->value, context);
    const char *kindName = nullptr;
    for (const DDS_TransportMulticastKindName &row : DDS_TRANSPORT_MULTICAST_KIND_NAMES) {
        if (row.kind == self->kind) {
            kindName = row.name;
        }
    }
    if (kindName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_ENTITY_FIELD_ss, name, "kind");
        context->error = 1;
        return;
    }
    DDS_XMLHelper_save_string("kind", kindName, context);
    DDS_XMLHelper_save_tag(name, DDS_XML_TAG_CLOSE_ELEMENT, context);
}
