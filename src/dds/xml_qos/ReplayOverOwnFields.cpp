/*
 * Resolving an element against its ancestors without keeping its own fields
 * aside. The replay writes every ancestor's recorded fields onto the
 * element, then puts the element's own fields back. Where no ancestor field
 * reaches into the element's own fields except by lying inside them, the
 * ancestors' writes there are overwritten anyway and putting back changes
 * nothing: both are left out. Property lists are the one field that merges:
 * names the element's list already holds get their own values back at the
 * end, so only the other names are asserted.
 */

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

namespace {

/* Loads may run on several threads at once. */
std::atomic<bool> DDS_XMLQos_g_replayShortcut{true};
std::atomic<uint64_t> DDS_XMLQos_g_replayShortcutsTaken{0};

struct OwnRange {
    uint32_t start;
    uint32_t end;
    uint8_t copyKind;
};

/* Elements mostly set a few dozen fields: theirs live on the stack. */
const int32_t OWN_INLINE_RANGES = 48;

enum AncestorAction { ACTION_APPLY, ACTION_SKIP, ACTION_REFUSE };

/*
 * One ancestor entry the check found to be written, in replay order: the
 * replay walks these alone instead of the ancestors' entries again.
 */
struct ReplayStep {
    DDS_XMLQos *ancestor;
    DDS_XMLQosCopyRequest request;
    DDS_Long pinned;
    uint8_t copyKind;
    bool skipped; /* a property list found to merge nothing after all */
};
const uint32_t INLINE_STEPS = 128;

/* Elements with long ancestor lists need more steps than the stack holds: the thread keeps the largest block made. */
struct StepKeeper {
    ReplayStep *steps = nullptr;
    uint32_t capacity = 0;
    ~StepKeeper()
    {
        if (steps != nullptr) {
            QELOsapiHeap_freeArray(steps);
        }
    }
};
thread_local StepKeeper DDS_XMLQos_g_stepKeeper;

/* Bytes of the element's value a later step writes whole, one bit each, for values up to this size. */
const uint32_t INLINE_COVERED_WORDS = 128;

/* An ancestor's property list entry, by its step, with where its list is read. */
struct LeadCandidate {
    uint32_t step;
    DDS_XMLQos *ancestor;
    DDS_XMLQosCopyRequest request;
};
const uint32_t INLINE_CANDIDATES = 64;

/* The element's own fields, ordered by start, with the farthest end reached so far. */
struct OwnFields {
    OwnRange inlineRanges[OWN_INLINE_RANGES];
    uint32_t inlineReach[OWN_INLINE_RANGES];
    OwnRange *ranges = inlineRanges;
    uint32_t *reach = inlineReach;
    int32_t count = 0;
    const DDS_XMLQosPolicyPlace *propertyPlace = nullptr;
    DDS_Long pinned = 0; /* leading names of the element's property list that get their values back */
    const DDS_XMLQosModificationEntry *lastOwnProperty = nullptr; /* the element's last property entry */
    ReplayStep inlineSteps[INLINE_STEPS];
    ReplayStep *steps = inlineSteps;
    uint32_t stepCount = 0;
    uint32_t stepCapacity = INLINE_STEPS;
    /* The ancestors' property lists the replay would merge into the element's own, in replay order. */
    LeadCandidate inlineCandidates[INLINE_CANDIDATES];
    LeadCandidate *candidates = inlineCandidates;
    uint32_t candidateCount = 0;
    uint32_t candidateCapacity = INLINE_CANDIDATES;

    uint64_t inlineCovered[INLINE_COVERED_WORDS];

