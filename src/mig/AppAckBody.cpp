#include <string.h>

#include "mig/AppAck.h"
#include "mig/MigLog.h"
#include "mig/StreamRead.h"

namespace {

QELBool initializeFromBuffer(MIGRtpsAppAck *self, const unsigned char **cursor, int32_t bodyLength, uint8_t flags,
                             QELBool isAppAck)
{
    memset(self, 0, sizeof(*self));
    self->isAppAck = isAppAck;
    if (bodyLength < 4) {
        QELLog_log(MIGLog_g_masks, MIG_SUBMODULE_MASK_RTPS, QEL_LOG_LEVEL_WARNING, MIG_LOG_INVALID_APP_ACK);
        return QEL_FALSE;
    }
    self->numVirtualWriters = MIGRtps_read32(*cursor, (flags & MIG_RTPS_FLAG_E) != 0);
    MIGStream_initForReading(&self->stream, *cursor + 4, bodyLength - 4, flags);
    *cursor += bodyLength;
    return QEL_TRUE;
}

MIGRtpsAppAckPerVirtualWriter *invalid(MIGRtpsAppAck *self)
{
    QELLog_log(MIGLog_g_masks, MIG_SUBMODULE_MASK_RTPS, QEL_LOG_LEVEL_WARNING, MIG_LOG_INVALID_APP_ACK);
    self->virtualWritersReturned = self->numVirtualWriters; /* the rest cannot be trusted */
    return nullptr;
}

MIGRtpsAppAckPerVirtualWriter *readVirtualWriter(MIGRtpsAppAck *self)
{
    MIGRtpsAppAckPerVirtualWriter *view = &self->view;
    memset(view, 0, sizeof(*view));
    view->owner = self;
    view->serialized = QEL_TRUE;
    QELCdrStream *stream = &self->stream;
    if (!MIGStream_readGuid(stream, &view->virtualGuid) || QELCdrStream_getRemainder(stream) < 4) {
        return invalid(self);
    }
    if (self->isAppAck) {
        uint16_t octetsToNext = 0;
        if (!MIGStream_readUShort(stream, &view->numIntervals) || !MIGStream_readUShort(stream, &octetsToNext) ||
            octetsToNext < 16 || octetsToNext > QELCdrStream_getRemainder(stream)) {
            return invalid(self);
        }
        MIGStream_initForReading(&view->intervalStream, (const unsigned char *)stream->currentPosition,
                                 octetsToNext - 4, stream->streamEndianness ? MIG_RTPS_FLAG_E : 0);
        stream->currentPosition += octetsToNext - 4;
    }
    if (!MIGStream_readUInt(stream, &view->ackCount)) {
        return invalid(self);
    }
    ++self->virtualWritersReturned;
    return view;
}

MIGRtpsAppAckInterval *invalidInterval(MIGRtpsAppAckPerVirtualWriter *self)
{
    QELLog_log(MIGLog_g_masks, MIG_SUBMODULE_MASK_RTPS, QEL_LOG_LEVEL_WARNING, MIG_LOG_INVALID_APP_ACK);
    self->intervalsRead = self->numIntervals;
    return nullptr;
}

MIGRtpsAppAckInterval *readInterval(MIGRtpsAppAckPerVirtualWriter *self)
{
    if (self->intervalsRead >= self->numIntervals) {
        return nullptr;
    }
    QELCdrStream *stream = &self->intervalStream;
    MIGRtpsAppAckInterval *interval = &self->intervalView;
    memset(interval, 0, sizeof(*interval));
    if (QELCdrStream_getRemainder(stream) < MIG_RTPS_APP_ACK_INTERVAL_SIZE) {
        return invalidInterval(self);
    }
    MIGStream_readSequenceNumber(stream, &interval->firstSn);
    MIGStream_readSequenceNumber(stream, &interval->lastSn);
    uint16_t intervalFlags = MIGRtps_read16((const unsigned char *)stream->currentPosition, QEL_FALSE);
    stream->currentPosition += 2;
    uint16_t responseLength = 0;
    MIGStream_readUShort(stream, &responseLength);
    ++self->intervalsRead;
    if (intervalFlags & MIG_RTPS_APP_ACK_INTERVAL_FLAG_NO_RESPONSE) {
        interval->hasResponse = 0;
        return interval;
    }
    interval->hasResponse = 1;
    if (responseLength == 0) {
        return interval;
    }
    int32_t padded = (responseLength + 3) & ~3;
    if (padded > QELCdrStream_getRemainder(stream)) {
        return invalidInterval(self);
    }
    interval->responseLength = responseLength;
    interval->responseData = (const unsigned char *)stream->currentPosition;
    stream->currentPosition += padded;
    return interval;
}

/* The interval under the cursor of an entry over acknowledged intervals, in the entry's view; null at the end. */
MIGRtpsAppAckInterval *acknowledgedIntervalView(MIGRtpsAppAckPerVirtualWriter *self)
{
    const REDASequenceNumberInterval *interval =
        self->acknowledgedCursor != nullptr ? REDASequenceNumberIntervalList_intervalOf(self->acknowledgedCursor)
                                            : nullptr;
    if (interval == nullptr) {
        return nullptr;
    }
    MIGRtpsAppAckInterval *view = &self->intervalView;
    view->firstSn = interval->first;
    view->lastSn = interval->last;
    view->hasResponse = interval->userData.pointer != nullptr;
    view->responseLength = view->hasResponse ? interval->userData.length : 0;
    view->responseData = (const unsigned char *)interval->userData.pointer;
    return view;
}

} // namespace

