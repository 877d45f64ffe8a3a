#include <gtest/gtest.h>
#include <stdlib.h>

#include "commend/Commend.h"
#include "event/JobDispatcher.h"
#include "event/PassiveGenerator.h"
#include "log/Log.h"
#include "osapi/MonotonicClock.h"
#include "pres/participant/FlowControllerFixture.h"
#include "pres/participant/ParticipantFixture.h"
#include "pres/participant/SecurityPeerTest.h"
#include "support/FailingHeap.h"

namespace {

/* Tells how many allocations a sweep reached, in a full run. */
void ParticipantAllocationFailure_note(const char *what, uint64_t reached)
{
    if (getenv("QEL_ALLOCFAIL_FULL") != nullptr) {
        printf("%s: %llu failures reached\n", what, (unsigned long long)reached);
    }
}

int ParticipantAllocationFailure_dropLine(const char *)
{
    return 0;
}

/* The logger is silenced for a sweep (QEL_ALLOCFAIL_LOG keeps it). */
struct ParticipantAllocationFailureQuiet {
    ParticipantAllocationFailureQuiet()
    {
        if (getenv("QEL_ALLOCFAIL_LOG") == nullptr) {
            QELLog_setPrintFunction(ParticipantAllocationFailure_dropLine);
        }
    }
    ~ParticipantAllocationFailureQuiet() { QELLog_setPrintFunction(nullptr); }
};

/* Types, topics and content-filtered topics on a participant's tables. */
class ParticipantAllocationFailureTopicTest : public ContentFilterTablesFixture {
protected:
    void SetUp() override
    {
        ContentFilterTablesFixture::SetUp();
        ASSERT_TRUE(PRESParticipant_registerDefaultContentFilterType(participant, worker));
        memset(&plugin, 0, sizeof(plugin));
        application = REDAWorkerFactory_createWorker(factory, "application");
        ASSERT_NE(nullptr, application);
    }
    void TearDown() override
    {
        if (application != nullptr) {
            REDAWorkerFactory_destroyWorker(factory, application);
        }
        ContentFilterTablesFixture::TearDown();
    }
    int32_t topicRecords()
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, application);
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }
    PRESTopic *createTopic()
    {
        int32_t status = 0;
        return PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, nullptr, nullptr, 0,
                                           application);
    }

    PRESTypePlugin plugin;
    /*
     * The sweeps' operations run on an application thread's worker, not on the one that made the tables (which has
     * every cursor already): this one makes its cursors on first use, allocations a failure may meet.
     */
    REDAWorker *application = nullptr;
};

/* A participant without security that discovers peers as discovery does. */
class ParticipantAllocationFailureRemoteTest : public SecurityPeerTest {
protected:
    void SetUp() override
    {
        SecurityPeerTest::SetUp();
        local->participant->property.securityEnabled = 0;
        initializeAnnouncement(&announced, false);
        announced.metatrafficUnicastLocators.count = 1;
        announced.metatrafficUnicastLocators.locator[0].kind = 1;
        announced.metatrafficUnicastLocators.locator[0].port = 7410;
        announced.leaseDuration = {30, 0u};
    }
    MIGRtpsGuid peer(int32_t i) const { return {{0xE1, 0xE2, 0xE3 + (uint32_t)i}, 0x1C1u}; }
    bool assertPeer(int32_t i, int32_t *status)
    {
        PRESRemoteParticipantProperty out;
        const MIGRtpsGuid guid = peer(i);
        return PRESParticipant_assertRemoteParticipant(local->participant, status, &out, nullptr, nullptr, nullptr,
                                                       nullptr, &announced, &guid, &announced, worker) != 0;
    }
    bool removePeer(int32_t i)
    {
        const MIGRtpsGuid guid = peer(i);
        int32_t status = 0;
        return PRESParticipant_removeRemoteParticipant(local->participant, &status, &guid.prefix, worker) != 0;
    }
    bool known(int32_t i)
    {
        PRESRemoteParticipantRW rw;
        return local->readRW(peer(i).prefix, &rw);
    }
    int32_t records()
    {
        REDACursor *cursor =
            PRESParticipant_startCursorI(local->participant, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }

    PRESRemoteParticipantProperty announced;
};

/* Flow controllers on a participant's tables, their buckets in a real job dispatcher behind a facade head. */
class ParticipantAllocationFailureFlowControllerTest : public FlowControllerFixture {
protected:
    void SetUp() override
    {
        FlowControllerFixture::SetUp();
        application = REDAWorkerFactory_createWorker(factory, "application");
        ASSERT_NE(nullptr, application);
    }
    void TearDown() override
    {
        if (application != nullptr) {
            REDAWorkerFactory_destroyWorker(factory, application);
        }
        FlowControllerFixture::TearDown();
    }
    int32_t records(int32_t slot)
    {
        REDACursor *cursor = PRESParticipant_startCursorI(participant, slot, worker);
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }

