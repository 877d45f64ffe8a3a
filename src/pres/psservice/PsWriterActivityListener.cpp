#include <string.h>

#include "commend/Statistics.h"
#include "netio/Locator.h"
#include "osapi/Heap.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsServiceRemote.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "reda/OrderedDataType.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

namespace {

/* The report's arrays are allocated under this type name. */
typedef int64_t QEL_INT64;

/* The liveliness-change lines print at this verbosity. */
constexpr uint32_t kLivelinessChangeLevel = 0x20u;
/* A match being made, unlinked or removed. */
constexpr int32_t kMatchInTransition = 0x40000000;

MIGRtpsGuid psReaderGuid(const PRESPsServiceMatchKey *key)
{
    MIGRtpsGuid guid;
    memcpy(&guid, key->remoteGuid, sizeof(guid));
    return guid;
}

bool psRemoteLevelOn()
{
    return (QELLogModuleMasks_getVerbosity(PRESLog_g_masks) & QEL_LOG_LEVEL_REMOTE) != 0 &&
           (QELLogModuleMasks_getSubmodules(PRESLog_g_masks) & PRES_SUBMODULE_MASK_PS_SERVICE) != 0;
}

/* The match and its writer, both areas taken: the cursors a callback for a remote reader holds. */
struct PsMatchFrame {
    REDACursor *match = nullptr;
    REDACursor *writerCursor = nullptr;
    const PRESPsServiceMatchKey *key = nullptr;
    const PRESPsServiceMatchRO *ro = nullptr;
    PRESPsServiceMatchRW *rw = nullptr;
    PRESPsWriter *writer = nullptr;
    ~PsMatchFrame()
    {
        if (writerCursor != nullptr) {
            REDACursor_finish(writerCursor);
        }
        if (match != nullptr) {
            REDACursor_finish(match);
        }
    }
};

/* Frame steps on the match, then on its writer. 1: ready; 0: failed (logged); -1: the match is in transition. */
int32_t psOpenMatch(PRESPsService *self, const PRESPsMatchReference *reference, PsMatchFrame *f, REDAWorker *worker)
{
    const char *matchTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING];
    f->match = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
    if (f->match == nullptr) {
        return 0;
    }
    if (!REDACursor_gotoWeakReference(f->match, nullptr, &reference->match) ||
        (f->key = (const PRESPsServiceMatchKey *)REDACursor_getKey(f->match)) == nullptr ||
        (f->ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(f->match)) == nullptr ||
        (f->rw = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(f->match, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, matchTable);
        return 0;
    }
    if ((f->rw->state & kMatchInTransition) != 0) {
        return -1;
    }
    f->writer = PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, &f->ro->localEndpoint,
                                          &f->writerCursor, worker);
    return f->writer != nullptr ? 1 : 0;
}

/* The remote reader's read-only area through the match; null (logged) when it cannot be read. */
const PRESPsServiceRemoteReaderRO *psOpenRemoteReader(PRESPsService *self, const PRESPsServiceMatchRO *ro,
                                                      REDACursor **cursorOut, PRESPsServiceRemoteReaderRW **rwOut,
                                                      REDAWorker *worker)
{
    const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_REMOTE_READER];
    *cursorOut = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (*cursorOut == nullptr) {
        return nullptr;
    }
    if (!REDACursor_gotoWeakReference(*cursorOut, nullptr, &ro->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_WR_s, table);
        return nullptr;
    }
    if (rwOut != nullptr) {
        *rwOut = (PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(*cursorOut, nullptr);
        if (*rwOut == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, table);
            return nullptr;
        }
    }
    return (const PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(*cursorOut);
}

