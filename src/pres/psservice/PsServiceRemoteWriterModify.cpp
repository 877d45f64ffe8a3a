#include <stdio.h>
#include <string.h>

#include "commend/BeReaderService.h"
#include "commend/SrReaderService.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/readerqueue/CollatorQueue.h"
#include "pres/readerqueue/PsReaderQueue.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * A remote writer announced a change: each local reader it has records with is tested again, and each session
 * record is linked, refreshed or unlinked by the outcome. Only a change of the pair's outcome reports a status.
 */

namespace {

const uint32_t kPsModifyStatelessWriterId = 0x000201C3u;

const char *psModifyTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

int32_t psModifyFillChannel(QELNetioLocator *out, int32_t room, const PRESPsServiceRemoteWriterRW *rw, int32_t e)
{
    if (e >= rw->locatorFilters.count || rw->locatorFilters.filters == nullptr) {
        return 0;
    }
    const PRESLocatorQosPolicy &locators = rw->locatorFilters.filters[e].locators;
    int32_t count = 0;
    for (int32_t k = 0; k < locators.count && count < room; ++k) {
        out[count++] = locators.locator[k];
    }
    return count;
}

/* The reliable reader service's view of the remote writer's session, all but the send-queue and queue words. */
void psModifyFillProperty(const PRESPsService *self, COMMENDSrReaderServiceRemoteWriterProperty *property,
                          const PRESPsServiceRemoteWriterRO *ro, const PRESPsServiceRemoteWriterRW *rw, int32_t e,
                          int32_t shmem, PRESPsServiceMatchRW *match)
{
    property->protectedSubmessagesOnly =
        PRESPsService_remoteProtectsSubmessagesI(self, ro->securityInfo.endpointAttributes);
    property->unicastLocatorCount = 0;
    for (int32_t i = 0; i < rw->unicastLocators.length && rw->unicastLocators.buffer != nullptr &&
                        property->unicastLocatorCount < COMMEND_READER_UNICAST_LOCATORS_MAX;
         ++i) {
        property->unicastLocators[property->unicastLocatorCount++] = rw->unicastLocators.buffer[i].locator;
    }
    property->multicastLocatorCount =
        psModifyFillChannel(property->multicastLocators, COMMEND_READER_UNICAST_LOCATORS_MAX, rw, e);
    property->lastAvailableSn = {0, 0};
    if (e < rw->sequenceNumberCount && rw->sequenceNumbers != nullptr) {
        property->lastAvailableSn = rw->sequenceNumbers[e];
    }
    property->relativeStart = ro->serviceKind == 1 ? QEL_TRUE : QEL_FALSE;
    property->zeroBasedFragmentNumbers = ro->vendorId == 0x0101 && ro->productVersion.major < 6;
    property->shmemIncompatible = shmem;
    void *security[4] = {};
    PRESPsService_getMatchSessionSecurity(&match->security, security, 0);
    for (int k = 0; k < 4; ++k) {
        property->interceptorHandles[k] = (MIGInterceptorHandle)security[k];
    }
}

struct PsModify {
    PRESPsService *self;
    REDAWorker *worker;
    REDACursor *readers = nullptr;
    REDACursor *matches = nullptr;
    REDACursor *writers = nullptr;
    PRESPsServiceMatchSessionFilters filters = {};
    QELNtpTime now = {0, 0};
    QELNtpTime timestamp = {0, 0};
    ~PsModify()
    {
        PRESPsService_returnMatchFilterResultsI(self, &filters);
        REDACursor *const started[3] = {writers, matches, readers};
        for (REDACursor *c : started) {
            if (c != nullptr) {
                REDACursor_finish(c);
            }
        }
    }
};

} // namespace

/* Takes the session out of every reader service that knows it, in the order anonymous, best effort, reliable. */
void PRESPsService_removeWriterFromReaderServicesI(PRESPsService *self, const PRESPsServiceMatchRW *match,
                                                   uint32_t readerId, const uint32_t sessionGuid[4], REDAWorker *worker)
{
    struct Row {
        uint32_t bit;
        COMMENDReaderService *service;
        const char *name;
    };
    const Row rows[] = {{PRES_PS_SERVICE_MATCH_ANONYMOUS, self->anonr, "anon reader"},
                        {PRES_PS_SERVICE_MATCH_BEST_EFFORT, self->ber, "best effort reader"},
                        {PRES_PS_SERVICE_MATCH_RELIABLE, self->srr, "reliable reader"}};
    char text[64];
    REDAOrderedDataType_quadIntText(sessionGuid, text, sizeof(text));
    for (const Row &row : rows) {
        if ((match->serviceFlags & row.bit) == 0) {
            continue;
        }
        if (row.service != nullptr && row.service->removeRemoteWriter != nullptr) {
            (void)row.service->removeRemoteWriter(row.service, readerId, sessionGuid, worker);
        }
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_REMOVE_REMOTE_sxs, text, readerId, row.name);
    }
}

