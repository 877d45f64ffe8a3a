#ifndef QEL_OSAPI_OSAPI_H
#define QEL_OSAPI_OSAPI_H

#include "osapi/Types.h"

/* Shared trivial functions for default slots of operation tables. */
QELBool QELOsapi_returnTrue(void);
QELBool QELOsapi_returnFalse(void);
void QELOsapi_noOp(void);

/* The constant build identifier of the core library. */
const char *QELOsapi_getCoreBuildString(void);

#endif