/* Tells the history that a reader stopped or resumed acknowledging; false (logged) on failure. */
bool psAssertReaderActivity(PRESPsService *self, PsMatchFrame *f, int32_t session, int32_t active, REDAWorker *worker)
{
    if (f->writer->qos.reliability.acknowledgment_mode == 0) {
        return true;
    }
    REDACursor *readers = nullptr;
    const PRESPsServiceRemoteReaderRO *reader = psOpenRemoteReader(self, f->ro, &readers, nullptr, worker);
    bool ok = true;
    if (reader != nullptr && reader->acknowledgmentKind != 0) {
        const MIGRtpsGuid guid = psReaderGuid(f->key);
        ok = PRESWriterHistoryDriver_assertRemoteReader(f->writer->historyDriver, nullptr, &guid, nullptr, QEL_TRUE,
                                                        reader->acknowledgmentKind, session, active, worker) != 0;
        if (!ok) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ASSERT_s,
                    active ? "active remote reader" : "inactive remote reader");
        }
    }
    if (readers != nullptr) {
        REDACursor_finish(readers);
    }
    return ok;
}

} // namespace

void PRESPsService_writerActivityListenerOnRemoteReaderInactive(COMMENDWriterActivityListener *listener,
                                                                const void *matchReference, REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsMatchReference reference = PRESPsMatchReference_fromWords(matchReference);
    PsMatchFrame f;
    if (psOpenMatch(self, &reference, &f, worker) != 1) {
        return;
    }
    const MIGRtpsGuid guid = psReaderGuid(f.key);
    if (f.rw->state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
        REDACursor_clearReadWriteAreaOwner(f.writerCursor);
        REDACursor_clearReadWriteAreaOwner(f.match);
        f.rw->state = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
        if (f.rw->counted) {
            PRESPsService_updatePublicationMatchedStatus(self, f.writer, &guid, f.writer->head.reliable,
                                                         PRES_PS_MATCH_TRANSITION_BECAME_INACTIVE, worker);
            QEL_LOG(kLivelinessChangeLevel, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "writer", "BECAME_INACTIVE");
        }
        if (!psAssertReaderActivity(self, &f, reference.session, 0, worker)) {
            return;
        }
    }
    if (psRemoteLevelOn()) {
        PRESPsService_logWriterStatusInfo(self, f.writer, f.rw, &guid, 0, worker);
    }
}

void PRESPsService_writerActivityListenerOnRemoteReaderActive(
    COMMENDWriterActivityListener *listener, const COMMENDSrWriterServiceRemoteReaderRO *matchReference,
    REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsMatchReference reference = PRESPsMatchReference_fromWords(matchReference);
    PsMatchFrame f;
    if (psOpenMatch(self, &reference, &f, worker) != 1 || f.rw->state != PRES_PS_SERVICE_MATCH_STATE_INACTIVE) {
        return;
    }
    REDACursor_clearReadWriteAreaOwner(f.writerCursor);
    REDACursor_clearReadWriteAreaOwner(f.match);
    f.rw->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    const MIGRtpsGuid guid = psReaderGuid(f.key);
    if (f.rw->counted) {
        PRESPsService_updatePublicationMatchedStatus(self, f.writer, &guid, f.writer->head.reliable,
                                                     PRES_PS_MATCH_TRANSITION_BECAME_ACTIVE, worker);
        QEL_LOG(kLivelinessChangeLevel, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "writer", "BECAME_ACTIVE");
    } else if (f.rw->security.sessionNodes[0] == nullptr || f.rw->tokensComplete) {
        /* Not secured, or its tokens are complete: the pair counts from now on. */
        f.rw->counted = 1;
        REDACursor *readers = nullptr;
        PRESPsServiceRemoteReaderRW *readerRW = nullptr;
        const PRESPsServiceRemoteReaderRO *reader = psOpenRemoteReader(self, f.ro, &readers, &readerRW, worker);
        if (reader == nullptr) {
            if (readers != nullptr) {
                REDACursor_finish(readers);
            }
            return;
        }
        const uint32_t epochLow = readerRW->topicQueryDispatchWords[0];
        const uint32_t epochHigh = readerRW->topicQueryDispatchWords[1];
        REDACursor_finish(readers);
        PRESPsService_updatePublicationMatchedStatus(self, f.writer, &guid, f.writer->head.reliable,
                                                     PRES_PS_MATCH_TRANSITION_NEW_ACTIVE, worker);
        QEL_LOG(kLivelinessChangeLevel, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "writer", "NEW_ACTIVE");
        PRESPsService_dispatchMatchingTopicQueriesOnNewMatch(self, &guid, f.writerCursor, f.writer, -1, epochLow,
                                                             epochHigh, worker);
        const PRESPsServiceStatusListener &status = self->statusListener;
        if ((guid.objectId & 0x80u) == 0 && status.onNewMatchingPair != nullptr) {
            status.onNewMatchingPair(status.listenerData, &f.writer->endpointEntity.guid, &guid, worker);
        }
    }
    psAssertReaderActivity(self, &f, reference.session, 1, worker);
}

