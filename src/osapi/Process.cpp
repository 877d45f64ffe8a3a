#include "osapi/Process.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

/* The id, asked of the system once per process: senders stamp every shared-memory slot with it. */
static QELOsapiProcessId QELOsapiProcess_g_id = 0;
static pthread_once_t QELOsapiProcess_g_forkWatch = PTHREAD_ONCE_INIT;

/* A child of fork has an id of its own: it asks again. */
static void QELOsapiProcess_forgetId(void)
{
    __atomic_store_n(&QELOsapiProcess_g_id, 0, __ATOMIC_RELAXED);
}

static void QELOsapiProcess_watchForks(void)
{
    pthread_atfork(nullptr, nullptr, QELOsapiProcess_forgetId);
}

QELOsapiProcessId QELOsapiProcess_getId(void)
{
    QELOsapiProcessId id = __atomic_load_n(&QELOsapiProcess_g_id, __ATOMIC_RELAXED);
    if (id != 0)
        return id;
    pthread_once(&QELOsapiProcess_g_forkWatch, QELOsapiProcess_watchForks);
    id = (QELOsapiProcessId)getpid();
    __atomic_store_n(&QELOsapiProcess_g_id, id, __ATOMIC_RELAXED);
    return id;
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
