#include <string.h>

#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/psservice/PsServiceModifyMatch.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

/*
 * A local reader whose QoS or properties changed: every remote writer it has records with is tested again, and
 * only the channels whose outcome changed are begun or ended. Writers without records are not considered here:
 * the reader's changes make no new records.
 */

namespace {

const char *psLrmTable(int32_t table)
{
    return PRESPsService_g_tableNames[table];
}

/* The pass's cursors, finished in reverse order, and its filter results, given back on every exit. */
struct PsLrmScope {
    PRESPsService *self = nullptr;
    REDAWorker *worker = nullptr;
    REDACursor *readers = nullptr;
    REDACursor *matches = nullptr;
    REDACursor *writers = nullptr;
    PRESPsServiceMatchSessionFilters filters = {};
    ~PsLrmScope()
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

/* The reader's side of the pass: what every remote writer is tested against, and the time queue returns take. */
struct PsLrmReader {
    PRESPsReader *reader;
    uint32_t readerId;
    bool keyed;
    QELNtpTime now;
};

enum PsLrmResult { PS_LRM_NEXT, PS_LRM_FAIL };

/* Evaluation of one remote writer against the reader, done once for all of its channels. */
struct PsLrmWriterTest {
    bool partitionsOk = false;
    bool durabilityOk = false;
    bool pairOk = false;
    int32_t filterCode = 1;
    PRESPsServiceIncompatibleQosStatus statusCopy = {};
};

/* What the writer's channels did in this pass, for its report. */
struct PsLrmWriterOutcome {
    bool anyOld = false; /* a channel was compatible before the pass */
    bool firstBegun = false;
    bool report = false;
    bool wasActive = false;
    bool countedBefore = false; /* a channel counted the pair in the reader's statuses before the pass */
};

void psLrmTest(PsLrmScope &s, const PsLrmReader &r, const MIGRtpsGuid &guid, const PRESPsServiceRemoteWriterRO *ro,
               const PRESPsServiceRemoteWriterRW *rw, PsLrmWriterTest *test)
{
    PRESPsReader *reader = r.reader;
    test->partitionsOk =
        PRESPsService_hasMatchingPartitions(&rw->partition, &reader->head.partition, s.self, s.worker) != 0;
    test->durabilityOk = PRESPsService_isDirectMatchAllowedForRemoteWriter(reader, ro) != 0;
    test->statusCopy = reader->requestedIncompatibleQos;
    if (test->partitionsOk && test->durabilityOk) {
        test->pairOk = PRESPsService_isRemoteWriterLocalReaderCompatible(&test->statusCopy, s.self, &guid, ro, rw,
                                                                         reader, s.worker) != 0;
    }
    /* Each writer has its own results: the previous writer's must not leak into this one's channels. */
    s.filters.length = 0;
    test->filterCode = 1;
    if (rw->locatorFilters.count != 0 && test->pairOk) {
        test->filterCode = PRESPsService_hasMatchingFilter(
            s.self, &rw->locatorFilters, PRESPsService_getReaderContentFilterPropertyI(reader), &s.filters);
        test->pairOk = test->filterCode != 0;
    }
}

/* Begins a channel whose record is open; the writer's area is closed by the caller. */
PsLrmResult psLrmBegin(PsLrmScope &s, const PsLrmReader &r, const MIGRtpsGuid &guid, const PRESPsServiceMatchKey &key,
                       int32_t channel, const PRESPsServiceRemoteWriterRO *ro, PRESPsServiceRemoteWriterRW *live,
                       PRESPsServiceMatchRW *match, PsLrmWriterOutcome *outcome, bool *skipped)
{
    PRESPsReader *reader = r.reader;
    if (match->security.remoteCryptoHandle == nullptr) {
        const bool protectedWriter = (ro->securityInfo.endpointAttributes & 0x18u) != 0;
        if (!PRESPsService_assertMatchSecurity(s.self, &reader->head.entity->security,
                                               protectedWriter ? QEL_TRUE : QEL_FALSE, &key, channel, match,
                                               s.worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "process match security");
            *skipped = true;
            return PS_LRM_NEXT;
        }
    }
    if (match->state != PRES_PS_SERVICE_MATCH_STATE_UNLINKED || match->serviceFlags != 0) {
        return PS_LRM_NEXT;
    }
    int32_t shmem = 0;
    if (!PRESParticipant_getLocalOrRemoteParticipantShmemTransportCompatibility(s.self->participant, &shmem,
                                                                                &guid.prefix, s.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s,
                "getLocalOrRemoteParticipantShmemTransportCompatibility");
        return PS_LRM_FAIL;
    }
    if (!PRESPsService_linkReaderSessionI(s.self, s.matches, match, reader, guid, channel, ro, live, shmem, s.worker)) {
        return PS_LRM_FAIL;
    }
    /* The reader waits for this writer's initial data only when no channel of it was heard before. */
    if (match->waitsForHistoricalData && !outcome->anyOld && PRESPsService_isHistoricalDataIncompleteI(match)) {
        ++reader->pendingHistoricalCount;
    }
    match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    ++live->matchedReaderCount;
    ++live->activeCount;
    /* One primary, counted record per pair: the first channel begun in this pass. */
    if (!outcome->firstBegun) {
        outcome->firstBegun = true;
        match->newlyMatched = 1;
        match->primarySession = 1;
        match->counted = match->security.remoteCryptoHandle != nullptr && !match->tokensComplete ? 0 : 1;
    } else {
        match->newlyMatched = 0;
        match->primarySession = 0;
        match->counted = 0;
    }
    return PS_LRM_NEXT;
}

/* Ends a channel whose record is open: out of its services and the reader's queues, then the reader told. */
PsLrmResult psLrmEnd(PsLrmScope &s, const PsLrmReader &r, const PRESPsServiceMatchKey &key,
                     PRESPsServiceRemoteWriterRW *live, PRESPsServiceMatchRW *match, PsLrmWriterOutcome *outcome)
{
    PRESPsReader *reader = r.reader;
    PRESPsService_removeWriterFromReaderServicesI(s.self, match, r.readerId, key.remoteGuid, s.worker);
    REDACursor_clearReadWriteAreaOwner(s.matches);
    if (match->state == PRES_PS_SERVICE_MATCH_STATE_ACTIVE) {
        --live->matchedReaderCount;
        PRESPsService_uncountActiveWriterI(live);
        outcome->wasActive = true;
        if (match->waitsForHistoricalData && outcome->anyOld && PRESPsService_isHistoricalDataIncompleteI(match) &&
            !PRESPsService_completeHistoricalDataI(reader)) {
            return PS_LRM_FAIL;
        }
    }
    uint32_t readMask = 0;
    uint32_t queryMasks[1 + PRES_PS_READER_QUERY_INDEX_COUNT] = {};
    QELBool changed = QEL_FALSE;
    PRESPsService_removeRemoteWriterQueues(&readMask, queryMasks, &changed, match, &r.now, s.worker,
                                           r.keyed ? QEL_TRUE : QEL_FALSE, QEL_TRUE);
    REDACursor_finishReadWriteArea(s.writers);
    PRESPsService_notifyReaderQueueChangeI(s.self, reader, changed, readMask, queryMasks, s.worker);
    match->state = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
    match->serviceFlags = 0;
    if (match->counted) {
        outcome->report = true;
    }
    match->newlyMatched = 0;
    match->primarySession = 0;
    match->counted = 0;
    return PS_LRM_NEXT;
}

void psLrmReport(PsLrmScope &s, const PsLrmReader &r, const MIGRtpsGuid &guid, const PsLrmWriterTest &test,
                 const PsLrmWriterOutcome &outcome)
{
    PRESPsService *self = s.self;
    PRESPsReader *reader = r.reader;
    if (!outcome.anyOld) {
        if (!test.pairOk || !outcome.report) {
            return;
        }
        PRESPsService_updateSubscriptionMatchedStatus(self, reader, &guid, PRES_PS_SERVICE_MATCH_NEW_ACTIVE, s.worker);
        QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader", "NEW ACTIVE");
        if ((r.readerId & 0x80u) == 0 && self->statusListener.onNewMatchingPair != nullptr) {
            self->statusListener.onNewMatchingPair(self->statusListener.listenerData, &reader->head.entity->guid, &guid,
                                                   s.worker);
        }
        return;
    }
    if (test.pairOk) {
        return;
    }
    /* A lost partition, direct communication or channel filter is no QoS incompatibility. */
    if (test.partitionsOk && test.filterCode != 0 && test.durabilityOk) {
        const uint32_t kind = r.readerId & 0xFFu;
        PRESPsService_deliverIncompatibleQosI(self, &reader->head, &reader->requestedIncompatibleQos, test.statusCopy,
                                              0x40u, 9, kind != 0x3Cu && kind != 0x3Du, s.worker);
    }
    if (!outcome.report) {
        return;
    }
    const int32_t transition =
        outcome.wasActive ? PRES_PS_SERVICE_MATCH_ACTIVE_DELETED : PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED;
    PRESPsService_updateSubscriptionMatchedStatus(self, reader, &guid, transition, s.worker);
    const char *name = PRESPsService_getMatchStateName(transition);
    QEL_LOG(PRES_PS_SERVICE_LOG_LEVEL_CONTENT, PRES_PS_SERVICE_LOG_LIVELINESS_CHANGE_ss, "reader",
            name != nullptr ? name : "");
    if ((r.readerId & 0x80u) == 0 && self->statusListener.onDeletedMatchingPair != nullptr) {
        self->statusListener.onDeletedMatchingPair(self->statusListener.listenerData, &reader->head.entity->guid, &guid,
                                                   s.worker);
    }
}

/*
 * A pair that stays matched while its channels changed is reported neither new nor gone, so it keeps counting as it
 * did, on exactly one of its linked channels. Left to the channels' own begin and end, a channel joining beside the
 * counted one counted the pair a second time (the writer's removal then reported it gone twice), and the counted
 * channel leaving took the pair's count with it (the removal then reported nothing).
 */
PsLrmResult psLrmKeepPairCounted(PsLrmScope &s, const PRESPsServiceMatchKey &key0, const MIGRtpsGuid &guid,
                                 int32_t channels, bool counted)
{
    bool held = false;
    for (int32_t i = 0; i < channels; ++i) {
        PRESPsServiceMatchKey key = key0;
        key.remoteGuid[3] = guid.objectId + 256u * (uint32_t)i;
        if (!REDACursor_gotoKeyEqual(s.matches, nullptr, &key)) {
            continue;
        }
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(s.matches, nullptr);
        if (match == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                    psLrmTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
            return PS_LRM_FAIL;
        }
        const bool linked = match->matched != 0 && (match->state & PRES_PS_SERVICE_MATCH_STATE_UNLINKED) == 0;
        if (linked && !held) {
            /* A pair not counted yet waits for its crypto tokens: those of this channel report and count it. */
            match->primarySession = 1;
            match->counted = counted ? 1 : 0;
            held = true;
        } else if (linked) {
            match->primarySession = 0;
            match->newlyMatched = 0;
            match->counted = 0;
        }
        REDACursor_finishReadWriteArea(s.matches);
    }
    return PS_LRM_NEXT;
}

/*
 * One remote writer whose channel-0 record is open under the match cursor. The cursor is left on that record for
 * the walk to go on after it.
 */
PsLrmResult psLrmWriter(PsLrmScope &s, const PsLrmReader &r, const PRESPsServiceMatchKey &key0,
                        const PRESPsServiceMatchRO *matchRO, PRESPsServiceMatchRW *match)
{
    if (!REDACursor_gotoWeakReference(s.writers, nullptr, &matchRO->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PS_SERVICE_LOG_GOTO_WR_s, psLrmTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        REDACursor_finishReadWriteArea(s.matches);
        return PS_LRM_NEXT;
    }
    const MIGRtpsGuid *guidKey = (const MIGRtpsGuid *)REDACursor_getKey(s.writers);
    const PRESPsServiceRemoteWriterRO *ro = (const PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(s.writers);
    PRESPsServiceRemoteWriterRW *live =
        guidKey != nullptr && ro != nullptr
            ? (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(s.writers, nullptr)
            : nullptr;
    if (live == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psLrmTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
        REDACursor_finishReadWriteArea(s.matches);
        return PS_LRM_FAIL;
    }
    if (!live->asserted) {
        REDACursor_finishReadWriteArea(s.writers);
        REDACursor_finishReadWriteArea(s.matches);
        return PS_LRM_NEXT;
    }
    const MIGRtpsGuid guid = *guidKey;
    /* The evaluation's view of the writer; its live area is opened again for each channel. */
    const PRESPsServiceRemoteWriterRW copy = *live;
    PsLrmWriterTest test;
    psLrmTest(s, r, guid, ro, &copy, &test);
    PsLrmWriterOutcome outcome;
    const int32_t channels = copy.sequenceNumberCount > 0 ? copy.sequenceNumberCount : 1;
    for (int32_t i = 0; i < channels; ++i) {
        PRESPsServiceMatchKey key = key0;
        key.remoteGuid[3] = guid.objectId + 256u * (uint32_t)i;
        if (i > 0) {
            if (!REDACursor_gotoKeyEqual(s.matches, nullptr, &key)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_KEY_s, "look up matched session writer");
                continue;
            }
            match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(s.matches, nullptr);
            if (match == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                        psLrmTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
                return PS_LRM_FAIL;
            }
            live = (PRESPsServiceRemoteWriterRW *)REDACursor_modifyReadWriteArea(s.writers, nullptr);
            if (live == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                        psLrmTable(PRES_PS_SERVICE_TABLE_REMOTE_WRITER));
                REDACursor_finishReadWriteArea(s.matches);
                return PS_LRM_FAIL;
            }
        }
        const bool wasCompatible = match->matched != 0;
        outcome.anyOld = outcome.anyOld || wasCompatible;
        outcome.countedBefore = outcome.countedBefore || match->counted != 0;
        bool compatible = test.pairOk;
        if ((test.filterCode == 0 || test.filterCode == 3) && i < s.filters.length && s.filters.buffer != nullptr) {
            compatible = compatible && s.filters.buffer[i * PRES_PS_SERVICE_MATCH_FILTER_STRIDE] != 0;
        }
        match->matched = compatible ? 1 : 0;
        PsLrmResult result = PS_LRM_NEXT;
        bool writerOpen = true;
        if (compatible) {
            bool skipped = false;
            result = psLrmBegin(s, r, guid, key, i, ro, live, match, &outcome, &skipped);
            if (skipped) {
                /*
                 * Its security refused, the channel is not linked: left marked matched, the next change would link
                 * it as one matched before and never report the pair new.
                 */
                match->matched = wasCompatible ? 1 : 0;
            }
            if (result == PS_LRM_NEXT && !skipped && match->counted) {
                outcome.report = true;
            }
        } else if (wasCompatible || match->serviceFlags != 0 || match->state != PRES_PS_SERVICE_MATCH_STATE_UNLINKED) {
            /* Only a change acts: a channel that stays incompatible is left as it is. */
            result = psLrmEnd(s, r, key, live, match, &outcome);
            writerOpen = result == PS_LRM_FAIL;
        }
        if (writerOpen) {
            REDACursor_finishReadWriteArea(s.writers);
        }
        REDACursor_finishReadWriteArea(s.matches);
        if (result == PS_LRM_FAIL) {
            return PS_LRM_FAIL;
        }
    }
    if (outcome.anyOld && test.pairOk && channels > 1 &&
        psLrmKeepPairCounted(s, key0, guid, channels, outcome.countedBefore) == PS_LRM_FAIL) {
        return PS_LRM_FAIL;
    }
    psLrmReport(s, r, guid, test, outcome);
    if (channels > 1 && !REDACursor_gotoKeyEqual(s.matches, nullptr, &key0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GOTO_KEY_s, "look up matched session writer");
        return PS_LRM_FAIL;
    }
    return PS_LRM_NEXT;
}

} // namespace

QELBool PRESPsService_modifyLocalReaderInRrwTable(PRESPsService *self, const PRESPsServiceLinkEventData *event,
                                                  const QELNtpTime *now, REDAWorker *worker)
{
    PsLrmScope s;
    s.self = self;
    s.worker = worker;
    s.readers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER, 6, worker);
    s.matches = s.readers != nullptr
                    ? PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker)
                    : nullptr;
    if (s.matches == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_lockTable(s.matches, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_LOCK_s, psLrmTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
        return QEL_FALSE;
    }
    s.writers = PRESPsService_startCursorI(self, PRES_PS_SERVICE_TABLE_REMOTE_WRITER,
                                           PRES_PS_SERVICE_LINK_REMOTE_CURSOR, worker);
    if (s.writers == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoWeakReference(s.readers, nullptr, &event->remoteEndpoint)) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_GOTO_WR_s, psLrmTable(PRES_PS_SERVICE_TABLE_READER));
        return QEL_TRUE;
    }
    const uint32_t *readerKey = (const uint32_t *)REDACursor_getKey(s.readers);
    PRESPsReader *reader =
        readerKey != nullptr ? (PRESPsReader *)REDACursor_modifyReadWriteArea(s.readers, nullptr) : nullptr;
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s, psLrmTable(PRES_PS_SERVICE_TABLE_READER));
        return QEL_FALSE;
    }
    struct ReaderRelease {
        REDACursor *cursor;
        ~ReaderRelease() { REDACursor_finishReadWriteArea(cursor); }
    } release{s.readers};
    if (reader->head.entity == nullptr || reader->head.entity->state != 1) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_PS_SERVICE_LOG_ALREADY_DESTROYED_s, psLrmTable(PRES_PS_SERVICE_TABLE_READER));
        return QEL_TRUE;
    }
    if (reader->deadlineReschedule) {
        if (!PRESPsService_updateDeadline(self, reader, 1, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_FAILURE_s, "updateDeadline");
            return QEL_FALSE;
        }
        reader->deadlineReschedule = 0;
    }
    PsLrmReader r = {};
    r.reader = reader;
    r.readerId = readerKey[1];
    r.keyed = !PRESPsService_isKeylessReaderI(reader);
    r.now = *now;
    /* Listeners the pass calls may reach the reader. */
    REDACursor_clearReadWriteAreaOwner(s.readers);

    REDACursor_gotoTop(s.matches);
    while (REDACursor_gotoNext(s.matches)) {
        const PRESPsServiceMatchKey *at = (const PRESPsServiceMatchKey *)REDACursor_getKey(s.matches);
        if (at == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, psLrmTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
            return QEL_FALSE;
        }
        if (at->localObjectId != r.readerId) {
            continue;
        }
        const PRESPsServiceMatchKey key0 = *at;
        const PRESPsServiceMatchRO *matchRO = (const PRESPsServiceMatchRO *)REDACursor_getReadOnlyArea(s.matches);
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_modifyReadWriteArea(s.matches, nullptr);
        if (match == nullptr || matchRO == nullptr) {
            if (match != nullptr) {
                REDACursor_finishReadWriteArea(s.matches);
            }
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_MODIFY_s,
                    psLrmTable(PRES_PS_SERVICE_TABLE_READER_MATCHING));
            return QEL_FALSE;
        }
        /* A writer is handled once, from its channel-0 record; records being removed are not evaluated. */
        if (memcmp(key0.remoteGuid, &match->remoteWriterGuid, sizeof(key0.remoteGuid)) != 0 ||
            match->state == PRES_PS_SERVICE_MATCH_STATE_REMOVING) {
            REDACursor_finishReadWriteArea(s.matches);
            continue;
        }
        if (psLrmWriter(s, r, key0, matchRO, match) == PS_LRM_FAIL) {
            PRESPsService_firePendingReaderConditionsI(reader, worker);
            return QEL_FALSE;
        }
    }
    PRESPsService_firePendingReaderConditionsI(reader, worker);
    return QEL_TRUE;
}
