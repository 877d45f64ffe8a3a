#include <arpa/inet.h>

#include "osapi/Osapi.h"
#include "osapi/Utility.h"

QELBool QELOsapi_returnTrue(void)
{
    return QEL_TRUE;
}

QELBool QELOsapi_returnFalse(void)
{
    return QEL_FALSE;
}

void QELOsapi_noOp(void)
{
}

const char *QELOsapi_getCoreBuildString(void)
{
    return "QELCORE_BUILD_1.0.0_x64Linux_CXX17";
}

uint32_t QELOsapiUtility_ntohl(uint32_t value)
{
    return ntohl(value);
}

uint64_t QELOsapiUtility_pointerToUInt64(const void *pointer)
{
    return (uint64_t)(uintptr_t)pointer;
}
