#include "commend/SrWriterServiceI.h"

int32_t COMMENDSrWriterService_agentFunction(void *, void *, void *, int32_t tokens, REDASkiplist *, REDAWorker *)
{
    return tokens;
}