bool PRESPsService_linkReaderSessionI(PRESPsService *self, REDACursor *matches, PRESPsServiceMatchRW *match,
                                      PRESPsReader *reader, const MIGRtpsGuid &writerGuid, int32_t session,
                                      const PRESPsServiceRemoteWriterRO *ro, const PRESPsServiceRemoteWriterRW *rw,
                                      int32_t shmem, REDAWorker *worker)
{
    const uint32_t readerId = reader->head.entity->guid.objectId;
    const bool keyed = !PRESPsService_isKeylessReaderI(reader);
    const bool topicQuery = PRESPsServiceRemoteWriter_isTopicQueryChannel(ro, rw, session);
    const bool delegated = reader->delegateReliability != 0 &&
                           (reader->qos.durability.kind == 2 || reader->qos.durability.kind == 3) &&
                           reader->qos.service.kind != 1 && ro->serviceKind != 1;
    const MIGRtpsGuid sessionGuid = {writerGuid.prefix, writerGuid.objectId + 256u * (uint32_t)session};
    char text[64];
    const uint32_t words[4] = {sessionGuid.prefix.hostId, sessionGuid.prefix.appId, sessionGuid.prefix.instanceId,
                               sessionGuid.objectId};
    REDAOrderedDataType_quadIntText(words, text, sizeof(text));
    REDAWeakReference matchRef = REDA_WEAK_REFERENCE_INITIALIZER;
    if (!REDACursor_getWeakReference(matches, nullptr, &matchRef)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                psModifyTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        return false;
    }
    const bool readerReliable = reader->head.reliable != 0;
    const bool writerReliable = ro->reliable != 0;
    REDASequenceNumber firstSn = {-1, 0xFFFFFFFFu};
    if (((readerReliable && writerReliable) || !readerReliable) &&
        !PRESPsService_getMatchingRemoteWriterQueues(self, &firstSn, topicQuery ? QEL_TRUE : QEL_FALSE,
                                                     keyed ? QEL_TRUE : QEL_FALSE, reader, &sessionGuid, ro, rw,
                                                     match)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "remoteWriterQueue");
        return false;
    }
    if (readerReliable && writerReliable && !delegated) {
        COMMENDSrReaderServiceRemoteWriterProperty property = {};
        property.lastReceivedSn = {-1, 0xFFFFFFFFu};
        psModifyFillProperty(self, &property, ro, rw, session, shmem, match);
        property.windowLimit = ro->sendQueueSize;
        property.nackBitsLimit = ro->sendQueueSize;
        if (!topicQuery) {
            property.lastReceivedSn = firstSn;
        }
        if (readerId == PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID) {
            REDACursor_clearReadWriteAreaOwner(matches);
        }
        COMMENDReaderService *srr = self->srr;
        if (srr == nullptr || srr->assertRemoteWriter == nullptr ||
            !srr->assertRemoteWriter(srr, readerId, &sessionGuid, &matchRef, &matchRef, &property, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "srr->assertRemoteWriter");
            return false;
        }
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, text, readerId, "reliable reader");
        match->serviceFlags |= PRES_PS_SERVICE_MATCH_RELIABLE;
    }
    if (writerGuid.objectId == kPsModifyStatelessWriterId) {
        int32_t word = 0;
        COMMENDReaderService *anonr = self->anonr;
        if (anonr == nullptr || anonr->assertRemoteWriter == nullptr ||
            !anonr->assertRemoteWriter(anonr, readerId, &sessionGuid, &reader->head.entity->self, nullptr, &word,
                                       worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "anonr->assertRemoteWriter");
            return false;
        }
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, text, readerId, "anon reader");
        match->serviceFlags |= PRES_PS_SERVICE_MATCH_ANONYMOUS;
    } else if (!readerReliable || delegated) {
        COMMENDBeReaderServiceRemoteWriterProperty beProperty = {};
        beProperty.locatorCount =
            psModifyFillChannel(beProperty.locators, COMMEND_READER_UNICAST_LOCATORS_MAX, rw, session);
        beProperty.protectedSubmessagesOnly =
            PRESPsService_remoteProtectsSubmessagesI(self, ro->securityInfo.endpointAttributes);
        COMMENDReaderService *ber = self->ber;
        if (ber == nullptr || ber->assertRemoteWriter == nullptr ||
            !ber->assertRemoteWriter(ber, readerId, &sessionGuid, &matchRef, &matchRef, &beProperty, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "ber->assertRemoteWriter");
            return false;
        }
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, text, readerId, "best effort reader");
        match->serviceFlags |= PRES_PS_SERVICE_MATCH_BEST_EFFORT;
    }
    return true;
}