QELBool PRESPsService_writerActivityListenerOnStateRequest(COMMENDWriterActivityListener *listener,
                                                           QELNtpTime *responseTime, QELNtpTime *responseSpread,
                                                           const QELNtpTime *now,
                                                           const COMMENDSrWriterServiceRemoteReaderRO *matchReference,
                                                           REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsMatchReference reference = PRESPsMatchReference_fromWords(matchReference);
    const char *matchTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER_MATCHING];
    const char *writerTable = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_WRITER];
    REDACursor *match = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 0, worker);
    if (match == nullptr) {
        return QEL_FALSE;
    }
    const PRESPsServiceMatchRO *ro = nullptr;
    if (!REDACursor_gotoWeakReference(match, nullptr, &reference.match) ||
        (ro = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(match)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, matchTable);
        REDACursor_finish(match);
        return QEL_FALSE;
    }
    const REDAWeakReference local = ro->localEndpoint;
    REDACursor_finish(match);
    REDACursor *cursor =
        PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_WRITER, PRES_PS_WRITER_CALLBACK_CURSOR_FIRST, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    PRESPsWriter *writer = nullptr;
    if (!REDACursor_gotoWeakReference(cursor, nullptr, &local) ||
        (writer = (PRESPsWriter *)REDACursor_modifyReadWriteArea(cursor, nullptr)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, writerTable);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    if (writer->endpointEntity.state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, writerTable);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    const QELNtpTime minimum = writer->qos.reliable_writer.min_nack_response_delay;
    const QELNtpTime maximum = writer->qos.reliable_writer.max_nack_response_delay;
    REDACursor_finish(cursor);
    const bool zero = minimum.sec == 0 && minimum.frac == 0 && maximum.sec == 0 && maximum.frac == 0;
    if (zero) {
        return QEL_FALSE;
    }
    *responseTime = QELEvent_addTimeSaturated(now, &minimum);
    if (minimum.sec == QEL_NTP_TIME_SEC_MAX) {
        responseSpread->sec = 0;
        responseSpread->frac = 0;
    } else if (maximum.sec == QEL_NTP_TIME_SEC_MAX) {
        *responseSpread = maximum;
    } else {
        responseSpread->sec = maximum.sec - minimum.sec - (maximum.frac < minimum.frac ? 1 : 0);
        responseSpread->frac = maximum.frac - minimum.frac;
    }
    return QEL_TRUE;
}

QELBool PRESPsService_writerActivityListenerOnRemoteReaderAckModeChanged(COMMENDWriterActivityListener *listener,
                                                                         const void *writerReference,
                                                                         QELBool modeArgument, QELBool keepDurationMode,
                                                                         REDAWorker *worker)
{
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_THIRD, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return QEL_FALSE;
    }
    writer->keepDurationMode = keepDurationMode;
    /* The history disables positive acknowledgements by the mode and expects some while a reader still sends them. */
    const QELBool ok = PRESWriterHistoryDriver_setSampleKeepDurationMode(writer->historyDriver, 1, &reference.session,
                                                                         keepDurationMode, modeArgument);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "setAckMode");
    }
    REDACursor_finish(cursor);
    return ok;
}

