#include "commend/SrWriterServiceI.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

COMMENDSrWriterServiceLocatorKey firstKeyOf(uint32_t objectId, int32_t multicast)
{
    COMMENDSrWriterServiceLocatorKey key;
    memset(&key, 0, sizeof(key));
    key.writerObjectId = objectId;
    key.destination = kEmptyReference;
    key.multicast = multicast;
    return key;
}

/* Copies the unicast locator records of the reader under the reader cursor; false when its area is refused. */
bool copyReaderLocators(COMMENDSrWriterServiceLocatorIterator *self, COMMENDSrWriterServiceRemoteReaderRW *reader)
{
    self->count = 0;
    self->index = 0;
    for (int32_t i = 0; i < reader->unicastLocatorCount && i < COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX; ++i) {
        self->locators[self->count++] = reader->unicastLocatorWR[i];
    }
    if (self->writer != nullptr) {
        MIGInterceptorHandleList_addRemoteEndpoint(&self->writer->interceptorHandleLists, &reader->interceptorHandles);
    }
    return true;
}

/* The next locator of the writer in key order, from the first one not below {object id, multicast}. */
bool nextInKeyOrder(COMMENDSrWriterServiceLocatorIterator *self, int32_t multicast)
{
    if (self->index++ == 0) {
        const COMMENDSrWriterServiceLocatorKey first = firstKeyOf(self->objectId, multicast);
        if (!REDACursor_gotoKeyLargerOrEqual(self->locatorCursor, nullptr, &first)) {
            return false;
        }
    } else if (!REDACursor_gotoNext(self->locatorCursor)) {
        return false;
    }
    const COMMENDSrWriterServiceLocatorKey *key =
        (const COMMENDSrWriterServiceLocatorKey *)REDACursor_getKey(self->locatorCursor);
    return key != nullptr && key->writerObjectId == self->objectId && key->multicast >= multicast;
}

/* The next copied locator record that still exists. */
bool nextCopied(COMMENDSrWriterServiceLocatorIterator *self)
{
    while (self->index < self->count) {
        if (REDACursor_gotoWeakReference(self->locatorCursor, nullptr, &self->locators[self->index++])) {
            return true;
        }
    }
    return false;
}

} // namespace

