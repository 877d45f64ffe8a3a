#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "osapi/Semaphore.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/psservice/PsServiceModelReaderTime.h"
#include "pres/psservice/PsServiceTimers.h"
#include "support/ManualClock.h"

/*
 * Seeded random runs over a keyless reader and three remote writers of two remote participants, one writer of
 * each liveliness kind (MANUAL_BY_TOPIC and MANUAL_BY_PARTICIPANT of the first participant, AUTOMATIC of the
 * second), with leases of one to three and a half seconds: data and heartbeats from the writers, liveliness
 * messages of the participants (manual or automatic), clock advances followed by the reader liveliness check, and
 * writers leaving and coming back. Beside it a model of when each writer last asserted, by the rules of its kind:
 * a MANUAL_BY_TOPIC writer by its own messages, a MANUAL_BY_PARTICIPANT one by its own or its participant's manual
 * liveliness, an AUTOMATIC one by any liveliness of its participant. A writer is found not alive by a check more
 * than a lease after that assertion, and alive again at once by a message of its own or by a check that finds it
 * asserted. After every step the reader's liveliness changed status (alive and not-alive counts, their changes, the
 * last publication handle) is compared with the model, with a listener that takes each change or with none.
 */

namespace {

/* What the reader's listener was given. */
struct ReaderLivelinessHeard {
    int32_t calls = 0;
    PRESPsServiceActivityStatus last = {};
    int32_t aliveChanges = 0; /* summed over the calls */
    int32_t notAliveChanges = 0;
};
ReaderLivelinessHeard g_readerLivelinessHeard;

void readerLivelinessChanged(const void *, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    ReaderLivelinessHeard &heard = g_readerLivelinessHeard;
    ++heard.calls;
    heard.last = *(const PRESPsServiceActivityStatus *)status;
    heard.aliveChanges += heard.last.activeCountChange;
    heard.notAliveChanges += heard.last.inactiveCountChange;
}

const uint32_t kLivelinessChangedBit = 0x10u;

class PsServiceModelReaderLivelinessTest : public PsReaderSampleListenerTest,
                                           public ::testing::WithParamInterface<std::tuple<uint32_t, bool>> {
protected:
    struct ModelParticipant {
        MIGRtpsGuidPrefix prefix;
        int64_t manual = 0;
        int64_t automatic = 0;
    };
    struct ModelWriter {
        int32_t kind = PRES_PS_LIVELINESS_AUTOMATIC;
        int64_t lease = 0;
        int32_t participant = 0;
        MIGRtpsGuid guid = {};
        bool present = false;
        bool alive = false;
        int64_t asserted = 0; /* its own last message */
        uint32_t sn = 0;
        REDAWeakReference writerReference = REDA_WEAK_REFERENCE_INITIALIZER;
        REDAWeakReference matchReference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsReaderQueueRemoteWriterQueue *queue = nullptr;
        unsigned char remoteRO[16] = {};
    };
    /* The liveliness changed status as it must read. */
    struct ModelStatus {
        int32_t alive = 0;
        int32_t notAlive = 0;
        int32_t aliveChange = 0;
        int32_t notAliveChange = 0;
        int32_t calls = 0;
        std::set<size_t> lastCandidates; /* the writers the last step changed: the handle names one of them */
    };

    void SetUp() override
    {
        g_readerLivelinessHeard = ReaderLivelinessHeard();
        savedMasks = PRESLog_g_masks;
        PsReaderSampleListenerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        /* The remote participants' records live in the participant's tables. */
        ASSERT_NO_FATAL_FAILURE(makeParticipantTables());
        tablesMade = true;
        participant->clock = &clock.parent;
        service->internalClock = &clock.parent;
        service->livelinessLossDetectionPeriod = {60, 0};
        PRESPsService_installTimerListeners(service);
        service->enabled = 1;
        PRESLog_setMasks(0, 0);
    }
    void TearDown() override
    {
        for (ModelWriter &w : model) {
            if (w.present && w.queue != nullptr && w.queue != writerQueue) {
                REDAInlineList_removeNodeEA(&w.queue->matchingNode);
            }
            if (!w.present && w.queue == writerQueue) {
                writerQueue = nullptr; /* returned with its match */
            }
        }
        if (service != nullptr) {
            service->enabled = 0;
        }
        if (tablesMade) {
            PRESParticipant_removeTables(participant, worker);
            PRESParticipant_destroyCursorSlots(participant, worker);
            REDADatabase_releaseExclusiveArea(database, participant->tableEA, worker);
            REDADatabase_releaseExclusiveArea(database, participant->recordEA, worker);
            QELOsapiSemaphore_delete(participant->mutex);
        }
        participant->clock = nullptr;
        /* The service's shutdown asks the participant's tables, already gone, and says so. */
        PsReaderSampleListenerTest::TearDown();
        PRESLog_setMasks(savedMasks.submoduleMask, savedMasks.verbosityMask);
    }

    /* The bare record of a remote participant, as discovery leaves it for its endpoints' assertion. */
    void addRemoteParticipant(const MIGRtpsGuidPrefix &prefix)
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        ASSERT_NE(nullptr, cursor);
        PRESRemoteParticipantRO ro;
        memset(&ro, 0, sizeof(ro));
        PRESRemoteParticipantRW rw;
        memset(&rw, 0, sizeof(rw));
        REDAInlineList_init(&rw.sampleHashes);
        rw.security = PRESRemoteParticipantSecurityState_g_released;
        rw.pendingSecurity = PRESRemoteParticipantSecurityState_g_released;
        const bool locked = REDACursor_lockTable(cursor, nullptr) != 0;
        const bool made = locked && REDACursor_assertRecordWithReadWriteArea(cursor, nullptr, nullptr, nullptr, &prefix,
                                                                             &ro, &rw, participant->recordEA) != 0;
        if (locked) {
            REDACursor_unlockTable(cursor);
        }
        REDACursor_finish(cursor);
        ASSERT_TRUE(made);
    }

