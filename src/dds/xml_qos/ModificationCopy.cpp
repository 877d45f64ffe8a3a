/* The copy kinds: how one recorded field travels from an ancestor's QoS value into an heir's. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/EndpointGroup.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportEncapsulation.h"
#include "dds/qos/TransportMulticastMapping.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

static void *DDS_XMLQosCopy_target(DDS_XMLQos *target, const DDS_XMLQosCopyRequest *request)
{
    return DDS_XMLQos_qosBytes(target) + request->targetPosition;
}

static const void *DDS_XMLQosCopy_source(DDS_XMLQos *source, const DDS_XMLQosCopyRequest *request)
{
    /* Ancestors are read where they are: they stay frozen. */
    return DDS_XMLQos_sourceRange(source, request->sourcePosition, request->size);
}

static DDS_Boolean DDS_XMLQosCopy_field(DDS_XMLQos *target, DDS_XMLQos *source, const DDS_XMLQosCopyRequest *request)
{
    return DDS_XMLQos_copyPlainField(target, source, request);
}

/* Strings that the library's defaults point at and that nobody frees. */
static DDS_Boolean DDS_XMLQosCopy_isLibraryConstant(const char *value)
{
    return value == DDS_DEFAULT_FLOW_CONTROLLER_NAME || value == DDS_FIXED_RATE_FLOW_CONTROLLER_NAME ||
           value == DDS_ON_DEMAND_FLOW_CONTROLLER_NAME || value == DDS_SQLFILTER_NAME ||
           value == DDS_STRINGMATCHFILTER_NAME || value == DDS_PRIFILTER_NAME;
}

