#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Property.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

static_assert(sizeof(DDS_Property_t) == sizeof(PRESProperty), "a property list can alias a core element array");
static_assert(offsetof(DDS_Property_t, propagate) == offsetof(PRESProperty, propagate),
              "the flag sits where the core keeps its propagate word");

/*
 * Properties and tags convert alike; the traits name each list's template
 * operations and how the propagate word maps.
 */
struct DDS_PropertySeqTraits {
    typedef DDS_PropertySeq Seq;
    typedef DDS_Property_t Element;
    static DDS_Long getLength(Seq *s) { return DDS_PropertySeq_get_length(s); }
    static DDS_Long getMaximum(Seq *s) { return DDS_PropertySeq_get_maximum(s); }
    static Element *getReference(Seq *s, DDS_Long i) { return DDS_PropertySeq_get_reference(s, i); }
    static DDS_Boolean setLength(Seq *s, DDS_Long n) { return DDS_PropertySeq_set_length(s, n); }
    static DDS_Boolean ensureLength(Seq *s, DDS_Long n, DDS_Long m) { return DDS_PropertySeq_ensure_length(s, n, m); }
    static DDS_Boolean hasOwnership(Seq *s) { return DDS_PropertySeq_has_ownership(s); }
    static Element *getBuffer(Seq *s) { return DDS_PropertySeq_get_contiguous_bufferI(s); }
    static DDS_Long propagateWord(const Element *e) { return e->propagate ? 1 : 0; }
    static void setPropagate(Element *e, DDS_Long word) { e->propagate = word != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE; }
};

struct DDS_TagSeqTraits {
    typedef DDS_TagSeq Seq;
    typedef DDS_Tag_t Element;
    static DDS_Long getLength(Seq *s) { return DDS_TagSeq_get_length(s); }
    static DDS_Long getMaximum(Seq *s) { return DDS_TagSeq_get_maximum(s); }
    static Element *getReference(Seq *s, DDS_Long i) { return DDS_TagSeq_get_reference(s, i); }
    static DDS_Boolean setLength(Seq *s, DDS_Long n) { return DDS_TagSeq_set_length(s, n); }
    static DDS_Boolean ensureLength(Seq *s, DDS_Long n, DDS_Long m) { return DDS_TagSeq_ensure_length(s, n, m); }
    static DDS_Boolean hasOwnership(Seq *s) { return DDS_TagSeq_has_ownership(s); }
    static Element *getBuffer(Seq *s) { return DDS_TagSeq_get_contiguous_bufferI(s); }
    static DDS_Long propagateWord(const Element *) { return 0; }
    static void setPropagate(Element *, DDS_Long) {}
};

/* The core elements borrow the list's strings; the array is sized by the list's maximum. */
template <typename TRAITS>
static DDS_ReturnCode_t DDS_NameValueList_toPresentationT(typename TRAITS::Seq *self, PRESPropertyQosPolicy *dst)
{
    DDS_Long length = TRAITS::getLength(self);
    if (length == 0) {
        dst->maximum = 0;
        dst->length = 0;
        dst->entries = nullptr;
        return DDS_RETCODE_OK;
    }
    DDS_Long maximum = TRAITS::getMaximum(self);
    PRESProperty *elements = nullptr;
    QELOsapiHeap_allocateArray(&elements, maximum, PRESProperty);
    if (elements == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, (int)maximum,
                (int)sizeof(PRESProperty));
        return DDS_RETCODE_ERROR;
    }
    dst->maximum = maximum;
    dst->length = length;
    dst->entries = elements;
    dst->stringCapacity = 0;
    dst->stringUsed = 0;
    dst->stringArea = nullptr;
    for (DDS_Long i = 0; i < length; ++i) {
        typename TRAITS::Element *element = TRAITS::getReference(self, i);
        if (element == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "reference of source");
            return DDS_RETCODE_ERROR;
        }
        elements[i].name = element->name;
        elements[i].value = element->value;
        elements[i].propagate = TRAITS::propagateWord(element);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PropertySeq_to_presentation_sequence(DDS_PropertySeq *self, PRESPropertyQosPolicy *dst)
{
    return DDS_NameValueList_toPresentationT<DDS_PropertySeqTraits>(self, dst);
}

DDS_ReturnCode_t DDS_TagSeq_to_presentation_sequence(DDS_TagSeq *self, PRESPropertyQosPolicy *dst)
{
    return DDS_NameValueList_toPresentationT<DDS_TagSeqTraits>(self, dst);
}