QELBool COMMENDSrWriterServiceLocatorIterator_initialize(COMMENDSrWriterServiceLocatorIterator *self, int32_t mode,
                                                         const MIGRtpsGuid *directedReaderGuid,
                                                         REDACursor *locatorCursor, REDACursor *remoteReaderCursor,
                                                         COMMENDSrLocalWriterRW *writerRW, uint32_t writerObjectId,
                                                         REDAInlineList *readerListA, REDAInlineList *readerListB)
{
    memset(self, 0, sizeof(*self));
    for (REDAWeakReference &locator : self->locators) {
        locator = kEmptyReference;
    }
    self->mode = mode;
    self->locatorCursor = locatorCursor;
    self->remoteReaderCursor = remoteReaderCursor;
    self->objectId = writerObjectId;
    self->writer = writerRW;
    MIGInterceptorHandleList_clear(&writerRW->interceptorHandleLists);
    /* The messages of this write add to the lists instead of emptying them when they begin. */
    writerRW->interceptorHandleLists.resetReceiversAtBegin = 0;
    if (mode == COMMEND_SR_LOCATOR_ITERATOR_DIRECTED) {
        const COMMENDSrWriterServiceRemoteReaderKey key =
            COMMENDRemoteEndpointKey_make(writerObjectId, directedReaderGuid);
        self->mode = COMMEND_SR_LOCATOR_ITERATOR_MULTICAST;
        if (REDACursor_gotoKeyEqual(remoteReaderCursor, nullptr, &key)) {
            COMMENDSrWriterServiceRemoteReaderRW *reader =
                (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(remoteReaderCursor, nullptr);
            if (reader == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
                return QEL_FALSE;
            }
            if (reader->multicastLocatorCount == 0) {
                copyReaderLocators(self, reader);
                self->mode = COMMEND_SR_LOCATOR_ITERATOR_DIRECTED;
            }
            REDACursor_finishReadWriteArea(remoteReaderCursor);
        }
    } else if (mode == COMMEND_SR_LOCATOR_ITERATOR_READER_LISTS) {
        self->readerListA = readerListA;
        self->readerListB = readerListB;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterServiceLocatorIterator_next(COMMENDSrWriterServiceLocatorIterator *self, QELBool *doneOut,
                                                   COMMENDSrLocalWriterRW *writerRW)
{
    *doneOut = QEL_FALSE;
    if (self->done) {
        *doneOut = QEL_TRUE;
        return QEL_TRUE;
    }
    switch (self->mode) {
    case COMMEND_SR_LOCATOR_ITERATOR_DIRECTED:
        if (nextCopied(self)) {
            return QEL_TRUE;
        }
        /* The directed reader's own locators are done; the writer's multicast ones follow. */
        self->mode = COMMEND_SR_LOCATOR_ITERATOR_MULTICAST;
        self->index = 0;
        return COMMENDSrWriterServiceLocatorIterator_next(self, doneOut, writerRW);
    case COMMEND_SR_LOCATOR_ITERATOR_ALL:
        if (nextInKeyOrder(self, 0)) {
            return QEL_TRUE;
        }
        break;
    case COMMEND_SR_LOCATOR_ITERATOR_MULTICAST:
        if (nextInKeyOrder(self, 1)) {
            return QEL_TRUE;
        }
        break;
    case COMMEND_SR_LOCATOR_ITERATOR_READER_LISTS:
        if (!self->writerLocatorsDone) {
            if (nextInKeyOrder(self, 1)) {
                return QEL_TRUE;
            }
            self->writerLocatorsDone = QEL_TRUE;
            self->index = 0;
            self->count = 0;
        }
        for (;;) {
            if (nextCopied(self)) {
                return QEL_TRUE;
            }
            if (self->currentReaderNode != nullptr) {
                self->currentReaderNode = REDAInlineListNode_getNext(self->currentReaderNode);
            }
            while (self->currentReaderNode == nullptr &&
                   (self->readerListA != nullptr || self->readerListB != nullptr)) {
                REDAInlineList *list = self->readerListA != nullptr ? self->readerListA : self->readerListB;
                if (list == self->readerListA) {
                    self->readerListA = nullptr;
                } else {
                    self->readerListB = nullptr;
                }
                self->currentReaderNode = REDAInlineList_getFirst(list);
            }
            if (self->currentReaderNode == nullptr) {
                break;
            }
            const COMMENDSrWriterWeakReferenceNode *node =
                (const COMMENDSrWriterWeakReferenceNode *)self->currentReaderNode;
            self->count = 0;
            self->index = 0;
            if (!REDACursor_gotoWeakReference(self->remoteReaderCursor, nullptr, &node->reference)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
                return QEL_FALSE;
            }
            if (REDACursor_getReadOnlyArea(self->remoteReaderCursor) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_READ_ONLY_AREA_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
                return QEL_FALSE;
            }
            COMMENDSrWriterServiceRemoteReaderRW *reader =
                (COMMENDSrWriterServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(self->remoteReaderCursor,
                                                                                       nullptr);
            if (reader == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_SRW_GET_WEAK_REFERENCE_s, COMMEND_SR_REMOTE_READER_TABLE_NAME);
                return QEL_FALSE;
            }
            if (reader->unicastLocatorCount == 0) {
                /* Reached through multicast only: it still owes an acknowledgement of this sample. */
                COMMENDWriterService_addRRToUnicastPendingAckList(writerRW, nullptr, nullptr, nullptr, reader, 1, 1);
            } else {
                copyReaderLocators(self, reader);
            }
            REDACursor_finishReadWriteArea(self->remoteReaderCursor);
        }
        break;
    default:
        break;
    }
    self->done = QEL_TRUE;
    *doneOut = QEL_TRUE;
    return QEL_TRUE;
}