    /*
     * The writer's record, its queue in the reader's queue and the reader's match of it, alive, as discovery leaves
     * them when it links a new writer (which reports it NEW_ACTIVE).
     */
    void link(ModelWriter &w)
    {
        const int64_t now = PsServiceModelReader_toQuarters(clock.now());
        REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
        ASSERT_NE(nullptr, cursor);
        PRESPsServiceRemoteWriterRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.liveliness.kind = w.kind;
        ro.liveliness.lease_duration = PsServiceModelReader_quarters(w.lease);
        PRESPsServiceRemoteWriterRW *rw = (PRESPsServiceRemoteWriterRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &w.writerReference, &w.guid, &ro, tableArea);
        ASSERT_NE(nullptr, rw);
        rw->sequenceNumbers = &rw->inlineSequenceNumbers[0];
        rw->secondSequenceNumbers = &rw->inlineSequenceNumbers[1];
        rw->sequenceNumberCount = 1;
        rw->asserted = 1;
        rw->activeCount = 1;
        rw->firstAssertionTime = PsServiceModelReader_quarters(now);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        /* The record keeps its first read-only area: the writer's QoS is the one it was first announced with. */
        ASSERT_EQ(w.kind, remoteWriterROOf(w)->liveliness.kind);

        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid = w.guid;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        w.queue = PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &s, QEL_FALSE);
        ASSERT_NE(nullptr, w.queue);

