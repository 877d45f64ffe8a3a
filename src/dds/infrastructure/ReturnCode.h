#ifndef QEL_DDS_INFRASTRUCTURE_RETURNCODE_H
#define QEL_DDS_INFRASTRUCTURE_RETURNCODE_H

#include "dds/infrastructure/Types.h"

/* Failure reasons of the presentation layer. */
#define PRES_RETCODE_OK 0x20D1000
#define PRES_RETCODE_ERROR 0x20D1001

/* The DDS return code for a presentation-layer reason; unknown reasons are ERROR. */
DDS_ReturnCode_t DDS_ReturnCode_from_presentation_retcode(DDS_Long presentationCode);

#endif