QELBool MIGRtpsAppAck_initializeFromBuffer(MIGRtpsAppAck *self, const unsigned char **cursor, int32_t bodyLength,
                                           uint8_t flags)
{
    return initializeFromBuffer(self, cursor, bodyLength, flags, QEL_TRUE);
}

QELBool MIGRtpsAppAckConf_initializeFromBuffer(MIGRtpsAppAck *self, const unsigned char **cursor,
                                               int32_t bodyLength, uint8_t flags)
{
    return initializeFromBuffer(self, cursor, bodyLength, flags, QEL_FALSE);
}

void MIGRtpsAppAck_initialize(MIGRtpsAppAck *self, REDAInlineList *list)
{
    memset(self, 0, sizeof(*self));
    self->isAppAck = QEL_TRUE;
    self->list = list;
}

MIGRtpsAppAckPerVirtualWriter *MIGRtpsAppAck_getFirstVirtualWriter(MIGRtpsAppAck *self)
{
    self->virtualWritersReturned = 0;
    if (self->list != nullptr) {
        self->cursor = (MIGRtpsAppAckPerVirtualWriter *)REDAInlineList_getFirst(self->list);
        return self->cursor;
    }
    QELCdrStream_resetPosition(&self->stream);
    return MIGRtpsAppAck_getNextVirtualWriter(self);
}

MIGRtpsAppAckPerVirtualWriter *MIGRtpsAppAck_getNextVirtualWriter(MIGRtpsAppAck *self)
{
    if (self->list != nullptr) {
        if (self->cursor != nullptr) {
            self->cursor = (MIGRtpsAppAckPerVirtualWriter *)REDAInlineListNode_getNext(&self->cursor->node);
        }
        return self->cursor;
    }
    if (self->virtualWritersReturned >= self->numVirtualWriters) {
        return nullptr;
    }
    return readVirtualWriter(self);
}