        REDACursor *matches =
            PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_READER_MATCHING, 0, worker);
        ASSERT_NE(nullptr, matches);
        PRESPsServiceMatchKey key;
        memset(&key, 0, sizeof(key));
        memcpy(key.remoteGuid, &w.guid, sizeof(key.remoteGuid));
        key.localObjectId = kReaderId;
        PRESPsServiceMatchRO matchRO;
        memset(&matchRO, 0, sizeof(matchRO));
        matchRO.localEndpoint = reader->endpointEntity.self;
        matchRO.remoteEndpoint = w.writerReference;
        PRESPsServiceMatchRW *match = (PRESPsServiceMatchRW *)REDACursor_assertAndModifyReadWriteArea(
            matches, nullptr, nullptr, &w.matchReference, &key, &matchRO, tableArea);
        ASSERT_NE(nullptr, match);
        match->matched = 1;
        match->historicalSn = {-1, 0xFFFFFFFFu};
        match->committedSn = {0, 1};
        match->remoteWriterGuid = w.guid;
        match->state = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
        match->serviceFlags = PRES_PS_SERVICE_MATCH_BEST_EFFORT;
        match->counted = 1;
        match->newlyMatched = 1;
        match->keylessQueueState = w.queue;
        REDAInlineList_addNodeToBackEA(&match->remoteWriterQueues, &w.queue->matchingNode);
        REDACursor_finishReadWriteArea(matches);
        REDACursor_finish(matches);
        memset(w.remoteRO, 0, sizeof(w.remoteRO));
        memcpy(w.remoteRO, &w.matchReference, sizeof(w.matchReference));
        PRESPsService_updateSubscriptionMatchedStatus(service, reader, &w.guid, PRES_PS_SERVICE_MATCH_NEW_ACTIVE,
                                                      worker);
        w.present = true;
        w.alive = true;
        w.asserted = now;
    }
    PRESPsServiceRemoteWriterRO *remoteWriterROOf(const ModelWriter &w)
    {
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0, worker);
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &w.writerReference));
        PRESPsServiceRemoteWriterRO *ro = (PRESPsServiceRemoteWriterRO *)REDACursor_getReadOnlyArea(cursor);
        REDACursor_finish(cursor);
        return ro;
    }

    /* ------------------------------------------------------------ what the writers and participants send */
    bool sendData(ModelWriter &w)
    {
        COMMENDReceivedSample r = data(++w.sn);
        r.sample.writerSn = {0, w.sn};
        r.writerGuid = w.guid;
        const QELNtpTime now = clock.now();
        COMMENDReaderSampleListener *l = &service->readerSampleListener;
        return l->onNewData(l, nullptr, nullptr, &r.sample, -1, &now, w.remoteRO, worker) != 0;
    }
    void sendHeartbeat(ModelWriter &w)
    {
        COMMENDReaderActivityListener *l = &service->readerActivityListener;
        l->onRemoteWriterActive(l, w.remoteRO, worker);
    }
    bool sendParticipantLiveliness(const ModelParticipant &p, bool manual)
    {
        int32_t status = 0;
        return PRESParticipant_updateRemoteParticipantLiveliness(participant, &status, &p.prefix,
                                                                 manual ? QEL_TRUE : QEL_FALSE, QEL_FALSE, worker) != 0;
    }
    bool unlink(ModelWriter &w)
    {
        const QELNtpTime now = clock.now();
        return PRESPsService_removeRemoteWriterInRrwTable(service, &w.guid, &now, 1, worker) != 0;
    }
    /* The reader liveliness event as the event thread runs it, with the service's current epoch. */
    int32_t check()
    {
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE] = {};
        const PRESPsServiceReaderLivelinessEventData epoch = {service->changeEpochs[PRES_PS_SERVICE_EPOCH_READERS]};
        memcpy(storage, &epoch, sizeof(epoch));
        const QELNtpTime now = clock.now();
        const QELNtpTime time = now;
        const QELNtpTime snooze = {0, 0};
        QELNtpTime newTime = {0, 0};
        QELNtpTime newSnooze = {0, 0};
        const QELEventListener *listener = &service->eventListeners[PRES_PS_SERVICE_EVENT_READER_LIVELINESS].listener;
        return listener->onEvent(listener, &newTime, &newSnooze, &now, &time, &snooze, storage, worker);
    }

    /* ------------------------------------------------------------ the model */
    /* The assertion that counts for the writer's lease. */
    int64_t effectiveAssertion(const ModelWriter &w) const
    {
        const ModelParticipant &p = participants[(size_t)w.participant];
        if (w.kind == PRES_PS_LIVELINESS_AUTOMATIC) {
            return p.automatic;
        }
        if (w.kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
            return std::max(w.asserted, p.manual);
        }
        return w.asserted;
    }
    void transition(size_t index, int32_t kind)
    {
        switch (kind) {
        case PRES_PS_SERVICE_MATCH_NEW_ACTIVE:
            ++status.alive;
            ++status.aliveChange;
            break;
        case PRES_PS_SERVICE_MATCH_BECAME_ACTIVE:
            ++status.alive;
            ++status.aliveChange;
            --status.notAlive;
            --status.notAliveChange;
            break;
        case PRES_PS_SERVICE_MATCH_BECAME_INACTIVE:
            --status.alive;
            --status.aliveChange;
            ++status.notAlive;
            ++status.notAliveChange;
            break;
        case PRES_PS_SERVICE_MATCH_ACTIVE_DELETED:
            --status.alive;
            --status.aliveChange;
            break;
        default: /* INACTIVE_DROPPED */
            --status.notAlive;
            --status.notAliveChange;
            break;
        }
        status.lastCandidates.insert(index);
        if (listening) {
            /* The listener takes the change: it is no longer pending. */
            ++status.calls;
            status.aliveChange = 0;
            status.notAliveChange = 0;
        }
    }
    /* A message of the writer's own: it is alive from now on. */
    void modelOwnMessage(size_t index, int64_t now)
    {
        ModelWriter &w = model[index];
        w.asserted = now;
        if (!w.alive) {
            w.alive = true;
            transition(index, PRES_PS_SERVICE_MATCH_BECAME_ACTIVE);
        }
    }
    /* The check finds each writer alive up to one lease after its assertion, not alive after. */
    void modelCheck(int64_t now)
    {
        for (size_t i = 0; i < model.size(); ++i) {
            ModelWriter &w = model[i];
            if (!w.present) {
                continue;
            }
            const bool alive = now - effectiveAssertion(w) <= w.lease;
            if (alive != w.alive) {
                w.alive = alive;
                transition(i, alive ? PRES_PS_SERVICE_MATCH_BECAME_ACTIVE : PRES_PS_SERVICE_MATCH_BECAME_INACTIVE);
            }
        }
    }

    void compare(const std::string &where)
    {
        const PRESPsServiceActivityStatus &real = reader->livelinessChanged;
        ASSERT_EQ(status.alive, real.activeCount) << where;
        ASSERT_EQ(status.notAlive, real.inactiveCount) << where;
        ASSERT_EQ(status.aliveChange, real.activeCountChange) << where;
        ASSERT_EQ(status.notAliveChange, real.inactiveCountChange) << where;
        int32_t alive = 0;
        for (const ModelWriter &w : model) {
            alive += w.present && w.alive ? 1 : 0;
        }
        ASSERT_EQ(alive, status.alive) << "the model's own count\n" << where;
        if (!status.lastCandidates.empty()) {
            bool named = false;
            for (size_t i : status.lastCandidates) {
                PRESReaderQueueSampleInfoHandle handle;
                PRESPsService_guidToInstanceHandle(&handle, &model[i].guid);
                named = named || memcmp(handle.value, real.lastHandle.value, sizeof(handle.value)) == 0;
            }
            ASSERT_TRUE(named) << "the last publication handle\n" << where;
        }
        const ReaderLivelinessHeard &heard = g_readerLivelinessHeard;
        ASSERT_EQ(status.calls, heard.calls) << where;
        if (listening && heard.calls > 0) {
            /* Each call carries the totals as they were then, and the changes the listener had not yet heard. */
            ASSERT_EQ(status.alive, heard.last.activeCount) << where;
            ASSERT_EQ(status.notAlive, heard.last.inactiveCount) << where;
            ASSERT_EQ(status.alive, heard.aliveChanges) << where;
            ASSERT_EQ(status.notAlive, heard.notAliveChanges) << where;
        }
    }

    std::vector<ModelParticipant> participants;
    std::vector<ModelWriter> model;
    ModelStatus status;
    bool listening = false;
    bool tablesMade = false;
    QELLogModuleMasks savedMasks = {};
    PRESPsReaderStatusOperation readerListenerOperations[9] = {};
    ManualClock clock{1000, 0};
};

