#include <string.h>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"

char *DDS_String_alloc(size_t length)
{
    char *string = nullptr;
    return QELOsapiHeap_allocateString(&string, length);
}

void DDS_String_free(char *string)
{
    /* Lists release every slot they have room for, most of them empty. */
    if (string != nullptr) {
        QELOsapiHeap_freeString(string);
    }
}

char *DDS_String_dup(const char *string)
{
    if (string == nullptr) {
        return nullptr;
    }
    size_t length = strlen(string);
    char *copy = DDS_String_alloc(length);
    if (copy != nullptr) {
        memcpy(copy, string, length + 1);
    }
    return copy;
}

char *DDS_String_replace(char **holder, const char *value)
{
    if (holder == nullptr) {
        return nullptr;
    }
    if (value == nullptr) {
        DDS_String_free(*holder);
        *holder = nullptr;
        return nullptr;
    }
    char *held = *holder;
    /* Replays of inherited lists assert the same texts over and over: an equal text stays where it is. */
    if (value == held || (held != nullptr && strcmp(held, value) == 0)) {
        return held;
    }
    size_t length = strlen(value);
    /* A value that lies inside the held string would not survive its resize. */
    if (held != nullptr && value > held && value <= held + strlen(held)) {
        char *copy = DDS_String_dup(value);
        if (copy == nullptr) {
            return nullptr;
        }
        DDS_String_free(held);
        *holder = copy;
        return copy;
    }
    char *resized = held;
    if (QELOsapiHeap_reallocateString(&resized, length) == nullptr) {
        return nullptr;
    }
    memcpy(resized, value, length + 1);
    *holder = resized;
    return resized;
}

char *DDS_String_copy_memberI(char **holder, const char *source, const char *ownerTypeName,
                              const char *memberName)
{
    if (holder == nullptr) {
        return nullptr;
    }
    if (*holder == nullptr) {
        if (source != nullptr) {
            *holder = DDS_String_dup(source);
        }
        return *holder;
    }
    if (source != nullptr) {
        /* The owning type sized the held buffer for the member's longest value. */
        memmove(*holder, source, strlen(source) + 1);
        return *holder;
    }
    if (QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_WARNING) {
        QELLog_debugPrint("%s: potentially leaking %s (%d bytes)\n", ownerTypeName, memberName,
                          (int)(strlen(*holder) + 1));
    }
    *holder = nullptr;
    return nullptr;
}
