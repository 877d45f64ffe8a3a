#include "tool/Driver.h"

const QosToolBackend *QosTool_getFactoryBackend(void)
{
    return nullptr;
}
