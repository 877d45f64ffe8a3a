#ifndef QEL_TYPEOBJECT_TYPEOBJECTSEQUENCE_H
#define QEL_TYPEOBJECT_TYPEOBJECTSEQUENCE_H

#include "typeobject/TypeObject.h"

/*
 * The ten TypeObject sequences. A smaller cousin of the DDS sequences: signed
 * maximum and length, no growth on copy, no unloan, no absolute maximum. A
 * record whose magic is not set is initialized on first use, so a zero-filled
 * record is an empty owning sequence. Messages go through the CDR module.
 *
 * A copy fails as a whole (and says so) when any element fails to copy.
 *
 * Each sequence type SEQ has SEQ_initialize, SEQ_set_element_pointers_allocation,
 * SEQ_get_maximum, SEQ_set_maximum, SEQ_get_length, SEQ_set_length,
 * SEQ_copy_no_allocI, SEQ_copy_no_alloc, SEQ_loan_contiguous,
 * SEQ_get_contiguous_bufferI, SEQ_get_discontiguous_bufferI, SEQ_has_ownership
 * and, for most, SEQ_get_reference.
 */
#define QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(SEQ, T)                                                      \
    QELBool SEQ##_initialize(SEQ *self);                                                                  \
    QELBool SEQ##_set_element_pointers_allocation(SEQ *self, QELBool allocatePointers);                   \
    int32_t SEQ##_get_maximum(const SEQ *self);                                                           \
    QELBool SEQ##_set_maximum(SEQ *self, int32_t newMaximum);                                             \
    int32_t SEQ##_get_length(const SEQ *self);                                                            \
    QELBool SEQ##_set_length(SEQ *self, int32_t newLength);                                               \
    QELBool SEQ##_copy_no_allocI(SEQ *self, const SEQ *source);                                           \
    QELBool SEQ##_copy_no_alloc(SEQ *self, const SEQ *source);                                            \
    QELBool SEQ##_loan_contiguous(SEQ *self, T *buffer, int32_t newLength, int32_t newMaximum);           \
    T *SEQ##_get_contiguous_bufferI(const SEQ *self);                                                     \
    T **SEQ##_get_discontiguous_bufferI(const SEQ *self);                                                 \
    QELBool SEQ##_has_ownership(const SEQ *self);

#define QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE(SEQ, T) T *SEQ##_get_reference(SEQ *self, int32_t index);

QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectTypeLibraryElementSeq, QELCdrTypeObjectTypeLibraryElement)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectMemberSeq, QELCdrTypeObjectMember)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectUnionMemberSeq, QELCdrTypeObjectUnionMember)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectAnnotationMemberSeq, QELCdrTypeObjectAnnotationMember)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectAnnotationUsageSeq, QELCdrTypeObjectAnnotationUsage)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectAnnotationUsageMemberSeq, QELCdrTypeObjectAnnotationUsageMember)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectEnumeratedConstantSeq, QELCdrTypeObjectEnumeratedConstant)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectBitSeq, QELCdrTypeObjectBit)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectBoundSeq, QELCdrTypeObjectBound)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE(QELCdrTypeObjectLongSeq, QELCdrTypeObjectLong)

QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE(QELCdrTypeObjectTypeLibraryElementSeq,
                                               QELCdrTypeObjectTypeLibraryElement)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE(QELCdrTypeObjectMemberSeq, QELCdrTypeObjectMember)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE(QELCdrTypeObjectUnionMemberSeq, QELCdrTypeObjectUnionMember)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE(QELCdrTypeObjectEnumeratedConstantSeq,
                                               QELCdrTypeObjectEnumeratedConstant)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE(QELCdrTypeObjectBitSeq, QELCdrTypeObjectBit)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE(QELCdrTypeObjectBoundSeq, QELCdrTypeObjectBound)
QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE(QELCdrTypeObjectLongSeq, QELCdrTypeObjectLong)

#undef QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE
#undef QEL_CDR_TYPE_OBJECT_DECLARE_SEQUENCE_REFERENCE

#endif
