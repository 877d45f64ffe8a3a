#include <string.h>

#include "reda/SequenceNumberI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_SEQUENCE_NUMBER);

QELBool REDASequenceNumberIntervalList_toBuffer(const REDASequenceNumberIntervalList *self, REDABuffer *buffer,
                                                int32_t maxLength, QELBool coalesce, QELBool stopWhenFull)
{
    buffer->length = 0;
    REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->skiplist);
    while (node != nullptr) {
        const REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_intervalOf(node);
        REDASequenceNumber last = interval->last;
        node = REDASkiplistNode_getNext(node);
        while (coalesce && node != nullptr) {
            const REDASequenceNumberInterval *following = REDASequenceNumberIntervalList_intervalOf(node);
            REDASequenceNumber expected = last;
            REDASequenceNumber_plusplus(&expected);
            if (REDASequenceNumber_compare(&following->first, &expected) != 0) {
                break;
            }
            last = following->last;
            node = REDASkiplistNode_getNext(node);
        }
        if ((int64_t)buffer->length + REDA_SEQUENCE_NUMBER_INTERVAL_BUFFER_ENTRY_SIZE > (int64_t)maxLength) {
            if (stopWhenFull) {
                return QEL_TRUE;
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "reached maximum buffer length");
            return QEL_FALSE;
        }
        const uint32_t words[4] = {(uint32_t)interval->first.high, interval->first.low, (uint32_t)last.high,
                                   last.low};
        memcpy(buffer->pointer + buffer->length, words, sizeof(words));
        buffer->length += REDA_SEQUENCE_NUMBER_INTERVAL_BUFFER_ENTRY_SIZE;
    }
    return QEL_TRUE;
}

QELBool REDASequenceNumberIntervalList_fromBuffer(REDASequenceNumberIntervalList *self, const REDABuffer *buffer)
{
    if (buffer->length < 0 || buffer->length % REDA_SEQUENCE_NUMBER_INTERVAL_BUFFER_ENTRY_SIZE != 0 ||
        (buffer->length > 0 && buffer->pointer == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "incorrect buffer length");
        return QEL_FALSE;
    }
    for (int32_t offset = 0; offset < buffer->length; offset += REDA_SEQUENCE_NUMBER_INTERVAL_BUFFER_ENTRY_SIZE) {
        uint32_t words[4];
        memcpy(words, buffer->pointer + offset, sizeof(words));
        const REDASequenceNumber first = {(int32_t)words[0], words[1]};
        const REDASequenceNumber last = {(int32_t)words[2], words[3]};
        if (!REDASequenceNumberIntervalList_assertInterval(self, nullptr, &first, &last, nullptr, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "assert sn interval");
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}
