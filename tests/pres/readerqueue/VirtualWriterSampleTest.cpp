#include <gtest/gtest.h>

#include <string>

#include "mig/WriterInfo.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

/* One copy of virtual sample sn from physical writer id; the copy is an opaque word. */
PRESReaderQueueVirtualSample *VirtualSampleTest_add(PRESReaderQueueVirtualWriter *writer, uint32_t physicalId,
                                                    int64_t sn, int32_t *reason = nullptr, QELBool *existed = nullptr,
                                                    int32_t reliability = PRES_READER_QUEUE_RELIABILITY_RELIABLE)
{
    MIGRtpsGuid guid = VirtualWriterFixture_guid(physicalId, 0xEEu);
    REDASequenceNumber value = VirtualWriterFixture_sn(sn);
    void *copy = reinterpret_cast<void *>(static_cast<uintptr_t>(0x1000u + physicalId));
    return PRESReaderQueueVirtualWriter_assertVirtualSample(writer, reason, existed, nullptr, nullptr, &value, copy,
                                                            &guid, nullptr, nullptr, reliability, nullptr, nullptr,
                                                            reinterpret_cast<void *>(1));
}

TEST(PRESReaderQueueVirtualWriter, OneVirtualSampleKeepsEveryPhysicalCopyUpToTheMaximum)
{
    VirtualWriterListHolder holder(VirtualWriterFixture_property());
    PRESReaderQueueVirtualWriter *writer = holder.writer(1);
    ASSERT_NE(nullptr, writer);
    QELBool existed = QEL_TRUE;
    PRESReaderQueueVirtualSample *sample = VirtualSampleTest_add(writer, 1, 4, nullptr, &existed);
    ASSERT_NE(nullptr, sample);
    EXPECT_FALSE(existed);
    EXPECT_EQ(sample, VirtualSampleTest_add(writer, 2, 4, nullptr, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(2, sample->physicalSampleCount);
    EXPECT_EQ(1, writer->virtualSamples.nodeCount);
    EXPECT_EQ(2, writer->physicalWriters.nodeCount);
    for (uint32_t id = 3; id <= 5; ++id) {
        ASSERT_EQ(sample, VirtualSampleTest_add(writer, id, 4));
    }
    ReaderQueueLog log;
    int32_t reason = 0;
    EXPECT_EQ(nullptr, VirtualSampleTest_add(writer, 6, 4, &reason));
    EXPECT_EQ(PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES, reason);
    EXPECT_NE(std::string::npos, log.output().find("!add physical sample")) << log.output();
    EXPECT_EQ(5, sample->physicalSampleCount);
    EXPECT_EQ(reinterpret_cast<void *>(0x1005u), sample->physicalSamples[4]);
    PRESReaderQueueVirtualWriter_removeVirtualSample(writer, sample);
    EXPECT_EQ(0, writer->virtualSamples.nodeCount);
}

/* Writer with last committed 10, physical writer 1 reliable, the data wait finite so availability is computed. */
struct CommitOrderCase {
    const char *what;
    int64_t sn;
    int64_t received; /* R of physical writer 2 after the sample arrives */
    int64_t announced;
    bool bestEffort;
    bool committable;
};

TEST(PRESReaderQueueVirtualWriter, CommitsInVirtualOrderAndWaitsForAnnouncedGaps)
{
    const CommitOrderCase cases[] = {
        {"the next one", 11, 0, 0, false, true},
        {"an old copy", 7, 0, 0, false, true},
        {"gap still announced", 13, 11, 15, false, false},
        {"gap nobody will fill, all best effort", 13, 12, 12, true, true},
        {"gap delivered past by a reliable writer, sample not available", 13, 12, 12, false, false},
    };
    for (const auto &row : cases) {
        PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
        property.dataAvailabilityWaitingTime = {QEL_NTP_TIME_SEC_MAX, 0};
        VirtualWriterListHolder holder(property);
        PRESReaderQueueVirtualWriter *writer = holder.writer(1);
        ASSERT_NE(nullptr, writer) << row.what;
        writer->lastCommittedVirtualSn = VirtualWriterFixture_sn(10);
        int32_t reliability =
            row.bestEffort ? PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT : PRES_READER_QUEUE_RELIABILITY_RELIABLE;
        PRESReaderQueueVirtualSample *sample = VirtualSampleTest_add(writer, 2, row.sn, nullptr, nullptr, reliability);
        ASSERT_NE(nullptr, sample) << row.what;
        if (row.received != 0) {
            MIGRtpsGuid guid = VirtualWriterFixture_guid(2, 0xEEu);
            PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_findPhysicalWriter(writer, &guid);
            ASSERT_NE(nullptr, physical);
            physical->receivedVirtualSn = VirtualWriterFixture_sn(row.received);
            physical->announcedVirtualSn = VirtualWriterFixture_sn(row.announced);
        }
        EXPECT_EQ(row.committable ? sample : nullptr,
                  PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(writer))
            << row.what;
    }
}

TEST(PRESReaderQueueVirtualWriter, AvailableSampleOfADataAvailableWriterCrossesTheGap)
{
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.dataAvailabilityWaitingTime = {5, 0};
    VirtualWriterRecordingListener listener;
    VirtualWriterListHolder holder(property, &listener);
    PRESReaderQueueVirtualWriter *writer = holder.writer(1);
    ASSERT_NE(nullptr, writer);
    writer->lastCommittedVirtualSn = VirtualWriterFixture_sn(10);
    PRESReaderQueueVirtualSample *sample = VirtualSampleTest_add(writer, 2, 13);
    ASSERT_NE(nullptr, sample);
    /* Not available: it waits, and its timeout was posted. */
    EXPECT_FALSE(sample->available);
    ASSERT_EQ(1u, listener.samplePosts.size());
    EXPECT_EQ(sample, PRESReaderQueueVirtualWriterList_getFirstWaitingVirtualSample(holder.list));
    MIGRtpsGuid guid = VirtualWriterFixture_guid(2, 0xEEu);
    PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_findPhysicalWriter(writer, &guid);
    physical->receivedVirtualSn = VirtualWriterFixture_sn(11);
    physical->announcedVirtualSn = VirtualWriterFixture_sn(11);
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(writer));
    /* The timeout fires: the service makes the sample available. */
    PRESReaderQueueVirtualWriterList_removeWaitingVirtualSample(holder.list, sample);
    sample->available = QEL_TRUE;
    EXPECT_EQ(sample, PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(writer));
    /* A sample right after one a physical writer has delivered is available at once. */
    PRESReaderQueueVirtualSample *next = VirtualSampleTest_add(writer, 3, 20);
    physical->receivedVirtualSn = VirtualWriterFixture_sn(20);
    PRESReaderQueueVirtualSample *after = VirtualSampleTest_add(writer, 2, 21);
    ASSERT_NE(nullptr, next);
    ASSERT_NE(nullptr, after);
    EXPECT_TRUE(after->available);
}

TEST(PRESReaderQueueVirtualWriter, WriterWithoutPhysicalWritersReturnsItsLowestSampleAcrossAGap)
{
    VirtualWriterListHolder holder(VirtualWriterFixture_property());
    PRESReaderQueueVirtualWriter *writer = holder.writer(1);
    ASSERT_NE(nullptr, writer);
    writer->lastCommittedVirtualSn = VirtualWriterFixture_sn(10);
    PRESReaderQueueVirtualSample *sample = VirtualSampleTest_add(writer, 2, 15);
    VirtualSampleTest_add(writer, 2, 14);
    ASSERT_NE(nullptr, sample);
    MIGRtpsGuid guid = VirtualWriterFixture_guid(2, 0xEEu);
    PRESReaderQueueVirtualWriter_removePhysicalWriter(writer, &guid);
    EXPECT_EQ(0, writer->physicalWriters.nodeCount);
    PRESReaderQueueVirtualSample *lowest = PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(writer);
    ASSERT_NE(nullptr, lowest);
    EXPECT_EQ(14, REDASequenceNumber_toInt64(&lowest->virtualSn));
}

TEST(PRESReaderQueueVirtualWriter, QuorumOfARoleMakesTheWriterAvailableAndLosingItRestartsTheWait)
{
    VirtualWriterGroups groups({{"Primary", 1}, {"Backup", 0}});
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.endpointAvailabilityWaitingTime = {5, 0};
    property.requiredEndpointGroups = groups.sequence;
    VirtualWriterRecordingListener listener;
    VirtualWriterListHolder holder(property, &listener);
    PRESReaderQueueVirtualWriter *writer = holder.writer(1);
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(1u, listener.endpointPosts.size());
    MIGRtpsGuid backup = VirtualWriterFixture_guid(8, 0xEEu);
    ASSERT_NE(nullptr,
              PRESReaderQueueVirtualWriter_assertPhysicalWriter(writer, nullptr, nullptr, nullptr, &backup, "Backup",
                                                                nullptr, 2, nullptr, nullptr, nullptr));
    EXPECT_FALSE(writer->endpointAvailable);
    MIGRtpsGuid primary = VirtualWriterFixture_guid(9, 0xEEu);
    QELBool existed = QEL_TRUE;
    ASSERT_NE(nullptr,
              PRESReaderQueueVirtualWriter_assertPhysicalWriter(writer, nullptr, &existed, nullptr, &primary, "Primary",
                                                                nullptr, 2, nullptr, nullptr, nullptr));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(writer->endpointAvailable);
    EXPECT_TRUE(writer->quorumSatisfied);
    /* A zero data wait: data-available at once, and no longer in any wait. */
    EXPECT_TRUE(writer->dataAvailable);
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(holder.list));
    PRESReaderQueueVirtualWriter_removePhysicalWriter(writer, &primary);
    EXPECT_FALSE(writer->endpointAvailable);
    EXPECT_FALSE(writer->dataAvailable);
    EXPECT_FALSE(writer->quorumSatisfied);
    EXPECT_EQ(writer, PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(holder.list));
    EXPECT_EQ(2u, listener.endpointPosts.size());
    /* Forcing ends every wait. */
    PRESReaderQueueVirtualWriter_forceAvailable(writer);
    EXPECT_TRUE(writer->endpointAvailable);
    EXPECT_TRUE(writer->dataAvailable);
    EXPECT_EQ(0, writer->requiredEndpointGroups.length);
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(holder.list));
}

