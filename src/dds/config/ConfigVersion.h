#ifndef QEL_DDS_CONFIG_CONFIGVERSION_H
#define QEL_DDS_CONFIG_CONFIGVERSION_H

#include "dds/infrastructure/Types.h"

/* The library's version, filled on the first call. */
DDS_ProductVersion_t HUVA_Config_Version_get_product_version(void);
/* The core's and the interface's build identifiers, one per line; made on the first call. */
const char *HUVA_Config_Version_to_string(void);

#endif
