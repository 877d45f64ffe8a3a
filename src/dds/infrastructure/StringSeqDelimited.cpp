#include <string.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/* Tokens shorter than this are copied on the stack. */
#define DDS_STRING_SEQ_LOCAL_TOKEN_SIZE 4096

/* A const sequence is read without the lazy initialisation that would write it. */
static DDS_Long DDS_StringSeq_readLength(const DDS_StringSeq *self)
{
    if (self == nullptr || self->magic != DDS_SEQUENCE_MAGIC_NUMBER) {
        return 0;
    }
    return (DDS_Long)self->length;
}

static const char *DDS_StringSeq_readElement(const DDS_StringSeq *self, DDS_Long i)
{
    return DDS_StringSeq_get(const_cast<DDS_StringSeq *>(self), i);
}

DDS_ReturnCode_t DDS_StringSeq_to_delimited_string(const DDS_StringSeq *self, char *buffer, DDS_UnsignedLong size,
                                                   char delimiter)
{
    if (buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "buffer");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* Even the empty text needs its terminator. */
    if (size == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INSUFFICIENT_SPACE_dd, 0, 1);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_Long length = DDS_StringSeq_readLength(self);
    uint64_t pos = 0;
    for (DDS_Long i = 0; i < length; ++i) {
        const char *element = DDS_StringSeq_readElement(self, i);
        if (element == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "NULL string");
            buffer[0] = '\0';
            return DDS_RETCODE_BAD_PARAMETER;
        }
        uint64_t elementLength = strlen(element);
        if ((uint64_t)size < pos + elementLength + 2) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INSUFFICIENT_SPACE_dd, (int)size, (int)(pos + elementLength + 1));
            buffer[0] = '\0';
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
        memcpy(buffer + pos, element, elementLength);
        buffer[pos + elementLength] = delimiter;
        pos += elementLength + 1;
    }
    buffer[pos] = '\0';
    if (pos > 0) {
        buffer[pos - 1] = '\0';
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_StringSeq_to_delimited_string_w_alloc(const DDS_StringSeq *self, char **text,
                                                           DDS_UnsignedLong *size, char delimiter)
{
    if (text == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "string");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (size == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "size");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_Long length = DDS_StringSeq_readLength(self);
    uint64_t total = 2;
    for (DDS_Long i = 0; i < length; ++i) {
        const char *element = DDS_StringSeq_readElement(self, i);
        if (element != nullptr) {
            total += strlen(element) + 1;
        }
    }
    *text = nullptr;
    if (total > QEL_OSAPI_HEAP_MAX_SIZE || QELOsapiHeap_allocateArray(text, total, char) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, (int)total, 1);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_ReturnCode_t result = DDS_StringSeq_to_delimited_string(self, *text, (DDS_UnsignedLong)total, delimiter);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "string value");
        QELOsapiHeap_freeArray(*text);
        *text = nullptr;
        return result;
    }
    *size = (DDS_UnsignedLong)total;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_StringSeq_from_delimited_string(DDS_StringSeq *self, const char *text, char delimiter)
{
    int32_t counted = REDAString_countElements(text, delimiter);
    if (text == nullptr || counted == 0) {
        DDS_StringSeq_set_length(self, 0);
        return DDS_RETCODE_OK;
    }
    int32_t count = counted;
    if (text[strlen(text) - 1] == delimiter) {
        ++count; /* the trailing empty element */
    }
    if (!DDS_StringSeq_ensure_length(self, count, count)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_SEQUENCE_LENGTH_FAILURE_sd, text, (int)counted);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    DDS_Boolean owned = DDS_StringSeq_has_ownership(self);
    char localToken[DDS_STRING_SEQ_LOCAL_TOKEN_SIZE];
    char *heapToken = nullptr;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    const char *position = text;
    for (int32_t i = 0; i < count && position != nullptr; ++i) {
        int32_t tokenLength = 0;
        const char *next = REDAString_findChar(&tokenLength, position, delimiter);
        char **element = DDS_StringSeq_get_reference(self, i);
        if (owned) {
            char *token = localToken;
            if (tokenLength >= DDS_STRING_SEQ_LOCAL_TOKEN_SIZE) {
                if (QELOsapiHeap_reallocateString(&heapToken, tokenLength) == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "heapToken");
                    result = DDS_RETCODE_OUT_OF_RESOURCES;
                    break;
                }
                token = heapToken;
            }
            memcpy(token, position, (size_t)tokenLength);
            token[tokenLength] = '\0';
            /* An element left as it was would pass for the text's piece. */
            if (DDS_String_replace(element, token) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "element");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
                break;
            }
        } else {
            /* The lender sized each element's string; a missing one leaves nowhere to write. */
            if (element == nullptr || *element == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "loaned element");
                result = DDS_RETCODE_OUT_OF_RESOURCES;
                break;
            }
            memcpy(*element, position, (size_t)tokenLength);
            (*element)[tokenLength] = '\0';
        }
        position = next;
    }
    QELOsapiHeap_freeString(heapToken);
    return result;
}

DDS_ReturnCode_t DDS_StringSeq_from_environment_variable_or_file(DDS_StringSeq *self, const char *variableName,
                                                                 const char *fileName, char delimiter,
                                                                 char commentCharacter)
{
    char value[QEL_OSAPI_ENV_VALUE_MIN_LENGTH];
    memset(value, 0, sizeof(value));
    if (QELOsapi_envVarOrFileGet(value, (int)sizeof(value), variableName, fileName, delimiter, commentCharacter) ==
        nullptr) {
        return DDS_RETCODE_NO_DATA;
    }
    /*
     * A value that fills the buffer was most likely cut, and its last element with it: a peer 192.168.1.100 would
     * become 192.168.1.1, another host. That element is left out rather than kept as something it never was.
     */
    if (delimiter != '\0' && strlen(value) == sizeof(value) - 1) {
        char *last = strrchr(value, delimiter);
        char *piece = last != nullptr ? last + 1 : value;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_CUT_LAST_ELEMENT_LEFT_OUT_sds, variableName, (int)(sizeof(value) - 1),
                piece);
        *(last != nullptr ? last : value) = '\0';
    }
    DDS_ReturnCode_t result = DDS_StringSeq_from_delimited_string(self, value, delimiter);
    if (result == DDS_RETCODE_OK) {
        return DDS_RETCODE_OK;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_COPY_FAILURE_s, variableName);
    /* A value that is there but could not be kept is not the same as no value: the caller must not default. */
    return result == DDS_RETCODE_OUT_OF_RESOURCES && DDS_StringSeq_has_ownership(self) ? DDS_RETCODE_OUT_OF_RESOURCES
                                                                                       : DDS_RETCODE_NO_DATA;
}