TEST(PRESReaderQueueVirtualWriter, QuorumReachedStartsAFiniteDataWait)
{
    VirtualWriterGroups groups({{"Primary", 1}});
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.endpointAvailabilityWaitingTime = {QEL_NTP_TIME_SEC_MAX, 0};
    property.dataAvailabilityWaitingTime = {2, 0};
    property.requiredEndpointGroups = groups.sequence;
    VirtualWriterRecordingListener listener;
    VirtualWriterListHolder holder(property, &listener);
    PRESReaderQueueVirtualWriter *writer = holder.writer(1);
    ASSERT_NE(nullptr, writer);
    MIGRtpsGuid primary = VirtualWriterFixture_guid(9, 0xEEu);
    ASSERT_NE(nullptr,
              PRESReaderQueueVirtualWriter_assertPhysicalWriter(writer, nullptr, nullptr, nullptr, &primary, "Primary",
                                                                nullptr, 2, nullptr, nullptr, nullptr));
    EXPECT_TRUE(writer->endpointAvailable);
    EXPECT_FALSE(writer->dataAvailable);
    EXPECT_EQ(writer, PRESReaderQueueVirtualWriterList_getFirstDataWaitingWriter(holder.list));
    ASSERT_EQ(1u, listener.dataPosts.size());
}

