/* Transport selection, unicast, multicast, encapsulation and multicast-mapping elements: lists of settings. */

#include <string.h>
#include <strings.h>

#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportEncapsulation.h"
#include "dds/qos/TransportMulticastMapping.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"

static const DDS_XMLQosListOps<DDS_StringSeq> DDS_XML_QOS_STRING_LIST = DDS_XML_QOS_LIST_OPS(DDS_StringSeq);

/*
 * The first end tag of the list inside this policy element empties the
 * inherited list: the document's list replaces it as a whole.
 */
template <typename SEQ>
static DDS_Boolean DDS_XMLQos_startList(DDS_XMLQos *self, const DDS_XMLQosListOps<SEQ> &ops, SEQ *list,
                                        QELXMLContext *context, const char *method)
{
    if (self->appendMode) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_XMLQos_emptyList(ops, list, context, method)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQos_reading(self)->listIndex = 0;
    self->appendMode = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

/* The setting the current element fills: the last one, appended by the first end tag inside the element. */
template <typename SEQ, typename T>
static T *DDS_XMLQos_openSetting(DDS_XMLQos *self, const DDS_XMLQosListOps<SEQ> &ops, SEQ *list,
                                 T *(*getReference)(SEQ *, DDS_Long), QELXMLContext *context, const char *method)
{
    if (!DDS_XMLQos_hasScratchFlag(self, DDS_XML_QOS_SETTING_OPEN)) {
        if (DDS_XMLQos_appendSlot(ops, list, context, method) < 0) {
            return nullptr;
        }
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_SETTING_OPEN, DDS_BOOLEAN_TRUE);
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_INNER_LIST_RESET | DDS_XML_QOS_SECOND_INNER_LIST_RESET,
                                  DDS_BOOLEAN_FALSE);
    }
    return getReference(list, ops.getLength(list) - 1);
}

/* A list inside the open setting is emptied the first time the document touches it. */
template <typename SEQ>
static DDS_Boolean DDS_XMLQos_touchInnerList(DDS_XMLQos *self, int32_t flag, const DDS_XMLQosListOps<SEQ> &ops,
                                             SEQ *list, QELXMLContext *context, const char *method)
{
    if (DDS_XMLQos_hasScratchFlag(self, flag)) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_XMLQos_emptyList(ops, list, context, method)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQos_setScratchFlag(self, flag, DDS_BOOLEAN_TRUE);
    return DDS_BOOLEAN_TRUE;
}

/* transports/element appends a name; the end of transports itself empties a list the document left empty. */
static void DDS_XMLQos_onTransportsTag(DDS_XMLQos *self, DDS_StringSeq *transports, DDS_Boolean isMember,
                                       const char *text, QELXMLContext *context, const char *method)
{
    if (!DDS_XMLQos_touchInnerList(self, DDS_XML_QOS_INNER_LIST_RESET, DDS_XML_QOS_STRING_LIST, transports, context,
                                   method)) {
        return;
    }
    if (isMember) {
        (void)DDS_XMLQos_appendString(transports, text, context, method);
    }
}

