#include "reda/Table.h"

void REDATable_initializeRecordAdmin(REDARecordAdmin *admin, REDAExclusiveArea *recordArea)
{
    admin->weakReferenceSlot = -1;
    admin->recordArea = recordArea;
    admin->nextRemoved = nullptr;
    admin->readWriteOwner = nullptr;
    admin->removalEpoch = 0;
    admin->readWriteVersion = 0;
}
