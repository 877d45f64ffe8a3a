#ifndef QEL_DDS_INFRASTRUCTURE_SEQUENCE_H
#define QEL_DDS_INFRASTRUCTURE_SEQUENCE_H

#include "dds/infrastructure/Types.h"

/*
 * Typed sequences. Every DDS_<Elem>Seq has the same record and the same
 * operations under its own name (DDS_StringSeq_set_maximum,
 * DDS_LocatorSeq_copy, ...):
 *
 *   initialize, finalize, get_maximum, set_maximum, set_absolute_maximum,
 *   get_length, set_length, ensure_length, get, get_reference,
 *   loan_contiguous, loan_discontiguous, unloan, has_ownership,
 *   get_contiguous_bufferI, get_discontiguous_bufferI,
 *   set_element_allocation_params, set_element_deallocation_params,
 *   get_read_tokenI, set_read_tokenI, copy_no_allocI, copy_no_alloc, copy
 *
 * A header declares a member with DDS_SEQUENCE_DECLARE(DDS_FooSeq, DDS_Foo);
 * exactly one source file defines its operations with one of the
 * DDS_SEQUENCE_DEFINE* macros of "dds/infrastructure/SequenceDefine.h".
 */

/* A record whose magic is not this value is initialised on first use. */
#define DDS_SEQUENCE_MAGIC_NUMBER 0x7344
#define DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT 0x7FFFFFFFu

/* The static initializer of every sequence record: empty and owning. */
#define DDS_SEQUENCE_INITIALIZER                                                              \
    {DDS_BOOLEAN_TRUE, nullptr, nullptr, 0u, 0u, DDS_SEQUENCE_MAGIC_NUMBER, nullptr, nullptr, \
     DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT, DDS_ELEMENT_DEALLOCATION_PARAMS_DEFAULT,          \
     DDS_SEQUENCE_ABSOLUTE_MAXIMUM_DEFAULT}

#define DDS_SEQUENCE_DECLARE(SEQ, T)                                                          \
    struct SEQ {                                                                              \
        DDS_Boolean owned;                                                                    \
        T *contiguous_buffer;                                                                 \
        T **discontiguous_buffer;                                                             \
        DDS_UnsignedLong maximum;                                                             \
        DDS_UnsignedLong length;                                                              \
        DDS_Long magic;                                                                       \
        void *read_token1;                                                                    \
        void *read_token2;                                                                    \
        DDS_ElementAllocationParams_t element_allocation;                                     \
        DDS_ElementDeallocationParams_t element_deallocation;                                 \
        DDS_UnsignedLong absolute_maximum;                                                    \
    };                                                                                        \
    DDS_Boolean SEQ##_initialize(SEQ *self);                                                  \
    DDS_Boolean SEQ##_finalize(SEQ *self);                                                    \
    DDS_Long SEQ##_get_maximum(SEQ *self);                                                    \
    DDS_Boolean SEQ##_set_maximum(SEQ *self, DDS_Long new_max);                               \
    DDS_Boolean SEQ##_set_absolute_maximum(SEQ *self, DDS_UnsignedLong new_max);              \
    DDS_Long SEQ##_get_length(SEQ *self);                                                     \
    DDS_Boolean SEQ##_set_length(SEQ *self, DDS_Long new_length);                             \
    DDS_Boolean SEQ##_ensure_length(SEQ *self, DDS_Long length, DDS_Long max);                \
    T SEQ##_get(SEQ *self, DDS_Long i);                                                       \
    T *SEQ##_get_reference(SEQ *self, DDS_Long i);                                            \
    DDS_Boolean SEQ##_loan_contiguous(SEQ *self, T *buffer, DDS_Long new_length,              \
                                      DDS_Long new_max);                                      \
    DDS_Boolean SEQ##_loan_discontiguous(SEQ *self, T **buffer, DDS_Long new_length,          \
                                         DDS_Long new_max);                                   \
    DDS_Boolean SEQ##_unloan(SEQ *self);                                                      \
    DDS_Boolean SEQ##_has_ownership(SEQ *self);                                               \
    T *SEQ##_get_contiguous_bufferI(SEQ *self);                                               \
    T **SEQ##_get_discontiguous_bufferI(SEQ *self);                                           \
    DDS_Boolean SEQ##_set_element_allocation_params(SEQ *self,                                \
                                                    const DDS_ElementAllocationParams_t *params); \
    DDS_Boolean SEQ##_set_element_deallocation_params(                                        \
        SEQ *self, const DDS_ElementDeallocationParams_t *params);                            \
    void SEQ##_get_read_tokenI(SEQ *self, void **token1, void **token2);                      \
    void SEQ##_set_read_tokenI(SEQ *self, void *token1, void *token2);                        \
    DDS_Boolean SEQ##_copy_no_allocI(SEQ *self, const SEQ *src);                              \
    DDS_Boolean SEQ##_copy_no_alloc(SEQ *self, const SEQ *src);                               \
    SEQ *SEQ##_copy(SEQ *self, const SEQ *src)

/*
 * Puts a sequence record of any element type into the initial state, without
 * checking its argument or releasing what it held.
 */
void DDS_Sequence_initializeI(void *sequence);

/* Entities that sequences list by pointer; their records live elsewhere. */
struct DDS_Publisher;
struct DDS_Subscriber;
struct DDS_Topic;
struct DDS_DataWriter;
struct DDS_DataReader;
typedef DDS_Publisher *DDS_PublisherPtr;
typedef DDS_Subscriber *DDS_SubscriberPtr;
typedef DDS_Topic *DDS_TopicPtr;
typedef DDS_DataWriter *DDS_DataWriterPtr;
typedef DDS_DataReader *DDS_DataReaderPtr;

typedef char *DDS_StringPtr;

/* Members whose elements are strings or plain values. */
DDS_SEQUENCE_DECLARE(DDS_StringSeq, DDS_StringPtr);
DDS_SEQUENCE_DECLARE(DDS_OctetSeq, DDS_Octet);
DDS_SEQUENCE_DECLARE(DDS_ShortSeq, DDS_Short);
DDS_SEQUENCE_DECLARE(DDS_LongSeq, DDS_Long);
DDS_SEQUENCE_DECLARE(DDS_UnsignedLongSeq, DDS_UnsignedLong);
DDS_SEQUENCE_DECLARE(DDS_EncapsulationIdSeq, DDS_EncapsulationId_t);
DDS_SEQUENCE_DECLARE(DDS_DataRepresentationIdSeq, DDS_DataRepresentationId_t);
DDS_SEQUENCE_DECLARE(DDS_QosPolicyCountSeq, DDS_QosPolicyCount);
DDS_SEQUENCE_DECLARE(DDS_PublisherSeq, DDS_PublisherPtr);
DDS_SEQUENCE_DECLARE(DDS_SubscriberSeq, DDS_SubscriberPtr);
DDS_SEQUENCE_DECLARE(DDS_TopicSeq, DDS_TopicPtr);
DDS_SEQUENCE_DECLARE(DDS_DataWriterSeq, DDS_DataWriterPtr);
DDS_SEQUENCE_DECLARE(DDS_DataReaderSeq, DDS_DataReaderPtr);

/* Builds an owned copy of a plain octet array; the caller keeps the array. */
DDS_Boolean DDS_OctetSeq_from_array(DDS_OctetSeq *self, const DDS_Octet *array, DDS_Long length);

#endif