static DDS_Boolean DDS_XMLQos_isAnyTag(const char *tag, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (DDS_XMLQos_tagIs(tag, names[i])) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

#define DDS_XML_QOS_TAGS(ARRAY) (ARRAY), (sizeof(ARRAY) / sizeof((ARRAY)[0]))

void DDS_XMLQos_onEndTransportSelectionElement(DDS_XMLQos *self, const char *tag, const char *text,
                                               QELXMLContext *context)
{
    DDS_TransportSelectionQosPolicy *policy =
        (DDS_TransportSelectionQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TRANSPORTSELECTION_QOS_POLICY_ID);
    DDS_Boolean isMember = DDS_XMLQos_tagIs(tag, "element");
    if (policy == nullptr || (!isMember && !DDS_XMLQos_tagIs(tag, "enabled_transports"))) {
        return;
    }
    if (!DDS_XMLQos_startList(self, DDS_XML_QOS_STRING_LIST, &policy->enabled_transports, context, __func__)) {
        return;
    }
    if (isMember) {
        (void)DDS_XMLQos_appendString(&policy->enabled_transports, text, context, __func__);
    } else {
        DDS_XMLQos_recordField(self, &policy->enabled_transports, sizeof(policy->enabled_transports),
                               DDS_XML_QOS_COPY_STRING_SEQ);
    }
}

void DDS_XMLQos_onEndTransportUnicastElement(DDS_XMLQos *self, const char *tag, const char *text,
                                             QELXMLContext *context)
{
    static const char *const tags[] = {"value", "transports", "element", "receive_port"};
    static const DDS_XMLQosListOps<DDS_TransportUnicastSettingsSeq> ops =
        DDS_XML_QOS_LIST_OPS(DDS_TransportUnicastSettingsSeq);
    DDS_TransportUnicastQosPolicy *policy =
        (DDS_TransportUnicastQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TRANSPORTUNICAST_QOS_POLICY_ID);
    if (policy == nullptr || !DDS_XMLQos_isAnyTag(tag, DDS_XML_QOS_TAGS(tags)) ||
        !DDS_XMLQos_startList(self, ops, &policy->value, context, __func__)) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "value")) {
        DDS_XMLQos_recordField(self, &policy->value, sizeof(policy->value),
                               DDS_XML_QOS_COPY_TRANSPORT_UNICAST_SETTINGS_SEQ);
        return;
    }
    DDS_TransportUnicastSettings_t *setting = DDS_XMLQos_openSetting(
        self, ops, &policy->value, DDS_TransportUnicastSettingsSeq_get_reference, context, __func__);
    if (setting == nullptr) {
        return;
    }
    DDS_Boolean inTransports = DDS_XMLQos_parentCode(self) == DDS_XML_QOS_CODE_TRANSPORTS;
    if (DDS_XMLQos_tagIs(tag, "transports") || (inTransports && DDS_XMLQos_tagIs(tag, "element"))) {
        DDS_XMLQos_onTransportsTag(self, &setting->transports, inTransports, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "receive_port")) {
        (void)DDS_XMLQos_parseUnsignedLongInto((DDS_UnsignedLong *)&setting->receive_port, text, context, __func__);
    } else {
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_SETTING_OPEN, DDS_BOOLEAN_FALSE);
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_MULTICAST_KINDS[] = {
    {"AUTOMATIC_TRANSPORT_MULTICAST_QOS", DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS},
    {"UNICAST_ONLY_TRANSPORT_MULTICAST_QOS", DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS},
};

void DDS_XMLQos_onEndTransportMulticastElement(DDS_XMLQos *self, const char *tag, const char *text,
                                               QELXMLContext *context)
{
    static const char *const tags[] = {"value", "transports", "element", "receive_port", "receive_address"};
    static const DDS_XMLQosListOps<DDS_TransportMulticastSettingsSeq> ops =
        DDS_XML_QOS_LIST_OPS(DDS_TransportMulticastSettingsSeq);
    DDS_TransportMulticastQosPolicy *policy =
        (DDS_TransportMulticastQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TRANSPORTMULTICAST_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "kind")) {
        int32_t kind = 0;
        if (!DDS_XMLQosGrammar_matchEnumerator(text, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_MULTICAST_KINDS), &kind)) {
            DDS_XMLQos_reportInternalError(__func__, context, "kind not valid");
            return;
        }
        policy->kind = (DDS_TransportMulticastQosPolicyKind)kind;
        DDS_XMLQos_recordField(self, &policy->kind, sizeof(policy->kind), DDS_XML_QOS_COPY_FIELD);
        return;
    }
    if (!DDS_XMLQos_isAnyTag(tag, DDS_XML_QOS_TAGS(tags)) ||
        !DDS_XMLQos_startList(self, ops, &policy->value, context, __func__)) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "value")) {
        DDS_XMLQos_recordField(self, &policy->value, sizeof(policy->value),
                               DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_SETTINGS_SEQ);
        return;
    }
    DDS_TransportMulticastSettings_t *setting = DDS_XMLQos_openSetting(
        self, ops, &policy->value, DDS_TransportMulticastSettingsSeq_get_reference, context, __func__);
    if (setting == nullptr) {
        return;
    }
    DDS_Boolean inTransports = DDS_XMLQos_parentCode(self) == DDS_XML_QOS_CODE_TRANSPORTS;
    if (DDS_XMLQos_tagIs(tag, "transports") || (inTransports && DDS_XMLQos_tagIs(tag, "element"))) {
        DDS_XMLQos_onTransportsTag(self, &setting->transports, inTransports, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "receive_port")) {
        (void)DDS_XMLQos_parseUnsignedLongInto((DDS_UnsignedLong *)&setting->receive_port, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "receive_address")) {
        (void)DDS_XMLQos_replaceString(&setting->receive_address, text, context, __func__);
    } else {
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_SETTING_OPEN, DDS_BOOLEAN_FALSE);
    }
}

