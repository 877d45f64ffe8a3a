#include "pres/psservice/PsServiceCompatibility.h"
#include "pres/psservice/PsServiceRemoteEndpointFixture.h"

namespace {

/* Topic types of the participant stand for the local and the remote side; neither has a TypeObject. */
class PsServiceMatchTopicsTest : public PsServiceRemoteEndpointFixture {
protected:
    REDAWeakReference pair(const char *topic, const char *type)
    {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        int32_t status = 0;
        EXPECT_TRUE(PRESParticipant_addRemoteTopicType(participant, &status, &reference, topic, type, worker));
        return reference;
    }
    QELBool match(const REDAWeakReference &local, const REDAWeakReference &remote, bool force)
    {
        PRESPsServiceRemoteReaderRO ro;
        memset(&ro, 0, sizeof(ro));
        ro.topicType = remote;
        PRESTypeConsistencyEnforcementQosPolicy consistency;
        memset(&consistency, 0, sizeof(consistency));
        consistency.force_type_validation = force ? 1 : 0;
        const REDAWeakReference none = {nullptr, -1, 0};
        const QELCdrTypeObjectAssignabilityProperty options = {};
        return PRESPsService_matchTopics(&none, &none, nullptr, service, &ro, &local, &consistency, &options, QEL_FALSE,
                                         0, worker);
    }
};

TEST_F(PsServiceMatchTopicsTest, WithoutTypeObjectsTheTypeNamesDecide)
{
    const REDAWeakReference local = pair("T", "A");
    const REDAWeakReference same = pair("T", "A");
    const REDAWeakReference other = pair("T", "B");
    PsServiceLogCapture log;
    EXPECT_TRUE(match(local, same, false));
    EXPECT_EQ("", log.output());
    EXPECT_FALSE(match(local, other, false));
    EXPECT_TRUE(log.contains("type names for topic 'T' do not match ('A', 'B') and type information is not "
                             "available"))
        << log.output();
    log.clear();
    EXPECT_FALSE(match(local, same, true));
    EXPECT_TRUE(log.contains("reader for topic 'T', local type name 'A', and remote type name 'A' has "
                             "force_type_validation set to true"))
        << log.output();
}

TEST_F(PsServiceMatchTopicsTest, TheWarningIsPrintedOnlyWithWarningsEnabled)
{
    const REDAWeakReference local = pair("T", "A");
    const REDAWeakReference other = pair("T", "B");
    {
        ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false, QEL_LOG_VERBOSITY_ERROR> log;
        EXPECT_FALSE(match(local, other, false));
        EXPECT_EQ("", log.output());
    }
    /* A topic type that is gone: the names cannot be had, and that is said instead. */
    const REDAWeakReference gone = {local.manager, local.slot, local.epoch + 1};
    PsServiceLogCapture log;
    EXPECT_FALSE(match(gone, other, false));
    EXPECT_TRUE(log.contains("!get topic name and local type name")) << log.output();
}

} // namespace
