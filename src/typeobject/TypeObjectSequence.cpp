#include <limits.h>
#include <string.h>

#include "cdr/CdrLog.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "typeobject/TypeObjectSequence.h"
#include "typeobject/TypeObjectSequenceI.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

void QELCdrTypeObjectSequence_initialize(QELCdrTypeObjectSequence *self)
{
    self->_owned = 1;
    self->_contiguous_buffer = nullptr;
    self->_discontiguous_buffer = nullptr;
    self->_maximum = 0;
    self->_length = 0;
    self->_sequence_init = QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC;
    self->_read_token1 = 0;
    self->_read_token2 = 0;
    self->_elementAllocParams[0] = 1;
    self->_elementDeallocParams[0] = 1;
    self->_absolute_maximum = INT_MAX;
}

void QELCdrTypeObjectSequence_lazyInitialize(QELCdrTypeObjectSequence *self)
{
    if (self->_sequence_init != QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC) {
        QELCdrTypeObjectSequence_initialize(self);
    }
}

QELBool QELCdrTypeObjectSequence_setElementPointersAllocation(const QELCdrTypeObjectSequenceClass *,
                                                              const char *method, QELCdrTypeObjectSequence *self,
                                                              QELBool flag)
{
    if (self->_maximum != 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ASSERT_FAILURE_s,
                      "Pointers allocation policy can be configured only when the maximum size of the sequence is 0");
        return QEL_FALSE;
    }
    self->_elementAllocParams[0] = flag ? 1 : 0;
    self->_elementDeallocParams[0] = flag ? 1 : 0;
    return QEL_TRUE;
}

static void *QELCdrTypeObjectSequence_at(const QELCdrTypeObjectSequenceClass *c, const QELCdrTypeObjectSequence *s,
                                         int32_t index)
{
    if (s->_contiguous_buffer != nullptr) {
        return (char *)s->_contiguous_buffer + (size_t)index * c->elementSize;
    }
    if (s->_discontiguous_buffer != nullptr) {
        return s->_discontiguous_buffer[index];
    }
    return nullptr;
}

static QELBool QELCdrTypeObjectSequence_copyElement(const QELCdrTypeObjectSequenceClass *c, void *destination,
                                                    const void *source)
{
    if (c->copy == nullptr) {
        memcpy(destination, source, c->elementSize);
        return QEL_TRUE;
    }
    return c->copy(destination, source);
}

QELBool QELCdrTypeObjectSequence_setMaximum(const QELCdrTypeObjectSequenceClass *c, const char *method,
                                            QELCdrTypeObjectSequence *self, int32_t newMaximum)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ADD_FAILURE_s, "self");
        return QEL_FALSE;
    }
    QELCdrTypeObjectSequence_lazyInitialize(self);
    if (newMaximum < 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ASSERT_FAILURE_s, "max size must be positive");
        return QEL_FALSE;
    }
    if (!self->_owned) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ASSERT_FAILURE_s, "buffer must not be loaned");
        return QEL_FALSE;
    }
    if (newMaximum == self->_maximum) {
        return QEL_TRUE;
    }
    char *newBuffer = nullptr;
    if (newMaximum > 0) {
        uint64_t bytes = (uint64_t)newMaximum * c->elementSize;
        QELOsapiHeap_reallocateTyped(&newBuffer, QELOsapiHeap_arraySize((uint64_t)newMaximum, c->elementSize), -1,
                                     QEL_FALSE, QEL_FALSE, "QELOsapiHeap_allocateArray", QEL_OSAPI_HEAP_TAG_ARRAY,
                                     "T");
        if (newBuffer == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_MALLOC_FAILURE_l, (unsigned long)bytes);
            return QEL_FALSE;
        }
        memset(newBuffer, 0, (size_t)bytes);
        if (c->initialize != nullptr) {
            for (int32_t i = 0; i < newMaximum; ++i) {
                /* A failed element allocation leaves that element empty; its copies then fail and say so. */
                (void)c->initialize(newBuffer + (size_t)i * c->elementSize, self->_elementAllocParams[0], QEL_TRUE);
            }
        }
    }
    /*
     * The kept elements move into the new buffer as they are: a copy could
     * fail on an element whose nested sequences outgrew the fresh element's
     * room, and the old buffer is released right after anyway.
     */
    int32_t kept = self->_length < newMaximum ? self->_length : newMaximum;
    char *oldBuffer = (char *)self->_contiguous_buffer;
    int32_t oldMaximum = self->_maximum;
    for (int32_t i = 0; i < kept; ++i) {
        char *slot = newBuffer + (size_t)i * c->elementSize;
        if (c->finalize != nullptr) c->finalize(slot, self->_elementDeallocParams[0]);
        memcpy(slot, oldBuffer + (size_t)i * c->elementSize, c->elementSize);
    }
    self->_contiguous_buffer = newBuffer;
    self->_maximum = newMaximum;
    self->_length = kept;
    if (oldBuffer != nullptr) {
        if (c->finalize != nullptr) {
            for (int32_t i = kept; i < oldMaximum; ++i) {
                c->finalize(oldBuffer + (size_t)i * c->elementSize, self->_elementDeallocParams[0]);
            }
        }
        QELOsapiHeap_freeArray(oldBuffer);
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectSequence_setLength(const QELCdrTypeObjectSequenceClass *, const char *method,
                                           QELCdrTypeObjectSequence *self, int32_t newLength)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "self");
        return QEL_FALSE;
    }
    QELCdrTypeObjectSequence_lazyInitialize(self);
    if (newLength < 0 || newLength > self->_maximum) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)self->_maximum, (int)newLength);
        return QEL_FALSE;
    }
    self->_length = newLength;
    return QEL_TRUE;
}