    OwnFields()
    {
        StepKeeper &keeper = DDS_XMLQos_g_stepKeeper;
        if (keeper.steps != nullptr) {
            steps = keeper.steps;
            stepCapacity = keeper.capacity;
            keeper.steps = nullptr;
            keeper.capacity = 0;
        }
    }
    OwnFields(const OwnFields &) = delete;
    OwnFields &operator=(const OwnFields &) = delete;
    ~OwnFields()
    {
        if (ranges != inlineRanges) {
            QELOsapiHeap_freeArray(ranges);
        }
        if (reach != inlineReach) {
            QELOsapiHeap_freeArray(reach);
        }
        if (steps != inlineSteps) {
            StepKeeper &keeper = DDS_XMLQos_g_stepKeeper;
            if (keeper.capacity < stepCapacity) {
                if (keeper.steps != nullptr) {
                    QELOsapiHeap_freeArray(keeper.steps);
                }
                keeper.steps = steps;
                keeper.capacity = stepCapacity;
            } else {
                QELOsapiHeap_freeArray(steps);
            }
        }
        if (candidates != inlineCandidates) {
            QELOsapiHeap_freeArray(candidates);
        }
    }
};

int OwnRange_compare(const void *left, const void *right)
{
    const OwnRange *l = (const OwnRange *)left;
    const OwnRange *r = (const OwnRange *)right;
    return l->start < r->start ? -1 : (l->start > r->start ? 1 : 0);
}

/* Orders the own fields by start; elements mostly set a few, which are inserted one by one. */
void OwnFields_sort(OwnFields *own)
{
    if (own->count > OWN_INLINE_RANGES) {
        qsort(own->ranges, (size_t)own->count, sizeof(OwnRange), OwnRange_compare);
        return;
    }
    for (int32_t i = 1; i < own->count; ++i) {
        OwnRange moved = own->ranges[i];
        int32_t at = i;
        for (; at > 0 && own->ranges[at - 1].start > moved.start; --at) {
            own->ranges[at] = own->ranges[at - 1];
        }
        own->ranges[at] = moved;
    }
}

bool OwnFields_reserve(OwnFields *own, int32_t count)
{
    if (count <= OWN_INLINE_RANGES) {
        return true;
    }
    OwnRange *ranges = nullptr;
    uint32_t *reach = nullptr;
    if (QELOsapiHeap_allocateArray(&ranges, count, OwnRange) == nullptr) {
        return false;
    }
    own->ranges = ranges;
    if (QELOsapiHeap_allocateArray(&reach, count, uint32_t) == nullptr) {
        return false;
    }
    own->reach = reach;
    return true;
}

bool OwnFields_addStep(OwnFields *own, const ReplayStep &step)
{
    if (own->stepCount == own->stepCapacity) {
        uint32_t grown = own->stepCapacity * 2;
        ReplayStep *steps = nullptr;
        if (QELOsapiHeap_allocateArray(&steps, grown, ReplayStep) == nullptr) {
            return false;
        }
        memcpy(steps, own->steps, own->stepCount * sizeof(ReplayStep));
        if (own->steps != own->inlineSteps) {
            QELOsapiHeap_freeArray(own->steps);
        }
        own->steps = steps;
        own->stepCapacity = grown;
    }
    own->steps[own->stepCount++] = step;
    return true;
}

bool OwnFields_addCandidate(OwnFields *own, DDS_XMLQos *ancestor, const DDS_XMLQosCopyRequest *request)
{
    if (own->candidateCount == own->candidateCapacity) {
        uint32_t grown = own->candidateCapacity * 2;
        LeadCandidate *candidates = nullptr;
        if (QELOsapiHeap_allocateArray(&candidates, grown, LeadCandidate) == nullptr) {
            return false;
        }
        memcpy(candidates, own->candidates, own->candidateCount * sizeof(LeadCandidate));
        if (own->candidates != own->inlineCandidates) {
            QELOsapiHeap_freeArray(own->candidates);
        }
        own->candidates = candidates;
        own->candidateCapacity = grown;
    }
    own->candidates[own->candidateCount++] = {own->stepCount - 1, ancestor, *request};
    return true;
}

/* The property list of an ancestor's entry, copied out of the view it is read from. */
bool DDS_XMLQos_ancestorProperties(DDS_XMLQos *ancestor, const DDS_XMLQosCopyRequest *request, DDS_PropertySeq *list)
{
    const unsigned char *at = DDS_XMLQos_sourceRange(ancestor, request->sourcePosition, request->size);
    if (at == nullptr) {
        return false;
    }
    memcpy((void *)list, at, sizeof(*list));
    return true;
}

/*
 * An ancestor's property list whose every name leads the element's own list
 * within its pinned names merges nothing: each of its names is left out.
 * The last list is compared with the element's; an earlier one leads when
 * the next list's element recorded that it leads that one, which leads in
 * turn. Those entries are skipped.
 */
DDS_XMLQos *OwnFields_skipLeadingLists(OwnFields *own, DDS_XMLQos *self)
{
    if (own->candidateCount == 0 || own->pinned == 0) {
        return nullptr;
    }
    DDS_PropertySeq *ownList =
        &((DDS_PropertyQosPolicy *)(DDS_XMLQos_qosBytes(self) + own->propertyPlace->offset))->value;
    const LeadCandidate &last = own->candidates[own->candidateCount - 1];
    DDS_PropertySeq list;
    if (!DDS_XMLQos_ancestorProperties(last.ancestor, &last.request, &list) ||
        !DDS_XMLQos_propertyNamesLead(&list, ownList, own->pinned)) {
        return nullptr;
    }
    own->steps[last.step].skipped = true;
    for (uint32_t i = own->candidateCount - 1; i > 0; --i) {
        const LeadCandidate &earlier = own->candidates[i - 1];
        DDS_XMLQos *later = own->candidates[i].ancestor;
        if (earlier.ancestor != later && !DDS_XMLQos_hasPropertyLead(later, earlier.ancestor)) {
            break;
        }
        own->steps[earlier.step].skipped = true;
    }
    return last.ancestor;
}

bool DDS_XMLQos_overlaps(uint32_t start, uint32_t end, uint32_t otherStart, uint32_t otherEnd)
{
    return start < otherEnd && otherStart < end;
}

/* Gathers the element's own fields; false when the shortcut does not apply to them. */
bool OwnFields_gather(OwnFields *own, DDS_XMLQos *self, int32_t lastFlag)
{
    own->propertyPlace = DDS_XMLQos_policyPlace(self->qosKind, DDS_PROPERTY_QOS_POLICY_ID);
    const DDS_XMLQosPolicyPlace *place = own->propertyPlace;
    if (!OwnFields_reserve(own, DDS_XMLQos_modificationEntryCount(self))) {
        return false;
    }
    for (int32_t i = 0; i < DDS_XMLQos_modificationEntryCount(self); ++i) {
        const DDS_XMLQosModificationEntry *entry = DDS_XMLQos_modificationEntryAt(self, i);
        if (entry->copyKind == DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ) {
            continue;
        }
        if (entry->copyKind >= DDS_XML_QOS_COPY_KIND_COUNT) {
            return false;
        }
        uint32_t end = entry->position + entry->size;
        if (entry->copyKind == DDS_XML_QOS_COPY_PROPERTY_SEQ) {
            if (place == nullptr || entry->position != place->offset) {
                return false;
            }
            own->lastOwnProperty = entry;
        } else if (place != nullptr &&
                   DDS_XMLQos_overlaps(entry->position, end, place->offset, place->offset + place->size)) {
            return false;
        }
        own->ranges[own->count++] = {entry->position, end, entry->copyKind};
    }
    OwnFields_sort(own);
    uint32_t reach = 0;
    for (int32_t i = 0; i < own->count; ++i) {
        reach = own->ranges[i].end > reach ? own->ranges[i].end : reach;
        own->reach[i] = reach;
    }
    if (own->lastOwnProperty != nullptr && self->inherit && lastFlag) {
        /* Put back by index at the end: every element must be one an assert accepts. */
        DDS_PropertySeq *list = &((DDS_PropertyQosPolicy *)(DDS_XMLQos_qosBytes(self) + place->offset))->value;
        DDS_Long length = DDS_PropertySeq_get_length(list);
        for (DDS_Long i = 0; i < length; ++i) {
            const DDS_Property_t *property = DDS_PropertySeq_get_reference(list, i);
            if (property == nullptr || property->name == nullptr || property->value == nullptr) {
                return false;
            }
        }
        own->pinned = length;
    }
    return true;
}

/* What becomes of an ancestor's field written at [start, end) of the element. */
AncestorAction OwnFields_classify(const OwnFields *own, DDS_XMLQos *self, uint32_t start, uint32_t end,
                                  uint8_t copyKind)
{
    if (own->count == 0 || end <= own->ranges[0].start || start >= own->reach[own->count - 1]) {
        return ACTION_APPLY; /* outside every own field */
    }
    /* The own fields starting before end; only they can overlap. */
    int32_t low = 0;
    int32_t high = own->count;
    while (low < high) {
        int32_t middle = (low + high) / 2;
        if (own->ranges[middle].start < end) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == 0 || own->reach[low - 1] <= start) {
        return ACTION_APPLY;
    }
    bool covered = false;
    for (int32_t i = 0; i < low; ++i) {
        const OwnRange &range = own->ranges[i];
        if (!DDS_XMLQos_overlaps(start, end, range.start, range.end)) {
            continue;
        }
        bool same = range.start == start && range.end == end && range.copyKind == copyKind;
        switch (copyKind) {
        case DDS_XML_QOS_COPY_FIELD:
            if (range.copyKind != DDS_XML_QOS_COPY_FIELD) {
                return ACTION_REFUSE;
            }
            covered = covered || (range.start <= start && end <= range.end);
            break;
        case DDS_XML_QOS_COPY_STRING:
            /* Putting back a string the defaults point at would make a copy of it: left to the full replay. */
            if (!same || DDS_XMLQos_isLibraryConstantString(*(char **)(DDS_XMLQos_qosBytes(self) + start))) {
                return ACTION_REFUSE;
            }
            covered = true;
            break;
        case DDS_XML_QOS_COPY_PROPERTY_SEQ:
            if (!same) {
                return ACTION_REFUSE;
            }
            break;
        default:
            return ACTION_REFUSE;
        }
    }
    if (copyKind == DDS_XML_QOS_COPY_PROPERTY_SEQ) {
        return ACTION_APPLY; /* merged, with the pinned names left out */
    }
    return covered ? ACTION_SKIP : ACTION_REFUSE;
}

/*
 * Walks the ancestors' entries as the replay does, checking that each one is
 * written or left out, and keeps the ones written as the replay's steps.
 */
bool DDS_XMLQos_planReplay(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, OwnFields *own)
{
    REDAInlineListNode *last = REDAInlineList_getLast(list);
    for (REDAInlineListNode *at = REDAInlineList_getFirst(list); at != last; at = REDAInlineListNode_getNext(at)) {
        const DDS_XMLObjectNode *node = (const DDS_XMLObjectNode *)at;
        DDS_XMLQos *ancestor = DDS_XMLQos_narrow(node->object);
        if (ancestor == nullptr) {
            return false;
        }
        bool crossKind = ancestor->qosKind == DDS_XML_TOPIC_QOS && DDS_XMLQos_isEndpointKind(self->qosKind);
        if (ancestor->qosKind != self->qosKind && !crossKind) {
            return false;
        }
        for (int32_t j = 0; j < DDS_XMLQos_modificationEntryCount(ancestor); ++j) {
            const DDS_XMLQosModificationEntry *entry = DDS_XMLQos_modificationEntryAt(ancestor, j);
            ReplayStep step = {ancestor, {entry->position, entry->position, entry->size}, 0, entry->copyKind, false};
            /* Within a kind the request is the entry's own place; only a property list may not pass. */
            if (crossKind ? !DDS_XMLQos_entryRequest(entry, crossKind, self->qosKind, node->flag, &step.request)
                          : entry->copyKind == DDS_XML_QOS_COPY_PROPERTY_SEQ && !node->flag) {
                continue;
            }
            if (entry->copyKind >= DDS_XML_QOS_COPY_KIND_COUNT) {
                return false; /* a kind without a row */
            }
            bool candidate = false;
            if (entry->copyKind == DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ) {
                if (own->propertyPlace == nullptr) {
                    return false;
                }
                step.pinned = own->pinned;
            } else {
                AncestorAction action =
                    OwnFields_classify(own, self, step.request.targetPosition,
                                       step.request.targetPosition + step.request.size, entry->copyKind);
                if (action == ACTION_REFUSE) {
                    return false;
                }
                if (action == ACTION_SKIP) {
                    continue;
                }
                if (entry->copyKind == DDS_XML_QOS_COPY_PROPERTY_SEQ && own->propertyPlace != nullptr &&
                    step.request.targetPosition == own->propertyPlace->offset) {
                    step.pinned = own->pinned;
                    candidate = !crossKind && step.pinned > 0;
                }
            }
            if (!OwnFields_addStep(own, step) || (candidate && !OwnFields_addCandidate(own, ancestor, &step.request))) {
                return false;
            }
        }
    }
    return true;
}

/* Writes the planned steps; false after reporting a copy that failed. */
bool DDS_XMLQos_applyPlan(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, const OwnFields *own)
{
    REDAInlineListNode *last = REDAInlineList_getLast(list);
    for (REDAInlineListNode *at = REDAInlineList_getFirst(list); at != last; at = REDAInlineListNode_getNext(at)) {
        DDS_XMLQos_takeFactoryFlags(self, DDS_XMLQos_narrow(((const DDS_XMLObjectNode *)at)->object));
    }
    /* Steps of one ancestor follow each other: its fields are read from one place while the steps last. */
    DDS_XMLQos *reading = nullptr;
    const unsigned char *whole = nullptr;
    for (uint32_t i = 0; i < own->stepCount; ++i) {
        const ReplayStep &step = own->steps[i];
        if (step.skipped) {
            continue;
        }
        if (step.copyKind == DDS_XML_QOS_COPY_FIELD) {
            if (step.ancestor != reading) {
                reading = step.ancestor;
                whole = DDS_XMLQos_fieldSource(reading, DDS_XMLQos_modificationEntryCount(reading));
            }
            if (whole != nullptr) {
                DDS_XMLQos_writeField(DDS_XMLQos_qosBytes(self) + step.request.targetPosition,
                                      whole + step.request.sourcePosition, step.request.size);
            } else {
                (void)DDS_XMLQos_copyPlainField(self, step.ancestor, &step.request);
            }
            continue;
        }
        /* Any other copy may take the view's place. */
        reading = nullptr;
        const DDS_XMLQosCopyKindRow *row = DDS_XMLQos_copyKind(step.copyKind);
        bool copied =
            step.copyKind == DDS_XML_QOS_COPY_PROPERTY_SEQ ||
                    step.copyKind == DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ
                ? DDS_XMLQos_copyPropertiesPinned(self, step.ancestor, &step.request, step.copyKind, step.pinned)
                : row->copy(self, step.ancestor, &step.request);
        if (!copied) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "failure in function ", row->name);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failure in resolving multiple inheritance");
            return false;
        }
    }
    return true;
}

