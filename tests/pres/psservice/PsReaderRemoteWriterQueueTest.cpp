#include <gtest/gtest.h>

#include "pres/psservice/PsReaderFixture.h"

namespace {

TEST(PsReaderTime, NanosecondsBecomeABinaryFractionRoundedDown)
{
    const struct {
        uint32_t nanosec;
        uint32_t frac;
    } cases[] = {{0, 0}, {1, 4}, {500000000u, 0x7FFFFFFFu}, {250000000u, 0x3FFFFFFFu}, {999999999u, 0xFFFFFFFBu}};
    for (const auto &c : cases) {
        QELNtpTime time = {0, 0};
        PRESPsReader_toNtpTime(&time, 7, c.nanosec);
        EXPECT_EQ(7, time.sec);
        EXPECT_EQ(c.frac, time.frac) << c.nanosec;
    }
}

class PsReaderRemoteWriterQueueTest : public PsReaderFixture {
protected:
    QELBool inject(PRESPsReader *r, const MIGRtpsGuid &writer, uint8_t first, PRESPsReaderWriteTime stamp = {-1, 0})
    {
        char sample[16] = {};
        for (int i = 0; i < 12; ++i) {
            sample[i] = (char)(first + i);
        }
        const PRESPsReaderRemoteWriterSample in = {0, sample, stamp, {}};
        return PRESPsReader_addSampleToRemoteWriterQueue(&r->endpointEntity.head, &in, &writer, worker);
    }
    const MIGRtpsGuid writer = {{0x0A000001u, 2, 3}, 0x102u};
};

TEST_F(PsReaderRemoteWriterQueueTest, AQueueIsAddedFoundAndDeletedOnceAndAnUnknownOneIsReported)
{
    PRESPsReader *r = reader(0x104);
    ASSERT_NE(nullptr, r);
    PRESLocalEndpoint *endpoint = &r->endpointEntity.head;
    EXPECT_FALSE(PRESPsReader_remoteWriterQueueExists(endpoint, &writer, worker));
    PsServiceLogCapture log;
    EXPECT_EQ(0x20d1014, PRESPsReader_deleteRemoteWriterQueue(endpoint, &writer, worker));
    EXPECT_TRUE(log.contains("!get remote writer queue"));
    EXPECT_TRUE(PRESPsReader_deleteAllRemoteWriterQueues(endpoint, worker)) << "none to delete";

    ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(endpoint, &writer, nullptr, worker));
    EXPECT_TRUE(PRESPsReader_remoteWriterQueueExists(endpoint, &writer, worker));
    EXPECT_EQ(0x20d1000, PRESPsReader_deleteRemoteWriterQueue(endpoint, &writer, worker));
    EXPECT_FALSE(PRESPsReader_remoteWriterQueueExists(endpoint, &writer, worker));
    EXPECT_EQ(0x20d1014, PRESPsReader_deleteRemoteWriterQueue(endpoint, &writer, worker));

    /* A reader that is not enabled is not reached. */
    r->endpointEntity.state = 0;
    EXPECT_EQ(0x20d1001, PRESPsReader_deleteRemoteWriterQueue(endpoint, &writer, worker));
    EXPECT_FALSE(PRESPsReader_addRemoteWriterQueue(endpoint, &writer, nullptr, worker));
    r->endpointEntity.state = 1;
}

