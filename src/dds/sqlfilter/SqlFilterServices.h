#ifndef QEL_DDS_SQLFILTER_SQLFILTERSERVICES_H
#define QEL_DDS_SQLFILTER_SQLFILTERSERVICES_H

#include "dds/qos/SqlFilterGlue.h"

/* Registers the SQL and priority filters with the QoS layer's channel filters; the participant layer calls it at start-up. */
void DDS_SqlFilter_registerServices(void);

#endif