void *QELCdrTypeObjectSequence_getReference(const QELCdrTypeObjectSequenceClass *c, const char *method,
                                            QELCdrTypeObjectSequence *self, int32_t index)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "self");
        return nullptr;
    }
    QELCdrTypeObjectSequence_lazyInitialize(self);
    if (index < 0 || index >= self->_length) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ASSERT_FAILURE_s, "index out of bounds");
        return nullptr;
    }
    if (self->_discontiguous_buffer != nullptr) {
        return self->_discontiguous_buffer[index];
    }
    return QELCdrTypeObjectSequence_at(c, self, index);
}

QELBool QELCdrTypeObjectSequence_copyNoAllocI(const QELCdrTypeObjectSequenceClass *c, const char *method,
                                              QELCdrTypeObjectSequence *self, const QELCdrTypeObjectSequence *source)
{
    int32_t count = source->_sequence_init == QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC ? source->_length : 0;
    QELCdrTypeObjectSequence_lazyInitialize(self);
    if (count < 0 || count > self->_maximum) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)self->_maximum, (int)count);
        return QEL_FALSE;
    }
    self->_length = count;
    QELBool ok = QEL_TRUE;
    for (int32_t i = 0; i < count; ++i) {
        void *to = QELCdrTypeObjectSequence_at(c, self, i);
        const void *from = QELCdrTypeObjectSequence_at(c, source, i);
        if (to == nullptr || from == nullptr) {
            continue;
        }
        if (!QELCdrTypeObjectSequence_copyElement(c, to, from)) {
            ok = QEL_FALSE;
        }
    }
    if (!ok) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "copy element");
    }
    return ok;
}

QELBool QELCdrTypeObjectSequence_copyNoAlloc(const QELCdrTypeObjectSequenceClass *c, const char *method,
                                             QELCdrTypeObjectSequence *self, const QELCdrTypeObjectSequence *source)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "self");
        return QEL_FALSE;
    }
    if (source == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "src");
        return QEL_FALSE;
    }
    QELCdrTypeObjectSequence_lazyInitialize(self);
    int32_t sourceLength = source->_sequence_init == QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC ? source->_length : 0;
    if (self->_owned || self->_maximum >= sourceLength) {
        return QELCdrTypeObjectSequence_copyNoAllocI(c, method, self, source);
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "owner");
    return QEL_FALSE;
}

QELBool QELCdrTypeObjectSequence_loanContiguous(const QELCdrTypeObjectSequenceClass *, const char *method,
                                                QELCdrTypeObjectSequence *self, void *buffer, int32_t newLength,
                                                int32_t newMaximum)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "self");
        return QEL_FALSE;
    }
    QELCdrTypeObjectSequence_lazyInitialize(self);
    if (self->_maximum != 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ASSERT_FAILURE_s, "max size must be 0");
        return QEL_FALSE;
    }
    if (newLength < 0 || newMaximum < 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ASSERT_FAILURE_s, "negative argument");
        return QEL_FALSE;
    }
    if (newMaximum < newLength) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)newMaximum, (int)newLength);
        return QEL_FALSE;
    }
    if (buffer == nullptr && newMaximum > 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ASSERT_FAILURE_s, "NULL buffer can't have non-zero maximum");
        return QEL_FALSE;
    }
    self->_length = newLength;
    self->_maximum = newMaximum;
    self->_contiguous_buffer = buffer;
    self->_owned = 0;
    return QEL_TRUE;
}

