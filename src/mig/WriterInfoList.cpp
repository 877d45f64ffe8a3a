#include <string.h>

#include "mig/MigLog.h"
#include "mig/StreamRead.h"
#include "mig/WriterInfo.h"

namespace {

QELBool isSerialized(const MIGRtpsWriterInfoList *self)
{
    return self->list == nullptr;
}

void logText(const char *method, const char *text)
{
    QELLog_logWithName(MIGLog_g_masks, MIG_SUBMODULE_MASK_RTPS, QEL_LOG_LEVEL_ERROR, method, MIG_LOG_TEXT_s, text);
}

int32_t entrySize(const MIGRtpsWriterInfoList *self)
{
    return (self->flags & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V) ? MIG_RTPS_VIRTUAL_WRITER_ENTRY_SIZE_V
                                                              : MIG_RTPS_VIRTUAL_WRITER_ENTRY_SIZE;
}

MIGRtpsWriterInfo *readWriter(MIGRtpsWriterInfoList *self, const char *method)
{
    MIGRtpsWriterInfo *view = &self->writerView;
    view->writerGuid = self->writerGuid;
    if (self->flags & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W) {
        if (!MIGStream_readBigEndianUInt(&self->stream, &view->writerGuid.objectId)) {
            logText(method, "error occurred getting Writer's writerId");
            self->writerIsCurrent = QEL_FALSE;
            return nullptr;
        }
    }
    if (self->flags & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N) {
        view->numVirtualWriters = 0;
    } else {
        uint32_t count = 0;
        if (!MIGStream_readUInt(&self->stream, &count)) {
            logText(method, "error occurred getting Writer's numVirtualGuids");
            self->writerIsCurrent = QEL_FALSE;
            return nullptr;
        }
        view->numVirtualWriters = count > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)count;
    }
    view->virtualWriterList = nullptr;
    view->currentVirtualWriter = nullptr;
    view->owner = self;
    ++self->writersRead;
    self->virtualWritersRead = 0;
    self->virtualIterationStarted = QEL_FALSE;
    self->writerIsCurrent = QEL_TRUE;
    self->currentWriter = view;
    self->entriesOffset = QELCdrStream_getCurrentPositionOffset(&self->stream);
    return view;
}

int32_t entriesStart(const MIGRtpsWriterInfoList *self)
{
    return self->entriesOffset;
}

} // namespace

void MIGRtpsWriterInfoList_initialize(MIGRtpsWriterInfoList *self, REDAInlineList *list)
{
    memset(self, 0, sizeof(*self));
    self->list = list;
}

void MIGRtpsWriterInfoList_initializeSerialized(MIGRtpsWriterInfoList *self, const unsigned char *body,
                                                int32_t bodyLength, uint8_t flags, const MIGRtpsGuid *writerGuid)
{
    memset(self, 0, sizeof(*self));
    MIGStream_initForReading(&self->stream, body, bodyLength, flags);
    self->flags = flags;
    self->writerGuid = *writerGuid;
}

MIGRtpsWriterInfo *MIGRtpsWriterInfoList_getFirstWriterInfo(MIGRtpsWriterInfoList *self)
{
    self->virtualIterationStarted = QEL_FALSE;
    if (!isSerialized(self)) {
        self->currentWriter = (MIGRtpsWriterInfo *)REDAInlineList_getFirst(self->list);
        self->writerIsCurrent = self->currentWriter != nullptr;
        return self->currentWriter;
    }
    self->writerIsCurrent = QEL_FALSE;
    self->currentWriter = nullptr;
    self->writersRead = 0;
    QELCdrStream_resetPosition(&self->stream);
    const uint8_t vn = MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V | MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N;
    if ((self->flags & vn) == 0 && !MIGStream_readGuid(&self->stream, &self->sharedVirtualGuid)) {
        logText(__func__, "error occurred getting Virtual Writer's GUID ");
        return nullptr;
    }
    if (self->flags & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W) {
        uint32_t count = 0;
        if (!MIGStream_readUInt(&self->stream, &count)) {
            logText(__func__, "error occurred getting WriterList's numWriters");
            return nullptr;
        }
        self->numWriters = count > 0x7FFFFFFFu ? 0x7FFFFFFF : (int32_t)count;
    } else {
        self->numWriters = 1;
    }
    if (self->numWriters == 0) {
        return nullptr;
    }
    return readWriter(self, __func__);
}

