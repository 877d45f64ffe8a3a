#ifndef QEL_DDS_XML_QOS_MODIFICATIONCOPY_H
#define QEL_DDS_XML_QOS_MODIFICATIONCOPY_H

#include <string.h>

#include "dds/xml_qos/XMLQosI.h"

typedef DDS_Boolean (*DDS_XMLQosCopyFunction)(DDS_XMLQos *target, DDS_XMLQos *source,
                                              const DDS_XMLQosCopyRequest *request);

struct DDS_XMLQosCopyKindRow {
    const char *name;
    DDS_XMLQosCopyFunction copy;
};

/* The row of a copy kind, or NULL for an unknown kind. */
const DDS_XMLQosCopyKindRow *DDS_XMLQos_copyKind(uint8_t copyKind);

/* Writes one plain field: nearly every field is a 4- or 8-byte word, copied without a call. */
inline void DDS_XMLQos_writeField(unsigned char *to, const unsigned char *from, uint32_t size)
{
    switch (size) {
    case 0:
        break;
    case 4:
        memcpy(to, from, 4);
        break;
    case 8:
        memcpy(to, from, 8);
        break;
    default:
        memcpy(to, from, size);
        break;
    }
}

/* The plain field copy (the row of DDS_XML_QOS_COPY_FIELD), for the replays that write thousands of them. */
inline DDS_Boolean DDS_XMLQos_copyPlainField(DDS_XMLQos *target, DDS_XMLQos *source,
                                             const DDS_XMLQosCopyRequest *request)
{
    if (request->size != 0) {
        DDS_XMLQos_writeField(DDS_XMLQos_qosBytes(target) + request->targetPosition,
                              DDS_XMLQos_sourceRange(source, request->sourcePosition, request->size), request->size);
    }
    return DDS_BOOLEAN_TRUE;
}

/* From this many recorded fields on, a frozen ancestor is read through a view of its whole value. */
#define DDS_XML_QOS_WHOLE_VIEW_FIELDS 8

/*
 * Where a replay of an ancestor's count recorded fields reads its plain
 * fields: its whole value, or NULL to read them range by range. Finding a
 * frozen element's range costs as much as a view's few changed words
 * cost to lay, so an ancestor with many fields is read through a view.
 * Asked again after any other kind of copy, which may take the view's place.
 */
inline const unsigned char *DDS_XMLQos_fieldSource(DDS_XMLQos *ancestor, int32_t count)
{
    if (ancestor->qos != nullptr) {
        return (const unsigned char *)ancestor->qos;
    }
    return count >= DDS_XML_QOS_WHOLE_VIEW_FIELDS ? DDS_XMLQos_sourceBytes(ancestor) : nullptr;
}

/*
 * A property or strongly typed property copy that leaves out the names
 * found among the target list's first pinned elements (0: none left out),
 * for a replay that puts those elements' own values back afterwards.
 */
DDS_Boolean DDS_XMLQos_copyPropertiesPinned(DDS_XMLQos *target, DDS_XMLQos *source,
                                            const DDS_XMLQosCopyRequest *request, uint8_t copyKind, DDS_Long pinned);

/*
 * Whether every element of head has a name and a value and head's names are,
 * in order, the first names of whole, all within whole's first limit elements.
 */
DDS_Boolean DDS_XMLQos_propertyNamesLead(const DDS_PropertySeq *head, const DDS_PropertySeq *whole, DDS_Long limit);

/*
 * After the element was resolved against the list: records whether the
 * property list of the list's node before it leads the element's own, so
 * that a later replay of both can leave the shorter one out (a replay over
 * the element's own fields may have found it already; the caller clears the
 * record before resolving). The record holds once
 * DDS_XMLQos_stampPropertyLead has seen the element frozen.
 */
void DDS_XMLQos_notePropertyLead(DDS_XMLQos *self, DDS_XMLObjectNodeList *list);
void DDS_XMLQos_stampPropertyLead(DDS_XMLQos *self);
/* Whether a stamped record says that of's property list, as now frozen, leads the element's. */
DDS_Boolean DDS_XMLQos_hasPropertyLead(const DDS_XMLQos *self, const DDS_XMLQos *of);

/* Whether the string is one the library's defaults point at and nobody frees. */
DDS_Boolean DDS_XMLQos_isLibraryConstantString(const char *value);

/*
 * Replays the ancestors of a list ending with the element, and the element
 * once, straight onto the element when the element has a property list of
 * its own and no ancestor field overlaps the element's own fields other than
 * by being covered by them: the replay of the element's own fields would
 * then only put back what is already there.
 * Nothing is changed and DDS_BOOLEAN_FALSE is returned in *taken when the
 * list does not allow it; otherwise the result is the replay's.
 */
DDS_Boolean DDS_XMLQos_replayOverOwnFields(DDS_XMLQos *self, DDS_XMLObjectNodeList *list, DDS_Boolean *taken);

/* Whether the kind is a writer's or a reader's: a topic element is an ancestor of those too. */
DDS_Boolean DDS_XMLQos_isEndpointKind(int32_t kind);

/*
 * The copy request for one of an ancestor's recorded fields onto an element
 * of the target kind; false when the field does not reach it (a topic field
 * the endpoint has not, or a property list the ancestor's node does not pass on).
 */
DDS_Boolean DDS_XMLQos_entryRequest(const DDS_XMLQosModificationEntry *entry, DDS_Boolean crossKind, int32_t targetKind,
                                    int32_t flag, DDS_XMLQosCopyRequest *request);

/* What a participant-factory ancestor passes on besides its fields. */
void DDS_XMLQos_takeFactoryFlags(DDS_XMLQos *target, const DDS_XMLQos *ancestor);

/* Test seam: whether resolutions may take the shortcut above (default: yes), and how often they took it. */
void DDS_XMLQos_setReplayShortcut(DDS_Boolean enabled);
uint64_t DDS_XMLQos_replayShortcutsTaken(void);
/*
 * Test seam: whether a resolution may leave an element as it is when its
 * value copied the node before it and the list is the one that node was
 * resolved with (default: yes), and how often that was taken.
 */
void DDS_XMLQos_setChainShortcut(DDS_Boolean enabled);
uint64_t DDS_XMLQos_chainShortcutsTaken(void);

#endif
