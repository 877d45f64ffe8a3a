/* The lists whose library defaults hold storage, and how a frozen element shares them. */

#include <string.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/xml_qos/FrozenDefaultLists.h"
#include "dds/xml_qos/XMLQosInternal.h"

namespace {

/* Every field but the element buffer; a loaned pointer array is never shared. */
template <typename S>
bool DDS_XMLQosDefaultList_sameFields(const S *list, const S *defaults)
{
    return list->owned == defaults->owned && list->discontiguous_buffer == nullptr &&
           defaults->discontiguous_buffer == nullptr && list->maximum == defaults->maximum &&
           list->length == defaults->length && list->magic == defaults->magic &&
           list->read_token1 == defaults->read_token1 && list->read_token2 == defaults->read_token2 &&
           memcmp(&list->element_allocation, &defaults->element_allocation, sizeof(list->element_allocation)) == 0 &&
           memcmp(&list->element_deallocation, &defaults->element_deallocation, sizeof(list->element_deallocation)) ==
               0 &&
           list->absolute_maximum == defaults->absolute_maximum &&
           (list->length == 0 || (list->contiguous_buffer != nullptr && defaults->contiguous_buffer != nullptr)) &&
           list->contiguous_buffer != defaults->contiguous_buffer;
}

DDS_Boolean DDS_XMLQosDefaultList_sameStrings(const void *list, const void *defaults)
{
    const DDS_StringSeq *l = (const DDS_StringSeq *)list;
    const DDS_StringSeq *d = (const DDS_StringSeq *)defaults;
    if (!DDS_XMLQosDefaultList_sameFields(l, d)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_UnsignedLong i = 0; i < l->length; ++i) {
        const char *left = l->contiguous_buffer[i];
        const char *right = d->contiguous_buffer[i];
        if (left == nullptr || right == nullptr || strcmp(left, right) != 0) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQosDefaultList_sameRepresentations(const void *list, const void *defaults)
{
    const DDS_DataRepresentationIdSeq *l = (const DDS_DataRepresentationIdSeq *)list;
    const DDS_DataRepresentationIdSeq *d = (const DDS_DataRepresentationIdSeq *)defaults;
    return DDS_XMLQosDefaultList_sameFields(l, d) &&
           (l->length == 0 ||
            memcmp(l->contiguous_buffer, d->contiguous_buffer, l->length * sizeof(*l->contiguous_buffer)) == 0);
}

/* A copy with the defaults' maximum, its elements put where the list pointed at the defaults'. */
#define DDS_XML_QOS_DEFAULT_LIST_COPY(NAME, SEQ)                                                        \
    DDS_Boolean NAME(void *list, const void *defaults)                                                  \
    {                                                                                                   \
        const SEQ *from = (const SEQ *)defaults;                                                        \
        SEQ copy;                                                                                       \
        (void)SEQ##_initialize(&copy);                                                                  \
        if (!SEQ##_set_maximum(&copy, (DDS_Long)from->maximum) || SEQ##_copy(&copy, from) == nullptr) { \
            (void)SEQ##_finalize(&copy);                                                                \
            return DDS_BOOLEAN_FALSE;                                                                   \
        }                                                                                               \
        ((SEQ *)list)->contiguous_buffer = copy.contiguous_buffer;                                      \
        return DDS_BOOLEAN_TRUE;                                                                        \
    }                                                                                                   \
    void NAME##Finalize(void *list)                                                                     \
    {                                                                                                   \
        (void)SEQ##_finalize((SEQ *)list);                                                              \
    }

DDS_XML_QOS_DEFAULT_LIST_COPY(DDS_XMLQosDefaultList_copyStrings, DDS_StringSeq)
DDS_XML_QOS_DEFAULT_LIST_COPY(DDS_XMLQosDefaultList_copyRepresentations, DDS_DataRepresentationIdSeq)

#define DDS_XML_QOS_STRING_LIST(TYPE, MEMBER)                                                                  \
    {                                                                                                          \
        (uint32_t) offsetof(TYPE, MEMBER), (uint32_t)sizeof(DDS_StringSeq), DDS_XMLQosDefaultList_sameStrings, \
            DDS_XMLQosDefaultList_copyStrings, DDS_XMLQosDefaultList_copyStringsFinalize                       \
    }
#define DDS_XML_QOS_REPRESENTATION_LIST(TYPE)                                                           \
    {                                                                                                   \
        (uint32_t) offsetof(TYPE, representation.value), (uint32_t)sizeof(DDS_DataRepresentationIdSeq), \
            DDS_XMLQosDefaultList_sameRepresentations, DDS_XMLQosDefaultList_copyRepresentations,       \
            DDS_XMLQosDefaultList_copyRepresentationsFinalize                                           \
    }

const DDS_XMLQosDefaultList DDS_XML_QOS_PARTICIPANT_LISTS[] = {
    DDS_XML_QOS_STRING_LIST(DDS_DomainParticipantQos, discovery.enabled_transports),
    DDS_XML_QOS_STRING_LIST(DDS_DomainParticipantQos, discovery.initial_peers),
    DDS_XML_QOS_STRING_LIST(DDS_DomainParticipantQos, discovery.multicast_receive_addresses),
};
const DDS_XMLQosDefaultList DDS_XML_QOS_TOPIC_LISTS[] = {DDS_XML_QOS_REPRESENTATION_LIST(DDS_TopicQos)};
const DDS_XMLQosDefaultList DDS_XML_QOS_WRITER_LISTS[] = {DDS_XML_QOS_REPRESENTATION_LIST(DDS_DataWriterQos)};
const DDS_XMLQosDefaultList DDS_XML_QOS_READER_LISTS[] = {DDS_XML_QOS_REPRESENTATION_LIST(DDS_DataReaderQos)};

} /* namespace */

const DDS_XMLQosDefaultList *DDS_XMLQos_defaultLists(int32_t kind, uint32_t *count)
{
    switch (kind) {
    case DDS_XML_PARTICIPANT_QOS:
        *count = sizeof(DDS_XML_QOS_PARTICIPANT_LISTS) / sizeof(DDS_XML_QOS_PARTICIPANT_LISTS[0]);
        return DDS_XML_QOS_PARTICIPANT_LISTS;
    case DDS_XML_TOPIC_QOS:
        *count = 1;
        return DDS_XML_QOS_TOPIC_LISTS;
    case DDS_XML_DATAWRITER_QOS:
        *count = 1;
        return DDS_XML_QOS_WRITER_LISTS;
    case DDS_XML_DATAREADER_QOS:
        *count = 1;
        return DDS_XML_QOS_READER_LISTS;
    default:
        *count = 0;
        return nullptr;
    }
}

const void *DDS_XMLQosDefaultList_storage(const void *list)
{
    /* Every list record has the same fields, whatever its elements. */
    return ((const DDS_StringSeq *)list)->contiguous_buffer;
}
