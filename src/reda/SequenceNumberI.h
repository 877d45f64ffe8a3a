#ifndef QEL_REDA_SEQUENCENUMBERI_H
#define QEL_REDA_SEQUENCENUMBERI_H

#include "log/CommonMessages.h"
#include "reda/REDALog.h"
#include "reda/SequenceNumber.h"

#define REDA_SN_LOG_ERROR(RECORD, ...)                                                                           \
    QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_SEQUENCE_NUMBER, QEL_LOG_LEVEL_ERROR, RECORD, ##__VA_ARGS__)

inline REDASequenceNumberInterval *REDASequenceNumberIntervalList_intervalOf(const REDASkiplistNode *node)
{
    return (node == nullptr) ? nullptr : (REDASequenceNumberInterval *)node->userData;
}

#endif
