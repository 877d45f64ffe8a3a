#ifndef QEL_DDS_FACTORY_QOSPROVIDERI_H
#define QEL_DDS_FACTORY_QOSPROVIDERI_H

#include "dds/factory/QosProvider.h"

/* Parse into the provider's root (made by the first successful parse), with the policy's DTD pieces. */
DDS_ReturnCode_t DDS_QosProvider_parseFileI(DDS_QosProvider *self, const char *path);
DDS_ReturnCode_t DDS_QosProvider_parseStringsI(DDS_QosProvider *self, const char *const *pieces, int count);
DDS_Boolean DDS_QosProvider_fileExistsI(const char *path);

#endif
