#ifndef QEL_DDS_INFRASTRUCTURE_STRING_H
#define QEL_DDS_INFRASTRUCTURE_STRING_H

#include "dds/infrastructure/Types.h"

/*
 * Strings of the DDS interface. A structure that holds a string member owns
 * it: the member is made, replaced and released only through these helpers.
 */
char *DDS_String_alloc(size_t length);
void DDS_String_free(char *string);
char *DDS_String_dup(const char *string);
char *DDS_String_replace(char **holder, const char *value);
char *DDS_String_copy_memberI(char **holder, const char *source, const char *ownerTypeName,
                              const char *memberName);

/* Wide strings: arrays of DDS_Wchar ending with a 0 unit. */
DDS_Wchar *DDS_Wstring_alloc(size_t length);
void DDS_Wstring_free(DDS_Wchar *string);
DDS_UnsignedLong DDS_Wstring_length(const DDS_Wchar *string);
DDS_Wchar *DDS_Wstring_copy(DDS_Wchar *destination, const DDS_Wchar *source);
DDS_Wchar *DDS_Wstring_copy_and_widen(DDS_Wchar *destination, const char *source);
DDS_Wchar *DDS_Wstring_dup_and_widen(const char *string);

#endif