MIGRtpsWriterInfo *MIGRtpsWriterInfoList_getNextWriterInfo(MIGRtpsWriterInfoList *self)
{
    if (!self->writerIsCurrent) {
        logText(__func__, "Call MIGRtpsWriterInfoList_getFirstWriterInfo first");
        return nullptr;
    }
    self->virtualIterationStarted = QEL_FALSE;
    if (!isSerialized(self)) {
        self->currentWriter = (MIGRtpsWriterInfo *)REDAInlineListNode_getNext(&self->currentWriter->node);
        self->writerIsCurrent = self->currentWriter != nullptr;
        return self->currentWriter;
    }
    if (self->writersRead >= self->numWriters) {
        self->writerIsCurrent = QEL_FALSE;
        return nullptr;
    }
    int64_t next = (int64_t)entriesStart(self) + (int64_t)self->writerView.numVirtualWriters * entrySize(self);
    if (next > self->stream.bufferLength) {
        QELLog_log(MIGLog_g_masks, MIG_SUBMODULE_MASK_RTPS, QEL_LOG_LEVEL_ERROR, MIG_LOG_FAILURE_s,
                   "skipToNextWriterInfo");
        self->writerIsCurrent = QEL_FALSE;
        return nullptr;
    }
    QELCdrStream_setCurrentPositionOffset(&self->stream, (int32_t)next);
    return readWriter(self, __func__);
}

MIGRtpsVirtualWriterInfo *MIGRtpsWriterInfo_getFirstVirtualWriterInfo(MIGRtpsWriterInfo *self)
{
    if (self->owner == nullptr) {
        self->currentVirtualWriter = self->virtualWriterList == nullptr
                                         ? nullptr
                                         : (MIGRtpsVirtualWriterInfo *)REDAInlineList_getFirst(self->virtualWriterList);
        return self->currentVirtualWriter;
    }
    MIGRtpsWriterInfoList *list = self->owner;
    if (!list->writerIsCurrent || list->currentWriter != self) {
        logText(__func__, "call MIGRtpsWriterInfoList_getFirstWriterInfo first");
        return nullptr;
    }
    QELCdrStream_setCurrentPositionOffset(&list->stream, entriesStart(list));
    list->virtualWritersRead = 0;
    list->virtualIterationStarted = QEL_TRUE;
    return MIGRtpsWriterInfo_getNextVirtualWriterInfo(self);
}

MIGRtpsVirtualWriterInfo *MIGRtpsWriterInfo_getNextVirtualWriterInfo(MIGRtpsWriterInfo *self)
{
    if (self->owner == nullptr) {
        if (self->currentVirtualWriter == nullptr) {
            return nullptr;
        }
        self->currentVirtualWriter =
            (MIGRtpsVirtualWriterInfo *)REDAInlineListNode_getNext(&self->currentVirtualWriter->node);
        return self->currentVirtualWriter;
    }
    MIGRtpsWriterInfoList *list = self->owner;
    if (!list->virtualIterationStarted || list->currentWriter != self) {
        logText(__func__, "Call MIGRtpsWriterInfoList_getFirstWriterInfo,then "
                          "MIGRtpsWriterInfo_getFirstVirtualWriterInfo first.");
        return nullptr;
    }
    if (list->virtualWritersRead >= self->numVirtualWriters) {
        return nullptr;
    }
    MIGRtpsVirtualWriterInfo *entry = &list->virtualWriterView;
    if (list->flags & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V) {
        if (!MIGStream_readGuid(&list->stream, &entry->virtualGuid)) {
            logText(__func__, "error occurred getting Virtual Writer's GUID ");
            return nullptr;
        }
    } else {
        entry->virtualGuid = list->sharedVirtualGuid;
    }
    struct SnField {
        REDASequenceNumber *sn;
        const char *error;
    };
    const SnField fields[] = {
        {&entry->lastReceivedVirtualSn, "error occurred getting Virtual Writer's last received virtual SN "},
        {&entry->lastAvailableVirtualSn, "error occurred getting Virtual Writer's last available virtual SN "},
        {&entry->lastReceivedRtpsSn, "error occurred getting Virtual Writer's last received RTPS SN "},
        {&entry->lastAvailableRtpsSn, "error occurred getting Virtual Writer's last available RTPS SN "},
    };
    for (const SnField &field : fields) {
        if (!MIGStream_readSequenceNumber(&list->stream, field.sn)) {
            logText(__func__, field.error);
            return nullptr;
        }
    }
    ++list->virtualWritersRead;
    return entry;
}

int32_t MIGRtpsWriterInfoList_getWriterInfoListSize(const MIGRtpsWriterInfoList *self)
{
    if (isSerialized(self)) {
        logText(__func__, "not supported for serialized list");
        return -1;
    }
    return REDAInlineList_getSize(self->list);
}

int32_t MIGRtpsWriterInfo_getVirtualWriterInfoListSize(const MIGRtpsWriterInfo *self)
{
    if (self->owner != nullptr) {
        logText(__func__, "not supported for serialized list");
        return -1;
    }
    return self->virtualWriterList == nullptr ? 0 : REDAInlineList_getSize(self->virtualWriterList);
}

QELBool MIGRtpsWriterInfoList_addWriterInfo(MIGRtpsWriterInfoList *self, MIGRtpsWriterInfo *writerInfo)
{
    if (isSerialized(self)) {
        logText(__func__, "not supported for serialized list");
        return QEL_FALSE;
    }
    if (writerInfo->node.list != self->list) {
        REDAInlineList_addNodeToBackEA(self->list, &writerInfo->node);
    }
    return QEL_TRUE;
}