struct DDS_XMLQosEncapsulationName {
    const char *name;
    DDS_EncapsulationId_t id;
    DDS_Boolean prefixed; /* also behind "DDS_" */
};

static const DDS_XMLQosEncapsulationName DDS_XML_QOS_ENCAPSULATION_NAMES[] = {
    {"ENCAPSULATION_ID_CDR_BE", 0, DDS_BOOLEAN_TRUE},
    {"ENCAPSULATION_ID_CDR_LE", 1, DDS_BOOLEAN_TRUE},
    {"ENCAPSULATION_ID_CDR_NATIVE", 1, DDS_BOOLEAN_TRUE},
    {"METP_ENCAPSULATION_ID_SHMEM_BE", 0x80, DDS_BOOLEAN_FALSE},
    {"METP_ENCAPSULATION_ID_SHMEM_LE", 0x81, DDS_BOOLEAN_FALSE},
    {"METP_ENCAPSULATION_ID_SHMEM", 0x82, DDS_BOOLEAN_FALSE},
    {"METP_ENCAPSULATION_ID_IB_RDMA_READ_BE", 0x83, DDS_BOOLEAN_FALSE},
    {"METP_ENCAPSULATION_ID_IB_RDMA_READ_LE", 0x84, DDS_BOOLEAN_FALSE},
    {"METP_ENCAPSULATION_ID_IB_RDMA_READ", 0x85, DDS_BOOLEAN_FALSE},
};

/*
 * A name of the table, else a number below 65536 (hexadecimal after "0x")
 * as the 32-bit unsigned conversion gives it: a negative text wraps modulo
 * 2^32 before the range is checked, a magnitude past 32 bits saturates.
 */
static DDS_Boolean DDS_XMLQos_parseEncapsulationId(const char *text, DDS_EncapsulationId_t *id)
{
    for (const DDS_XMLQosEncapsulationName &row : DDS_XML_QOS_ENCAPSULATION_NAMES) {
        if (DDS_XMLQos_tagIs(text, row.name) ||
            (row.prefixed && strncasecmp(text, "DDS_", 4) == 0 && DDS_XMLQos_tagIs(text + 4, row.name))) {
            *id = row.id;
            return DDS_BOOLEAN_TRUE;
        }
    }
    uint32_t value = 0;
    if (!DDS_XMLHelper_readUnsigned32(&value, text) || value > 0xFFFFu) {
        return DDS_BOOLEAN_FALSE;
    }
    *id = (DDS_EncapsulationId_t)value;
    return DDS_BOOLEAN_TRUE;
}

static void DDS_XMLQos_appendEncapsulation(DDS_XMLQos *self, DDS_EncapsulationIdSeq *encapsulations,
                                           const char *text, QELXMLContext *context, const char *method)
{
    static const DDS_XMLQosListOps<DDS_EncapsulationIdSeq> ops = DDS_XML_QOS_LIST_OPS(DDS_EncapsulationIdSeq);
    if (!DDS_XMLQos_touchInnerList(self, DDS_XML_QOS_SECOND_INNER_LIST_RESET, ops, encapsulations, context, method)) {
        return;
    }
    DDS_Long slot = DDS_XMLQos_appendSlot(ops, encapsulations, context, method);
    if (slot < 0) {
        return;
    }
    DDS_EncapsulationId_t id = 0;
    if (!DDS_XMLQos_parseEncapsulationId(text, &id)) {
        DDS_XMLQos_reportParseError(method, context, "unsigned short expected");
        return;
    }
    *DDS_EncapsulationIdSeq_get_reference(encapsulations, slot) = id;
}

