#include <string.h>

#include "commend/SrWriterServiceI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

COMMENDSrWriterServiceReaderLocatorKey pairKey(uint32_t writerObjectId, const REDAWeakReference *reader,
                                               const REDAWeakReference *locator)
{
    COMMENDSrWriterServiceReaderLocatorKey key;
    memset(&key, 0, sizeof(key));
    key.writerObjectId = writerObjectId;
    key.first = *reader;
    key.second = *locator;
    return key;
}

/* Whether a transport that serves the destination carries the encapsulation. */
bool isUsable(const COMMENDLocalWriterRO *writer, const COMMENDSrWriterServicePluginInfo *pluginInfo, uint16_t id)
{
    for (int32_t t = 0; t < writer->transportEncapsulationCount; ++t) {
        const COMMENDTransportEncapsulationInfo *entry = &writer->transportEncapsulations[t];
        bool carried = false;
        for (int32_t k = 0; k < entry->encapsulationCount && k < COMMEND_TRANSPORT_ENCAPSULATIONS_MAX; ++k) {
            carried = carried || entry->encapsulationIds[k] == id;
        }
        if (!carried) {
            continue;
        }
        for (int32_t p = 0; p < pluginInfo->pluginCount && pluginInfo->plugins != nullptr; ++p) {
            if (pluginInfo->plugins[p] == entry->transportClassId) {
                return true;
            }
        }
    }
    return false;
}

/*
 * The ids a reader's locator offers, in its order. A locator that names none
 * (a peer that does not announce them) takes those of the writer's
 * transports, as the best-effort writer does, rather than being unreachable.
 */
int32_t offeredIds(const COMMENDLocalWriterRO *writer, const QELNetioLocator *candidate,
                   uint16_t ids[QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX])
{
    int32_t count = 0;
    if (candidate->encapsulationCount > 0) {
        for (int32_t i = 0; i < candidate->encapsulationCount && i < QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX; ++i) {
            ids[count++] = candidate->encapsulations[i];
        }
        return count;
    }
    for (int32_t t = 0; t < writer->transportEncapsulationCount; ++t) {
        const COMMENDTransportEncapsulationInfo *entry = &writer->transportEncapsulations[t];
        for (int32_t k = 0; k < entry->encapsulationCount && k < COMMEND_TRANSPORT_ENCAPSULATIONS_MAX; ++k) {
            bool seen = false;
            for (int32_t i = 0; i < count; ++i) {
                seen = seen || ids[i] == entry->encapsulationIds[k];
            }
            if (!seen && count < QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX) {
                ids[count++] = entry->encapsulationIds[k];
            }
        }
    }
    return count;
}

bool firstUsable(const COMMENDLocalWriterRO *writer, const COMMENDSrWriterServicePluginInfo *pluginInfo,
                 const QELNetioLocator *candidate, uint16_t *idOut)
{
    uint16_t ids[QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX];
    const int32_t count = offeredIds(writer, candidate, ids);
    for (int32_t i = 0; i < count; ++i) {
        if (isUsable(writer, pluginInfo, ids[i])) {
            *idOut = ids[i];
            return true;
        }
    }
    return false;
}

bool offers(const COMMENDLocalWriterRO *writer, const QELNetioLocator *candidate, uint16_t id)
{
    uint16_t ids[QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX];
    const int32_t count = offeredIds(writer, candidate, ids);
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] == id) {
            return true;
        }
    }
    return false;
}

/* The id's position in the writer's encapsulation list, -1 when it is not there. */
int32_t positionOf(const COMMENDLocalWriterRO *writer, uint16_t id)
{
    for (int32_t i = 0; i < writer->encapsulationCount; ++i) {
        if (writer->encapsulations[i].encapsulationId == id) {
            return i;
        }
    }
    return -1;
}

void reportUnreachable(const COMMENDSrLocalWriterRO *writerRO, const COMMENDSrLocalWriterRW *writerRW,
                       const void *readerGuid, const QELNetioLocator *candidate, REDAWorker *worker)
{
    COMMENDWriterSampleListener *listener = writerRW->sampleListener;
    if (listener != nullptr && listener->onDestinationUnreachable != nullptr &&
        !listener->onDestinationUnreachable(listener, &writerRO->base.presentationKey, readerGuid, candidate, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "onDestinationUnreachable");
    }
}

