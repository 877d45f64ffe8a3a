#include "dds/infrastructure/ProductVersion.h"

DDS_ReturnCode_t DDS_ProductVersion_to_presentation(const DDS_ProductVersion_t *version, PRESProductVersion *out)
{
    out->major = version->major;
    out->minor = version->minor;
    out->release = version->release;
    out->revision = version->revision;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_ProductVersion_from_presentation(DDS_ProductVersion_t *out, const PRESProductVersion *version)
{
    out->major = version->major;
    out->minor = version->minor;
    out->release = version->release;
    out->revision = version->revision;
    return DDS_RETCODE_OK;
}

void DDS_ProductVersion_copy(DDS_ProductVersion_t *out, const DDS_ProductVersion_t *version)
{
    *out = *version;
}

DDS_ProductVersion_t DDS_ProductVersion_get_current(void)
{
    DDS_ProductVersion_t version = {6, 0, 0, 0};
    return version;
}