/*
 * Without a data wait, a writer whose required writers come while it holds samples asks at once for the wait that
 * commits them; holding none, it is data-available at once (above). Nothing else would commit them.
 */
TEST(PRESReaderQueueVirtualWriter, QuorumReachedWhileSamplesAreHeldAsksForTheirCommit)
{
    VirtualWriterGroups groups({{"Primary", 1}});
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.endpointAvailabilityWaitingTime = {5, 0};
    property.requiredEndpointGroups = groups.sequence;
    VirtualWriterRecordingListener listener;
    VirtualWriterListHolder holder(property, &listener);
    PRESReaderQueueVirtualWriter *writer = holder.writer(1);
    ASSERT_NE(nullptr, writer);
    /* After a gap, held for the required writer. */
    ASSERT_NE(nullptr, VirtualSampleTest_add(writer, 8, 3));
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(writer));
    MIGRtpsGuid primary = VirtualWriterFixture_guid(9, 0xEEu);
    ASSERT_NE(nullptr,
              PRESReaderQueueVirtualWriter_assertPhysicalWriter(writer, nullptr, nullptr, nullptr, &primary, "Primary",
                                                                nullptr, 2, nullptr, nullptr, nullptr));
    EXPECT_TRUE(writer->endpointAvailable);
    EXPECT_EQ(writer, PRESReaderQueueVirtualWriterList_getFirstDataWaitingWriter(holder.list));
    ASSERT_EQ(1u, listener.dataPosts.size());
    EXPECT_EQ(writer, listener.dataPosts[0]);
}

