#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_WSTRING);

DDS_Wchar *DDS_Wstring_alloc(size_t length)
{
    if (length >= QEL_OSAPI_HEAP_MAX_SIZE) {
        return nullptr; /* length + 1 units could not even be counted */
    }
    DDS_Wchar *string = nullptr;
    return QELOsapiHeap_allocateArray(&string, (uint64_t)length + 1u, DDS_Wchar);
}

void DDS_Wstring_free(DDS_Wchar *string)
{
    QELOsapiHeap_freeArray(string);
}

DDS_UnsignedLong DDS_Wstring_length(const DDS_Wchar *string)
{
    if (string == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "string");
        return 0;
    }
    DDS_UnsignedLong length = 0;
    while (string[length] != 0) {
        ++length;
    }
    return length;
}

DDS_Wchar *DDS_Wstring_copy(DDS_Wchar *destination, const DDS_Wchar *source)
{
    if (destination == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "dst");
        return nullptr;
    }
    if (source == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    DDS_UnsignedLong i = 0;
    do {
        destination[i] = source[i];
    } while (source[i++] != 0);
    return destination;
}

DDS_Wchar *DDS_Wstring_copy_and_widen(DDS_Wchar *destination, const char *source)
{
    if (destination == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "dst");
        return nullptr;
    }
    if (source == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    size_t i = 0;
    do {
        /* Each byte is taken as a signed char: 0x80..0xFF become 0xFF80..0xFFFF. */
        destination[i] = (DDS_Wchar)(int16_t)(signed char)source[i];
    } while (source[i++] != '\0');
    return destination;
}

DDS_Wchar *DDS_Wstring_dup_and_widen(const char *string)
{
    if (string == nullptr) {
        return nullptr;
    }
    size_t length = 0;
    while (string[length] != '\0') {
        ++length;
    }
    DDS_Wchar *wide = DDS_Wstring_alloc(length);
    if (wide == nullptr) {
        QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_WSTRING, QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s,
                   "allocating string");
        return nullptr;
    }
    return DDS_Wstring_copy_and_widen(wide, string);
}
