#ifndef QEL_TYPEOBJECT_TYPEOBJECTSEQUENCEI_H
#define QEL_TYPEOBJECT_TYPEOBJECTSEQUENCEI_H

#include "typeobject/TypeObject.h"

/* What the one sequence implementation needs of an element type. */
struct QELCdrTypeObjectSequenceClass {
    const char *sequenceName;
    uint32_t elementSize;
    /* Null steps: a 32-bit value, zeroed on initialize and copied bitwise. */
    QELBool (*initialize)(void *element, QELBool allocatePointers, QELBool allocateMemory);
    void (*finalize)(void *element, QELBool deletePointers);
    QELBool (*copy)(void *destination, const void *source);
};

void QELCdrTypeObjectSequence_initialize(QELCdrTypeObjectSequence *self);
#define QELCdrTypeObjectSequence_initializeRecord QELCdrTypeObjectSequence_initialize
QELBool QELCdrTypeObjectSequence_checkSelf(const QELCdrTypeObjectSequence *self, const char *method, QELBool add);
void QELCdrTypeObjectSequence_lazyInitialize(QELCdrTypeObjectSequence *self);
QELBool QELCdrTypeObjectSequence_setElementPointersAllocation(const QELCdrTypeObjectSequenceClass *c, const char *method,
                                                              QELCdrTypeObjectSequence *self, QELBool flag);
QELBool QELCdrTypeObjectSequence_setMaximum(const QELCdrTypeObjectSequenceClass *c, const char *method, QELCdrTypeObjectSequence *self,
                                            int32_t newMaximum);
QELBool QELCdrTypeObjectSequence_setLength(const QELCdrTypeObjectSequenceClass *c, const char *method, QELCdrTypeObjectSequence *self,
                                           int32_t newLength);
void *QELCdrTypeObjectSequence_getReference(const QELCdrTypeObjectSequenceClass *c, const char *method, QELCdrTypeObjectSequence *self,
                                            int32_t index);
QELBool QELCdrTypeObjectSequence_copyNoAllocI(const QELCdrTypeObjectSequenceClass *c, const char *method, QELCdrTypeObjectSequence *self,
                                              const QELCdrTypeObjectSequence *source);
QELBool QELCdrTypeObjectSequence_copyNoAlloc(const QELCdrTypeObjectSequenceClass *c, const char *method, QELCdrTypeObjectSequence *self,
                                             const QELCdrTypeObjectSequence *source);
QELBool QELCdrTypeObjectSequence_loanContiguous(const QELCdrTypeObjectSequenceClass *c, const char *method,
                                                QELCdrTypeObjectSequence *self, void *buffer, int32_t newLength,
                                                int32_t newMaximum);

#endif
