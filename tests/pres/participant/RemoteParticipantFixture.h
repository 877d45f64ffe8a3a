#ifndef QEL_TESTS_PRES_PARTICIPANT_REMOTEPARTICIPANTFIXTURE_H
#define QEL_TESTS_PRES_PARTICIPANT_REMOTEPARTICIPANTFIXTURE_H

#include "ParticipantFixture.h"
#include "pres/participant/RemoteParticipant.h"
#include "reda/FastBufferPool.h"
#include "support/ManualClock.h"

/* The remote participant most tests announce. */
inline const MIGRtpsGuidPrefix kRemotePeer = {0x0A0B0C0D, 0x01020304, 1};

/*
 * The tables with the pools remote participant records draw from and a
 * clock the test moves; records are made the way assertion makes them.
 */
class RemoteParticipantFixture : public ParticipantTablesFixture {
protected:
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        const PRESParticipantResourceLimits &limits = participant->property.resourceLimits;
        participant->userDataPool = newPool(limits.participantUserDataMaxLength + 1);
        participant->propertyListPool =
            newPool(limits.participantPropertyListMaxLength * (int32_t)(sizeof(PRESProperty) + 2) +
                    limits.participantPropertyStringMaxLength);
        participant->participantNamePool = newPool(256);
        participant->transportInfoPool =
            newPool(limits.transportInfoListMaxLength * (int32_t)sizeof(PRESTransportInfo));
        participant->clock = &clock.parent;
    }
    void TearDown() override
    {
        REDAFastBufferPool *pools[] = {participant->userDataPool, participant->propertyListPool,
                                       participant->participantNamePool, participant->transportInfoPool};
        ParticipantTablesFixture::TearDown();
        for (REDAFastBufferPool *pool : pools) {
            REDAFastBufferPool_delete(pool);
        }
    }
    static REDAFastBufferPool *newPool(int32_t size)
    {
        const REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        return REDAFastBufferPool_new(size, 8, &property);
    }
    /* Buffers handed out and not yet returned. */
    static int32_t inUse(const REDAFastBufferPool *pool) { return pool->bufferCount - (pool->freeTop + 1); }
    int32_t buffersInUse()
    {
        return inUse(participant->userDataPool) + inUse(participant->propertyListPool) +
               inUse(participant->participantNamePool) + inUse(participant->transportInfoPool);
    }

    /* Creates the record, or refreshes its mutable data, as assertion does; liveliness is stamped. */
    bool assertRecord(const MIGRtpsGuidPrefix &prefix, const PRESRemoteParticipantProperty &property)
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        if (cursor == nullptr) {
            return false;
        }
        if (!REDACursor_lockTable(cursor, nullptr)) {
            REDACursor_finish(cursor);
            return false;
        }
        PRESRemoteParticipantRW *rw = nullptr;
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &prefix)) {
            rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        } else {
            PRESRemoteParticipantRO ro;
            memset(&ro, 0, sizeof(ro));
            PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(participant, &ro, &property);
            rw = (PRESRemoteParticipantRW *)REDACursor_assertAndModifyReadWriteArea(
                cursor, nullptr, nullptr, nullptr, &prefix, &ro, participant->recordEA);
            if (rw == nullptr) {
                PRESParticipant_finalizeRemoteParticipantRO(participant, &ro);
            } else {
                REDAInlineList_init(&rw->sampleHashes);
                rw->security = PRESRemoteParticipantSecurityState_g_released;
                rw->pendingSecurity = PRESRemoteParticipantSecurityState_g_released;
            }
        }
        if (rw == nullptr) {
            REDACursor_finish(cursor);
            return false;
        }
        rw->unregistered = 0;
        PRESParticipant_copyMutableRemoteParticipantPropertyToRW(participant, rw, &property);
        PRESParticipant_touchRemoteParticipantLiveliness(participant, rw, QEL_FALSE, QEL_FALSE);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return true;
    }
    bool hasRecord(const MIGRtpsGuidPrefix &prefix)
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &prefix);
        REDACursor_finish(cursor);
        return found;
    }
    /* A copy of the record's read-write area; false when there is no record. */
    bool readRW(const MIGRtpsGuidPrefix &prefix, PRESRemoteParticipantRW *rw)
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &prefix) &&
                           REDACursor_copyReadWriteArea(cursor, nullptr, rw, (int32_t)sizeof(*rw), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return found;
    }

    ManualClock clock{1000};
};

#endif