TEST_F(PsReaderRemoteWriterQueueTest, InjectedSamplesAreTakenAsTheWritersAndStampedWhenTheyHaveNoTime)
{
    PRESPsReader *r = reader(0x104);
    ASSERT_NE(nullptr, r);
    PRESLocalEndpoint *endpoint = &r->endpointEntity.head;
    PsServiceLogCapture log;
    EXPECT_FALSE(inject(r, writer, 1)) << "no queue for the writer yet";
    EXPECT_TRUE(log.contains("!get psRemoteWriterQueue"));
    EXPECT_EQ(0, r->endpointEntity.dataAvailable);

    ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(endpoint, &writer, nullptr, worker));
    ASSERT_TRUE(inject(r, writer, 1, {0, 0}));
    ASSERT_TRUE(inject(r, writer, 2, {12, 500000000u}));
    QELNtpTime before = {0, 0};
    clock->getTime(clock, &before);
    ASSERT_TRUE(inject(r, writer, 3));
    QELNtpTime after = {0, 0};
    clock->getTime(clock, &after);
    Loan loan;
    ASSERT_TRUE(take(r, loan));
    ASSERT_EQ(3, loan.sampleCount);
    /* The reception stamp is the sample's own time, or the time of the injection when it has none. */
    EXPECT_EQ(0, loan.infos[0]->receptionTimestamp.sec);
    EXPECT_EQ(0u, loan.infos[0]->receptionTimestamp.nanosec);
    EXPECT_EQ(12, loan.infos[1]->receptionTimestamp.sec);
    EXPECT_EQ(500000000u, loan.infos[1]->receptionTimestamp.nanosec);
    EXPECT_GE(loan.infos[2]->receptionTimestamp.sec, before.sec);
    EXPECT_LE(loan.infos[2]->receptionTimestamp.sec, after.sec);
    EXPECT_EQ(1, ((char *)loan.samples[0])[0]);
    EXPECT_EQ(2, ((char *)loan.samples[1])[0]);
    EXPECT_EQ(0, loan.infos[0]->sourceTimestamp.sec);
    EXPECT_EQ(0u, loan.infos[0]->sourceTimestamp.nanosec);
    EXPECT_EQ(12, loan.infos[1]->sourceTimestamp.sec);
    EXPECT_EQ(1, loan.infos[0]->validData);
    finish(r, loan);
    EXPECT_EQ(0x20d1000, PRESPsReader_deleteRemoteWriterQueue(endpoint, &writer, worker));
}

TEST_F(PsReaderRemoteWriterQueueTest, AKeyedReaderFilesInjectedSamplesUnderTheirInstancesAndDisposes)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    PRESLocalEndpoint *endpoint = &r->endpointEntity.head;
    PsServiceLogCapture log;
    EXPECT_FALSE(inject(r, writer, 1));
    EXPECT_TRUE(log.contains("!get cstRemoteWriterQueue"));
    ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(endpoint, &writer, nullptr, worker));
    ASSERT_TRUE(inject(r, writer, 1));
    ASSERT_TRUE(inject(r, writer, 2));
    const PRESPsReaderRemoteWriterSample dispose = {PRES_PS_READER_ADD_SAMPLE_DISPOSE, nullptr, {-1, 0}, handleOf(2)};
    ASSERT_TRUE(PRESPsReader_addSampleToRemoteWriterQueue(endpoint, &dispose, &writer, worker));
    Loan loan;
    ASSERT_TRUE(take(r, loan));
    ASSERT_EQ(3, loan.sampleCount);
    EXPECT_EQ(0, memcmp(loan.infos[0]->instanceHandle.value, handleOf(1).value, 12));
    EXPECT_EQ(0, memcmp(loan.infos[1]->instanceHandle.value, handleOf(2).value, 12));
    EXPECT_EQ(0, memcmp(loan.infos[2]->instanceHandle.value, handleOf(2).value, 12));
    EXPECT_EQ(1, loan.infos[0]->instanceState) << "ALIVE";
    EXPECT_EQ(2, loan.infos[2]->instanceState) << "NOT_ALIVE_DISPOSED";
    EXPECT_EQ(1, loan.infos[1]->validData);
    EXPECT_EQ(0, loan.infos[2]->validData);
    finish(r, loan);
    EXPECT_TRUE(PRESPsReader_deleteAllRemoteWriterQueues(endpoint, worker));
    EXPECT_FALSE(PRESPsReader_remoteWriterQueueExists(endpoint, &writer, worker));
}

TEST_F(PsReaderRemoteWriterQueueTest, TheLastWritersQueueGoingLeavesTheInstanceWithoutWriters)
{
    PRESPsReader *r = reader(0x104);
    ASSERT_NE(nullptr, r);
    PRESLocalEndpoint *endpoint = &r->endpointEntity.head;
    ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(endpoint, &writer, nullptr, worker));
    ASSERT_TRUE(inject(r, writer, 1));
    ASSERT_EQ(0x20d1000, PRESPsReader_deleteRemoteWriterQueue(endpoint, &writer, worker));
    Loan loan;
    ASSERT_TRUE(take(r, loan));
    ASSERT_GE(loan.infoCount, 1);
    EXPECT_EQ(4, loan.infos[loan.infoCount - 1]->instanceState) << "NOT_ALIVE_NO_WRITERS";
    finish(r, loan);
}

} // namespace