struct WriterInfoCase {
    const char *what;
    int64_t received, announced; /* R and A before */
    int64_t first, last, physical;
    int64_t physicalReference;
    int64_t lastAvailable;
    int64_t expectReceived, expectAnnounced;
};

TEST(PRESReaderQueueVirtualWriter, WriterInformationMovesReceivedAndAnnounced)
{
    const int64_t unknown = -1;
    const WriterInfoCase cases[] = {
        {"unknown last only pulls R up to A", 3, 8, 1, unknown, unknown, 0, 100, 8, 8},
        {"first above R moves R below it", 2, 2, 6, 9, unknown, 0, 0, 5, 9},
        {"older physical than referenced delivers through L", 2, 2, 1, 9, 4, 7, 0, 9, 9},
        {"A never below R", 12, 12, 1, 9, unknown, 0, 0, 12, 12},
        {"everything up to the last available", 9, 9, 1, 9, unknown, 0, 20, 20, 20},
    };
    for (const auto &row : cases) {
        VirtualWriterListHolder holder(VirtualWriterFixture_property());
        PRESReaderQueueVirtualWriter *writer = holder.writer(1);
        ASSERT_NE(nullptr, writer);
        MIGRtpsGuid guid = VirtualWriterFixture_guid(2, 0xEEu);
        REDASequenceNumber reference = VirtualWriterFixture_sn(row.physicalReference);
        PRESReaderQueuePhysicalWriter *physical = PRESReaderQueueVirtualWriter_assertPhysicalWriter(
            writer, nullptr, nullptr, nullptr, &guid, nullptr, nullptr, 2, nullptr, &reference, nullptr);
        ASSERT_NE(nullptr, physical);
        physical->receivedVirtualSn = VirtualWriterFixture_sn(row.received);
        physical->announcedVirtualSn = VirtualWriterFixture_sn(row.announced);
        MIGRtpsVirtualWriterInfo entry;
        memset(&entry, 0, sizeof(entry));
        entry.virtualGuid = writer->virtualGuid;
        entry.lastReceivedVirtualSn = VirtualWriterFixture_sn(row.first);
        entry.lastAvailableVirtualSn = VirtualWriterFixture_sn(row.last);
        entry.lastAvailableRtpsSn = VirtualWriterFixture_sn(row.physical);
        REDASequenceNumber lastAvailable = VirtualWriterFixture_sn(row.lastAvailable);
        PRESReaderQueueVirtualWriter_updatePhysicalWriterFromWriterInfo(writer, physical, &entry, &lastAvailable);
        EXPECT_EQ(row.expectReceived, REDASequenceNumber_toInt64(&physical->receivedVirtualSn)) << row.what;
        EXPECT_EQ(row.expectAnnounced, REDASequenceNumber_toInt64(&physical->announcedVirtualSn)) << row.what;
    }
}

TEST(PRESReaderQueueVirtualWriter, SequenceNumbersCarryAndBorrowAcrossTheLowWord)
{
    const struct {
        int64_t value;
        int64_t expectNext;
    } cases[] = {{0xFFFFFFFFll, 0x100000000ll}, {0x100000000ll, 0x100000001ll}, {-1, 0}};
    for (const auto &row : cases) {
        PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
        property.dataAvailabilityWaitingTime = {QEL_NTP_TIME_SEC_MAX, 0};
        VirtualWriterListHolder holder(property);
        PRESReaderQueueVirtualWriter *writer = holder.writer(1);
        ASSERT_NE(nullptr, writer);
        writer->lastCommittedVirtualSn = VirtualWriterFixture_sn(row.value);
        PRESReaderQueueVirtualSample *sample = VirtualSampleTest_add(writer, 2, row.expectNext);
        ASSERT_NE(nullptr, sample);
        EXPECT_TRUE(sample->available) << row.value;
        EXPECT_EQ(sample, PRESReaderQueueVirtualWriter_getNextCommittableVirtualSample(writer)) << row.value;
    }
}

} // namespace
