/* Refusing a base that would make an object inherit from itself, directly or through other objects. */

#include <string.h>

#include "dds/xml_qos/ObjectSet.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/*
 * Longest cycle text logged; a longer one ends with "...". With the method,
 * the line and the message around it, it stays within a log line, which
 * would otherwise cut it off before its "..." and its line end.
 */
#define DDS_XML_QOS_CYCLE_TEXT_MAX 768

/*
 * The objects a lookup may go on to from an object: an element's bases; a
 * profile's own bases and those of its elements, since a profile continues
 * with the bases of the element it chooses.
 */
template <typename VISIT>
static DDS_Boolean DDS_XMLQos_forEachNextBase(DDS_XMLObject *object, VISIT visit)
{
    DDS_XMLQosProfile *profile = DDS_XMLQosProfile_narrow(object);
    const DDS_XMLObjectNodeList *own = nullptr;
    if (profile != nullptr) {
        own = &profile->baseList;
    } else {
        DDS_XMLQos *element = DDS_XMLQos_narrow(object);
        own = element != nullptr ? DDS_XMLQos_baseList(element) : nullptr;
    }
    if (own == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    for (REDAInlineListNode *at = REDAInlineList_getFirst(own); at != nullptr; at = REDAInlineListNode_getNext(at)) {
        if (!visit(((DDS_XMLObjectNode *)at)->object)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (profile == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(&profile->base); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        DDS_XMLQos *element = DDS_XMLQos_narrow(child);
        if (element == nullptr || element->lookupCache) {
            continue;
        }
        for (REDAInlineListNode *at = REDAInlineList_getFirst(DDS_XMLQos_baseList(element)); at != nullptr;
             at = REDAInlineListNode_getNext(at)) {
            if (!visit(((DDS_XMLObjectNode *)at)->object)) {
                return DDS_BOOLEAN_FALSE;
            }
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/*
 * Sealed profiles reach only sealed profiles, all finished: a profile still
 * open, or an element, is never among them. A finished profile and all it
 * reaches are fixed while it lives; every release moves the generation on.
 */
static DDS_Boolean DDS_XMLQosProfile_isSealed(const DDS_XMLQosProfile *self)
{
    return self->finished && self->sealedGeneration != 0 && self->sealedGeneration == DDS_XMLQos_walkGeneration();
}

void DDS_XMLQosProfile_seal(DDS_XMLQosProfile *self)
{
    self->sealedGeneration = 0;
    if (!self->finished) {
        return;
    }
    uint64_t generation = DDS_XMLQos_walkGeneration();
    DDS_Boolean sealed = DDS_XMLQos_forEachNextBase(&self->base, [&](DDS_XMLObject *next) -> DDS_Boolean {
        DDS_XMLQosProfile *profile = DDS_XMLQosProfile_narrow(next);
        return profile != nullptr && DDS_XMLQosProfile_isSealed(profile);
    });
    if (sealed) {
        self->sealedGeneration = generation;
    }
}

/* The profile whose lookups a new base of owner changes: owner's own, or the one an element belongs to. */
static DDS_XMLQosProfile *DDS_XMLQos_ownerScope(DDS_XMLObject *owner)
{
    DDS_XMLQosProfile *profile = DDS_XMLQosProfile_narrow(owner);
    if (profile == nullptr && DDS_XMLQos_narrow(owner) != nullptr) {
        profile = DDS_XMLQosProfile_narrow(QELXMLObject_getParent(owner));
    }
    return profile;
}

/* True when owner taking base surely closes no cycle, told without a search: base is sealed, owner's profile open. */
static DDS_Boolean DDS_XMLQos_cannotCloseBaseCycle(DDS_XMLObject *owner, DDS_XMLObject *base)
{
    DDS_XMLQosProfile *baseProfile = DDS_XMLQosProfile_narrow(base);
    if (baseProfile == nullptr || !DDS_XMLQosProfile_isSealed(baseProfile)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQosProfile *scope = DDS_XMLQos_ownerScope(owner);
    return scope == nullptr || !scope->finished;
}

static const char *DDS_XMLQos_cycleName(const DDS_XMLObject *object)
{
    const char *name = QELXMLObject_getFullyQualifiedName(object);
    if (name == nullptr) {
        return "?";
    }
    return strncmp(name, "::", 2) == 0 ? name + 2 : name;
}

static void DDS_XMLQos_appendName(char *text, size_t *length, const char *name)
{
    size_t room = DDS_XML_QOS_CYCLE_TEXT_MAX - *length;
    size_t needed = strlen(name) + 4;
    if (needed >= room) {
        if (room > 4 && strcmp(text + *length - 3, "...") != 0) {
            memcpy(text + *length, "...", 4);
            *length += 3;
        }
        return;
    }
    if (*length > 0) {
        memcpy(text + *length, " -> ", 4);
        *length += 4;
    }
    memcpy(text + *length, name, strlen(name) + 1);
    *length += strlen(name);
}

/* The cycle as "owner -> base -> ... -> owner", from the predecessors the search kept. */
static void DDS_XMLQos_logCycle(DDS_XMLObject *owner, DDS_XMLObject *base, DDS_XMLObject *reached,
                                const DDS_XMLQosObjectSet *visited, int line, const char *method)
{
    /* The search path runs backwards from the object reached; it is put in order first. */
    int32_t count = 0;
    for (DDS_XMLObject *at = reached; at != nullptr; ++count) {
        DDS_XMLQosObjectSetSlot *slot = DDS_XMLQosObjectSet_find(visited, (uintptr_t)at);
        at = slot != nullptr ? (DDS_XMLObject *)slot->value : nullptr;
    }
    DDS_XMLObject **path = nullptr;
    char *text = nullptr;
    if (QELOsapiHeap_allocateArray(&path, count, DDS_XMLObject *) == nullptr ||
        QELOsapiHeap_allocateString(&text, DDS_XML_QOS_CYCLE_TEXT_MAX) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_XMLQOS_LOG_BASE_CYCLE_ds, line, DDS_XMLQos_cycleName(base));
    } else {
        int32_t index = count;
        for (DDS_XMLObject *at = reached; at != nullptr;) {
            path[--index] = at;
            DDS_XMLQosObjectSetSlot *slot = DDS_XMLQosObjectSet_find(visited, (uintptr_t)at);
            at = slot != nullptr ? (DDS_XMLObject *)slot->value : nullptr;
        }
        size_t length = 0;
        text[0] = '\0';
        DDS_XMLQos_appendName(text, &length, DDS_XMLQos_cycleName(owner));
        for (int32_t i = 0; i < count; ++i) {
            DDS_XMLQos_appendName(text, &length, DDS_XMLQos_cycleName(path[i]));
        }
        /* An element's cycle may close at its profile, which the text then names last. */
        if (reached != owner) {
            DDS_XMLQos_appendName(text, &length, DDS_XMLQos_cycleName(owner));
        }
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_XMLQOS_LOG_BASE_CYCLE_ds, line, text);
    }
    if (path != nullptr) {
        QELOsapiHeap_freeArray(path);
    }
    if (text != nullptr) {
        QELOsapiHeap_freeString(text);
    }
}

DDS_Boolean DDS_XMLQos_closesBaseCycle(DDS_XMLObject *owner, DDS_XMLObject *base, QELXMLContext *context,
                                       const char *method)
{
    if (DDS_XMLQos_cannotCloseBaseCycle(owner, base)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQosProfile *scope = DDS_XMLQos_ownerScope(owner);
    if (scope != nullptr && scope->finished) {
        /* A finished profile's lookups are about to change: what was remembered or sealed from them is not kept. */
        DDS_XMLQos_forgetWalks();
    }
    /* An element's lookup also goes through its profile, which continues with the element's bases. */
    DDS_XMLObject *parent = QELXMLObject_getParent(owner);
    DDS_XMLObject *ownerProfile =
        (DDS_XMLQos_narrow(owner) != nullptr && DDS_XMLQosProfile_narrow(parent) != nullptr) ? parent : nullptr;

    /* Depth first from the new base, each object visited once, remembering where it was reached from. */
    DDS_XMLQosObjectSet visited = DDS_XML_QOS_OBJECT_SET_INITIALIZER;
    /* Most walks stay within the room on the stack; longer ones continue on the heap. */
    DDS_XMLObject *pendingRoom[32];
    DDS_XMLObject **pending = pendingRoom;
    int32_t pendingCount = 0;
    int32_t pendingMaximum = 32;
    DDS_XMLObject *reached = nullptr;
    DDS_Boolean memoryOk = DDS_XMLQosObjectSet_add(&visited, (uintptr_t)base, 0);
    auto push = [&](DDS_XMLObject *object, DDS_XMLObject *from) -> DDS_Boolean {
        if (DDS_XMLQosObjectSet_find(&visited, (uintptr_t)object) != nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
        if (pendingCount == pendingMaximum) {
            int32_t grown = pendingMaximum * 2;
            if (pending == pendingRoom) {
                DDS_XMLObject **moved = nullptr;
                if (QELOsapiHeap_allocateArray(&moved, grown, DDS_XMLObject *) == nullptr) {
                    return DDS_BOOLEAN_FALSE;
                }
                memcpy(moved, pendingRoom, sizeof(pendingRoom));
                pending = moved;
            } else if (QELOsapiHeap_reallocateArray(&pending, grown, DDS_XMLObject *) == nullptr) {
                return DDS_BOOLEAN_FALSE;
            }
            pendingMaximum = grown;
        }
        if (!DDS_XMLQosObjectSet_add(&visited, (uintptr_t)object, (uintptr_t)from)) {
            return DDS_BOOLEAN_FALSE;
        }
        pending[pendingCount++] = object;
        return DDS_BOOLEAN_TRUE;
    };
    if (memoryOk) {
        pending[pendingCount++] = base;
    }
    while (memoryOk && pendingCount > 0) {
        DDS_XMLObject *object = pending[--pendingCount];
        if (object == owner || object == ownerProfile) {
            reached = object;
            break;
        }
        memoryOk = DDS_XMLQos_forEachNextBase(object, [&](DDS_XMLObject *next) { return push(next, object); });
    }
    /* The line is only found for a report: finding it costs a count through the document. */
    if (reached != nullptr) {
        DDS_XMLQos_logCycle(owner, base, reached, &visited, DDS_XMLQos_currentLine(context), method);
    } else if (!memoryOk) {
        /* Unable to tell, the base is refused rather than risk a lookup without end. */
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_XMLQOS_LOG_BASE_CYCLE_ds, DDS_XMLQos_currentLine(context),
                      DDS_XMLQos_cycleName(base));
    }
    if (pending != pendingRoom) {
        QELOsapiHeap_freeArray(pending);
    }
    DDS_XMLQosObjectSet_finalize(&visited);
    return reached != nullptr || !memoryOk;
}