TEST_P(PsServiceModelReaderLivelinessTest, TheLivelinessChangedStatusFollowsEachWritersAssertions)
{
    const uint32_t seed = std::get<0>(GetParam());
    listening = std::get<1>(GetParam());
    std::mt19937 random(seed);
    std::ostringstream history;
    open(false);
    ASSERT_NE(nullptr, reader);
    if (listening) {
        readerListenerOperations[3] = readerLivelinessChanged;
        reader->head.listener = readerListenerOperations;
        reader->head.listenerMask = kLivelinessChangedBit;
    }
    /* The fixture's writer is the first; its match is taken out at once, the model's own links replace it. */
    const int64_t leases[] = {4, 6, 8, 14};
    participants.resize(2);
    participants[0].prefix = writerGuid().prefix;
    participants[1].prefix = writerGuid().prefix;
    participants[1].prefix.instanceId = 1;
    for (const ModelParticipant &p : participants) {
        ASSERT_NO_FATAL_FAILURE(addRemoteParticipant(p.prefix));
        ASSERT_TRUE(sendParticipantLiveliness(p, true));
    }
    for (ModelParticipant &p : participants) {
        p.manual = p.automatic = PsServiceModelReader_toQuarters(clock.now());
    }
    {
        const MIGRtpsGuid first = writerGuid();
        const QELNtpTime now = clock.now();
        ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &first, &now, 1, worker));
        /* It was never reported: its removal reported it gone; start the status from nothing. */
        reader->livelinessChanged = PRESPsServiceActivityStatus{};
        g_readerLivelinessHeard = ReaderLivelinessHeard();
        writerQueue = nullptr;
    }
    const int32_t kinds[] = {PRES_PS_LIVELINESS_MANUAL_BY_TOPIC, PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT,
                             PRES_PS_LIVELINESS_AUTOMATIC};
    for (int32_t i = 0; i < 3; ++i) {
        ModelWriter w;
        w.kind = kinds[i];
        w.lease = leases[random() % 4];
        w.participant = i < 2 ? 0 : 1;
        w.guid = {participants[(size_t)w.participant].prefix, 0x1002u + 0x100u * (uint32_t)i};
        model.push_back(w);
        history << "writer " << i << " kind " << w.kind << " lease " << w.lease << " participant " << w.participant
                << "\n";
        ASSERT_NO_FATAL_FAILURE(link(model.back()));
        transition((size_t)i, PRES_PS_SERVICE_MATCH_NEW_ACTIVE);
    }
    ASSERT_NO_FATAL_FAILURE(compare(history.str()));

    int32_t becameNotAlive = 0;
    for (int step = 0; step < 300; ++step) {
        const int64_t now = PsServiceModelReader_toQuarters(clock.now());
        const int op = (int)(random() % 12);
        const size_t index = random() % model.size();
        ModelWriter &w = model[index];
        status.lastCandidates.clear();
        const int32_t notAliveBefore = status.notAlive;
        if (op < 2 && w.present) {
            history << step << ": data from " << index << " at " << now << "\n";
            ASSERT_TRUE(sendData(w)) << history.str();
            modelOwnMessage(index, now);
        } else if (op < 3 && w.present) {
            history << step << ": heartbeat from " << index << " at " << now << "\n";
            sendHeartbeat(w);
            modelOwnMessage(index, now);
        } else if (op < 5) {
            const size_t p = random() % participants.size();
            const bool manual = random() % 2 == 0;
            history << step << ": participant " << p << (manual ? " manual" : " automatic") << " at " << now << "\n";
            ASSERT_TRUE(sendParticipantLiveliness(participants[p], manual)) << history.str();
            participants[p].automatic = now;
            if (manual) {
                participants[p].manual = now;
            }
        } else if (op < 6) {
            if (w.present) {
                history << step << ": writer " << index << " leaves at " << now << "\n";
                ASSERT_TRUE(unlink(w)) << history.str();
                w.present = false;
                w.queue = nullptr;
                transition(index,
                           w.alive ? PRES_PS_SERVICE_MATCH_ACTIVE_DELETED : PRES_PS_SERVICE_MATCH_INACTIVE_DROPPED);
            } else {
                history << step << ": writer " << index << " comes back at " << now << "\n";
                ASSERT_NO_FATAL_FAILURE(link(w)) << history.str();
                transition(index, PRES_PS_SERVICE_MATCH_NEW_ACTIVE);
            }
        } else {
            const int64_t by = 1 + (int64_t)(random() % 8);
            /* Now and then the check is held up: the next one sees only how things stand then. */
            const bool checked = random() % 5 != 0;
            history << step << ": advance " << by << " to " << now + by << (checked ? " and check" : "") << "\n";
            clock.set(PsServiceModelReader_quarters(now + by));
            if (checked) {
                ASSERT_EQ(1, check()) << history.str();
                modelCheck(now + by);
            }
        }
        becameNotAlive += status.notAlive > notAliveBefore ? 1 : 0;
        std::ostringstream where;
        where << "seed " << seed << (listening ? " listening" : " silent") << " step " << step << "\n" << history.str();
        ASSERT_NO_FATAL_FAILURE(compare(where.str()));
    }
    /* Left silent past every lease, each present writer is found not alive, once. */
    clock.set(PsServiceModelReader_quarters(PsServiceModelReader_toQuarters(clock.now()) + 20));
    status.lastCandidates.clear();
    ASSERT_EQ(1, check());
    modelCheck(PsServiceModelReader_toQuarters(clock.now()));
    ASSERT_NO_FATAL_FAILURE(compare("the end\n" + history.str()));
    EXPECT_EQ(0, reader->livelinessChanged.activeCount);
    ASSERT_EQ(1, check());
    ASSERT_NO_FATAL_FAILURE(compare("the end, checked again\n" + history.str()));
    /* The runs reach what they are for: writers lost and found. */
    EXPECT_GT(becameNotAlive, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsServiceModelReaderLivelinessTest,
                         ::testing::Combine(::testing::Range(1u, 7u), ::testing::Bool()));

} // namespace
