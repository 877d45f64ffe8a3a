#ifndef QEL_DDS_INFRASTRUCTURE_RETURNCODE_H
#define QEL_DDS_INFRASTRUCTURE_RETURNCODE_H

#include "dds/infrastructure/Types.h"
#include "pres/common/ReturnCode.h"

/* The DDS return code for a presentation-layer reason; unknown reasons are ERROR. */
DDS_ReturnCode_t DDS_ReturnCode_from_presentation_retcode(DDS_Long presentationCode);

#endif