static DDS_Boolean DDS_XMLQosCopy_string(DDS_XMLQos *target, DDS_XMLQos *source, const DDS_XMLQosCopyRequest *request)
{
    char **to = (char **)DDS_XMLQosCopy_target(target, request);
    char *const *from = (char *const *)DDS_XMLQosCopy_source(source, request);
    if (DDS_XMLQosCopy_isLibraryConstant(*to)) {
        *to = nullptr;
    }
    if (*from == nullptr) {
        DDS_String_free(*to);
        *to = nullptr;
        return DDS_BOOLEAN_TRUE;
    }
    if (DDS_String_replace(to, *from) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "string");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/*
 * The element of the list at the index when it has the name. Lists replayed
 * along a chain of bases share their order, so the name is mostly found
 * there without a search; names are unique within a list.
 */
static DDS_Property_t *DDS_XMLQosCopy_propertyAt(DDS_PropertySeq *list, DDS_Long index, const char *name)
{
    if (name == nullptr || index >= DDS_PropertySeq_get_length(list)) {
        return nullptr;
    }
    DDS_Property_t *element = DDS_PropertySeq_get_reference(list, index);
    return element != nullptr && element->name != nullptr && strcmp(element->name, name) == 0 ? element : nullptr;
}

/* A list's elements read in place when they lie in one block, else one by one. */
struct DDS_XMLQosCopyPropertyView {
    DDS_PropertySeq *list;
    DDS_Property_t *block;
};

static DDS_XMLQosCopyPropertyView DDS_XMLQosCopy_view(DDS_PropertySeq *list)
{
    return {list, DDS_PropertySeq_get_length(list) > 0 ? DDS_PropertySeq_get_contiguous_bufferI(list) : nullptr};
}

static const DDS_Property_t *DDS_XMLQosCopy_viewAt(const DDS_XMLQosCopyPropertyView *view, DDS_Long index)
{
    return view->block != nullptr ? &view->block[index] : DDS_PropertySeq_get_reference(view->list, index);
}

static DDS_Boolean DDS_XMLQosCopy_hasName(const DDS_Property_t *element, const char *name)
{
    return element != nullptr && element->name != nullptr && strcmp(element->name, name) == 0;
}

/* Whether one of the first count elements has the name; index is where a shared order puts it. */
static DDS_Boolean DDS_XMLQosCopy_isAmongFirst(const DDS_XMLQosCopyPropertyView *view, DDS_Long count, DDS_Long index,
                                               const char *name)
{
    if (index < count && DDS_XMLQosCopy_hasName(DDS_XMLQosCopy_viewAt(view, index), name)) {
        return DDS_BOOLEAN_TRUE;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        if (i != index && DDS_XMLQosCopy_hasName(DDS_XMLQosCopy_viewAt(view, i), name)) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

/*
 * Asserts every property of the list into the heir's property policy, in
 * list order, but those whose names are among the policy's first pinned
 * elements: a later assert puts their values back, so asserting them now
 * would change nothing that lasts. Properties that cannot be asserted are
 * never skipped, so that they fail as they always did.
 */
static DDS_Boolean DDS_XMLQosCopy_assertProperties(DDS_PropertyQosPolicy *to, const DDS_PropertySeq *from,
                                                   DDS_Long pinned)
{
    DDS_XMLQosCopyPropertyView source = DDS_XMLQosCopy_view((DDS_PropertySeq *)from);
    DDS_XMLQosCopyPropertyView target = DDS_XMLQosCopy_view(&to->value);
    DDS_Long length = DDS_PropertySeq_get_length(source.list);
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *property = DDS_XMLQosCopy_viewAt(&source, i);
        if (pinned > 0 && property->name != nullptr && property->value != nullptr &&
            DDS_XMLQosCopy_isAmongFirst(&target, pinned, i, property->name)) {
            continue;
        }
        DDS_Property_t *same = DDS_XMLQosCopy_propertyAt(&to->value, i, property->name);
        if (same != nullptr && property->value != nullptr) {
            /* What asserting an existing name does: the value replaced, the flag taken. */
            if (DDS_String_replace(&same->value, property->value) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "DDS_PropertySeq");
                return DDS_BOOLEAN_FALSE;
            }
            same->propagate = property->propagate;
            continue;
        }
        if (DDS_PropertyQosPolicyHelper_assert_property(to, property->name, property->value, property->propagate) !=
            DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "DDS_PropertySeq");
            return DDS_BOOLEAN_FALSE;
        }
        /* An added element may have moved the list. */
        target = DDS_XMLQosCopy_view(&to->value);
        if (source.list == target.list) {
            source = target;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_XMLQosCopy_propertySeqPinned(DDS_XMLQos *target, DDS_XMLQos *source,
                                                    const DDS_XMLQosCopyRequest *request, DDS_Long pinned)
{
    if (!target->inherit) {
        return DDS_BOOLEAN_TRUE;
    }
    /* The sequence is the only member of the property policy. */
    return DDS_XMLQosCopy_assertProperties((DDS_PropertyQosPolicy *)DDS_XMLQosCopy_target(target, request),
                                           (const DDS_PropertySeq *)DDS_XMLQosCopy_source(source, request), pinned);
}

static DDS_Boolean DDS_XMLQosCopy_stronglyTypedPropertiesPinned(DDS_XMLQos *target, DDS_XMLQos *source, DDS_Long pinned)
{
    DDS_PropertyQosPolicy *to = (DDS_PropertyQosPolicy *)DDS_XMLQos_policyOf(target, DDS_PROPERTY_QOS_POLICY_ID);
    if (to == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "DDS_PropertySeq");
        return DDS_BOOLEAN_FALSE;
    }
    if (source->stronglyTypedProperties == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_XMLQosCopy_assertProperties(to, &source->stronglyTypedProperties->value, pinned);
}

static DDS_Boolean DDS_XMLQosCopy_propertySeq(DDS_XMLQos *target, DDS_XMLQos *source,
                                              const DDS_XMLQosCopyRequest *request)
{
    return DDS_XMLQosCopy_propertySeqPinned(target, source, request, 0);
}

static DDS_Boolean DDS_XMLQosCopy_stronglyTypedProperties(DDS_XMLQos *target, DDS_XMLQos *source,
                                                          const DDS_XMLQosCopyRequest *request)
{
    (void)request;
    return DDS_XMLQosCopy_stronglyTypedPropertiesPinned(target, source, 0);
}

DDS_Boolean DDS_XMLQos_copyPropertiesPinned(DDS_XMLQos *target, DDS_XMLQos *source,
                                            const DDS_XMLQosCopyRequest *request, uint8_t copyKind, DDS_Long pinned)
{
    return copyKind == DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ
               ? DDS_XMLQosCopy_stronglyTypedPropertiesPinned(target, source, pinned)
               : DDS_XMLQosCopy_propertySeqPinned(target, source, request, pinned);
}

DDS_Boolean DDS_XMLQos_propertyNamesLead(const DDS_PropertySeq *head, const DDS_PropertySeq *whole, DDS_Long limit)
{
    DDS_XMLQosCopyPropertyView leading = DDS_XMLQosCopy_view((DDS_PropertySeq *)head);
    DDS_XMLQosCopyPropertyView within = DDS_XMLQosCopy_view((DDS_PropertySeq *)whole);
    DDS_Long length = DDS_PropertySeq_get_length(leading.list);
    if (length > limit || length > DDS_PropertySeq_get_length(within.list)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *property = DDS_XMLQosCopy_viewAt(&leading, i);
        if (property == nullptr || property->name == nullptr || property->value == nullptr ||
            !DDS_XMLQosCopy_hasName(DDS_XMLQosCopy_viewAt(&within, i), property->name)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_isLibraryConstantString(const char *value)
{
    return DDS_XMLQosCopy_isLibraryConstant(value);
}

#define DDS_XML_QOS_SEQUENCE_COPY(NAME, SEQ)                                                              \
    static DDS_Boolean NAME(DDS_XMLQos *target, DDS_XMLQos *source, const DDS_XMLQosCopyRequest *request) \
    {                                                                                                     \
        if (SEQ##_copy((SEQ *)DDS_XMLQosCopy_target(target, request),                                     \
                       (const SEQ *)DDS_XMLQosCopy_source(source, request)) == nullptr) {                 \
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, #SEQ);                                   \
            return DDS_BOOLEAN_FALSE;                                                                     \
        }                                                                                                 \
        return DDS_BOOLEAN_TRUE;                                                                          \
    }

DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_stringSeq, DDS_StringSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_octetSeq, DDS_OctetSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_longSeq, DDS_LongSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_endpointGroupSeq, DDS_EndpointGroupSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_unicastSettingsSeq, DDS_TransportUnicastSettingsSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_multicastSettingsSeq, DDS_TransportMulticastSettingsSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_channelSettingsSeq, DDS_ChannelSettingsSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_encapsulationSettingsSeq, DDS_TransportEncapsulationSettingsSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_tagSeq, DDS_TagSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_dataRepresentationIdSeq, DDS_DataRepresentationIdSeq)
DDS_XML_QOS_SEQUENCE_COPY(DDS_XMLQosCopy_multicastMappingSeq, DDS_TransportMulticastMappingSeq)

static const DDS_XMLQosCopyKindRow DDS_XML_QOS_COPY_KINDS[DDS_XML_QOS_COPY_KIND_COUNT] = {
    {"CopyField", DDS_XMLQosCopy_field},
    {"CopyString", DDS_XMLQosCopy_string},
    {"CopyPropertySeq", DDS_XMLQosCopy_propertySeq},
    {"CopyStringSeq", DDS_XMLQosCopy_stringSeq},
    {"CopyOctetSeq", DDS_XMLQosCopy_octetSeq},
    {"CopyLongSeq", DDS_XMLQosCopy_longSeq},
    {"CopyEndpointGroupSeq", DDS_XMLQosCopy_endpointGroupSeq},
    {"CopyTransportUnicastSettingsSeq", DDS_XMLQosCopy_unicastSettingsSeq},
    {"CopyTransportMulticastMappingSeq", DDS_XMLQosCopy_multicastMappingSeq},
    {"CopyTransportMulticastSettingsSeq", DDS_XMLQosCopy_multicastSettingsSeq},
    {"CopyChannelSettingsSeq", DDS_XMLQosCopy_channelSettingsSeq},
    {"CopyTransportEncapsulationSettingsSeq", DDS_XMLQosCopy_encapsulationSettingsSeq},
    {"CopyTagSeq", DDS_XMLQosCopy_tagSeq},
    {"CopyDataRepresentationIdSeq", DDS_XMLQosCopy_dataRepresentationIdSeq},
    {"CopyStronglyTypedPropertySeq", DDS_XMLQosCopy_stronglyTypedProperties},
};

const DDS_XMLQosCopyKindRow *DDS_XMLQos_copyKind(uint8_t copyKind)
{
    return copyKind < DDS_XML_QOS_COPY_KIND_COUNT ? &DDS_XML_QOS_COPY_KINDS[copyKind] : nullptr;
}