MIGRtpsAppAckInterval *MIGRtpsAppAckPerVirtualWriter_getFirstInterval(MIGRtpsAppAckPerVirtualWriter *self)
{
    if (self->serialized) {
        if (self->owner == nullptr || !self->owner->isAppAck) {
            return nullptr;
        }
        QELCdrStream_resetPosition(&self->intervalStream);
        self->intervalsRead = 0;
        return readInterval(self);
    }
    if (self->intervalList != nullptr) {
        self->intervalCursor = (MIGRtpsAppAckInterval *)REDAInlineList_getFirst(self->intervalList);
        return self->intervalCursor;
    }
    if (self->acknowledgedIntervals != nullptr) {
        self->acknowledgedCursor = REDASkiplist_getFirstNode(&self->acknowledgedIntervals->skiplist);
        return acknowledgedIntervalView(self);
    }
    self->singleIntervalReturned = self->singleInterval != nullptr;
    return self->singleInterval;
}

MIGRtpsAppAckInterval *MIGRtpsAppAckPerVirtualWriter_getNextInterval(MIGRtpsAppAckPerVirtualWriter *self)
{
    if (self->serialized) {
        if (self->owner == nullptr || !self->owner->isAppAck) {
            return nullptr;
        }
        return readInterval(self);
    }
    if (self->intervalList != nullptr) {
        if (self->intervalCursor != nullptr) {
            self->intervalCursor = (MIGRtpsAppAckInterval *)REDAInlineListNode_getNext(&self->intervalCursor->node);
        }
        return self->intervalCursor;
    }
    if (self->acknowledgedIntervals != nullptr) {
        if (self->acknowledgedCursor != nullptr) {
            self->acknowledgedCursor = REDASkiplistNode_getNext(self->acknowledgedCursor);
        }
        return acknowledgedIntervalView(self);
    }
    if (self->singleInterval != nullptr && !self->singleIntervalReturned) {
        self->singleIntervalReturned = QEL_TRUE;
        return self->singleInterval;
    }
    return nullptr;
}

int32_t MIGRtpsAppAckPerVirtualWriter_getIntervalCount(const MIGRtpsAppAckPerVirtualWriter *self)
{
    if (self->serialized) {
        return self->numIntervals;
    }
    if (self->intervalList != nullptr) {
        return REDAInlineList_getSize(self->intervalList);
    }
    if (self->acknowledgedIntervals != nullptr) {
        return self->acknowledgedIntervals->skiplist.nodeCount;
    }
    return self->singleInterval != nullptr ? 1 : 0;
}

void MIGRtpsAppAckPerVirtualWriter_initialize(MIGRtpsAppAckPerVirtualWriter *self, const MIGRtpsGuid *virtualGuid,
                                              REDAInlineList *intervalList, MIGRtpsAppAckInterval *singleInterval,
                                              uint32_t ackCount)
{
    memset(self, 0, sizeof(*self));
    self->virtualGuid = *virtualGuid;
    self->intervalList = intervalList;
    self->singleInterval = singleInterval;
    self->ackCount = ackCount;
}

void MIGRtpsAppAckPerVirtualWriter_initializeWithAcknowledgedIntervals(
    MIGRtpsAppAckPerVirtualWriter *self, const MIGRtpsGuid *virtualGuid,
    const REDASequenceNumberIntervalList *acknowledgedIntervals, uint32_t ackCount)
{
    MIGRtpsAppAckPerVirtualWriter_initialize(self, virtualGuid, nullptr, nullptr, ackCount);
    self->acknowledgedIntervals = acknowledgedIntervals;
}

void MIGRtpsAppAck_addVirtualWriter(MIGRtpsAppAck *self, MIGRtpsAppAckPerVirtualWriter *entry)
{
    entry->owner = self;
    MIGRtpsAppAckPerVirtualWriter_link(entry);
}

void MIGRtpsAppAckPerVirtualWriter_link(MIGRtpsAppAckPerVirtualWriter *self)
{
    if (self->node.list == nullptr && self->owner != nullptr && self->owner->list != nullptr) {
        REDAInlineList_addNodeToBackEA(self->owner->list, &self->node);
    }
}

void MIGRtpsAppAckPerVirtualWriter_unlink(MIGRtpsAppAckPerVirtualWriter *self)
{
    if (self->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&self->node);
    }
}
