#ifndef QEL_DDS_INFRASTRUCTURE_SEQUENCEDEFINE_H
#define QEL_DDS_INFRASTRUCTURE_SEQUENCEDEFINE_H

/*
 * The one implementation behind every DDS_<Elem>Seq. A member differs from
 * another only in its element type and three element steps:
 *
 *   prepare  DDS_Boolean (T *slot, const DDS_ElementAllocationParams_t *settings)
 *            readies a fresh zero-filled slot; 0 on failure.
 *   copy     DDS_Boolean (T *target, const T *source)
 *            copies an element into a prepared slot; 0 on failure.
 *   release  void (T *slot, const DDS_ElementDeallocationParams_t *settings)
 *            releases what the slot owns.
 *
 * In a source file of the module that owns the element type:
 *   DDS_SEQUENCE_DEFINE(DDS_LocatorSeq, DDS_Locator_t, prepareFn, copyFn, releaseFn)
 * or, for elements without owned storage (left zero-filled, copied bitwise):
 *   DDS_SEQUENCE_DEFINE_PLAIN(DDS_LongSeq, DDS_Long)
 * Every message is logged under the member's own operation name.
 */

#include <stdint.h>
#include <string.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Sequence.h"
#include "log/CommonMessages.h"

/* Logs under a method name given at run time rather than the caller's. */
#define DDSLog_logNamed(SUBMODULE, LEVEL, METHOD, RECORD, ...)                 \
    do {                                                                       \
        if ((QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & (LEVEL)) &&      \
            (QELLogModuleMasks_getSubmodules(DDSLog_g_masks) & (SUBMODULE))) { \
            QELLog_callLevelHook(LEVEL);                                       \
            QELLog_printMessage((METHOD), &(RECORD), ##__VA_ARGS__);           \
        }                                                                      \
    } while (0)

#define DDSSequence_logError(METHOD, RECORD, ...)                                             \
    DDSLog_logNamed(DDS_SUBMODULE_MASK_SEQUENCE, QEL_LOG_LEVEL_ERROR, METHOD, RECORD,         \
                    ##__VA_ARGS__)

struct DDS_SequenceMethodNames {
    const char *initialize;
    const char *finalize;
    const char *get_maximum;
    const char *set_maximum;
    const char *get_length;
    const char *set_length;
    const char *ensure_length;
    const char *get;
    const char *get_reference;
    const char *loan_contiguous;
    const char *loan_discontiguous;
    const char *unloan;
    const char *has_ownership;
    const char *get_contiguous_bufferI;
    const char *get_discontiguous_bufferI;
    const char *set_element_allocation_params;
    const char *set_element_deallocation_params;
    const char *get_read_tokenI;
    const char *set_read_tokenI;
    const char *copy_no_allocI;
    const char *copy_no_alloc;
    const char *copy;
};

#define DDS_SEQUENCE_METHOD_NAMES(SEQ)                                                        \
    {#SEQ "_initialize", #SEQ "_finalize", #SEQ "_get_maximum", #SEQ "_set_maximum",           \
     #SEQ "_get_length", #SEQ "_set_length", #SEQ "_ensure_length", #SEQ "_get",               \
     #SEQ "_get_reference", #SEQ "_loan_contiguous", #SEQ "_loan_discontiguous",               \
     #SEQ "_unloan", #SEQ "_has_ownership", #SEQ "_get_contiguous_bufferI",                    \
     #SEQ "_get_discontiguous_bufferI", #SEQ "_set_element_allocation_params",                 \
     #SEQ "_set_element_deallocation_params", #SEQ "_get_read_tokenI",                         \
     #SEQ "_set_read_tokenI", #SEQ "_copy_no_allocI", #SEQ "_copy_no_alloc", #SEQ "_copy"}

/* A member: its names and its element steps (null steps: plain element). */
template <typename T>
struct DDS_SequenceClass {
    DDS_SequenceMethodNames names;
    DDS_Boolean (*prepare)(T *slot, const DDS_ElementAllocationParams_t *settings);
    DDS_Boolean (*copy)(T *target, const T *source);
    void (*release)(T *slot, const DDS_ElementDeallocationParams_t *settings);
};

/*
 * Element arrays of owned buffers. Refuses (logging "!malloc %lu bytes\n"
 * under the method name) when count times the element size does not fit the
 * heap's size range; the result is zero-filled.
 */
void *DDS_Sequence_allocateBufferI(DDS_UnsignedLong count, size_t elementSize, const char *methodName);
void DDS_Sequence_freeBufferI(void *buffer);

/*
 * The whole record is copied from the one initial record. Written field by field, the constant element settings
 * become one vector store across two fields, which gcc 12 at -O3, once jump threading has copied the lazy
 * initialization into the later openings of an operation, takes for an overflow (-Wstringop-overflow).
 */
template <typename S>
inline void DDS_Sequence_setInitialT(S *self)
{
    static_assert(sizeof(S) == sizeof(DDS_OctetSeq), "every sequence record has the same layout");
    DDS_Sequence_initializeI(self);
}

template <typename S>
inline void DDS_Sequence_lazyInitializeT(S *self)
{
    if (self->magic != DDS_SEQUENCE_MAGIC_NUMBER) {
        DDS_Sequence_setInitialT(self);
    }
}

/*
 * The opening of most operations: a NULL self is a bad parameter (logged
 * under the operation's name), and a never-initialised one is initialised.
 */
template <typename S>
inline bool DDS_Sequence_openT(const char *method, S *self)
{
    if (self == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return false;
    }
    DDS_Sequence_lazyInitializeT(self);
    return true;
}

/* A source that was never initialised reads as empty; it is not written. */
template <typename S>
inline DDS_UnsignedLong DDS_Sequence_sourceLengthT(const S *src)
{
    return src->magic == DDS_SEQUENCE_MAGIC_NUMBER ? src->length : 0u;
}

template <typename S>
inline DDS_UnsignedLong DDS_Sequence_sourceMaximumT(const S *src)
{
    return src->magic == DDS_SEQUENCE_MAGIC_NUMBER ? src->maximum : 0u;
}

/* Slot i of a buffer in use: the loaned pointer array when there is one. */
template <typename S, typename T>
inline T *DDS_Sequence_slotT(const S *self, DDS_UnsignedLong i)
{
    if (self->discontiguous_buffer != nullptr) {
        return self->discontiguous_buffer[i];
    }
    if (self->contiguous_buffer != nullptr) {
        return &self->contiguous_buffer[i];
    }
    return nullptr;
}

template <typename T>
inline void DDS_Sequence_releaseSlotsT(const DDS_SequenceClass<T> *cls, T *buffer,
                                       DDS_UnsignedLong count,
                                       const DDS_ElementDeallocationParams_t *settings)
{
    if (cls->release == nullptr || buffer == nullptr) {
        return;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        cls->release(&buffer[i], settings);
    }
}

template <typename T>
inline DDS_Boolean DDS_Sequence_copyElementT(const DDS_SequenceClass<T> *cls, T *target, const T *source)
{
    if (cls->copy == nullptr) {
        *target = *source;
        return DDS_BOOLEAN_TRUE;
    }
    return cls->copy(target, source) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_initializeT(const DDS_SequenceClass<T> *cls, S *self)
{
    if (self == nullptr) {
        DDSSequence_logError(cls->names.initialize, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Sequence_setInitialT(self);
    return DDS_BOOLEAN_TRUE;
}

template <typename S, typename T>
DDS_Long DDS_Sequence_get_maximumT(const DDS_SequenceClass<T> *cls, S *self)
{
    if (!DDS_Sequence_openT(cls->names.get_maximum, self)) {
        return 0;
    }
    return (DDS_Long)self->maximum;
}

template <typename S, typename T>
DDS_Long DDS_Sequence_get_lengthT(const DDS_SequenceClass<T> *cls, S *self)
{
    if (!DDS_Sequence_openT(cls->names.get_length, self)) {
        return 0;
    }
    return (DDS_Long)self->length;
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_has_ownershipT(const DDS_SequenceClass<T> *cls, S *self)
{
    if (!DDS_Sequence_openT(cls->names.has_ownership, self)) {
        return DDS_BOOLEAN_FALSE;
    }
    return self->owned;
}

template <typename S, typename T>
T *DDS_Sequence_get_contiguous_bufferT(const DDS_SequenceClass<T> *cls, S *self)
{
    if (!DDS_Sequence_openT(cls->names.get_contiguous_bufferI, self)) {
        return nullptr;
    }
    return self->contiguous_buffer;
}

template <typename S, typename T>
T **DDS_Sequence_get_discontiguous_bufferT(const DDS_SequenceClass<T> *cls, S *self)
{
    if (!DDS_Sequence_openT(cls->names.get_discontiguous_bufferI, self)) {
        return nullptr;
    }
    return self->discontiguous_buffer;
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_set_absolute_maximumT(const DDS_SequenceClass<T> *cls, S *self,
                                               DDS_UnsignedLong newMax)
{
    if (!DDS_Sequence_openT(cls->names.set_maximum, self)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (newMax < self->maximum) {
        DDSSequence_logError(cls->names.set_maximum, QEL_LOG_ASSERT_FAILURE_s,
                             "new absolute max cannot be smaller than max");
        return DDS_BOOLEAN_FALSE;
    }
    self->absolute_maximum = newMax;
    return DDS_BOOLEAN_TRUE;
}

/*
 * The only operation that allocates or frees a buffer. The new buffer is
 * fully prepared and filled before it replaces the old one, so a failure
 * leaves the sequence exactly as it was (and releases the new buffer).
 */
template <typename S, typename T>
DDS_Boolean DDS_Sequence_set_maximumT(const DDS_SequenceClass<T> *cls, S *self, DDS_Long newMax)
{
    const char *method = cls->names.set_maximum;
    if (!DDS_Sequence_openT(method, self)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (newMax < 0) {
        DDSSequence_logError(method, QEL_LOG_ASSERT_FAILURE_s, "max size must be positive");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_UnsignedLong n = (DDS_UnsignedLong)newMax;
    if (n > self->absolute_maximum) {
        DDSSequence_logError(method, QEL_LOG_ASSERT_FAILURE_s, "new max cannot be larger than absolute maximum");
        return DDS_BOOLEAN_FALSE;
    }
    if (!self->owned) {
        DDSSequence_logError(method, QEL_LOG_ASSERT_FAILURE_s, "buffer must not be loaned");
        return DDS_BOOLEAN_FALSE;
    }
    if (n == self->maximum) {
        return DDS_BOOLEAN_TRUE;
    }

    T *buffer = nullptr;
    DDS_UnsignedLong kept = self->length < n ? self->length : n;
    /*
     * Elements that need no preparing own nothing but what they point at:
     * they move to the new buffer as they are, instead of being copied
     * there and released here.
     */
    const bool moved = cls->prepare == nullptr;
    if (n > 0) {
        buffer = (T *)DDS_Sequence_allocateBufferI(n, sizeof(T), method);
        if (buffer == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        if (moved) {
            if (kept > 0) {
                memcpy((void *)buffer, (const void *)self->contiguous_buffer, (size_t)kept * sizeof(T));
            }
        } else {
            DDS_UnsignedLong prepared = 0;
            DDS_Boolean ok = DDS_BOOLEAN_TRUE;
            for (; prepared < n; ++prepared) {
                if (!cls->prepare(&buffer[prepared], &self->element_allocation)) {
                    ok = DDS_BOOLEAN_FALSE;
                    break;
                }
            }
            for (DDS_UnsignedLong i = 0; ok && i < kept; ++i) {
                ok = DDS_Sequence_copyElementT(cls, &buffer[i], &self->contiguous_buffer[i]);
            }
            if (!ok) {
                DDS_Sequence_releaseSlotsT(cls, buffer, prepared, &self->element_deallocation);
                DDS_Sequence_freeBufferI(buffer);
                return DDS_BOOLEAN_FALSE;
            }
        }
    }

    T *old = self->contiguous_buffer;
    DDS_UnsignedLong oldMax = self->maximum;
    self->contiguous_buffer = buffer;
    self->maximum = n;
    self->length = kept;
    if (old != nullptr) {
        DDS_UnsignedLong from = moved ? kept : 0;
        DDS_Sequence_releaseSlotsT(cls, old + from, oldMax - from, &self->element_deallocation);
        DDS_Sequence_freeBufferI(old);
    }
    return DDS_BOOLEAN_TRUE;
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_finalizeT(const DDS_SequenceClass<T> *cls, S *self)
{
    if (self == nullptr) {
        DDSSequence_logError(cls->names.finalize, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_Sequence_set_maximumT(cls, self, 0);
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_ensure_lengthT(const DDS_SequenceClass<T> *cls, S *self, DDS_Long length,
                                        DDS_Long max);

template <typename S, typename T>
DDS_Boolean DDS_Sequence_set_lengthT(const DDS_SequenceClass<T> *cls, S *self, DDS_Long newLength)
{
    const char *method = cls->names.set_length;
    if (!DDS_Sequence_openT(method, self)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (newLength < 0 || (DDS_UnsignedLong)newLength > self->absolute_maximum) {
        DDSSequence_logError(method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)self->absolute_maximum,
                             (int)newLength);
        return DDS_BOOLEAN_FALSE;
    }
    if ((DDS_UnsignedLong)newLength <= self->maximum) {
        self->length = (DDS_UnsignedLong)newLength;
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_Sequence_ensure_lengthT(cls, self, newLength, newLength);
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_ensure_lengthT(const DDS_SequenceClass<T> *cls, S *self, DDS_Long length,
                                        DDS_Long max)
{
    const char *method = cls->names.ensure_length;
    if (!DDS_Sequence_openT(method, self)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (length > max) {
        DDSSequence_logError(method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)max, (int)length);
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Long current = DDS_Sequence_get_maximumT(cls, self);
    if (current < length) {
        if (!DDS_Sequence_has_ownershipT(cls, self)) {
            DDSSequence_logError(method, DDS_LOG_SEQUENCE_NOT_OWNER);
            return DDS_BOOLEAN_FALSE;
        }
        DDSLog_logNamed(DDS_SUBMODULE_MASK_SEQUENCE, QEL_LOG_LEVEL_LOCAL, method,
                        DDS_LOG_MEMORY_ALLOCATION_dd, (int)current, (int)max);
        if (!DDS_Sequence_set_maximumT(cls, self, max)) {
            DDSSequence_logError(method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)current, (int)max);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (!DDS_Sequence_set_lengthT(cls, self, length)) {
        DDSSequence_logError(method, DDS_LOG_SET_FAILURE_s, "length");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/*
 * A bitwise copy of element i. Out of range, element 0 is used; with no
 * element at all (or no self) the result is a zero-filled value.
 */
template <typename S, typename T>
T DDS_Sequence_getT(const DDS_SequenceClass<T> *cls, S *self, DDS_Long i)
{
    T value{};
    if (!DDS_Sequence_openT(cls->names.get, self)) {
        return value;
    }
    if (i < 0 || (DDS_UnsignedLong)i >= self->length) {
        DDSSequence_logError(cls->names.get, QEL_LOG_ASSERT_FAILURE_s, "index out of bounds");
        i = 0;
        if (self->maximum == 0) {
            return value;
        }
    }
    T *slot = DDS_Sequence_slotT<S, T>(self, (DDS_UnsignedLong)i);
    if (slot != nullptr) {
        value = *slot;
    }
    return value;
}

template <typename S, typename T>
T *DDS_Sequence_get_referenceT(const DDS_SequenceClass<T> *cls, S *self, DDS_Long i)
{
    if (!DDS_Sequence_openT(cls->names.get_reference, self)) {
        return nullptr;
    }
    if (i < 0 || (DDS_UnsignedLong)i >= self->length) {
        DDSSequence_logError(cls->names.get_reference, QEL_LOG_ASSERT_FAILURE_s, "index out of bounds");
        return nullptr;
    }
    return DDS_Sequence_slotT<S, T>(self, (DDS_UnsignedLong)i);
}

/* The checks shared by both loans; 1 when the loan may be taken. */
template <typename S>
DDS_Boolean DDS_Sequence_checkLoanT(const char *method, S *self, const void *buffer,
                                    DDS_Long newLength, DDS_Long newMax)
{
    if (!DDS_Sequence_openT(method, self)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->maximum != 0) {
        DDSSequence_logError(method, QEL_LOG_ASSERT_FAILURE_s, "max size must be 0");
        return DDS_BOOLEAN_FALSE;
    }
    if (newLength < 0 || newMax < 0) {
        DDSSequence_logError(method, QEL_LOG_ASSERT_FAILURE_s, "negative argument");
        return DDS_BOOLEAN_FALSE;
    }
    if (newLength > newMax) {
        DDSSequence_logError(method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)newMax, (int)newLength);
        return DDS_BOOLEAN_FALSE;
    }
    if (newMax > 0 && buffer == nullptr) {
        DDSSequence_logError(method, QEL_LOG_ASSERT_FAILURE_s, "NULL buffer can't have non-zero maximum");
        return DDS_BOOLEAN_FALSE;
    }
    if ((DDS_UnsignedLong)newMax > self->absolute_maximum) {
        DDSSequence_logError(method, QEL_LOG_ASSERT_FAILURE_s, "new_max greater than absolute maximum size");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* A loan whose checks pass: the loaned buffer goes into its slot (contiguous or discontiguous). */
template <typename S, typename B>
DDS_Boolean DDS_Sequence_loanT(const char *method, S *self, B S::*slot, B buffer, DDS_Long newLength,
                               DDS_Long newMax)
{
    if (!DDS_Sequence_checkLoanT(method, self, buffer, newLength, newMax)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->length = (DDS_UnsignedLong)newLength;
    self->maximum = (DDS_UnsignedLong)newMax;
    /*
     * An empty loan of the other kind may still be in place (its maximum 0 lets this loan pass); its buffer,
     * read first by the element accesses, must not outlive it.
     */
    self->contiguous_buffer = nullptr;
    self->discontiguous_buffer = nullptr;
    self->*slot = buffer;
    self->owned = DDS_BOOLEAN_FALSE;
    return DDS_BOOLEAN_TRUE;
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_loan_contiguousT(const DDS_SequenceClass<T> *cls, S *self, T *buffer,
                                          DDS_Long newLength, DDS_Long newMax)
{
    return DDS_Sequence_loanT(cls->names.loan_contiguous, self, &S::contiguous_buffer, buffer, newLength, newMax);
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_loan_discontiguousT(const DDS_SequenceClass<T> *cls, S *self, T **buffer,
                                             DDS_Long newLength, DDS_Long newMax)
{
    return DDS_Sequence_loanT(cls->names.loan_discontiguous, self, &S::discontiguous_buffer, buffer, newLength,
                              newMax);
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_unloanT(const DDS_SequenceClass<T> *cls, S *self)
{
    if (!DDS_Sequence_openT(cls->names.unloan, self)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (self->owned) {
        DDSSequence_logError(cls->names.unloan, QEL_LOG_ASSERT_FAILURE_s, "buffer must be loaned");
        return DDS_BOOLEAN_FALSE;
    }
    self->owned = DDS_BOOLEAN_TRUE;
    self->contiguous_buffer = nullptr;
    self->discontiguous_buffer = nullptr;
    self->maximum = 0;
    self->length = 0;
    return DDS_BOOLEAN_TRUE;
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_set_element_allocation_paramsT(const DDS_SequenceClass<T> *cls, S *self,
                                                        const DDS_ElementAllocationParams_t *params)
{
    const char *method = cls->names.set_element_allocation_params;
    if (self == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (params == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "params");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->maximum > 0) {
        DDSSequence_logError(method, QEL_LOG_ASSERT_FAILURE_s,
                             "Member allocation parameters can be configured only when the maximum "
                             "size of the sequence is 0");
        return DDS_BOOLEAN_FALSE;
    }
    self->element_allocation = *params;
    return DDS_BOOLEAN_TRUE;
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_set_element_deallocation_paramsT(
    const DDS_SequenceClass<T> *cls, S *self, const DDS_ElementDeallocationParams_t *params)
{
    const char *method = cls->names.set_element_deallocation_params;
    if (self == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (params == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "params");
        return DDS_BOOLEAN_FALSE;
    }
    self->element_deallocation = *params;
    return DDS_BOOLEAN_TRUE;
}

template <typename S, typename T>
void DDS_Sequence_get_read_tokenT(const DDS_SequenceClass<T> *cls, S *self, void **token1, void **token2)
{
    if (!DDS_Sequence_openT(cls->names.get_read_tokenI, self)) {
        return;
    }
    if (token1 == nullptr || token2 == nullptr) {
        DDSSequence_logError(cls->names.get_read_tokenI, DDS_LOG_GET_FAILURE_s, "token (NULL)");
        return;
    }
    *token1 = self->read_token1;
    *token2 = self->read_token2;
}

template <typename S, typename T>
void DDS_Sequence_set_read_tokenT(const DDS_SequenceClass<T> *cls, S *self, void *token1, void *token2)
{
    if (!DDS_Sequence_openT(cls->names.set_read_tokenI, self)) {
        return;
    }
    self->read_token1 = token1;
    self->read_token2 = token2;
}

/*
 * Element copy into the buffer in place. A loaned pointer array may hold
 * null entries; copying through one would write at address 0, so it fails.
 */
template <typename S, typename T>
DDS_Boolean DDS_Sequence_copy_no_allocIT(const DDS_SequenceClass<T> *cls, S *self, const S *src)
{
    const char *method = cls->names.copy_no_allocI;
    DDS_UnsignedLong n = DDS_Sequence_sourceLengthT(src);
    if (n > self->maximum) {
        DDSSequence_logError(method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)self->maximum, (int)n);
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_Sequence_set_lengthT(cls, self, (DDS_Long)n)) {
        DDSSequence_logError(method, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)self->absolute_maximum, (int)n);
        return DDS_BOOLEAN_FALSE;
    }
    if (self == src) {
        return DDS_BOOLEAN_TRUE;
    }
    for (DDS_UnsignedLong i = 0; i < n; ++i) {
        T *target = DDS_Sequence_slotT<S, T>(self, i);
        const T *source = DDS_Sequence_slotT<S, T>(src, i);
        if (target == nullptr || source == nullptr) {
            return DDS_BOOLEAN_FALSE;
        }
        if (!DDS_Sequence_copyElementT(cls, target, source)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

template <typename S, typename T>
DDS_Boolean DDS_Sequence_copy_no_allocT(const DDS_SequenceClass<T> *cls, S *self, const S *src)
{
    const char *method = cls->names.copy_no_alloc;
    if (self == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (src == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Sequence_lazyInitializeT(self);
    if (!self->owned && DDS_Sequence_sourceLengthT(src) > self->maximum) {
        DDSSequence_logError(method, DDS_LOG_SEQUENCE_NOT_OWNER);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_Sequence_copy_no_allocIT(cls, self, src);
}

/* Deep copy; a destination too small for the source takes the source's maximum. */
template <typename S, typename T>
S *DDS_Sequence_copyT(const DDS_SequenceClass<T> *cls, S *self, const S *src)
{
    const char *method = cls->names.copy;
    if (self == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        DDSSequence_logError(method, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    DDS_Sequence_lazyInitializeT(self);
    if (self == src) {
        return self;
    }
    if (self->maximum < DDS_Sequence_sourceLengthT(src)) {
        if (!DDS_Sequence_set_maximumT(cls, self, (DDS_Long)DDS_Sequence_sourceMaximumT(src))) {
            return nullptr;
        }
    }
    return DDS_Sequence_copy_no_allocT(cls, self, src) ? self : nullptr;
}

/* Defines every operation of a member under its own name. */
#define DDS_SEQUENCE_DEFINE_WITH_CLASS(SEQ, T, CLASS)                                          \
    DDS_Boolean SEQ##_initialize(SEQ *self) { return DDS_Sequence_initializeT(&CLASS, self); } \
    DDS_Boolean SEQ##_finalize(SEQ *self) { return DDS_Sequence_finalizeT(&CLASS, self); }     \
    DDS_Long SEQ##_get_maximum(SEQ *self) { return DDS_Sequence_get_maximumT(&CLASS, self); }  \
    DDS_Boolean SEQ##_set_maximum(SEQ *self, DDS_Long new_max)                                 \
    {                                                                                          \
        return DDS_Sequence_set_maximumT(&CLASS, self, new_max);                               \
    }                                                                                          \
    DDS_Boolean SEQ##_set_absolute_maximum(SEQ *self, DDS_UnsignedLong new_max)                \
    {                                                                                          \
        return DDS_Sequence_set_absolute_maximumT(&CLASS, self, new_max);                      \
    }                                                                                          \
    DDS_Long SEQ##_get_length(SEQ *self) { return DDS_Sequence_get_lengthT(&CLASS, self); }    \
    DDS_Boolean SEQ##_set_length(SEQ *self, DDS_Long new_length)                               \
    {                                                                                          \
        return DDS_Sequence_set_lengthT(&CLASS, self, new_length);                             \
    }                                                                                          \
    DDS_Boolean SEQ##_ensure_length(SEQ *self, DDS_Long length, DDS_Long max)                  \
    {                                                                                          \
        return DDS_Sequence_ensure_lengthT(&CLASS, self, length, max);                         \
    }                                                                                          \
    T SEQ##_get(SEQ *self, DDS_Long i) { return DDS_Sequence_getT(&CLASS, self, i); }          \
    T *SEQ##_get_reference(SEQ *self, DDS_Long i)                                              \
    {                                                                                          \
        return DDS_Sequence_get_referenceT(&CLASS, self, i);                                   \
    }                                                                                          \
    DDS_Boolean SEQ##_loan_contiguous(SEQ *self, T *buffer, DDS_Long new_length,               \
                                      DDS_Long new_max)                                        \
    {                                                                                          \
        return DDS_Sequence_loan_contiguousT(&CLASS, self, buffer, new_length, new_max);       \
    }                                                                                          \
    DDS_Boolean SEQ##_loan_discontiguous(SEQ *self, T **buffer, DDS_Long new_length,           \
                                         DDS_Long new_max)                                     \
    {                                                                                          \
        return DDS_Sequence_loan_discontiguousT(&CLASS, self, buffer, new_length, new_max);    \
    }                                                                                          \
    DDS_Boolean SEQ##_unloan(SEQ *self) { return DDS_Sequence_unloanT(&CLASS, self); }         \
    DDS_Boolean SEQ##_has_ownership(SEQ *self)                                                 \
    {                                                                                          \
        return DDS_Sequence_has_ownershipT(&CLASS, self);                                      \
    }                                                                                          \
    T *SEQ##_get_contiguous_bufferI(SEQ *self)                                                 \
    {                                                                                          \
        return DDS_Sequence_get_contiguous_bufferT(&CLASS, self);                              \
    }                                                                                          \
    T **SEQ##_get_discontiguous_bufferI(SEQ *self)                                             \
    {                                                                                          \
        return DDS_Sequence_get_discontiguous_bufferT(&CLASS, self);                           \
    }                                                                                          \
    DDS_Boolean SEQ##_set_element_allocation_params(SEQ *self,                                 \
                                                    const DDS_ElementAllocationParams_t *params) \
    {                                                                                          \
        return DDS_Sequence_set_element_allocation_paramsT(&CLASS, self, params);              \
    }                                                                                          \
    DDS_Boolean SEQ##_set_element_deallocation_params(                                         \
        SEQ *self, const DDS_ElementDeallocationParams_t *params)                              \
    {                                                                                          \
        return DDS_Sequence_set_element_deallocation_paramsT(&CLASS, self, params);            \
    }                                                                                          \
    void SEQ##_get_read_tokenI(SEQ *self, void **token1, void **token2)                        \
    {                                                                                          \
        DDS_Sequence_get_read_tokenT(&CLASS, self, token1, token2);                            \
    }                                                                                          \
    void SEQ##_set_read_tokenI(SEQ *self, void *token1, void *token2)                          \
    {                                                                                          \
        DDS_Sequence_set_read_tokenT(&CLASS, self, token1, token2);                            \
    }                                                                                          \
    DDS_Boolean SEQ##_copy_no_allocI(SEQ *self, const SEQ *src)                                \
    {                                                                                          \
        return DDS_Sequence_copy_no_allocIT(&CLASS, self, src);                                \
    }                                                                                          \
    DDS_Boolean SEQ##_copy_no_alloc(SEQ *self, const SEQ *src)                                 \
    {                                                                                          \
        return DDS_Sequence_copy_no_allocT(&CLASS, self, src);                                 \
    }                                                                                          \
    SEQ *SEQ##_copy(SEQ *self, const SEQ *src) { return DDS_Sequence_copyT(&CLASS, self, src); }

#define DDS_SEQUENCE_DEFINE(SEQ, T, PREPARE, COPY, RELEASE)                                    \
    static const DDS_SequenceClass<T> SEQ##_g_class = {DDS_SEQUENCE_METHOD_NAMES(SEQ), PREPARE, \
                                                       COPY, RELEASE};                         \
    DDS_SEQUENCE_DEFINE_WITH_CLASS(SEQ, T, SEQ##_g_class)

#define DDS_SEQUENCE_DEFINE_PLAIN(SEQ, T) DDS_SEQUENCE_DEFINE(SEQ, T, nullptr, nullptr, nullptr)

#endif
