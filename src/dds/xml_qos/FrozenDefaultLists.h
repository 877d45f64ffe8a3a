#ifndef QEL_DDS_XML_QOS_FROZENDEFAULTLISTS_H
#define QEL_DDS_XML_QOS_FROZENDEFAULTLISTS_H

#include <stddef.h>
#include <stdint.h>

#include "dds/infrastructure/Types.h"

/*
 * The lists of a kind's record whose library defaults hold elements (the
 * initial peers of a participant, the data representations of endpoints and
 * topics). An element holding exactly the defaults' list may read the
 * defaults' storage while it is frozen, and takes its own copy back with
 * its record.
 */
struct DDS_XMLQosDefaultList {
    uint32_t offset; /* of the list in the kind's record */
    uint32_t size;   /* of the list's record */
    /*
     * Whether the list holds exactly what the defaults' list holds: every
     * field a reader sees (length, maximum, ownership, settings) and every
     * element, in its own storage.
     */
    DDS_Boolean (*sameAsDefaults)(const void *list, const void *defaults);
    /* Gives a list holding the defaults' fields and storage a copy of that storage; false when memory ran out. */
    DDS_Boolean (*takeCopy)(void *list, const void *defaults);
    /* Releases what a list owns. */
    void (*finalize)(void *list);
};

/* The kind's lists (none for an unknown kind); their defaults hold storage. */
const DDS_XMLQosDefaultList *DDS_XMLQos_defaultLists(int32_t kind, uint32_t *count);
/* The storage a list's record points at (its element buffer). */
const void *DDS_XMLQosDefaultList_storage(const void *list);

/*
 * The bits of the kind's lists that source holds with the defaults' own
 * fields and storage, and that the kind's copy of the defaults makes hold
 * exactly the defaults (DDS_XMLQosDefaultList::sameAsDefaults): a copy of
 * source may give them a list of the defaults instead of copying them.
 */
uint32_t DDS_XMLQosDefaultList_readingDefaults(int32_t kind, const void *source);
/* The bits of the kind's lists that copy, a whole copy of the defaults, holds exactly as the defaults do. */
uint32_t DDS_XMLQosDefaultList_copiedAsDefaults(int32_t kind, const void *copy);
/* The same bits, found once against the kind's copy of the defaults (FrozenValue.cpp). */
uint32_t DDS_XMLQos_defaultListsCopiedAsDefaults(int32_t kind);
/*
 * Gives each list of the bits a list of its own holding exactly the
 * defaults: one let go by an element that froze, else a new copy. The lists
 * hold what an initialized record holds (owning nothing) until then. False
 * when memory ran out; the lists not given then hold the same.
 */
DDS_Boolean DDS_XMLQosDefaultList_give(int32_t kind, void *record, uint32_t bits);
/*
 * A list of the kind's list at index, holding exactly the defaults in its
 * own storage, that its record lets go: kept for the next record to be
 * given one, or released.
 */
void DDS_XMLQosDefaultList_letGo(int32_t kind, uint32_t index, void *list);

#endif
