#ifndef QEL_PRES_PSSERVICE_PSQOSTABLE_H
#define QEL_PRES_PSSERVICE_PSQOSTABLE_H

#include "pres/psservice/PsService.h"

/*
 * The service's table of partition lists ("pres partition"): each distinct
 * comma-separated list once, with the number of holders; groups and remote
 * endpoints keep a weak reference to their record. A reference whose slot
 * word is -1, or whose first word is 0, holds no partition.
 */
QELBool PRESPsQosTable_createPartitionTable(PRESPsService *self, const PRESPsServiceProperty *property,
                                            REDADatabase *database, REDAExclusiveArea *area, REDAWorker *worker);
QELBool PRESPsQosTable_lookupPartition(PRESPsService *self, REDAWeakReference *reference,
                                       const PRESPartitionQosPolicy *partition, REDAWorker *worker);
QELBool PRESPsQosPolicy_addPartition(PRESPsService *self, int32_t *failReason, REDAWeakReference *reference,
                                     const PRESPartitionQosPolicy *partition, REDAWorker *worker);
QELBool PRESPsQosTable_incrementPartitionReferenceCount(PRESPsService *self, const REDAWeakReference *reference,
                                                        REDAWorker *worker);
QELBool PRESPsQosTable_removePartition(PRESPsService *self, const REDAWeakReference *reference, REDAWorker *worker);
QELBool PRESPsQosTable_copyPartitionString(PRESPsService *self, PRESPartitionQosPolicy *partition,
                                           const REDAWeakReference *reference, REDAWorker *worker);
QELBool PRESPsQosTable_hasMatchingStringElement(PRESPsService *self, const REDAWeakReference *left,
                                                const REDAWeakReference *right, char separator, REDAWorker *worker);
QELBool PRESPsService_copyPartitionFromProperty(PRESPsService *self, REDAWeakReference *holder,
                                                const PRESPartitionQosPolicy *partition, REDAWorker *worker);
/* True when the reference names a partition record. */
QELBool PRESPsQosTable_holdsPartition(const REDAWeakReference *reference);

#endif