    REDAWorker *application = nullptr;
};

const int32_t kParticipantAllocationFailurePeers = 10; /* beyond the table's first growth */

} // namespace

TEST_F(ParticipantAllocationFailureTopicTest, ATypeAndATopicAreRegisteredWholeOrNotAtAll)
{
    ParticipantAllocationFailureQuiet quiet;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            int32_t status = 0;
            bool registered;
            PRESTopic *topic = nullptr;
            bool enabled = false;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                registered =
                    PRESParticipant_registerType(participant, &status, &plugin, "T", nullptr, application) != 0;
                if (registered) {
                    topic = createTopic();
                }
                if (topic != nullptr) {
                    enabled = PRESTopic_enable(topic, &status, application) != 0;
                }
                fired = scope.end();
            }
            if (!registered) {
                EXPECT_EQ(nullptr, PRESParticipant_lookupTypePlugin(participant, "T", application)) << "k " << k;
                EXPECT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "T", nullptr, application))
                    << "k " << k;
            }
            if (topic == nullptr) {
                EXPECT_EQ(0, topicRecords()) << "k " << k;
                topic = createTopic();
                EXPECT_NE(nullptr, topic) << "k " << k;
            }
            if (topic != nullptr && !enabled) {
                EXPECT_TRUE(PRESTopic_enable(topic, &status, application)) << "k " << k;
            }
            if (topic != nullptr) {
                EXPECT_TRUE(PRESParticipant_destroyTopic(participant, &status, topic, application)) << "k " << k;
            }
            EXPECT_EQ(0, topicRecords()) << "k " << k;
            EXPECT_TRUE(PRESParticipant_unregisterAllTypes(participant, &status, application)) << "k " << k;
            EXPECT_EQ(nullptr, PRESParticipant_lookupTypePlugin(participant, "T", application)) << "k " << k;
            return fired;
        });
    }
    ParticipantAllocationFailure_note("type and topic", reached);
    EXPECT_GT(reached, 0u);
}

TEST_F(ParticipantAllocationFailureTopicTest, AContentFilteredTopicIsMadeWholeOrNotAtAll)
{
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "T", nullptr, application));
    PRESTopic *related = createTopic();
    ASSERT_NE(nullptr, related);
    ParticipantAllocationFailureQuiet quiet;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            /* the parameter block is the participant's from the call on, made or not */
            void *block = parameters("5");
            PRESContentFilteredTopic *made;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                made = PRESParticipant_createContentFilteredTopic(participant, &status, "cf", related, "x > %0", block,
                                                                  1, "QELSQLFILTER", nullptr, application);
                fired = scope.end();
            }
            if (made == nullptr) {
                EXPECT_EQ(0, endpointCount(related)) << "k " << k;
                made = PRESParticipant_createContentFilteredTopic(participant, &status, "cf", related, "x > %0",
                                                                  parameters("5"), 1, "QELSQLFILTER", nullptr,
                                                                  application);
                EXPECT_NE(nullptr, made) << "k " << k << " status " << std::hex << status;
            }
            if (made != nullptr) {
                EXPECT_TRUE(PRESParticipant_destroyContentFilteredTopic(participant, &status, made, application))
                    << "k " << k;
            }
            /* the related topic goes: nothing counts on it any more */
            EXPECT_EQ(0, endpointCount(related)) << "k " << k;
            return fired;
        });
    }
    ParticipantAllocationFailure_note("content-filtered topic", reached);
    EXPECT_GT(reached, 0u);
    EXPECT_TRUE(PRESParticipant_destroyTopic(participant, &status, related, application));
}

