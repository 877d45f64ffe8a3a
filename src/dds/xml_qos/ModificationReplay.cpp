/* Replaying the recorded fields of an ancestor list onto one element. */

#include <string.h>

#include <atomic>

#include "dds/qos/DataWriterQos.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

DDS_Boolean DDS_XMLQos_isEndpointKind(int32_t kind)
{
    return kind == DDS_XML_DATAWRITER_QOS || kind == DDS_XML_DATAREADER_QOS;
}

DDS_Boolean DDS_XMLQos_mapTopicModification(const DDS_XMLQosModificationEntry *entry, DDS_XMLQosCopyRequest *request,
                                            int32_t targetKind)
{
    const DDS_XMLQosPolicyPlace *from = DDS_XMLQos_policyAt(DDS_XML_TOPIC_QOS, entry->position);
    if (from == nullptr || !DDS_XMLQos_isEndpointKind(targetKind)) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Only the topic policies the endpoint also has: topic_data never, durability_service and lifespan for writers. */
    const DDS_XMLQosPolicyPlace *to = DDS_XMLQos_policyPlace(targetKind, from->policyId);
    uint32_t within = entry->position - from->offset;
    if (to == nullptr || to->size != from->size || within + entry->size > to->size) {
        return DDS_BOOLEAN_FALSE;
    }
    request->sourcePosition = entry->position;
    request->targetPosition = to->offset + within;
    request->size = entry->size;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_entryRequest(const DDS_XMLQosModificationEntry *entry, DDS_Boolean crossKind, int32_t targetKind,
                                    int32_t flag, DDS_XMLQosCopyRequest *request)
{
    *request = {entry->position, entry->position, entry->size};
    if (crossKind && !DDS_XMLQos_mapTopicModification(entry, request, targetKind)) {
        return DDS_BOOLEAN_FALSE;
    }
    return entry->copyKind != DDS_XML_QOS_COPY_PROPERTY_SEQ || flag;
}

void DDS_XMLQos_takeFactoryFlags(DDS_XMLQos *target, const DDS_XMLQos *ancestor)
{
    if (ancestor->qosKind == DDS_XML_PARTICIPANT_FACTORY_QOS) {
        target->entityFactorySet |= ancestor->entityFactorySet;
        target->loggingSet |= ancestor->loggingSet;
    }
}

static DDS_Boolean DDS_XMLQos_copyEntry(DDS_XMLQos *target, DDS_XMLQos *source,
                                        const DDS_XMLQosModificationEntry *entry, const DDS_XMLQosCopyRequest *request)
{
    if (entry->copyKind == DDS_XML_QOS_COPY_FIELD) {
        return DDS_XMLQos_copyPlainField(target, source, request);
    }
    const DDS_XMLQosCopyKindRow *row = DDS_XMLQos_copyKind(entry->copyKind);
    if (row == nullptr || !row->copy(target, source, request)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "failure in function ",
                row != nullptr ? row->name : "unknown copy kind");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_XMLQos_applyNode(DDS_XMLQos *target, DDS_XMLQos *ancestor, int32_t flag)
{
    DDS_Boolean crossKind = ancestor->qosKind == DDS_XML_TOPIC_QOS && DDS_XMLQos_isEndpointKind(target->qosKind);
    if (ancestor->qosKind != target->qosKind && !crossKind) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_COPY_CHANGES_FAILURE_ss, DDS_XMLQos_kindName(ancestor->qosKind),
                DDS_XMLQos_kindName(target->qosKind));
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQos_takeFactoryFlags(target, ancestor);
    const int32_t count = DDS_XMLQos_modificationEntryCount(ancestor);
    /* The target's record is in place before a view is asked for: giving it back may take the view's place. */
    (void)DDS_XMLQos_qosBytes(target);
    const unsigned char *whole = DDS_XMLQos_fieldSource(ancestor, count);
    DDS_Boolean topicRepresentation = DDS_BOOLEAN_FALSE;
    for (int32_t i = 0; i < count; ++i) {
        const DDS_XMLQosModificationEntry *entry = DDS_XMLQos_modificationEntryAt(ancestor, i);
        DDS_XMLQosCopyRequest request;
        if (!DDS_XMLQos_entryRequest(entry, crossKind, target->qosKind, flag, &request)) {
            continue;
        }
        if (crossKind && entry->copyKind == DDS_XML_QOS_COPY_DATA_REPRESENTATION_ID_SEQ) {
            topicRepresentation = DDS_BOOLEAN_TRUE;
        }
        if (whole != nullptr && entry->copyKind == DDS_XML_QOS_COPY_FIELD) {
            DDS_XMLQos_writeField(DDS_XMLQos_qosBytes(target) + request.targetPosition, whole + request.sourcePosition,
                                  request.size);
            continue;
        }
        if (!DDS_XMLQos_copyEntry(target, ancestor, entry, &request)) {
            return DDS_BOOLEAN_FALSE;
        }
        whole = DDS_XMLQos_fieldSource(ancestor, count);
    }
    /* A writer takes only the first of its topic's representations, as it does when created from the topic. */
    if (topicRepresentation && target->qosKind == DDS_XML_DATAWRITER_QOS) {
        DDS_DataRepresentationIdSeq *ids =
            &((DDS_DataWriterQos *)(void *)DDS_XMLQos_qosBytes(target))->representation.value;
        if (DDS_DataRepresentationIdSeq_get_length(ids) > 1 && !DDS_DataRepresentationIdSeq_set_length(ids, 1)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* Replays the nodes of the list from first up to, not including, end. */
static DDS_Boolean DDS_XMLQos_applyNodes(DDS_XMLQos *target, DDS_XMLObjectNodeList *list, REDAInlineListNode *end)
{
    for (REDAInlineListNode *at = REDAInlineList_getFirst(list); at != end; at = REDAInlineListNode_getNext(at)) {
        const DDS_XMLObjectNode *node = (const DDS_XMLObjectNode *)at;
        DDS_XMLQos *ancestor = DDS_XMLQos_narrow(node->object);
        if (ancestor == nullptr || !DDS_XMLQos_applyNode(target, ancestor, node->flag)) {
            if (ancestor == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_COPY_CHANGES_FAILURE_ss,
                        QELXMLObject_getTagName(node->object), DDS_XMLQos_kindName(target->qosKind));
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failure in resolving multiple inheritance");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_applyModificationChanges(DDS_XMLQos *target, DDS_XMLObjectNodeList *list)
{
    /* A target that began with a finished element's property list reads its strings; asserting would free them. */
    if (!DDS_XMLQos_ownProperties(target)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_XMLQos_applyNodes(target, list, nullptr);
}

/* Loads may run on several threads at once. */
static std::atomic<bool> DDS_XMLQos_g_chainShortcut{true};
static std::atomic<uint64_t> DDS_XMLQos_g_chainShortcutsTaken{0};

void DDS_XMLQos_setChainShortcut(DDS_Boolean enabled)
{
    DDS_XMLQos_g_chainShortcut.store(enabled != DDS_BOOLEAN_FALSE, std::memory_order_relaxed);
}

uint64_t DDS_XMLQos_chainShortcutsTaken(void)
{
    return DDS_XMLQos_g_chainShortcutsTaken.load(std::memory_order_relaxed);
}

/* The steps below report as the resolution they belong to. */
#define DDS_XML_QOS_RESOLVE_METHOD "DDS_XMLQos_resolveWithAncestors"

/*
 * Every profile with bases resolves its elements through a scratch element
 * of the largest kind: the thread keeps the last one given back instead of
 * allocating one per profile, and frees it when it ends.
 */
struct DDS_XMLQosScratchKeeper {
    DDS_XMLQos *kept = nullptr;
    ~DDS_XMLQosScratchKeeper()
    {
        if (kept != nullptr) {
            QELOsapiHeap_freeStructure(kept);
        }
    }
};

static thread_local DDS_XMLQosScratchKeeper DDS_XMLQos_g_scratchKeeper;

void DDS_XMLQos_releaseScratch(DDS_XMLQos *scratch)
{
    if (scratch == nullptr) {
        return;
    }
    if (DDS_XMLQos_g_scratchKeeper.kept == nullptr) {
        DDS_XMLQos_g_scratchKeeper.kept = scratch;
        return;
    }
    QELOsapiHeap_freeStructure(scratch);
}

DDS_XMLQos *DDS_XMLQos_allocateScratch(const char *tag)
{
    DDS_XMLQos *scratch = DDS_XMLQos_g_scratchKeeper.kept;
    if (scratch != nullptr) {
        DDS_XMLQos_g_scratchKeeper.kept = nullptr;
        return scratch;
    }
    if (QELOsapiHeap_allocateStructure(&scratch, struct DDS_XMLQos) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_XML_QOS_RESOLVE_METHOD,
                      QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(struct DDS_XMLQos));
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_XML_QOS_RESOLVE_METHOD, QEL_LOG_ANY_FAILURE_ss,
                      "create cache of type=", tag);
        return nullptr;
    }
    return scratch;
}

/*
 * Whether the element is the list's last node and no other: then only its
 * own recorded fields need their values kept aside while the ancestors are
 * replayed onto it in place.
 */
static DDS_Boolean DDS_XMLQos_endsListOnce(DDS_XMLQos *self, DDS_XMLObjectNodeList *list)
{
    REDAInlineListNode *last = REDAInlineList_getLast(list);
    if (last == nullptr || ((DDS_XMLObjectNode *)last)->object != &self->base) {
        return DDS_BOOLEAN_FALSE;
    }
    for (REDAInlineListNode *at = REDAInlineList_getFirst(list); at != last; at = REDAInlineListNode_getNext(at)) {
        if (((DDS_XMLObjectNode *)at)->object == &self->base) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/*
 * The same result as replaying the whole list onto a copy of the element,
 * without copying its whole value twice: its own fields are kept in the
 * scratch, the ancestors are replayed onto the element, then its own
 * fields are replayed from the scratch. Its strongly typed properties live
 * outside the value and no ancestor changes them: they are read in place.
 */
static DDS_Boolean DDS_XMLQos_replayInPlace(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, DDS_XMLQos *kept)
{
    REDAInlineListNode *last = REDAInlineList_getLast(list);
    for (int32_t i = 0; i < DDS_XMLQos_modificationEntryCount(self); ++i) {
        const DDS_XMLQosModificationEntry *entry = DDS_XMLQos_modificationEntryAt(self, i);
        DDS_XMLQosCopyRequest request = {entry->position, entry->position, entry->size};
        if (entry->copyKind == DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ) {
            continue;
        }
        if (entry->copyKind == DDS_XML_QOS_COPY_PROPERTY_SEQ) {
            /* Kept as the list stands, in one copy: asserting it later is asserting the element's own. */
            unsigned char *at = DDS_XMLQos_qosBytes(self) + entry->position;
            if (DDS_PropertyQosPolicy_copy((DDS_PropertyQosPolicy *)(DDS_XMLQos_qosBytes(kept) + entry->position),
                                           (const DDS_PropertyQosPolicy *)at) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "DDS_PropertySeq");
                return DDS_BOOLEAN_FALSE;
            }
            continue;
        }
        if (!DDS_XMLQos_copyEntry(kept, self, entry, &request)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (!DDS_XMLQos_applyNodes(self, list, last)) {
        return DDS_BOOLEAN_FALSE;
    }
    int32_t flag = ((DDS_XMLObjectNode *)last)->flag;
    for (int32_t i = 0; i < DDS_XMLQos_modificationEntryCount(self); ++i) {
        const DDS_XMLQosModificationEntry *entry = DDS_XMLQos_modificationEntryAt(self, i);
        DDS_XMLQosCopyRequest request = {entry->position, entry->position, entry->size};
        if (entry->copyKind == DDS_XML_QOS_COPY_PROPERTY_SEQ && !flag) {
            continue;
        }
        DDS_XMLQos *source = entry->copyKind == DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ ? self : kept;
        if (!DDS_XMLQos_copyEntry(self, source, entry, &request)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failure in resolving multiple inheritance");
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/*
 * Whether replaying the element's recorded fields could only write what an
 * heir that copied it already holds: plain fields outside the members that
 * own storage, strings, and (for an ancestor) property lists.
 */
static bool DDS_XMLQos_replaysPlainly(const DDS_XMLQos *element, bool propertiesAllowed)
{
    for (int32_t i = 0; i < DDS_XMLQos_modificationEntryCount(element); ++i) {
        const DDS_XMLQosModificationEntry *entry = DDS_XMLQos_modificationEntryAt(element, i);
        switch (entry->copyKind) {
        case DDS_XML_QOS_COPY_FIELD:
            if (DDS_XMLQos_reachesOwned(element->qosKind, entry->position, entry->size)) {
                return false;
            }
            break;
        case DDS_XML_QOS_COPY_STRING:
            break;
        case DDS_XML_QOS_COPY_PROPERTY_SEQ:
            if (!propertiesAllowed) {
                return false;
            }
            break;
        default:
            return false;
        }
    }
    return true;
}

/*
 * Whether the element's property list begins with every name of the list
 * it copied, in order, each element with a name and a value: then every
 * name an ancestor's list may assert is among its own, which the replay
 * gives their own values back, and nothing is added.
 */
static bool DDS_XMLQos_keepsCopiedNames(DDS_XMLQos *self, DDS_XMLQos *copied)
{
    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyPlace(self->qosKind, DDS_PROPERTY_QOS_POLICY_ID);
    if (place == nullptr) {
        return true;
    }
    const DDS_PropertySeq *own = (const DDS_PropertySeq *)(const void *)(DDS_XMLQos_qosBytes(self) + place->offset);
    if (own->discontiguous_buffer != nullptr || (own->length != 0 && own->contiguous_buffer == nullptr)) {
        return false;
    }
    for (DDS_UnsignedLong i = 0; i < own->length; ++i) {
        if (own->contiguous_buffer[i].name == nullptr || own->contiguous_buffer[i].value == nullptr) {
            return false;
        }
    }
    const unsigned char *at = DDS_XMLQos_sourceRange(copied, place->offset, (uint32_t)sizeof(DDS_PropertySeq));
    if (at == nullptr) {
        return false;
    }
    DDS_PropertySeq leading;
    memcpy((void *)&leading, at, sizeof(leading));
    return DDS_XMLQos_propertyNamesLead(&leading, own, (DDS_Long)own->length);
}

/*
 * Whether the element's plain fields are still those it copied, but for
 * the ones it recorded: a copy that missed a byte, or a field written and
 * not recorded, would not come back from the ancestors as the replay
 * writes it.
 */
static bool DDS_XMLQos_holdsCopiedFields(DDS_XMLQos *self, DDS_XMLQos *copied)
{
    const unsigned char *source = DDS_XMLQos_sourceBytes(copied);
    return source != nullptr && DDS_XMLQos_sameOutsideOwned(self->qosKind, self->qos, source,
                                                            DDS_XMLQos_modificationEntryCount(self) > 0
                                                                ? DDS_XMLQos_modificationEntryAt(self, 0)
                                                                : nullptr,
                                                            DDS_XMLQos_modificationEntryCount(self));
}

/*
 * Whether replaying the list onto the element changes nothing. It does not
 * when the element's value is a copy of the node before it (with its own
 * fields written over), that node was resolved with exactly the nodes
 * before it and none of them changed since: each field then ends as the
 * last node recording it left it in its own value, which is what the copy
 * holds, and the element's property list holds every name already. Each
 * resolved node knows only the node it copied, so the list is checked from
 * its end, node by node, against the frozen states the copies were made
 * from.
 */
static bool DDS_XMLQos_chainCovers(DDS_XMLQos *self, DDS_XMLObjectNodeList *list)
{
    if (self->chainState != DDS_XML_QOS_CHAIN_COPIED || self->qos == nullptr || self->frozen != nullptr ||
        self->inherit != 1 || self->qosKind == DDS_XML_PARTICIPANT_FACTORY_QOS ||
        self->stronglyTypedProperties != nullptr || !DDS_XMLQos_replaysPlainly(self, true)) {
        return false;
    }
    REDAInlineListNode *at = REDAInlineList_getLast(list);
    if (at == nullptr || ((DDS_XMLObjectNode *)at)->object != &self->base || ((DDS_XMLObjectNode *)at)->flag == 0) {
        return false;
    }
    const DDS_XMLQos *expected = self->copiedFrom;
    uint64_t expectedId = self->copiedFromId;
    DDS_XMLQos *copied = nullptr;
    for (uint32_t before = (uint32_t)REDAInlineList_getSize(list) - 1; before > 0; --before) {
        at = at->prev;
        const DDS_XMLObjectNode *node = (const DDS_XMLObjectNode *)at;
        /* Compared before it is read: only objects on the list are known to be alive. */
        if ((const void *)node->object != (const void *)expected || node->flag == 0) {
            return false;
        }
        DDS_XMLQos *ancestor = DDS_XMLQos_narrow(node->object);
        if (ancestor == nullptr || ancestor != expected || ancestor->frozen == nullptr ||
            ancestor->frozenId != expectedId || ancestor->qosKind != self->qosKind || ancestor->inherit != 1 ||
            ancestor->stronglyTypedProperties != nullptr) {
            return false;
        }
        if (copied == nullptr) {
            copied = ancestor;
        }
        if (before == 1) {
            /* The first node: the copy holds all it has, whatever it was resolved with. */
            return DDS_XMLQos_replaysPlainly(ancestor, true) && DDS_XMLQos_keepsCopiedNames(self, copied) &&
                   DDS_XMLQos_holdsCopiedFields(self, copied);
        }
        if (ancestor->chainState != DDS_XML_QOS_CHAIN_FROZEN || ancestor->chainLength != before) {
            return false;
        }
        expected = ancestor->copiedFrom;
        expectedId = ancestor->copiedFromId;
    }
    return false;
}

DDS_Boolean DDS_XMLQos_resolveWithAncestorsUsing(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, DDS_XMLQos *scratch)
{
    if (REDAInlineList_getSize(list) <= 1) {
        return DDS_BOOLEAN_TRUE;
    }
    if (DDS_XMLQos_g_chainShortcut.load(std::memory_order_relaxed) && DDS_XMLQos_chainCovers(self, list)) {
        self->chainState = DDS_XML_QOS_CHAIN_RESOLVED;
        self->chainLength = (uint32_t)REDAInlineList_getSize(list);
        DDS_XMLQos_g_chainShortcutsTaken.fetch_add(1, std::memory_order_relaxed);
        return DDS_BOOLEAN_TRUE;
    }
    self->chainState = DDS_XML_QOS_CHAIN_NONE;
    const char *tag = QELXMLObject_getTagName(&self->base);
    /* The replay writes the element's list in place, or moves its record into a scratch that frees it. */
    if (!DDS_XMLQos_ownProperties(self)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_XML_QOS_RESOLVE_METHOD, DDS_XMLQOS_LOG_RESOLVE_INHERITANCE_FAILURE_s,
                      tag);
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_XMLQos_endsListOnce(self, list)) {
        DDS_Boolean taken = DDS_BOOLEAN_FALSE;
        DDS_Boolean ok = DDS_XMLQos_replayOverOwnFields(self, list, &taken);
        if (taken) {
            if (!ok) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_XML_QOS_RESOLVE_METHOD,
                              DDS_XMLQOS_LOG_RESOLVE_INHERITANCE_FAILURE_s, tag);
            }
            return ok;
        }
        if (!DDS_XMLQos_initializeQosOnlyToCopy(scratch, tag, self->inherit)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_XML_QOS_RESOLVE_METHOD, QEL_LOG_ANY_FAILURE_ss,
                          "create cache of type=", tag);
            return DDS_BOOLEAN_FALSE;
        }
        ok = DDS_XMLQos_replayInPlace(self, list, scratch);
        if (!ok) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_XML_QOS_RESOLVE_METHOD, DDS_XMLQOS_LOG_RESOLVE_INHERITANCE_FAILURE_s,
                          tag);
        }
        DDS_XMLQos_finalizeQosOnly(scratch);
        return ok;
    }
    if (!DDS_XMLQos_initializeQosOnlyToCopy(scratch, tag, self->inherit)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_XML_QOS_RESOLVE_METHOD, QEL_LOG_ANY_FAILURE_ss,
                      "create cache of type=", tag);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQos_copyQosOnly(scratch, self);
    DDS_Boolean ok = DDS_XMLQos_applyModificationChanges(scratch, list);
    if (ok) {
        /* The resolved value moves into the element instead of being copied; the old one goes with the scratch. */
        DDS_XMLQos_swapQosOnly(self, scratch);
    } else {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, DDS_XML_QOS_RESOLVE_METHOD, DDS_XMLQOS_LOG_RESOLVE_INHERITANCE_FAILURE_s,
                      tag);
    }
    DDS_XMLQos_finalizeQosOnly(scratch);
    return ok;
}

DDS_Boolean DDS_XMLQos_resolveWithAncestors(DDS_XMLQos *self, DDS_XMLObjectNodeList *list)
{
    if (REDAInlineList_getSize(list) <= 1) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_XMLQos *scratch = DDS_XMLQos_allocateScratch(QELXMLObject_getTagName(&self->base));
    if (scratch == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Boolean ok = DDS_XMLQos_resolveWithAncestorsUsing(self, list, scratch);
    DDS_XMLQos_releaseScratch(scratch);
    return ok;
}
