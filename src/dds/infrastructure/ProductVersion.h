#ifndef QEL_DDS_INFRASTRUCTURE_PRODUCTVERSION_H
#define QEL_DDS_INFRASTRUCTURE_PRODUCTVERSION_H

#include "dds/infrastructure/Types.h"

/* The presentation layer's product version: the same four octets. */
struct PRESProductVersion {
    DDS_Octet major;
    DDS_Octet minor;
    DDS_Octet release;
    DDS_Octet revision;
};

DDS_ReturnCode_t DDS_ProductVersion_to_presentation(const DDS_ProductVersion_t *version, PRESProductVersion *out);
DDS_ReturnCode_t DDS_ProductVersion_from_presentation(DDS_ProductVersion_t *out, const PRESProductVersion *version);
void DDS_ProductVersion_copy(DDS_ProductVersion_t *out, const DDS_ProductVersion_t *version);
/* The library's own version. */
DDS_ProductVersion_t DDS_ProductVersion_get_current(void);

#endif
