#include <gtest/gtest.h>
#include <stdlib.h>

#include "log/Log.h"
#include "pres/psservice/PsServiceEventQueue.h"
#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "support/FailingHeap.h"

namespace {

/* Tells how many allocations a sweep reached, in a full run. */
void PsServiceFilterAllocationFailure_note(const char *what, uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", what, (unsigned long long)reached);
    }
}

int PsServiceFilterAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* The programs the reader's filter class compiled and not yet finalized. */
int g_psServiceFilterAllocationFailurePrograms = 0;

DDS_Long PsServiceFilterAllocationFailure_compile(void *, void *, const char *, const char *const *, DDS_Long,
                                                  DDS_TypeCode *, const char *, void *, DDS_Long *error,
                                                  void **compiled)
{
    *error = 0;
    *compiled = new int(0);
    ++g_psServiceFilterAllocationFailurePrograms;
    return 0;
}

void PsServiceFilterAllocationFailure_finalize(void *, void *compiled)
{
    delete (int *)compiled;
    --g_psServiceFilterAllocationFailurePrograms;
}

/*
 * A service over UDPv4 loopback (the loopback fixture) whose writer matches a remote reader of this participant
 * that filters by content: its matching events run as the event thread would run them.
 */
class PsServiceFilterAllocationFailureTest : public PsServiceLoopbackFixture {
protected:
    void SetUp() override
    {
        PsServiceLoopbackFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        queue.base.postEvent = PsModelEventQueue::post;
        queue.service = service;
        savedGenerator = service->facade->eventGenerator;
        service->facade->eventGenerator = &queue.base;
        PRESContentFilterType type = {};
        type.compile = PsServiceFilterAllocationFailure_compile;
        type.finalize = PsServiceFilterAllocationFailure_finalize;
        int32_t reason = 0;
        ASSERT_TRUE(PRESParticipant_registerContentFilterType(participant, &reason, "DDSSQL", &type, 0, worker));
        g_psServiceFilterAllocationFailurePrograms = 0;
        if (getenv("QEL_ALLOCFAIL_LOG") == nullptr) {
            QELLog_setPrintFunction(PsServiceFilterAllocationFailure_dropLine);
        }
    }
    void TearDown() override
    {
        if (savedGenerator != nullptr) {
            runEvents();
            service->facade->eventGenerator = savedGenerator;
        }
        QELLog_setPrintFunction(nullptr);
        PsServiceLoopbackFixture::TearDown();
    }
    void runEvents()
    {
        for (int guard = 0; !queue.posts.empty() && guard < 1000; ++guard) {
            PsModelEventQueue::Post p = queue.posts.front();
            queue.posts.pop_front();
            QELNtpTime time = {0, 0};
            QELNtpTime snooze = {0, 0};
            const QELNtpTime now = {1, 0};
            p.listener->onEvent(p.listener, &time, &snooze, &now, &now, &now, p.storage, worker);
        }
    }
    /* The remote reader, filtering with "x > bound" (no filter for a negative bound), and the events it posts. */
    bool assertFilteringReader(int32_t bound, int32_t *reason)
    {
        char bytes[64];
        const int length =
            snprintf(bytes, sizeof(bytes), "cf%cSquare%cDDSSQL%cx > %d", '\0', '\0', '\0', (int)bound) + 1;
        PRESPsRemoteReaderProperty remote;
        memset(&remote, 0, sizeof(remote));
        fillCommon(remote.parameters, readerPort);
        if (bound >= 0) {
            remote.parameters.content_filter_property = {length,     length,     bytes,          bytes, bytes + 3,
                                                         bytes + 10, bytes + 17, bytes + length, 0};
        }
        const MIGRtpsGuid guid = {participant->guid.prefix, readerId()};
        const bool asserted = PRESPsService_assertRemoteEndpoint(service, reason, &guid, &remote, QEL_FALSE, worker);
        runEvents();
        return asserted;
    }
    bool matchedReader()
    {
        const MIGRtpsGuid remote = {participant->guid.prefix, readerId()};
        REDACursor *cursor = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, 1, worker);
        PRESPsServiceMatchKey key = {};
        memcpy(key.remoteGuid, &remote, sizeof(key.remoteGuid));
        key.localObjectId = writerId();
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &key) != 0;
        REDACursor_finish(cursor);
        return found;
    }
    bool removeReader()
    {
        const MIGRtpsGuid guid = {participant->guid.prefix, readerId()};
        int32_t status = 0;
        const bool removed = PRESPsService_removeRemoteEndpoint(&service->table, &status, &guid, worker) != 0;
        runEvents();
        return removed;
    }

    PsModelEventQueue queue;
    QELEventGenerator *savedGenerator = nullptr;
};

} // namespace

/*
 * A matched remote reader whose filter changes, as its new announcement tells: the writer compiles the new filter
 * in place of the old one, or keeps the old one, or drops the reader's filter; it never holds more than the one
 * program of the reader, and the reader stays matched. The change unarmed then takes, and the reader's removal
 * gives its program back.
 */
TEST_F(PsServiceFilterAllocationFailureTest, AChangedRemoteReaderFilterReplacesTheOldOneOrLeavesIt)
{
    PRESPsWriter *writer = enabledWriter(writerId(), reliable);
    ASSERT_NE(nullptr, writer);
    int32_t reason = 0;
    ASSERT_TRUE(assertFilteringReader(1, &reason));
    ASSERT_TRUE(matchedReader());
    ASSERT_EQ(1, g_psServiceFilterAllocationFailurePrograms);
    int32_t bound = 1;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            ++bound;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                assertFilteringReader(bound, &reason);
                fired = scope.end();
            }
            EXPECT_LE(g_psServiceFilterAllocationFailurePrograms, 1) << "k " << k;
            EXPECT_TRUE(matchedReader()) << "k " << k;
            ++bound;
            EXPECT_TRUE(assertFilteringReader(bound, &reason)) << "k " << k << " reason " << std::hex << reason;
            EXPECT_TRUE(matchedReader()) << "k " << k;
            EXPECT_EQ(1, g_psServiceFilterAllocationFailurePrograms) << "k " << k;
            return fired;
        });
    }
    PsServiceFilterAllocationFailure_note("remote reader filter change", reached);
    EXPECT_GT(reached, 0u);
    /* the filter taken away, then the reader */
    EXPECT_TRUE(assertFilteringReader(-1, &reason));
    EXPECT_EQ(0, g_psServiceFilterAllocationFailurePrograms);
    EXPECT_TRUE(assertFilteringReader(7, &reason));
    EXPECT_EQ(1, g_psServiceFilterAllocationFailurePrograms);
    EXPECT_TRUE(removeReader());
    EXPECT_FALSE(matchedReader());
    EXPECT_EQ(0, g_psServiceFilterAllocationFailurePrograms);
}