/* ---- The ten typed sequences ---- */

#define QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE(SEQ, T, INIT, FINI, COPY)                                             \
    static const QELCdrTypeObjectSequenceClass SEQ##_g_class = {#SEQ, (uint32_t)sizeof(T), INIT, FINI, COPY};     \
    QELBool SEQ##_initialize(SEQ *self)                                                                           \
    {                                                                                                             \
        if (self == nullptr) {                                                                                    \
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, #SEQ "_initialize", QEL_LOG_ADD_FAILURE_s, "self");                \
            return QEL_FALSE;                                                                                     \
        }                                                                                                         \
        QELCdrTypeObjectSequence_initialize(self);                                                                \
        return QEL_TRUE;                                                                                          \
    }                                                                                                             \
    QELBool SEQ##_set_element_pointers_allocation(SEQ *self, QELBool allocatePointers)                            \
    {                                                                                                             \
        return QELCdrTypeObjectSequence_setElementPointersAllocation(                                             \
            &SEQ##_g_class, #SEQ "_set_element_pointers_allocation", self, allocatePointers);                     \
    }                                                                                                             \
    int32_t SEQ##_get_maximum(const SEQ *self)                                                                    \
    {                                                                                                             \
        if (self == nullptr) {                                                                                    \
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, #SEQ "_get_maximum", QEL_LOG_ADD_FAILURE_s, "self");               \
            return 0;                                                                                             \
        }                                                                                                         \
        QELCdrTypeObjectSequence_lazyInitialize(const_cast<SEQ *>(self));                                         \
        return self->_maximum;                                                                                    \
    }                                                                                                             \
    QELBool SEQ##_set_maximum(SEQ *self, int32_t newMaximum)                                                      \
    {                                                                                                             \
        return QELCdrTypeObjectSequence_setMaximum(&SEQ##_g_class, #SEQ "_set_maximum", self, newMaximum);        \
    }                                                                                                             \
    int32_t SEQ##_get_length(const SEQ *self)                                                                     \
    {                                                                                                             \
        if (self == nullptr) {                                                                                    \
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, #SEQ "_get_length", QEL_LOG_ADD_FAILURE_s, "self");                \
            return 0;                                                                                             \
        }                                                                                                         \
        QELCdrTypeObjectSequence_lazyInitialize(const_cast<SEQ *>(self));                                         \
        return self->_length;                                                                                     \
    }                                                                                                             \
    QELBool SEQ##_set_length(SEQ *self, int32_t newLength)                                                        \
    {                                                                                                             \
        return QELCdrTypeObjectSequence_setLength(&SEQ##_g_class, #SEQ "_set_length", self, newLength);           \
    }                                                                                                             \
    QELBool SEQ##_copy_no_allocI(SEQ *self, const SEQ *source)                                                    \
    {                                                                                                             \
        return QELCdrTypeObjectSequence_copyNoAllocI(&SEQ##_g_class, #SEQ "_copy_no_allocI", self, source);       \
    }                                                                                                             \
    QELBool SEQ##_copy_no_alloc(SEQ *self, const SEQ *source)                                                     \
    {                                                                                                             \
        return QELCdrTypeObjectSequence_copyNoAlloc(&SEQ##_g_class, #SEQ "_copy_no_alloc", self, source);         \
    }                                                                                                             \
    QELBool SEQ##_loan_contiguous(SEQ *self, T *buffer, int32_t newLength, int32_t newMaximum)                    \
    {                                                                                                             \
        return QELCdrTypeObjectSequence_loanContiguous(&SEQ##_g_class, #SEQ "_loan_contiguous", self, buffer,     \
                                                       newLength, newMaximum);                                    \
    }                                                                                                             \
    T *SEQ##_get_contiguous_bufferI(const SEQ *self)                                                              \
    {                                                                                                             \
        if (self == nullptr) {                                                                                    \
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, #SEQ "_get_contiguous_bufferI", QEL_LOG_ANY_FAILURE_s, "self");    \
            return nullptr;                                                                                       \
        }                                                                                                         \
        QELCdrTypeObjectSequence_lazyInitialize(const_cast<SEQ *>(self));                                         \
        return (T *)self->_contiguous_buffer;                                                                     \
    }                                                                                                             \
    T **SEQ##_get_discontiguous_bufferI(const SEQ *self)                                                          \
    {                                                                                                             \
        if (self == nullptr) {                                                                                    \
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, #SEQ "_get_discontiguous_bufferI", QEL_LOG_ANY_FAILURE_s, "self"); \
            return nullptr;                                                                                       \
        }                                                                                                         \
        QELCdrTypeObjectSequence_lazyInitialize(const_cast<SEQ *>(self));                                         \
        return (T **)self->_discontiguous_buffer;                                                                 \
    }                                                                                                             \
    QELBool SEQ##_has_ownership(const SEQ *self)                                                                  \
    {                                                                                                             \
        if (self == nullptr) {                                                                                    \
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, #SEQ "_has_ownership", QEL_LOG_ANY_FAILURE_s, "self");             \
            return QEL_FALSE;                                                                                     \
        }                                                                                                         \
        QELCdrTypeObjectSequence_lazyInitialize(const_cast<SEQ *>(self));                                         \
        return self->_owned;                                                                                      \
    }

#define QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE_REFERENCE(SEQ, T)                                                  \
    T *SEQ##_get_reference(SEQ *self, int32_t index)                                                           \
    {                                                                                                          \
        return (T *)QELCdrTypeObjectSequence_getReference(&SEQ##_g_class, #SEQ "_get_reference", self, index); \
    }

/* Typed element steps behind untyped pointers. */
#define QEL_CDR_TYPE_OBJECT_ELEMENT_STEPS(T)                                                                   \
    static QELBool T##_initializeStep(void *e, QELBool p, QELBool m) { return T##_initialize((T *)e, p, m); } \
    static void T##_finalizeStep(void *e, QELBool p) { T##_finalize((T *)e, p); }                              \
    static QELBool T##_copyStep(void *d, const void *s) { return T##_copy((T *)d, (const T *)s); }

#define QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(SEQ, T)                                                          \
    QEL_CDR_TYPE_OBJECT_ELEMENT_STEPS(T)                                                                       \
    QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE(SEQ, T, T##_initializeStep, T##_finalizeStep, T##_copyStep)

QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(QELCdrTypeObjectTypeLibraryElementSeq, QELCdrTypeObjectTypeLibraryElement)
QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(QELCdrTypeObjectMemberSeq, QELCdrTypeObjectMember)
QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(QELCdrTypeObjectUnionMemberSeq, QELCdrTypeObjectUnionMember)
QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(QELCdrTypeObjectAnnotationMemberSeq, QELCdrTypeObjectAnnotationMember)
QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(QELCdrTypeObjectAnnotationUsageSeq, QELCdrTypeObjectAnnotationUsage)
QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(QELCdrTypeObjectAnnotationUsageMemberSeq,
                                      QELCdrTypeObjectAnnotationUsageMember)
QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(QELCdrTypeObjectEnumeratedConstantSeq, QELCdrTypeObjectEnumeratedConstant)
QEL_CDR_TYPE_OBJECT_DEFINE_STRUCTURED(QELCdrTypeObjectBitSeq, QELCdrTypeObjectBit)
QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE(QELCdrTypeObjectBoundSeq, QELCdrTypeObjectBound, nullptr, nullptr, nullptr)
QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE(QELCdrTypeObjectLongSeq, QELCdrTypeObjectLong, nullptr, nullptr, nullptr)

QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE_REFERENCE(QELCdrTypeObjectTypeLibraryElementSeq,
                                              QELCdrTypeObjectTypeLibraryElement)
QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE_REFERENCE(QELCdrTypeObjectMemberSeq, QELCdrTypeObjectMember)
QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE_REFERENCE(QELCdrTypeObjectUnionMemberSeq, QELCdrTypeObjectUnionMember)
QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE_REFERENCE(QELCdrTypeObjectEnumeratedConstantSeq,
                                              QELCdrTypeObjectEnumeratedConstant)
QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE_REFERENCE(QELCdrTypeObjectBitSeq, QELCdrTypeObjectBit)
QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE_REFERENCE(QELCdrTypeObjectBoundSeq, QELCdrTypeObjectBound)
QEL_CDR_TYPE_OBJECT_DEFINE_SEQUENCE_REFERENCE(QELCdrTypeObjectLongSeq, QELCdrTypeObjectLong)