/* Calls visit(word, mask) for each word of bits holding some of [start, end); stops at the first false. */
template <typename Visit>
inline bool Covered_visit(uint32_t start, uint32_t end, Visit visit)
{
    uint32_t offset = start % 64;
    uint32_t size = end - start;
    if (offset + size <= 64) {
        /* Fields are small: nearly all lie within one word. */
        uint64_t bits = size == 64 ? ~(uint64_t)0 : (((uint64_t)1 << size) - 1);
        return visit(start / 64, bits << offset);
    }
    for (uint32_t word = start / 64; word * 64 < end; ++word) {
        uint32_t from = start > word * 64 ? start - word * 64 : 0;
        uint32_t to = end < (word + 1) * 64 ? end - word * 64 : 64;
        uint64_t mask = (to == 64 ? ~(uint64_t)0 : (((uint64_t)1 << to) - 1)) & ~(((uint64_t)1 << from) - 1);
        if (!visit(word, mask)) {
            return false;
        }
    }
    return true;
}

/*
 * A plain field whose every byte a later plain field writes is written for
 * nothing: walking the steps from the last, such fields are left out. Any
 * other kind of step may read or free what lies under it, so an earlier
 * write there stays.
 */
void OwnFields_dropOverwritten(OwnFields *own, uint32_t valueSize)
{
    uint64_t *covered = own->inlineCovered;
    uint32_t bitLimit = valueSize < INLINE_COVERED_WORDS * 64 ? valueSize : INLINE_COVERED_WORDS * 64;
    memset(covered, 0, (bitLimit + 63) / 64 * sizeof(uint64_t));
    for (uint32_t i = own->stepCount; i > 0; --i) {
        ReplayStep &step = own->steps[i - 1];
        uint32_t start = step.request.targetPosition;
        uint32_t end = start + step.request.size;
        if (step.skipped || start >= end) {
            continue;
        }
        if (step.copyKind != DDS_XML_QOS_COPY_FIELD) {
            if (start < bitLimit) {
                (void)Covered_visit(start, end < bitLimit ? end : bitLimit, [covered](uint32_t word, uint64_t mask) {
                    covered[word] &= ~mask;
                    return true;
                });
            }
            continue;
        }
        if (end > bitLimit) {
            continue; /* beyond the bits kept: written, and covering nothing */
        }
        if (Covered_visit(start, end,
                          [covered](uint32_t word, uint64_t mask) { return (covered[word] & mask) == mask; })) {
            step.skipped = true;
            continue;
        }
        (void)Covered_visit(start, end, [covered](uint32_t word, uint64_t mask) {
            covered[word] |= mask;
            return true;
        });
    }
}

