#include "osapi/Process.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

QELOsapiProcessId QELOsapiProcess_getId(void)
{
    return (QELOsapiProcessId)getpid();
}

QELBool QELOsapiProcess_exists(QELOsapiProcessId processId)
{
    if (processId == 0 || processId > (QELOsapiProcessId)INT32_MAX) {
        return QEL_FALSE;
    }
    /* Signal 0 only asks; a process we may not signal still exists. */
    if (kill((pid_t)processId, 0) == 0) {
        return QEL_TRUE;
    }
    return errno == ESRCH ? QEL_FALSE : QEL_TRUE;
}