namespace {

void psReportLocatorPair(COMMENDWriterStatusListener *listener, const void *writerReference, uint32_t flags,
                         const QELNetioLocator *locatorPair, bool added, REDAWorker *worker)
{
    if ((flags & 0x80u) != 0) {
        return;
    }
    PRESPsService *self = PRESPsService_ofListenerI(listener->parameter);
    const PRESPsWriterReference reference = PRESPsWriterReference_fromWords(writerReference);
    REDACursor *cursor = nullptr;
    PRESPsWriter *writer =
        PRESPsService_openWriterI(self, PRES_PS_WRITER_CALLBACK_CURSOR_SECOND, &reference.writer, &cursor, worker);
    if (writer == nullptr) {
        return;
    }
    const MIGRtpsGuid guid = writer->endpointEntity.guid;
    REDACursor_clearReadWriteAreaOwner(cursor);
    const PRESPsServiceStatusListener &status = self->statusListener;
    auto operation = added ? status.onNewWriterLocatorPair : status.onDeletedWriterLocatorPair;
    if (operation != nullptr) {
        operation(status.listenerData, &guid, locatorPair, worker);
    }
    REDACursor_finish(cursor);
}

} // namespace

void PRESPsService_writerStatusListenerOnNewWriterLocatorPair(COMMENDWriterStatusListener *listener,
                                                              const void *writerReference, uint32_t flags,
                                                              const QELNetioLocator *locatorPair, REDAWorker *worker)
{
    psReportLocatorPair(listener, writerReference, flags, locatorPair, true, worker);
}

void PRESPsService_writerStatusListenerOnDeletedWriterLocatorPair(COMMENDWriterStatusListener *listener,
                                                                  const void *writerReference, uint32_t flags,
                                                                  const QELNetioLocator *locatorPair,
                                                                  REDAWorker *worker)
{
    psReportLocatorPair(listener, writerReference, flags, locatorPair, false, worker);
}

namespace {

void psPrintSns(const int64_t *values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        QELLog_debugPrint(i + 1 < count ? "%lld," : "%lld\n", (long long)values[i]);
    }
}

} // namespace

