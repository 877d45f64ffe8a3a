#ifndef QEL_REDA_TABLE_H
#define QEL_REDA_TABLE_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/ExclusiveArea.h"
#include "reda/RecordAllocator.h"

struct REDACursor;
struct REDASkiplistNode;
struct REDATable;

/*
 * The administration area of a table record, between the key and the
 * read-only area.
 */
struct REDARecordAdmin {
    int32_t weakReferenceSlot;       /* -1 until somebody asks for the record's weak reference */
    REDAExclusiveArea *recordArea;   /* guards the read-write area, or null */
    REDASkiplistNode *nextRemoved;   /* the record removed just before this one */
    REDACursor *readWriteOwner;      /* the cursor modifying the read-write area, or null */
    uint32_t removalEpoch;           /* 0 while the record is in the table */
    uint32_t readWriteVersion;       /* 0 before the first modification and during one */
};

void REDATable_initializeRecordAdmin(REDARecordAdmin *admin, REDAExclusiveArea *recordArea);

/* Every table begins with its record allocator's state, which holds the area offsets. */
inline REDARecordAdmin *REDATable_getRecordAdmin(const REDATable *table, void *record)
{
    return (REDARecordAdmin *)((char *)record + ((const REDARecordAllocatorState *)table)->adminOffset);
}

#endif