/* Steps shared by the unicast and multicast forms once the pair record exists. */
QELBool settleDesignatedEncapsulation(uint16_t *encapsulationOut, int32_t *indexOut, bool resetIndex,
                                      const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
                                      const COMMENDSrLocalWriterRW *writerRW, const void *readerGuid,
                                      const REDAWeakReference *reader, const REDAWeakReference *locatorReference,
                                      const QELNetioLocator *candidate,
                                      const COMMENDSrWriterServicePluginInfo *pluginInfo, REDACursor *locatorCursor,
                                      REDACursor *readerLocatorCursor, REDAWorker *worker)
{
    if (!REDACursor_gotoWeakReference(locatorCursor, nullptr, locatorReference)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_WR_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceLocatorRW *locator =
        (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locatorCursor, nullptr);
    if (locator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    bool usable = false;
    if (locator->designatedEncapsulation == COMMEND_SR_NO_ENCAPSULATION) {
        uint16_t id = 0;
        if (firstUsable(&writerRO->base, pluginInfo, candidate, &id)) {
            locator->designatedEncapsulation = id;
            usable = true;
        }
    } else {
        usable = offers(&writerRO->base, candidate, locator->designatedEncapsulation);
    }
    if (!usable) {
        reportUnreachable(writerRO, writerRW, readerGuid, candidate, worker);
        REDACursor_finishReadWriteArea(locatorCursor);
        return QEL_TRUE;
    }
    const COMMENDSrWriterServiceReaderLocatorKey key = pairKey(*writerKey, reader, locatorReference);
    COMMENDSrWriterServiceReaderLocatorRW *pair = nullptr;
    if (REDACursor_gotoKeyEqual(readerLocatorCursor, nullptr, &key)) {
        pair = (COMMENDSrWriterServiceReaderLocatorRW *)REDACursor_modifyReadWriteArea(readerLocatorCursor, nullptr);
    }
    if (pair == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
        REDACursor_finishReadWriteArea(locatorCursor);
        return QEL_FALSE;
    }
    pair->useDesignatedEncapsulation = QEL_TRUE;
    REDACursor_finishReadWriteArea(readerLocatorCursor);
    *encapsulationOut = locator->designatedEncapsulation;
    if (resetIndex) {
        *indexOut = 0;
    }
    const int32_t position = positionOf(&writerRO->base, locator->designatedEncapsulation);
    if (position >= 0) {
        *indexOut = position;
        locator->designatedEncapsulationIndex = position;
    }
    REDACursor_finishReadWriteArea(locatorCursor);
    return QEL_TRUE;
}

} // namespace

QELBool COMMENDSrWriterService_assertReaderWriterMulticastLocator(
    const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO, COMMENDSrWriterServicePluginInfo *pluginInfo,
    const QELNetioLocator *candidate, const REDAWeakReference *reader, const REDAWeakReference *locator,
    REDACursor *readerLocatorCursor, REDAExclusiveArea *writerEA)
{
    const COMMENDSrWriterServiceReaderLocatorKey key = pairKey(*writerKey, reader, locator);
    if (REDACursor_gotoKeyEqual(readerLocatorCursor, nullptr, &key)) {
        COMMENDSrWriterServiceReaderLocatorRW *old =
            (COMMENDSrWriterServiceReaderLocatorRW *)REDACursor_modifyReadWriteArea(readerLocatorCursor, nullptr);
        if (old == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
            return QEL_FALSE;
        }
        if (old->plugins != nullptr && writerRO->base.transportPool != nullptr) {
            REDAFastBufferPool_returnBuffer(writerRO->base.transportPool, old->plugins);
        }
        old->plugins = nullptr;
        old->pluginCount = 0;
        REDACursor_finishReadWriteArea(readerLocatorCursor);
        /*
         * Asserting again would write the caller's array into the record while
         * the caller, told of the failure, still owns it: fail here instead.
         */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceReaderLocatorRW pair;
    memset(&pair, 0, sizeof(pair));
    pair.pluginCount = pluginInfo->pluginCount;
    pair.plugins = pluginInfo->plugins;
    pair.encapsulationCount = candidate->encapsulationCount < QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX
                                  ? candidate->encapsulationCount
                                  : QEL_NETIO_LOCATOR_ENCAPSULATION_COUNT_MAX;
    memcpy(pair.encapsulations, candidate->encapsulations, sizeof(uint16_t) * (size_t)pair.encapsulationCount);
    QELBool existed = QEL_FALSE;
    REDAWeakReference record = kEmptyReference;
    if (!REDACursor_assertRecordWithReadWriteArea(readerLocatorCursor, nullptr, &existed, &record, &key, nullptr, &pair,
                                                  writerEA) ||
        existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_ASSERT_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    pluginInfo->ownsPlugins = QEL_FALSE;
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_removeWriterReaderLocator(const uint32_t *writerKey,
                                                         const COMMENDSrLocalWriterRO *writerRO,
                                                         const REDAWeakReference *reader,
                                                         const REDAWeakReference *locator,
                                                         REDACursor *readerLocatorCursor)
{
    const COMMENDSrWriterServiceReaderLocatorKey key = pairKey(*writerKey, reader, locator);
    if (!REDACursor_gotoKeyEqual(readerLocatorCursor, nullptr, &key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GOTO_KEY_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    COMMENDSrWriterServiceReaderLocatorRW *pair =
        (COMMENDSrWriterServiceReaderLocatorRW *)REDACursor_modifyReadWriteArea(readerLocatorCursor, nullptr);
    if (pair == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_MODIFY_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    if (pair->plugins != nullptr && writerRO->base.transportPool != nullptr) {
        REDAFastBufferPool_returnBuffer(writerRO->base.transportPool, pair->plugins);
    }
    pair->plugins = nullptr;
    pair->pluginCount = 0;
    REDACursor_finishReadWriteArea(readerLocatorCursor);
    if (!REDACursor_removeRecord(readerLocatorCursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_REMOVE_RECORD_s, COMMEND_SR_WRITER_READER_LOCATOR_TABLE_NAME);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool COMMENDSrWriterService_calculateDesignatedEncapsulationUnicast(
    uint16_t *encapsulationOut, int32_t *indexOut, const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
    const COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const REDAWeakReference *locator,
    const QELNetioLocator *candidate, COMMENDSrWriterServicePluginInfo *pluginInfo, REDACursor *readerCursor,
    REDACursor *locatorCursor, REDACursor *readerLocatorCursor, REDAExclusiveArea *writerEA, REDAWorker *worker)
{
    REDAWeakReference reader = kEmptyReference;
    if (!REDACursor_getWeakReference(readerCursor, nullptr, &reader)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "get recordWR failed");
        return QEL_FALSE;
    }
    if (!COMMENDSrWriterService_assertReaderWriterMulticastLocator(writerKey, writerRO, pluginInfo, candidate, &reader,
                                                                   locator, readerLocatorCursor, writerEA)) {
        return QEL_FALSE;
    }
    return settleDesignatedEncapsulation(encapsulationOut, indexOut, true, writerKey, writerRO, writerRW, readerGuid,
                                         &reader, locator, candidate, pluginInfo, locatorCursor, readerLocatorCursor,
                                         worker);
}

QELBool COMMENDSrWriterService_calculateDesignatedEncapsulationMulticast(
    uint16_t *encapsulationOut, int32_t *indexOut, const uint32_t *writerKey, const COMMENDSrLocalWriterRO *writerRO,
    const COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const REDAWeakReference *locator,
    const QELNetioLocator *candidate, COMMENDSrWriterServicePluginInfo *pluginInfo, REDACursor *readerCursor,
    REDACursor *locatorCursor, REDACursor *readerLocatorCursor, REDAWorker *worker)
{
    REDAWeakReference reader = kEmptyReference;
    if (!REDACursor_getWeakReference(readerCursor, nullptr, &reader)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_FAILURE_s, "get recordWR failed");
        return QEL_FALSE;
    }
    return settleDesignatedEncapsulation(encapsulationOut, indexOut, false, writerKey, writerRO, writerRW, readerGuid,
                                         &reader, locator, candidate, pluginInfo, locatorCursor, readerLocatorCursor,
                                         worker);
}

QELBool COMMENDSrWriterService_calculateDesignatedEncapsulationUnicastForMulticastReader(
    uint16_t *encapsulationOut, int32_t *indexOut, const COMMENDSrLocalWriterRO *writerRO,
    const COMMENDSrLocalWriterRW *writerRW, const void *readerGuid, const QELNetioLocator *candidate,
    const COMMENDSrWriterServicePluginInfo *pluginInfo, REDAWorker *worker)
{
    uint16_t id = 0;
    if (!firstUsable(&writerRO->base, pluginInfo, candidate, &id)) {
        reportUnreachable(writerRO, writerRW, readerGuid, candidate, worker);
        return QEL_TRUE;
    }
    *encapsulationOut = id;
    *indexOut = 0;
    const int32_t position = positionOf(&writerRO->base, id);
    if (position >= 0) {
        *indexOut = position;
    }
    return QEL_TRUE;
}
