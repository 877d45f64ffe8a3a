#include <string.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/LocatorFilter.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/* The characters of an entry's expression: at most its octet count, up to a terminator. */
static size_t DDS_LocatorFilterSeq_expressionLength(const PRESLocatorFilter *entry)
{
    if (entry->filterExpression == nullptr || entry->filterExpressionLength <= 0) {
        return 0;
    }
    return strnlen(entry->filterExpression, (size_t)entry->filterExpressionLength);
}

static DDS_ReturnCode_t DDS_LocatorFilterSeq_convertLocators(DDS_LocatorFilter_t *element,
                                                             const PRESLocatorFilter *entry)
{
    if (DDS_LocatorSeq_from_presentation_qos_policy(&element->locators, &entry->locators) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "DDS_LocatorSeq_from_presentation_qos_policy failure");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

/*
 * The expressions go into the lender's buffer, behind the n elements in use.
 * The room there is what the loan's maximum leaves; expressions that would
 * not fit are refused before anything is written.
 */
static DDS_ReturnCode_t DDS_LocatorFilterSeq_fromPresentationIntoLoan(DDS_LocatorFilterSeq *self,
                                                                      const PRESSequenceLocatorFilterPolicy *src)
{
    DDS_Long n = src->length;
    DDS_Long maximum = DDS_LocatorFilterSeq_get_maximum(self);
    if (n > maximum) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "not enough space in sequence");
        return DDS_RETCODE_ERROR;
    }
    DDS_LocatorFilter_t *elements = DDS_LocatorFilterSeq_get_contiguous_bufferI(self);
    uint64_t room = elements != nullptr ? (uint64_t)(maximum - n) * sizeof(DDS_LocatorFilter_t) : 0;
    uint64_t needed = 0;
    for (DDS_Long i = 0; i < n; ++i) {
        if (src->buffer[i].filterExpressionLength > 0) {
            needed += (uint64_t)src->buffer[i].filterExpressionLength;
        }
    }
    if (needed > room) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "not enough space in sequence");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_LocatorFilterSeq_set_length(self, n);
    char *position = elements != nullptr ? (char *)(elements + n) : nullptr;
    for (DDS_Long i = 0; i < n; ++i) {
        const PRESLocatorFilter *entry = &src->buffer[i];
        DDS_LocatorFilter_t *element = DDS_LocatorFilterSeq_get_reference(self, i);
        element->filter_expression = position;
        if (entry->filterExpressionLength > 0) {
            memcpy(position, entry->filterExpression, (size_t)entry->filterExpressionLength);
            position += entry->filterExpressionLength;
        }
        if (DDS_LocatorFilterSeq_convertLocators(element, entry) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

static void DDS_LocatorFilterSeq_copyExpression(DDS_LocatorFilter_t *element, const PRESLocatorFilter *entry)
{
    if (entry->filterExpression == nullptr) {
        DDS_String_replace(&element->filter_expression, nullptr);
        return;
    }
    size_t length = DDS_LocatorFilterSeq_expressionLength(entry);
    char *copy = DDS_String_alloc(length);
    if (copy == nullptr) {
        return;
    }
    memcpy(copy, entry->filterExpression, length);
    DDS_String_free(element->filter_expression);
    element->filter_expression = copy;
}

static DDS_ReturnCode_t DDS_LocatorFilterSeq_fromPresentationOwned(DDS_LocatorFilterSeq *self,
                                                                   const PRESSequenceLocatorFilterPolicy *src)
{
    DDS_Long n = src->length;
    if (!DDS_LocatorFilterSeq_ensure_length(self, n, src->maximum)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "not enough space to store DDS_LocatorFilterSeq");
        return DDS_RETCODE_ERROR;
    }
    DDS_LocatorFilterSeq_set_length(self, n);
    for (DDS_Long i = 0; i < n; ++i) {
        const PRESLocatorFilter *entry = &src->buffer[i];
        DDS_LocatorFilter_t *element = DDS_LocatorFilterSeq_get_reference(self, i);
        DDS_LocatorFilterSeq_copyExpression(element, entry);
        DDS_Long count = entry->locators.count > 0 ? entry->locators.count : 0;
        if (!DDS_LocatorSeq_ensure_length(&element->locators, count, count)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "not enough space to store DDS_LocatorSeq");
            return DDS_RETCODE_ERROR;
        }
        if (DDS_LocatorFilterSeq_convertLocators(element, entry) != DDS_RETCODE_OK) {
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_LocatorFilterSeq_from_presentation_sequence(DDS_LocatorFilterSeq *self,
                                                                 const PRESSequenceLocatorFilterPolicy *src)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_ERROR;
    }
    if (src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_ERROR;
    }
    /* Lists that share their storage are already equal. */
    if ((const void *)src->buffer == (const void *)DDS_LocatorFilterSeq_get_contiguous_bufferI(self) &&
        src->maximum == DDS_LocatorFilterSeq_get_maximum(self) &&
        src->length == DDS_LocatorFilterSeq_get_length(self)) {
        return DDS_RETCODE_OK;
    }
    if (src->length <= 0) {
        if (!DDS_LocatorFilterSeq_set_length(self, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "length to 0");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    if (src->buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_LocatorFilterSeq_has_ownership(self)) {
        return DDS_LocatorFilterSeq_fromPresentationIntoLoan(self, src);
    }
    return DDS_LocatorFilterSeq_fromPresentationOwned(self, src);
}