void PRESPsService_logWriterStatusInfo(PRESPsService *service, PRESPsWriter *writer, const PRESPsServiceMatchRW *,
                                       const MIGRtpsGuid *readerGuid, int32_t reason, REDAWorker *worker)
{
    if (!psRemoteLevelOn()) {
        return;
    }
    const int32_t channels = writer->enabled.channelEntryCount > 0 ? writer->enabled.channelEntryCount : 1;
    int64_t singleFirst = 0;
    int64_t singleLowest = 0;
    int64_t *firsts = &singleFirst;
    int64_t *lowests = &singleLowest;
    if (channels > 1) {
        firsts = nullptr;
        lowests = nullptr;
        QELOsapiHeap_allocateArray(&firsts, channels, QEL_INT64);
        QELOsapiHeap_allocateArray(&lowests, channels, QEL_INT64);
        if (firsts == nullptr || lowests == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_NO_HEAP_ARRAY_dd, channels, 8);
            QELOsapiHeap_freeArray(firsts);
            QELOsapiHeap_freeArray(lowests);
            return;
        }
    }
    bool ok = true;
    for (int32_t i = 0; ok && i < channels; ++i) {
        const PRESPsWriterChannelEntry &entry = writer->enabled.channelEntries[i];
        COMMENDMatchedSubscriptionStatistics statistics;
        memset(&statistics, 0, sizeof(statistics));
        COMMENDWriterService *srw = service->srw;
        if (srw == nullptr || srw->getMatchedSubscriptionStatistics == nullptr ||
            !srw->getMatchedSubscriptionStatistics(srw, &statistics, readerGuid, &entry.srw, QEL_FALSE, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srw getMatchedSubscriptionStatistics");
            ok = false;
            break;
        }
        REDASequenceNumber lowest = {0, 0};
        memcpy(&lowest, &statistics.further[2], sizeof(lowest));
        const int32_t place = channels > 1 ? entry.channelIndex : 0;
        firsts[place >= 0 && place < channels ? place : i] = REDASequenceNumber_toInt64(&entry.firstAvailableSn);
        lowests[i] = REDASequenceNumber_toInt64(&lowest);
    }
    if (ok) {
        char participantName[50] = {0};
        if (reason == 1 && service->participant != nullptr) {
            MIGRtpsGuid participantGuid = *readerGuid;
            participantGuid.objectId = 0x000001C1u;
            PRESParticipant_getRemoteParticipantName(service->participant, (int32_t)sizeof(participantName),
                                                     participantName, &participantGuid.prefix, worker);
        }
        QELLog_debugPrint(reason == 0 ? "%s:Deactivating remote reader\n" : "%s:Timeout due to remote reader\n",
                          "PRESPsService_logWriterStatusInfo");
        char writerText[64] = {0};
        REDAOrderedDataType_quadIntText(&writer->endpointEntity.guid, writerText, sizeof(writerText));
        if (writer->head.name != nullptr && writer->head.name[0] != '\0') {
            QELLog_debugPrint("\tLocal writer: \"%s\" (%s)\n", writer->head.name, writerText);
        } else {
            QELLog_debugPrint("\tLocal writer: (%s)\n", writerText);
        }
        QELLog_debugPrint("\tWriter's first available sequence number: ");
        psPrintSns(firsts, channels);
        QELLog_debugPrint("\tWriter's unacknowledged sample count: %d\n",
                          writer->statuses.reliableWriterCacheChanged.unacknowledgedSampleCount);
        const char *table = PRESPsService_g_tableNames[PRES_PS_SERVICE_TABLE_REMOTE_READER];
        REDACursor *readers = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_READER, 1, worker);
        const PRESPsServiceRemoteReaderRO *ro = nullptr;
        const PRESPsServiceRemoteReaderRW *rw = nullptr;
        /*
         * A write that timed out reports with the writer's area held, above the remote readers' area: the reader's
         * read-write area (its locators) is then out of reach, and trying would only log a deadlock risk, while its
         * read-only area still gives its name and queue size.
         */
        if (readers != nullptr) {
            if (!REDACursor_gotoKeyEqual(readers, nullptr, readerGuid)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_KEY_s, table);
            } else if ((ro = (const PRESPsServiceRemoteReaderRO *)REDACursor_getReadOnlyArea(readers)) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
            } else if (REDAWorker_mayEnterExclusiveArea(worker, REDACursor_getRecordExclusiveArea(readers)) &&
                       (rw = (const PRESPsServiceRemoteReaderRW *)REDACursor_modifyReadWriteArea(readers, nullptr)) ==
                           nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, table);
            }
        }
        const char *name = ro != nullptr ? ro->subscriptionName.name : nullptr;
        const bool hasName = name != nullptr && name[0] != '\0';
        const bool hasParticipant = participantName[0] != '\0';
        if (hasName && hasParticipant) {
            QELLog_debugPrint("\tRemote reader: \"%s:%s\" ", name, participantName);
        } else if (hasName) {
            QELLog_debugPrint("\tRemote reader: \"%s\" ", name);
        } else if (hasParticipant) {
            QELLog_debugPrint("\tRemote reader: \":%s\" ", participantName);
        } else {
            QELLog_debugPrint("\tRemote reader: ");
        }
        char readerText[64] = {0};
        REDAOrderedDataType_quadIntText(readerGuid, readerText, sizeof(readerText));
        QELLog_debugPrint("(%s)\n\tReader's lowest unacknowledged sequence number: ", readerText);
        psPrintSns(lowests, channels);
        QELLog_debugPrint("\tReader's max samples: %d\n\tReader's locators: ",
                          ro != nullptr ? ro->receiveQueueSize : 0);
        const int32_t locatorCount = rw != nullptr ? rw->unicastLocators.length : 0;
        if (locatorCount == 0) {
            QELLog_debugPrint("\n");
        }
        for (int32_t i = 0; i < locatorCount; ++i) {
            char text[100] = {0};
            if (QELNetioLocator_toString(&rw->unicastLocators.buffer[i].locator, nullptr, text,
                                         (int32_t)sizeof(text))) {
                QELLog_debugPrint(i + 1 < locatorCount ? "%s," : "%s\n", text);
            } else if (i + 1 == locatorCount) {
                QELLog_debugPrint("\n");
            }
        }
        if (readers != nullptr) {
            REDACursor_finish(readers);
        }
    }
    if (channels > 1) {
        QELOsapiHeap_freeArray(firsts);
        QELOsapiHeap_freeArray(lowests);
    }
}