/* The element's own strongly typed properties are asserted again; the rest of its fields are already in place. */
bool DDS_XMLQos_replayOwnStronglyTyped(DDS_XMLQos *self, const OwnFields *own)
{
    bool beforeLastProperty = own->lastOwnProperty != nullptr;
    for (int32_t i = 0; i < DDS_XMLQos_modificationEntryCount(self); ++i) {
        const DDS_XMLQosModificationEntry *entry = DDS_XMLQos_modificationEntryAt(self, i);
        if (entry == own->lastOwnProperty) {
            beforeLastProperty = false;
        }
        if (entry->copyKind != DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ) {
            continue;
        }
        DDS_XMLQosCopyRequest request = {entry->position, entry->position, entry->size};
        if (!DDS_XMLQos_copyPropertiesPinned(self, self, &request, entry->copyKind,
                                             beforeLastProperty ? own->pinned : 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_ss, "failure in function ",
                    DDS_XMLQos_copyKind(entry->copyKind)->name);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "failure in resolving multiple inheritance");
            return false;
        }
    }
    return true;
}

} /* namespace */

void DDS_XMLQos_setReplayShortcut(DDS_Boolean enabled)
{
    DDS_XMLQos_g_replayShortcut.store(enabled != DDS_BOOLEAN_FALSE, std::memory_order_relaxed);
}

