#ifndef QEL_OSAPI_PROCESS_H
#define QEL_OSAPI_PROCESS_H

#include <stdint.h>

#include "osapi/Types.h"

typedef uint32_t QELOsapiProcessId;

QELOsapiProcessId QELOsapiProcess_getId(void);
/* True unless the id is 0 or the system reports no such process. */
QELBool QELOsapiProcess_exists(QELOsapiProcessId processId);

#endif