QELBool PRESPsService_modifyRemoteWriterInRrwTable(PRESPsService *self, const REDAWeakReference *remoteWriter,
                                                   const QELNtpTime *now, REDAWorker *worker)
{
    PsModify m;
    m.self = self;
    m.worker = worker;
    m.now = *now;
    PRESPsService_getSampleTimestampI(self, &m.timestamp, now);
    m.readers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, 6, worker);
    m.matches = m.readers != nullptr
                    ? PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker)
                    : nullptr;
    if (m.matches == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_lockTable(m.matches, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, psModifyTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        return QEL_FALSE;
    }
    m.writers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                           PRES_PS_SERVICE_LINK_REMOTE_CURSOR, worker);
    if (m.writers == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(m.writers, nullptr, remoteWriter)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_GOTO_WR_s,
                psModifyTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return QEL_TRUE;
    }
    const MIGRtpsGuid *guidKey = (const MIGRtpsGuid *)REDACursor_getKey(m.writers);
    const PRESPsServiceRemoteWriterRO *ro = (const PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(m.writers);
    if (guidKey == nullptr || ro == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psModifyTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return QEL_FALSE;
    }
    const MIGRtpsGuid guid = *guidKey;
    PRESPsServiceRemoteWriterRW copy;
    if (!REDACursor_copyReadWriteArea(m.writers, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_COPY_IN_TABLE_s,
                psModifyTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        return QEL_FALSE;
    }
    if (!copy.asserted) {
        return QEL_TRUE;
    }
    const int32_t sessions = copy.sequenceNumberCount > 0 ? copy.sequenceNumberCount : 1;
    /*
     * Sessions the writer announced before and no longer does go first, as if that part of the writer had gone:
     * left, they would stay linked, and its removal, which goes by the sessions it announces, would leave them.
     */
    if (copy.sequenceNumberCapacity > sessions) {
        int32_t activeRemoved = 0;
        const QELBool removed = PRESPsService_removeRemoteWriterSessionsI(
            self, m.readers, m.matches, &guid, now, sessions, copy.sequenceNumberCapacity, &activeRemoved, worker);
        if (activeRemoved > 0) {
            PRESPsServiceRemoteWriterRW *live =
                (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(m.writers, nullptr);
            if (live == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                        psModifyTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
                return QEL_FALSE;
            }
            for (int32_t i = 0; i < activeRemoved; ++i) {
                if (live->matchedReaderCount > 0) {
                    --live->matchedReaderCount;
                }
                PRESPsService_uncountActiveWriterI(live);
            }
            REDACursor_finishReadWriteArea(m.writers);
        }
        if (!removed) {
            return QEL_FALSE;
        }
    }

    PRESPsServiceMatchKey start = {};
    memcpy(start.remoteGuid, &guid, sizeof(start.remoteGuid));
    if (!REDACursor_gotoKeyLargerOrEqual(m.matches, nullptr, &start)) {
        return QEL_TRUE;
    }
    QELBool result = QEL_TRUE;
    while (result) {
        const PRESPsServiceMatchKey *at = (const PRESPsServiceMatchKey *)REDACursor_getKey(m.matches);
        if (at == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                    psModifyTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
            return QEL_FALSE;
        }
        if (memcmp(at->remoteGuid, &guid, sizeof(guid)) != 0) {
            break;
        }
        const PRESPsServiceMatchKey key0 = *at;
        const PRESPsServiceMatchRO *matchRO = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(m.matches);
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(m.matches, nullptr);
        if (match == nullptr || matchRO == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                    psModifyTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
            return QEL_FALSE;
        }
        if (match->state == PRES_PS_SERVICE_MATCH_STATE_REMOVING ||
            !REDACursor_gotoWeakReference(m.readers, nullptr, &matchRO->localEndpoint)) {
            if (match->state != PRES_PS_SERVICE_MATCH_STATE_REMOVING) {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s,
                        psModifyTable(PRES_PS_SERVICE_TABLE_READER));
            }
            REDACursor_finishReadWriteArea(m.matches);
            if (!REDACursor_gotoNext(m.matches)) {
                break;
            }
            continue;
        }
        PRESPsReader *reader = (PRESPsReader *)REDACursor_modifyReadWriteArea(m.readers, nullptr);
        if (reader == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psModifyTable(PRES_PS_SERVICE_TABLE_READER));
            REDACursor_finishReadWriteArea(m.matches);
            return QEL_FALSE;
        }
        const uint32_t readerId = key0.localObjectId;
        /* The queue kind follows the reader's: a keyless writer class only ever meets keyless readers. */
        const bool keyed = !PRESPsService_isKeylessReaderI(reader);
        if (reader->head.entity == nullptr || reader->head.entity->state != 1) {
            REDACursor_finishReadWriteArea(m.matches);
            REDACursor_finishReadWriteArea(m.readers);
            if (!REDACursor_gotoNext(m.matches)) {
                break;
            }
            continue;
        }

        /* The pair's tests, once for all sessions. */
        const bool p = PRESPsService_hasMatchingPartitions(&copy.partition, &reader->head.partition, self, worker) != 0;
        const bool d = PRESPsService_isDirectMatchAllowedForRemoteWriter(reader, ro) != 0;
        PRESPsServiceIncompatibleQosStatus statusCopy = reader->requestedIncompatibleQos;
        bool q = false;
        if (p && d) {
            q = PRESPsService_isRemoteWriterLocalReaderCompatible(&statusCopy, self, &guid, ro, &copy, reader,
                                                                  worker) != 0;
        }
        bool matched = p && d && q && copy.furtherWords[0] == 0;
        int32_t f = 1;
        if (copy.locatorFilters.count > 0 && matched) {
            f = PRESPsService_hasMatchingFilter(self, &copy.locatorFilters,
                                                PRESPsService_getReaderContentFilterPropertyI(reader), &m.filters);
            matched = f != 0;
        }
        REDACursor_clearReadWriteAreaOwner(m.readers);

        bool wasMatched = false;
        bool reported = false;
        bool primarySeen = false;
        bool queueChanged = false;
        int32_t oldState = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
        uint32_t readMask = 0;
        uint32_t queryMasks[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
        for (int32_t e = 0; e < sessions && result; ++e) {
            PRESPsServiceMatchKey key = key0;
            key.remoteGuid[3] = guid.objectId + 256u * (uint32_t)e;
            if (e > 0) {
                if (!REDACursor_gotoKeyEqual(m.matches, nullptr, &key)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_KEY_s, "look up matched session writer");
                    continue;
                }
                match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(m.matches, nullptr);
                if (match == nullptr) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                            psModifyTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
                    result = QEL_FALSE;
                    break;
                }
            }
            PRESPsServiceRemoteWriterRW *live =
                (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(m.writers, nullptr);
            if (live == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s,
                        psModifyTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
                REDACursor_finishReadWriteArea(m.matches);
                result = QEL_FALSE;
                break;
            }
            wasMatched = wasMatched || match->matched != 0;
            const bool wasThisMatched = match->matched != 0;
            match->matched = matched ? 1 : 0;
            if ((f == 0 || f == 3) && e < m.filters.length && m.filters.buffer != nullptr) {
                match->matched = matched && m.filters.buffer[e * PRES_PS_SERVICE_MATCH_FILTER_STRIDE] != 0 ? 1 : 0;
            }
            bool skip = false;
            if (match->matched) {
                if (match->security.remoteCryptoHandle == nullptr) {
                    const bool protectedWriter = (ro->securityInfo.endpointAttributes & 0x18u) != 0;
                    if (!PRESPsService_assertMatchSecurity(self, &reader->head.entity->security,
                                                           protectedWriter ? QEL_TRUE : QEL_FALSE, &key, e, match,
                                                           worker)) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "process match security");
                        /*
                         * The session is not linked: left marked matched, the next change would link it as one
                         * matched before, never report the pair new, and its removal would report it gone.
                         */
                        match->matched = wasThisMatched ? 1 : 0;
                        skip = true;
                    }
                }
                if (!skip) {
                    /* One primary, counted record per pair: its first matched session of this walk. */
                    if (!primarySeen) {
                        primarySeen = true;
                        match->primarySession = 1;
                        match->counted =
                            match->security.remoteCryptoHandle != nullptr && !match->tokensComplete ? 0 : 1;
                    } else {
                        match->primarySession = 0;
                        match->counted = 0;
                    }
                    int32_t shmem = 0;
                    if (!PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(
                            self->participant, &shmem, &guid.prefix, worker)) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                                "getLocalOrRemoteParticipantShmemTransportCompatibility");
                        REDACursor_finishReadWriteArea(m.writers);
                        REDACursor_finishReadWriteArea(m.matches);
                        result = QEL_FALSE;
                        break;
                    }
                    char text[64];
                    REDAOrderedDataType_quadIntText(key.remoteGuid, text, sizeof(text));
                    const MIGRtpsGuid sessionGuid = {guid.prefix, key.remoteGuid[3]};
                    COMMENDSrReaderServiceRemoteWriterProperty property = {};
                    property.lastReceivedSn = {-1, 0xFFFFFFFFu};
                    if (match->serviceFlags == 0 && match->state == PRES_PS_SERVICE_MATCH_STATE_UNLINKED) {
                        if (!PRESPsService_linkReaderSessionI(self, m.matches, match, reader, guid, e, ro, &copy, shmem,
                                                              worker)) {
                            REDACursor_finishReadWriteArea(m.writers);
                            REDACursor_finishReadWriteArea(m.matches);
                            result = QEL_FALSE;
                            break;
                        }
                        if (match->waitsForHistoricalData && !wasThisMatched &&
                            PRESPsService_isHistoricalDataIncompleteI(match)) {
                            ++reader->pendingHistoricalCount;
                        }
                        match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
                        ++live->matchedReaderCount;
                        ++live->activeCount;
                    } else if ((match->serviceFlags & PRES_PS_SERVICE_MATCH_RELIABLE) != 0) {
                        psModifyFillProperty(self, &property, ro, &copy, e, shmem, match);
                        if (readerId == PRES_PS_SERVICE_VOLATILE_SECURE_READER_ID) {
                            REDACursor_clearReadWriteAreaOwner(m.matches);
                        }
                        COMMENDReaderService *srr = self->srr;
                        if (srr == nullptr || srr->assertRemoteWriter == nullptr ||
                            !srr->assertRemoteWriter(srr, readerId, &sessionGuid, nullptr, nullptr, &property,
                                                     worker)) {
                            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "assertRemoteWriter");
                            REDACursor_finishReadWriteArea(m.writers);
                            REDACursor_finishReadWriteArea(m.matches);
                            result = QEL_FALSE;
                            break;
                        }
                        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_ASSERT_REMOTE_sxs, text, readerId,
                                "reliable reader");
                    }
                    /* A new lifespan reaches the queue state holding another one, and the conditions at once. */
                    void *state = PRESPsService_getOwnRemoteWriterQueueI(match, keyed ? QEL_TRUE : QEL_FALSE);
                    if (copy.lifespanChanged && state != nullptr) {
                        uint32_t mask = 0;
                        uint32_t changes[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
                        bool differs = false;
                        if (keyed) {
                            PRESCstReaderCollatorRemoteWriterQueue *w = (PRESCstReaderCollatorRemoteWriterQueue *)state;
                            differs = w->lifespan.sec != copy.lifespanDuration.sec ||
                                      w->lifespan.frac != copy.lifespanDuration.frac;
                            if (differs) {
                                PRESCstReaderCollator_setRemoteWriterLifespan(
                                    PRESCstReaderCollator_getRemoteWriterQueueOwner(w), w, key.remoteGuid,
                                    &copy.lifespanDuration, now, &mask, changes);
                            }
                        } else {
                            PRESPsReaderQueueRemoteWriterQueue *w = (PRESPsReaderQueueRemoteWriterQueue *)state;
                            differs = w->lifespan.sec != copy.lifespanDuration.sec ||
                                      w->lifespan.frac != copy.lifespanDuration.frac;
                            if (differs) {
                                PRESPsReaderQueue_setRemoteWriterLifespan(
                                    PRESPsReaderQueue_getRemoteWriterQueueOwner(w), w, &sessionGuid,
                                    &copy.lifespanDuration, now, &mask,
                                    (PRESReaderQueueQueryConditionChanges *)changes);
                            }
                        }
                        if (differs) {
                            live->lifespanChanged = 0;
                            PRESPsReader_applyQueueStateChangesI(reader, mask, changes, QEL_FALSE, worker);
                        }
                    }
                }
            }
            if (!match->matched && !skip) {
                PRESPsService_removeWriterFromReaderServicesI(self, match, readerId, key.remoteGuid, worker);
                REDACursor_clearReadWriteAreaOwner(m.matches);
                if (match->state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
                    --live->matchedReaderCount;
                    PRESPsService_uncountActiveWriterI(live);
                    oldState = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
                    if (match->waitsForHistoricalData && wasThisMatched &&
                        PRESPsService_isHistoricalDataIncompleteI(match) &&
                        !PRESPsService_completeHistoricalDataI(reader)) {
                        REDACursor_finishReadWriteArea(m.writers);
                        REDACursor_finishReadWriteArea(m.matches);
                        result = QEL_FALSE;
                        break;
                    }
                } else if (match->state == PRES_PS_SERVICE_MATCH_STATE_INACTIVE) {
                    oldState = PRES_PS_SERVICE_MATCH_STATE_INACTIVE;
                }
                QELBool changed = QEL_FALSE;
                PRESPsService_returnMatchingRemoteWriterQueues(&readMask, queryMasks, &changed, match, &m.timestamp,
                                                               now, keyed ? QEL_TRUE : QEL_FALSE, QEL_TRUE);
                queueChanged = queueChanged || changed;
                match->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
                match->serviceFlags = 0;
                if (match->counted) {
                    reported = true;
                }
                match->primarySession = 0;
                match->counted = 0;
            }
            if (match->counted) {
                reported = true;
                if (!wasMatched && matched) {
                    match->newlyMatched = 1;
                }
            }
            REDACursor_finishReadWriteArea(m.writers);
            REDACursor_finishReadWriteArea(m.matches);
        }
        if (!result) {
            REDACursor_finishReadWriteArea(m.readers);
            break;
        }
        if (!wasMatched && matched && reported) {
            PRESPsService_updateSubscriptionMatchedStatus(self, reader, &guid, PRES_PS_SERVICE_MATCH_NEW_ACTIVE,
                                                          worker);
            QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader",
                    "NEW ACTIVE");
            if ((readerId & 0x80u) == 0 && self->statusListener.onNewMatchingPair != nullptr) {
                self->statusListener.onNewMatchingPair(self->statusListener.listenerData, &reader->head.entity->guid,
                                                       &guid, worker);
            }
        } else if (wasMatched && !matched) {
            if (p && d && f != 0) {
                const uint32_t kind = readerId & 0xFFu;
                PRESPsService_deliverIncompatibleQosI(self, &reader->head, &reader->requestedIncompatibleQos,
                                                      statusCopy, 0x40u, 9, kind != 0x3Cu && kind != 0x3Du, worker);
            }
            if (reported) {
                const int32_t transition = oldState == PRES_PS_SERVICE_MATCH_STATE_ACTIVE
                                               ? PRES_PS_SERVICE_MATCH_ACTIVE_DELETED
                                               : PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED;
                PRESPsService_updateSubscriptionMatchedStatus(self, reader, &guid, transition, worker);
                const char *name = PRESPsService_getMatchStateName(transition);
                QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader",
                        name != nullptr ? name : "");
                if ((readerId & 0x80u) == 0 && self->statusListener.onDeletedMatchingPair != nullptr) {
                    self->statusListener.onDeletedMatchingPair(self->statusListener.listenerData,
                                                               &reader->head.entity->guid, &guid, worker);
                }
            }
        }
        if (queueChanged || wasMatched != matched) {
            PRESPsService_notifyReaderQueueChangeI(self, reader, queueChanged ? QEL_TRUE : QEL_FALSE, readMask,
                                                   queryMasks, worker);
        }
        /* Each reader's marks are fired before the walk leaves it. */
        PRESPsService_firePendingReaderConditionsI(reader, worker);
        REDACursor_finishReadWriteArea(m.readers);
        /* The next reader's records follow this reader's session-0 record. */
        if (!REDACursor_gotoKeyEqual(m.matches, nullptr, &key0) || !REDACursor_gotoNext(m.matches)) {
            break;
        }
    }
    return result;
}