void DDS_PropertySeq_free_presentation_sequenceI(PRESPropertyQosPolicy *dst)
{
    if (dst->entries != nullptr) {
        QELOsapiHeap_freeArray(dst->entries);
    }
    dst->entries = nullptr;
    dst->maximum = 0;
    dst->length = 0;
}

/* A loaned list must already have the room: it is never written past its maximum. */
template <typename TRAITS>
static DDS_ReturnCode_t DDS_NameValueList_fromPresentationT(typename TRAITS::Seq *self,
                                                            const PRESPropertyQosPolicy *src)
{
    DDS_Long length = (DDS_Long)src->length;
    DDS_Long srcMaximum = (DDS_Long)src->maximum;
    if ((void *)TRAITS::getBuffer(self) == (void *)src->entries && TRAITS::getMaximum(self) == srcMaximum &&
        TRAITS::getLength(self) == length) {
        return DDS_RETCODE_OK;
    }
    if (length <= 0) {
        if (!TRAITS::setLength(self, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    if (!TRAITS::hasOwnership(self)) {
        if (TRAITS::getMaximum(self) < length) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "not enough space in sequence");
            return DDS_RETCODE_ERROR;
        }
        if (!TRAITS::setLength(self, length)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length of destination");
            return DDS_RETCODE_ERROR;
        }
    } else {
        DDS_Long maximum = srcMaximum > length ? srcMaximum : length;
        if (!TRAITS::ensureLength(self, length, maximum)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "not enough space to store sequence");
            return DDS_RETCODE_ERROR;
        }
    }
    for (DDS_Long i = 0; i < length; ++i) {
        typename TRAITS::Element *element = TRAITS::getReference(self, i);
        if (element == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "reference of destination");
            return DDS_RETCODE_ERROR;
        }
        const PRESProperty *from = &src->entries[i];
        if (from->name == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "from->name");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (DDS_String_replace(&element->name, from->name) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(from->name));
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (from->value == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "from->value");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        if (DDS_String_replace(&element->value, from->value) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(from->value));
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        TRAITS::setPropagate(element, from->propagate);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PropertySeq_from_presentation_sequence(DDS_PropertySeq *self, const PRESPropertyQosPolicy *src)
{
    return DDS_NameValueList_fromPresentationT<DDS_PropertySeqTraits>(self, src);
}

DDS_ReturnCode_t DDS_TagSeq_from_presentation_sequence(DDS_TagSeq *self, const PRESPropertyQosPolicy *src)
{
    return DDS_NameValueList_fromPresentationT<DDS_TagSeqTraits>(self, src);
}

/* Elements and string area share one aligned block; pointers set the alignment on this platform. */
DDS_ReturnCode_t DDS_PropertySeq_setup_presentation_qosI(PRESPropertyQosPolicy *dst, DDS_Long maximum,
                                                         DDS_Long stringAreaSize)
{
    if (maximum < 0 || stringAreaSize < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    uint64_t elementBytes = (uint64_t)maximum * sizeof(PRESProperty);
    uint64_t total = elementBytes + (uint64_t)stringAreaSize + 2u * (uint64_t)maximum;
    unsigned char *block = nullptr;
    if (total > QEL_OSAPI_HEAP_MAX_SIZE ||
        QELOsapiHeap_allocateBufferAligned(&block, total == 0 ? 1 : total, alignof(PRESProperty)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocation failure");
        return DDS_RETCODE_ERROR;
    }
    dst->maximum = maximum;
    dst->length = 0;
    dst->entries = (PRESProperty *)block;
    dst->stringCapacity = stringAreaSize;
    dst->stringUsed = 0;
    dst->stringArea = (char *)(block + elementBytes);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_PropertySeq_finalize_presentation_qosI(PRESPropertyQosPolicy *dst)
{
    void *block = dst->entries;
    dst->maximum = 0;
    dst->length = 0;
    dst->entries = nullptr;
    dst->stringCapacity = 0;
    dst->stringUsed = 0;
    dst->stringArea = nullptr;
    if (block != nullptr) {
        QELOsapiHeap_freeBufferAligned(block);
    }
    return DDS_RETCODE_OK;
}

void DDS_PropertySeq_initialize_from_bufferI(DDS_PropertySeq *self, const DDS_PropertySeqBuffer *buffer)
{
    if (!DDS_PropertySeq_initialize(self)) {
        return;
    }
    self->maximum = (DDS_UnsignedLong)buffer->maximum;
    self->length = (DDS_UnsignedLong)buffer->length;
    self->contiguous_buffer = (DDS_Property_t *)buffer->elements;
}
