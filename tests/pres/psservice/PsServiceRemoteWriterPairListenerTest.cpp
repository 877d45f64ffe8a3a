#include "pres/psservice/PsQosTable.h"
#include "pres/psservice/PsServiceContentFilter.h"
#include "pres/psservice/PsServiceMatchFixture.h"
#include "pres/psservice/PsServiceModifyMatch.h"
#include "pres/psservice/PsServiceRemote.h"

namespace {

/* What the service's status listener heard: "new" or "deleted", the local and the remote object ids. */
std::vector<std::string> &psPairEvents()
{
    static std::vector<std::string> events;
    return events;
}

void psPairRecord(const char *what, const MIGRtpsGuid *local, const MIGRtpsGuid *remote)
{
    char text[64];
    snprintf(text, sizeof(text), "%s %x %x", what, local->objectId, remote->objectId);
    psPairEvents().push_back(text);
}

void psPairNew(void *, const MIGRtpsGuid *local, const MIGRtpsGuid *remote, REDAWorker *)
{
    psPairRecord("new", local, remote);
}

void psPairDeleted(void *, const MIGRtpsGuid *local, const MIGRtpsGuid *remote, REDAWorker *)
{
    psPairRecord("deleted", local, remote);
}

QELBool psPairRemoveRemoteWriter(COMMENDReaderService *, uint32_t, const void *, REDAWorker *)
{
    return QEL_TRUE;
}

/* Local readers and one remote writer whose pairs are made, ended, restored and removed, with a status listener. */
class PsServiceRemoteWriterPairListenerTest : public PsServiceMatchFixture {
protected:
    void SetUp() override
    {
        PsServiceMatchFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (PsMatchFakeReaderService *r : {&ber, &srr, &anonr}) {
            r->base.removeRemoteWriter = psPairRemoveRemoteWriter;
        }
        const PRESPsServiceStatusListener listener = {nullptr, nullptr, nullptr, psPairNew, psPairDeleted};
        PRESPsService_setStatusListener(service, &listener, worker);
        psPairEvents().clear();
        remote = ownGuid(0x202);
    }
    PRESPsReader *linked(uint32_t readerId)
    {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        PRESPsReader *r = addReader(readerId, true, 0, &reference);
        EXPECT_TRUE(PRESPsService_linkToRemoteWriter(service, &reference, worker));
        return r;
    }
    QELBool modify() { return modifyRemoteWriter(writerRef); }
    PRESPsServiceRemoteWriterRO *writerRO() { return remoteWriterRO(remote); }
    std::vector<std::string> takeEvents()
    {
        std::vector<std::string> out;
        out.swap(psPairEvents());
        return out;
    }

    MIGRtpsGuid remote = {};
    REDAWeakReference writerRef = REDA_WEAK_REFERENCE_INITIALIZER;
};

/*
 * A user reader's pair with a two-session writer is told once per change of its outcome (whatever the sessions),
 * with the reader's and the writer's own guids.
 */
TEST_F(PsServiceRemoteWriterPairListenerTest, EachChangeOfAUserPairsOutcomeIsToldOnce)
{
    writerRef = addRemoteWriter(remote, true, 2);
    PRESPsReader *r = linked(0x107);
    ASSERT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"new 107 202"}), takeEvents());

    /* Unchanged: nothing to tell. */
    ASSERT_TRUE(modify());
    EXPECT_TRUE(takeEvents().empty());

    /* The reader no longer hears the writer directly: the pair ends. */
    r->qos.durability = {2, 0};
    writerRO()->productVersion.major = 6;
    ASSERT_TRUE(modify());
    ASSERT_EQ(0, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"deleted 107 202"}), takeEvents());
    ASSERT_TRUE(modify());
    EXPECT_TRUE(takeEvents().empty()) << "an ended pair is not ended again";

    r->qos.durability = {0, 0};
    ASSERT_TRUE(modify());
    ASSERT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"new 107 202"}), takeEvents());

    const QELNtpTime now = {11, 0};
    ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &remote, &now, 2, worker));
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"deleted 107 202"}), takeEvents());
}

/* A reader that is no longer enabled is passed over by the writer's change; the readers after it are not. */
TEST_F(PsServiceRemoteWriterPairListenerTest, AWriterChangePassesOverADisabledReaderAndReachesTheNextOne)
{
    writerRef = addRemoteWriter(remote, true, 1);
    PRESPsReader *first = linked(0x107);
    PRESPsReader *second = linked(0x207);
    ASSERT_EQ(1, first->subscriptionMatched.currentCount);
    ASSERT_EQ(1, second->subscriptionMatched.currentCount);
    takeEvents();
    first->endpointEntity.state = 2;
    writerRO()->reliable = 0; /* both readers are reliable: incompatible */
    ASSERT_TRUE(modify());
    EXPECT_EQ((std::vector<std::string>{"deleted 207 202"}), takeEvents());
    EXPECT_EQ(0, second->subscriptionMatched.currentCount);
    EXPECT_EQ(1, second->requestedIncompatibleQos.totalCount);
    EXPECT_EQ(1, first->subscriptionMatched.currentCount) << "a disabled reader keeps what it had";
    EXPECT_EQ(0, first->requestedIncompatibleQos.totalCount);
    PRESPsServiceMatchRW rw;
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x107, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_ACTIVE, rw.state);
    ASSERT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, remote, 0x207, &rw));
    EXPECT_EQ(PRES_PS_SERVICE_MATCH_STATE_UNLINKED, rw.state);
    first->endpointEntity.state = 1;
}