QELBool MIGRtpsWriterInfoList_removeAllWriterInfo(MIGRtpsWriterInfoList *self)
{
    if (isSerialized(self)) {
        logText(__func__, "not supported for serialized list");
        return QEL_FALSE;
    }
    while (REDAInlineList_getFirst(self->list) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(self->list));
    }
    self->currentWriter = nullptr;
    self->writerIsCurrent = QEL_FALSE;
    self->virtualIterationStarted = QEL_FALSE;
    return QEL_TRUE;
}

int32_t MIGRtpsWriterInfoList_getSerializedSizeAndFlags(const MIGRtpsWriterInfoList *self, uint8_t *flags)
{
    if (isSerialized(self)) {
        logText(__func__, "not supported for serialized list");
        return -1;
    }
    const uint8_t vwn =
        MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V | MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W | MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N;
    uint8_t result = (uint8_t)((*flags & ~vwn) | MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N);
    int32_t writers = 0;
    int32_t entries = 0;
    const MIGRtpsGuid *firstGuid = nullptr;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(self->list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        const MIGRtpsWriterInfo *writer = (const MIGRtpsWriterInfo *)node;
        ++writers;
        if (writer->virtualWriterList == nullptr) {
            continue;
        }
        for (REDAInlineListNode *entryNode = REDAInlineList_getFirst(writer->virtualWriterList);
             entryNode != nullptr; entryNode = REDAInlineListNode_getNext(entryNode)) {
            const MIGRtpsVirtualWriterInfo *entry = (const MIGRtpsVirtualWriterInfo *)entryNode;
            ++entries;
            result &= (uint8_t)~MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N;
            if (MIGRtpsGuid_isZero(&entry->virtualGuid)) {
                continue;
            }
            if (firstGuid == nullptr) {
                firstGuid = &entry->virtualGuid;
            } else if (!MIGRtpsGuid_equals(firstGuid, &entry->virtualGuid)) {
                result |= MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V;
            }
        }
    }
    if (writers >= 2) {
        result |= MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W;
    }
    *flags = result;
    if (writers == 0) {
        return 0;
    }
    const bool v = (result & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V) != 0;
    const bool w = (result & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W) != 0;
    const bool n = (result & MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N) != 0;
    return (w ? 4 : 0) + (!n && !v ? 16 : 0) + writers * ((w ? 4 : 0) + (!n ? 4 : 0)) +
           entries * (v ? MIG_RTPS_VIRTUAL_WRITER_ENTRY_SIZE_V : MIG_RTPS_VIRTUAL_WRITER_ENTRY_SIZE);
}

QELBool MIGRtpsWriterInfoList_getLastAvailableVirtualSn(MIGRtpsWriterInfoList *self, REDASequenceNumber *sn,
                                                        const MIGRtpsGuid *virtualGuid)
{
    const REDASequenceNumber unknown = MIG_RTPS_SEQUENCE_NUMBER_UNKNOWN;
    *sn = unknown;
    bool found = false;
    /* A copy walks the serialized form, so the caller's iteration stays where it was. */
    MIGRtpsWriterInfoList copy = *self;
    MIGRtpsWriterInfoList *walk = isSerialized(self) ? &copy : self;
    bool anyWriter = false;
    if (!isSerialized(self)) {
        for (REDAInlineListNode *node = REDAInlineList_getFirst(self->list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            anyWriter = true;
            const MIGRtpsWriterInfo *writer = (const MIGRtpsWriterInfo *)node;
            if (writer->virtualWriterList == nullptr) {
                continue;
            }
            for (REDAInlineListNode *entryNode = REDAInlineList_getFirst(writer->virtualWriterList);
                 entryNode != nullptr; entryNode = REDAInlineListNode_getNext(entryNode)) {
                const MIGRtpsVirtualWriterInfo *entry = (const MIGRtpsVirtualWriterInfo *)entryNode;
                if (MIGRtpsGuid_equals(&entry->virtualGuid, virtualGuid) &&
                    (!found || MIGRtps_snToInt64(&entry->lastAvailableVirtualSn) > MIGRtps_snToInt64(sn))) {
                    *sn = entry->lastAvailableVirtualSn;
                    found = true;
                }
            }
        }
    } else {
        for (MIGRtpsWriterInfo *writer = MIGRtpsWriterInfoList_getFirstWriterInfo(walk); writer != nullptr;
             writer = MIGRtpsWriterInfoList_getNextWriterInfo(walk)) {
            anyWriter = true;
            for (MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(writer);
                 entry != nullptr; entry = MIGRtpsWriterInfo_getNextVirtualWriterInfo(writer)) {
                if (MIGRtpsGuid_equals(&entry->virtualGuid, virtualGuid) &&
                    (!found || MIGRtps_snToInt64(&entry->lastAvailableVirtualSn) > MIGRtps_snToInt64(sn))) {
                    *sn = entry->lastAvailableVirtualSn;
                    found = true;
                }
            }
        }
    }
    if (!anyWriter) {
        logText(__func__, "expected at least one writer info in virtual HB");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
