#include "event/ThreadName.h"

#include <stdio.h>

void QELEvent_formatThreadName(char *name, size_t size, const char *prefix, int32_t domainId,
                               int32_t participantId, QELBool participantIsIndex, int32_t threadCount)
{
    char suffix[16] = "";
    if (threadCount >= 0) {
        snprintf(suffix, sizeof(suffix), "t%d", (int)threadCount);
    }
    if (participantIsIndex) {
        snprintf(name, size, "%s%03dp%d%s", prefix, (int)domainId, (int)participantId, suffix);
    } else {
        snprintf(name, size, "%s%03d%x%s", prefix, (int)domainId, (unsigned int)participantId, suffix);
    }
}