/*
 * Peers announced one after the other, their table growing on the way: each one is recorded whole or not at all,
 * and removed again; a failed one is then announced unarmed.
 */
TEST_F(ParticipantAllocationFailureRemoteTest, RemoteParticipantsAreAssertedWholeOrNotAtAll)
{
    ParticipantAllocationFailureQuiet quiet;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            bool asserted[kParticipantAllocationFailurePeers] = {};
            int32_t status = 0;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                for (int32_t i = 0; i < kParticipantAllocationFailurePeers; ++i) {
                    asserted[i] = assertPeer(i, &status);
                }
                fired = scope.end();
            }
            for (int32_t i = 0; i < kParticipantAllocationFailurePeers; ++i) {
                if (asserted[i]) {
                    EXPECT_TRUE(known(i)) << "k " << k << " i " << i;
                }
                EXPECT_TRUE(assertPeer(i, &status)) << "k " << k << " i " << i << " status " << std::hex << status;
                EXPECT_TRUE(known(i)) << "k " << k << " i " << i;
            }
            for (int32_t i = 0; i < kParticipantAllocationFailurePeers; ++i) {
                EXPECT_TRUE(removePeer(i)) << "k " << k << " i " << i;
            }
            EXPECT_EQ(0, records()) << "k " << k;
            return fired;
        });
    }
    ParticipantAllocationFailure_note("remote participants", reached);
    EXPECT_GT(reached, 0u);
}

/*
 * More flow controllers than their table first holds, so that its growth meets a failure too: each one is made
 * whole or not at all, and all of them are destroyed again, their names and buckets with them.
 */
TEST_F(ParticipantAllocationFailureFlowControllerTest, FlowControllersAreMadeWholeOrNotAtAll)
{
    const char *const names[] = {"fc0", "fc1", "fc2", "fc3", "fc4", "fc5"};
    ParticipantAllocationFailureQuiet quiet;
    uint64_t reached = 0;
    for (bool exhausted : {false, true}) {
        reached += FailingHeap_sweep([&](uint64_t k) {
            PRESFlowController *made[6] = {};
            int32_t status = 0;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                for (int32_t i = 0; i < 6; ++i) {
                    made[i] =
                        PRESParticipant_createFlowController(participant, &status, names[i], 0, nullptr, application);
                }
                fired = scope.end();
            }
            for (int32_t i = 0; i < 6; ++i) {
                EXPECT_EQ(made[i], PRESParticipant_lookupFlowController(participant, &status, names[i], application))
                    << "k " << k << " i " << i;
                if (made[i] == nullptr) {
                    made[i] =
                        PRESParticipant_createFlowController(participant, &status, names[i], 0, nullptr, application);
                    EXPECT_NE(nullptr, made[i]) << "k " << k << " i " << i << " status " << std::hex << status;
                }
            }
            EXPECT_TRUE(PRESParticipant_destroyUserFlowControllers(participant, application)) << "k " << k;
            EXPECT_EQ(0, records(PRES_PARTICIPANT_CURSOR_FLOW_CONTROLLER)) << "k " << k;
            EXPECT_EQ(0, records(PRES_PARTICIPANT_CURSOR_STRING)) << "k " << k;
            return fired;
        });
    }
    ParticipantAllocationFailure_note("flow controllers", reached);
    EXPECT_GT(reached, 0u);
}