/*
 * A content-filtered reader and a writer with one filter per channel: when the reader's expression moves from one
 * channel's filter to the other's, the records swap their links but the pair stays matched and nothing is told;
 * the writer's removal then tells the end once and gives back the service's count.
 */
TEST_F(PsServiceRemoteWriterPairListenerTest, AReaderFilterMovingBetweenChannelsKeepsThePairMatched)
{
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsReader *r = addReader(0x107, true, 0, &reference);
    PRESPsReaderContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    char className[] = "DDSSQL";
    char above[] = "x > 5";
    char below[] = "x < 2";
    filter.property.filterClassName = className;
    filter.property.filterExpression = above;
    r->contentFilterPolicy = &filter;
    writerRef = addRemoteWriter(remote, true, 2);
    const auto setFilters = [&](bool on) { setTwoFilteredChannels(remote, on, className); };
    const auto states = [&]() {
        std::vector<int32_t> out;
        for (int32_t e = 0; e < 2; ++e) {
            MIGRtpsGuid session = remote;
            session.objectId += 256u * (uint32_t)e;
            PRESPsServiceMatchRW rw;
            EXPECT_TRUE(match(PRES_PS_SERVICE_TABLE_READER_MATCHING, session, 0x107, &rw));
            out.push_back(rw.state);
        }
        return out;
    };
    const int32_t active = PRES_PS_SERVICE_MATCH_STATE_ACTIVE;
    const int32_t unlinked = PRES_PS_SERVICE_MATCH_STATE_UNLINKED;
    setFilters(true);
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &reference, worker));
    ASSERT_EQ((std::vector<int32_t>{active, unlinked}), states());
    ASSERT_EQ(1, r->subscriptionMatched.currentCount);
    ASSERT_EQ(1, service->readerMatchCount);
    takeEvents();

    filter.property.filterExpression = below;
    ASSERT_TRUE(modify());
    EXPECT_EQ((std::vector<int32_t>{unlinked, active}), states());
    EXPECT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_EQ(1, r->subscriptionMatched.totalCount) << "the pair never ended";
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(1, remoteWriter(remote).matchedReaderCount);
    EXPECT_EQ(1, activeCount(remote));

    const QELNtpTime now = {11, 0};
    ASSERT_TRUE(PRESPsService_removeRemoteWriterInRrwTable(service, &remote, &now, 2, worker));
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"deleted 107 202"}), takeEvents());
    EXPECT_EQ(0, service->readerMatchCount);
    /* The writer's record and the reader keep nothing of the test's storage. */
    setFilters(false);
    r->contentFilterPolicy = nullptr;
}

/* The reader's own change (here its partition) that ends and then restores the pair is told the same way. */
TEST_F(PsServiceRemoteWriterPairListenerTest, AReadersOwnChangeTellsTheEndAndTheReturnOfItsPair)
{
    writerRef = addRemoteWriter(remote, true, 2);
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESPsReader *r = addReader(0x107, true, 0, &reference);
    ASSERT_TRUE(PRESPsService_linkToRemoteWriter(service, &reference, worker));
    ASSERT_EQ((std::vector<std::string>{"new 107 202"}), takeEvents());
    const auto changeTo = [&](const char *name) {
        if (r->head.partition.manager != nullptr) {
            PRESPsQosTable_removePartition(service, &r->head.partition, worker);
            r->head.partition = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
        }
        if (name != nullptr) {
            char text[16];
            snprintf(text, sizeof(text), "%s", name);
            const PRESPartitionQosPolicy partition = {2, 1, text};
            ASSERT_TRUE(PRESPsQosPolicy_addPartition(service, nullptr, &r->head.partition, &partition, worker));
        }
        const PRESPsServiceLinkEventData data = {reference, 0x107};
        const QELNtpTime now = {5, 0};
        ASSERT_TRUE(PRESPsService_modifyLocalReaderInRrwTable(service, &data, &now, worker));
    };
    changeTo("B");
    EXPECT_EQ(0, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"deleted 107 202"}), takeEvents());
    changeTo(nullptr);
    EXPECT_EQ(1, r->subscriptionMatched.currentCount);
    EXPECT_EQ((std::vector<std::string>{"new 107 202"}), takeEvents());
    changeTo(nullptr);
    EXPECT_TRUE(takeEvents().empty()) << "an unchanged pair is not told again";
}

} // namespace