void DDS_XMLQos_onEndTransportEncapsulationElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                   QELXMLContext *context)
{
    static const char *const tags[] = {"value", "transports", "encapsulations", "element"};
    static const DDS_XMLQosListOps<DDS_TransportEncapsulationSettingsSeq> ops =
        DDS_XML_QOS_LIST_OPS(DDS_TransportEncapsulationSettingsSeq);
    static const DDS_XMLQosListOps<DDS_EncapsulationIdSeq> idOps = DDS_XML_QOS_LIST_OPS(DDS_EncapsulationIdSeq);
    DDS_TransportEncapsulationQosPolicy *policy =
        (DDS_TransportEncapsulationQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TRANSPORTENCAPSULATION_QOS_POLICY_ID);
    if (policy == nullptr || !DDS_XMLQos_isAnyTag(tag, DDS_XML_QOS_TAGS(tags)) ||
        !DDS_XMLQos_startList(self, ops, &policy->value, context, __func__)) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "value")) {
        DDS_XMLQos_recordField(self, &policy->value, sizeof(policy->value),
                               DDS_XML_QOS_COPY_TRANSPORT_ENCAPSULATION_SETTINGS_SEQ);
        return;
    }
    DDS_TransportEncapsulationSettings_t *setting = DDS_XMLQos_openSetting(
        self, ops, &policy->value, DDS_TransportEncapsulationSettingsSeq_get_reference, context, __func__);
    if (setting == nullptr) {
        return;
    }
    int32_t parent = DDS_XMLQos_parentCode(self);
    DDS_Boolean isMember = DDS_XMLQos_tagIs(tag, "element");
    if (DDS_XMLQos_tagIs(tag, "transports") || (isMember && parent == DDS_XML_QOS_CODE_TRANSPORTS)) {
        DDS_XMLQos_onTransportsTag(self, &setting->transports, isMember, text, context, __func__);
    } else if (isMember && parent == DDS_XML_QOS_CODE_ENCAPSULATIONS) {
        DDS_XMLQos_appendEncapsulation(self, &setting->encapsulations, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "encapsulations")) {
        (void)DDS_XMLQos_touchInnerList(self, DDS_XML_QOS_SECOND_INNER_LIST_RESET, idOps, &setting->encapsulations,
                                        context, __func__);
    } else {
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_SETTING_OPEN, DDS_BOOLEAN_FALSE);
    }
}

void DDS_XMLQos_onEndTransportMulticastMappingElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                      QELXMLContext *context)
{
    static const char *const tags[] = {"addresses", "value", "element", "function_name", "dll", "topic_expression"};
    static const DDS_XMLQosListOps<DDS_TransportMulticastMappingSeq> ops =
        DDS_XML_QOS_LIST_OPS(DDS_TransportMulticastMappingSeq);
    DDS_TransportMulticastMappingQosPolicy *policy = (DDS_TransportMulticastMappingQosPolicy *)DDS_XMLQos_policyOf(
        self, DDS_TRANSPORTMULTICASTMAPPING_QOS_POLICY_ID);
    if (policy == nullptr || !DDS_XMLQos_isAnyTag(tag, DDS_XML_QOS_TAGS(tags)) ||
        !DDS_XMLQos_startList(self, ops, &policy->value, context, __func__)) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "value")) {
        DDS_XMLQos_recordField(self, &policy->value, sizeof(policy->value),
                               DDS_XML_QOS_COPY_TRANSPORT_MULTICAST_MAPPING_SEQ);
        return;
    }
    DDS_TransportMulticastMapping_t *mapping = DDS_XMLQos_openSetting(
        self, ops, &policy->value, DDS_TransportMulticastMappingSeq_get_reference, context, __func__);
    if (mapping == nullptr) {
        return;
    }
    char **field = nullptr;
    if (DDS_XMLQos_tagIs(tag, "addresses")) {
        field = &mapping->addresses;
    } else if (DDS_XMLQos_tagIs(tag, "topic_expression")) {
        field = &mapping->topic_expression;
    } else if (DDS_XMLQos_tagIs(tag, "dll")) {
        field = &mapping->mapping_function.dll;
    } else if (DDS_XMLQos_tagIs(tag, "function_name")) {
        field = &mapping->mapping_function.function_name;
    }
    if (field != nullptr) {
        (void)DDS_XMLQos_replaceString(field, text, context, __func__);
    } else {
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_SETTING_OPEN, DDS_BOOLEAN_FALSE);
    }
}
