#ifndef QEL_OSAPI_PROCESSFACTS_H
#define QEL_OSAPI_PROCESSFACTS_H

#include "osapi/Process.h"

/*
 * Facts of the process and its host that cannot change while it runs, read
 * from the system once and kept (read again in a forked child, whose
 * process id differs). A fact the system could not tell is NULL.
 */
struct QELOsapiProcessFacts {
    const char *hostName;
    const char *userName;
    const char *executablePath;
    const char *architecture;
    const char *executableCreationTime;
    QELOsapiProcessId processId;
};

/* The kept facts; never NULL. Safe from any thread. */
const QELOsapiProcessFacts *QELOsapiProcessFacts_get(void);

#endif
