/* The lists whose library defaults hold storage, and how a frozen element shares them. */

#include <string.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/xml_qos/FrozenDefaultLists.h"
#include "dds/xml_qos/XMLQosI.h"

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

namespace {

/* Lists of one kind at most, and lists kept for each. */
const uint32_t DDS_XML_QOS_DEFAULT_LIST_MAX = 4;
const int32_t DDS_XML_QOS_KEPT_LIST_COUNT = 4;

/*
 * Lists holding exactly the defaults, let go by elements that froze: the
 * next elements, which mostly hold the same, take them instead of copying
 * the defaults' again. Every list record has the same size.
 */
struct KeptLists {
    uint64_t lists[DDS_XML_QOS_KIND_COUNT][DDS_XML_QOS_DEFAULT_LIST_MAX][DDS_XML_QOS_KEPT_LIST_COUNT]
                  [sizeof(DDS_StringSeq) / sizeof(uint64_t)];
    int32_t count[DDS_XML_QOS_KIND_COUNT][DDS_XML_QOS_DEFAULT_LIST_MAX] = {};
    ~KeptLists()
    {
        for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
            uint32_t listCount = 0;
            const DDS_XMLQosDefaultList *rows = DDS_XMLQos_defaultLists(kind, &listCount);
            for (uint32_t i = 0; i < listCount && i < DDS_XML_QOS_DEFAULT_LIST_MAX; ++i) {
                while (count[kind][i] > 0) {
                    rows[i].finalize(lists[kind][i][--count[kind][i]]);
                }
            }
        }
    }
};

static_assert(sizeof(DDS_StringSeq) == sizeof(DDS_DataRepresentationIdSeq), "list records have one size");
static_assert(sizeof(DDS_StringSeq) % sizeof(uint64_t) == 0, "list records are whole words");

thread_local KeptLists DDS_XMLQos_g_keptLists;

} /* namespace */

uint32_t DDS_XMLQosDefaultList_copiedAsDefaults(int32_t kind, const void *copy)
{
    uint32_t listCount = 0;
    const DDS_XMLQosDefaultList *rows = DDS_XMLQos_defaultLists(kind, &listCount);
    const unsigned char *defaults = (const unsigned char *)DDS_XMLQos_libraryDefaultQos(kind);
    uint32_t bits = 0;
    for (uint32_t i = 0; i < listCount && i < DDS_XML_QOS_DEFAULT_LIST_MAX; ++i) {
        const unsigned char *list = (const unsigned char *)copy + rows[i].offset;
        if (rows[i].size == sizeof(DDS_StringSeq) &&
            DDS_XMLQosDefaultList_storage(defaults + rows[i].offset) != nullptr &&
            rows[i].sameAsDefaults(list, defaults + rows[i].offset)) {
            bits |= 1u << i;
        }
    }
    return bits;
}

uint32_t DDS_XMLQosDefaultList_readingDefaults(int32_t kind, const void *source)
{
    const uint32_t copied = DDS_XMLQos_defaultListsCopiedAsDefaults(kind);
    if (copied == 0) {
        return 0;
    }
    uint32_t listCount = 0;
    const DDS_XMLQosDefaultList *rows = DDS_XMLQos_defaultLists(kind, &listCount);
    const unsigned char *defaults = (const unsigned char *)DDS_XMLQos_libraryDefaultQos(kind);
    uint32_t bits = 0;
    for (uint32_t i = 0; i < listCount; ++i) {
        if ((copied & (1u << i)) != 0 &&
            memcmp((const unsigned char *)source + rows[i].offset, defaults + rows[i].offset, rows[i].size) == 0) {
            bits |= 1u << i;
        }
    }
    return bits;
}

DDS_Boolean DDS_XMLQosDefaultList_give(int32_t kind, void *record, uint32_t bits)
{
    uint32_t listCount = 0;
    const DDS_XMLQosDefaultList *rows = DDS_XMLQos_defaultLists(kind, &listCount);
    const unsigned char *defaults = (const unsigned char *)DDS_XMLQos_libraryDefaultQos(kind);
    KeptLists &kept = DDS_XMLQos_g_keptLists;
    for (uint32_t i = 0; i < listCount && i < DDS_XML_QOS_DEFAULT_LIST_MAX; ++i) {
        if ((bits & (1u << i)) == 0) {
            continue;
        }
        unsigned char *list = (unsigned char *)record + rows[i].offset;
        if (kept.count[kind][i] > 0) {
            memcpy(list, kept.lists[kind][i][--kept.count[kind][i]], rows[i].size);
            continue;
        }
        uint64_t made[sizeof(DDS_StringSeq) / sizeof(uint64_t)];
        memcpy(made, defaults + rows[i].offset, rows[i].size);
        if (!rows[i].takeCopy(made, defaults + rows[i].offset)) {
            return DDS_BOOLEAN_FALSE;
        }
        memcpy(list, made, rows[i].size);
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQosDefaultList_letGo(int32_t kind, uint32_t index, void *list)
{
    uint32_t listCount = 0;
    const DDS_XMLQosDefaultList *rows = DDS_XMLQos_defaultLists(kind, &listCount);
    KeptLists &kept = DDS_XMLQos_g_keptLists;
    if (index < DDS_XML_QOS_DEFAULT_LIST_MAX && rows[index].size == sizeof(DDS_StringSeq) &&
        kept.count[kind][index] < DDS_XML_QOS_KEPT_LIST_COUNT) {
        memcpy(kept.lists[kind][index][kept.count[kind][index]++], list, rows[index].size);
        return;
    }
    rows[index].finalize(list);
}