uint64_t DDS_XMLQos_replayShortcutsTaken(void)
{
    return DDS_XMLQos_g_replayShortcutsTaken.load(std::memory_order_relaxed);
}

DDS_Boolean DDS_XMLQos_replayOverOwnFields(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, DDS_Boolean *taken)
{
    *taken = DDS_BOOLEAN_FALSE;
    REDAInlineListNode *last = REDAInlineList_getLast(list);
    if (!DDS_XMLQos_g_replayShortcut.load(std::memory_order_relaxed) || last == nullptr ||
        DDS_XMLQos_qosBytes(self) == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    OwnFields own;
    /*
     * It pays where property lists merge: for an element without a list of
     * its own, checking the ancestors' fields costs what keeping its own
     * fields aside does.
     */
    if (!OwnFields_gather(&own, self, ((DDS_XMLObjectNode *)last)->flag) || own.lastOwnProperty == nullptr ||
        !DDS_XMLQos_planReplay(self, list, &own)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQos *leading = own.count != 0 ? OwnFields_skipLeadingLists(&own, self) : nullptr;
    const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(self->qosKind);
    OwnFields_dropOverwritten(&own, ops != nullptr ? (uint32_t)ops->size : 0);
    *taken = DDS_BOOLEAN_TRUE;
    DDS_XMLQos_g_replayShortcutsTaken.fetch_add(1, std::memory_order_relaxed);
    if (!DDS_XMLQos_applyPlan(self, list, &own) || !DDS_XMLQos_replayOwnStronglyTyped(self, &own)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (leading != nullptr && leading->frozenId != 0) {
        /* The element's list only grows from here: what leads it now leads it resolved. */
        self->propertyLead = {leading, leading->frozenId, 0};
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQos_notePropertyLead(DDS_XMLQos *self, DDS_XMLObjectNodeList *list)
{
    DDS_XMLQos::DDS_XMLQosPropertyLead found = self->propertyLead; /* what the replay found, if anything */
    self->propertyLead = {nullptr, 0, 0};
    REDAInlineListNode *last = REDAInlineList_getLast(list);
    if (last == nullptr || ((DDS_XMLObjectNode *)last)->object != &self->base) {
        return;
    }
    /* The first node's previous is the list's sentinel, no object node. */
    REDAInlineListNode *before = last != REDAInlineList_getFirst(list) ? last->prev : nullptr;
    DDS_XMLQos *ancestor = before != nullptr ? DDS_XMLQos_narrow(((DDS_XMLObjectNode *)before)->object) : nullptr;
    if (ancestor == nullptr || ancestor == self || ancestor->qosKind != self->qosKind || ancestor->frozenId == 0) {
        return;
    }
    if (found.of == ancestor && found.ofId == ancestor->frozenId && found.ownId == 0) {
        self->propertyLead = found;
        return;
    }
    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyPlace(self->qosKind, DDS_PROPERTY_QOS_POLICY_ID);
    unsigned char *bytes = DDS_XMLQos_qosBytes(self);
    if (place == nullptr || bytes == nullptr) {
        return;
    }
    if (self->chainState == DDS_XML_QOS_CHAIN_RESOLVED) {
        /*
         * The resolution found the element a copy of the node before it,
         * which it compared the same way: that list leads the element's.
         */
        self->propertyLead = {ancestor, ancestor->frozenId, 0};
        return;
    }
    DDS_XMLQosCopyRequest request = {place->offset, place->offset, (uint32_t)sizeof(DDS_PropertyQosPolicy)};
    DDS_PropertySeq leading;
    DDS_PropertySeq *ownList = &((DDS_PropertyQosPolicy *)(bytes + place->offset))->value;
    if (DDS_XMLQos_ancestorProperties(ancestor, &request, &leading) &&
        DDS_XMLQos_propertyNamesLead(&leading, ownList, DDS_PropertySeq_get_length(ownList))) {
        self->propertyLead = {ancestor, ancestor->frozenId, 0};
    }
}

void DDS_XMLQos_stampPropertyLead(DDS_XMLQos *self)
{
    if (self->propertyLead.of == nullptr || self->propertyLead.ownId != 0) {
        return;
    }
    if (self->frozenId == 0) {
        self->propertyLead = {nullptr, 0, 0}; /* kept whole: its list may still change */
        return;
    }
    self->propertyLead.ownId = self->frozenId;
}

DDS_Boolean DDS_XMLQos_hasPropertyLead(const DDS_XMLQos *self, const DDS_XMLQos *of)
{
    const DDS_XMLQos::DDS_XMLQosPropertyLead &lead = self->propertyLead;
    return lead.of == of && lead.ownId != 0 && lead.ownId == self->frozenId && lead.ofId == of->frozenId;
}
