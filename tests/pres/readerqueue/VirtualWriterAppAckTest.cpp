#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/VirtualWriterAppAck.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

/* An explicit-acknowledgment writer with two reliable physical writers (entries in one APP_ACK) and a best-effort one. */
struct AppAckSetup {
    VirtualWriterListHolder holder;
    PRESReaderQueueVirtualWriter *writer = nullptr;
    REDAInlineList entries;
    MIGRtpsAppAck appAck;
    MIGRtpsGuid reliable[2] = {VirtualWriterFixture_guid(21, 0xEEu), VirtualWriterFixture_guid(22, 0xEEu)};
    MIGRtpsGuid bestEffort = VirtualWriterFixture_guid(23, 0xEEu);

    static PRESReaderQueueVirtualWriterListProperty property(int32_t maxResponseDataLength)
    {
        PRESReaderQueueVirtualWriterListProperty p = VirtualWriterFixture_property();
        p.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
        p.maxResponseDataLength = maxResponseDataLength;
        return p;
    }
    explicit AppAckSetup(int32_t maxResponseDataLength = 0) : holder(property(maxResponseDataLength))
    {
        REDAInlineList_init(&entries);
        MIGRtpsAppAck_initialize(&appAck, &entries);
        writer = holder.writer(1);
        if (writer == nullptr) {
            return;
        }
        for (const MIGRtpsGuid &guid : reliable) {
            PRESReaderQueueVirtualWriter_assertPhysicalWriter(writer, nullptr, nullptr, &appAck, &guid, nullptr,
                                                              nullptr, 2, nullptr, nullptr, nullptr);
        }
        PRESReaderQueueVirtualWriter_assertPhysicalWriter(writer, nullptr, nullptr, nullptr, &bestEffort, nullptr,
                                                          nullptr, 1, nullptr, nullptr, nullptr);
    }
    QELBool ack(int64_t value, QELBool *changed, const REDABuffer *responseData = nullptr)
    {
        REDASequenceNumber sn = VirtualWriterFixture_sn(value);
        return PRESReaderQueueVirtualWriter_acknowledgeVirtualSample(writer, holder.reader, changed, &sn, responseData,
                                                                     nullptr, QEL_TRUE);
    }
    /* An APP_ACK_CONF from one physical writer confirming an epoch, and the response data up to release. */
    QELBool confirm(const MIGRtpsGuid &from, uint32_t epoch, REDAInlineList *confirmed, int64_t release = 0)
    {
        REDAInlineList confEntries;
        REDAInlineList_init(&confEntries);
        MIGRtpsAppAck conf;
        MIGRtpsAppAck_initialize(&conf, &confEntries);
        conf.isAppAck = QEL_FALSE;
        MIGRtpsAppAckPerVirtualWriter entry;
        memset(&entry, 0, sizeof(entry));
        MIGRtpsAppAckPerVirtualWriter_initialize(&entry, &writer->virtualGuid, nullptr, nullptr, epoch);
        MIGRtpsAppAck_addVirtualWriter(&conf, &entry);
        REDASequenceNumber releaseSn = VirtualWriterFixture_sn(release);
        return PRESReaderQueueVirtualWriterList_confirmAcknowledgement(holder.list, confirmed, holder.reader, &from,
                                                                       &conf, &releaseSn);
    }
};

TEST(PRESReaderQueueVirtualWriterAppAck, AcknowledgingTheSameNumberTwiceChangesNothingTheSecondTime)
{
    AppAckSetup setup;
    ASSERT_NE(nullptr, setup.writer);
    QELBool changed = QEL_FALSE;
    ASSERT_TRUE(setup.ack(1, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(1u, setup.writer->appAckEpoch);
    ASSERT_TRUE(setup.ack(1, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(1u, setup.writer->appAckEpoch);
    /* The unknown number is ignored. */
    REDASequenceNumber unknown = {-1, 0xFFFFFFFFu};
    EXPECT_TRUE(PRESReaderQueueVirtualWriter_acknowledgeVirtualSample(setup.writer, setup.holder.reader, &changed,
                                                                      &unknown, nullptr, nullptr, QEL_TRUE));
    EXPECT_FALSE(changed);
}

TEST(PRESReaderQueueVirtualWriterAppAck, AcknowledgementsWhileWaitingAreAnnouncedOnceEveryWriterConfirms)
{
    AppAckSetup setup;
    ASSERT_NE(nullptr, setup.writer);
    /* No interval yet: the reliable writers' entries were taken out of the APP_ACK again. */
    EXPECT_EQ(0, REDAInlineList_getSize(&setup.entries));
    QELBool changed = QEL_FALSE;
    ASSERT_TRUE(setup.ack(1, &changed));
    EXPECT_EQ(1u, setup.writer->appAckEpoch);
    EXPECT_EQ(2, REDAInlineList_getSize(&setup.writer->pendingAppAckWriters));
    EXPECT_EQ(2, REDAInlineList_getSize(&setup.entries));
    PRESReaderQueueVirtualWriterList_setWaitingForAppAckConf(setup.holder.list, &setup.appAck);
    EXPECT_TRUE(setup.writer->waitingForAppAckConf);
    ASSERT_TRUE(setup.ack(2, &changed));
    EXPECT_FALSE(changed);
    REDASequenceNumber two = VirtualWriterFixture_sn(2);
    EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&setup.writer->pendingAppAckIntervals, &two));
    EXPECT_FALSE(REDASequenceNumberIntervalList_containsSequenceNumber(&setup.writer->appAckIntervals, &two));

    REDAInlineList confirmed;
    REDAInlineList_init(&confirmed);
    ASSERT_TRUE(setup.confirm(setup.reliable[0], 1, &confirmed));
    EXPECT_TRUE(setup.writer->waitingForAppAckConf);
    EXPECT_EQ(0, REDAInlineList_getSize(&confirmed));
    /* The same confirmation again is an old one: ignored. */
    ASSERT_TRUE(setup.confirm(setup.reliable[0], 1, &confirmed));
    EXPECT_EQ(1, REDAInlineList_getSize(&setup.writer->pendingAppAckWriters));
    ASSERT_TRUE(setup.confirm(setup.reliable[1], 1, &confirmed));
    EXPECT_FALSE(setup.writer->waitingForAppAckConf);
    EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&setup.writer->appAckIntervals, &two));
    EXPECT_EQ(1u, setup.writer->lastMovedCount);
    EXPECT_EQ(2u, setup.writer->appAckEpoch);
    EXPECT_EQ(1, REDAInlineList_getSize(&confirmed));
    EXPECT_EQ(0, REDAInlineList_getSize(&setup.writer->pendingAppAckIntervals.touchList) +
                     setup.writer->pendingAppAckIntervals.skiplist.nodeCount);
    EXPECT_EQ(2, REDAInlineList_getSize(&setup.writer->pendingAppAckWriters));
}

TEST(PRESReaderQueueVirtualWriterAppAck, ConfirmationsThatWereNotAskedForChangeNothing)
{
    AppAckSetup setup;
    ASSERT_NE(nullptr, setup.writer);
    QELBool changed = QEL_FALSE;
    ASSERT_TRUE(setup.ack(1, &changed));
    REDAInlineList confirmed;
    REDAInlineList_init(&confirmed);
    const struct {
        const MIGRtpsGuid *from;
        uint32_t epoch;
        bool result;
        const char *logged;
    } cases[] = {
        {&setup.reliable[0], 3, true, "!incorrect epoch received"},
        {&setup.bestEffort, 1, true, "!unexpected acknowledgment from non reliable writer"},
    };
    MIGRtpsGuid stranger = VirtualWriterFixture_guid(99, 0xEEu);
    for (const auto &row : cases) {
        ReaderQueueLog log;
        EXPECT_EQ(row.result, setup.confirm(*row.from, row.epoch, &confirmed) != 0);
        EXPECT_NE(std::string::npos, log.output().find(row.logged)) << log.output();
        EXPECT_EQ(2, REDAInlineList_getSize(&setup.writer->pendingAppAckWriters));
        EXPECT_EQ(1u, setup.writer->appAckEpoch);
    }
    ReaderQueueLog log;
    EXPECT_FALSE(setup.confirm(stranger, 1, &confirmed));
    EXPECT_NE(std::string::npos, log.output().find("!get unknown physical remote writer")) << log.output();
}

TEST(PRESReaderQueueVirtualWriterAppAck, IntervalAcknowledgementRejectsAReversedInterval)
{
    AppAckSetup setup;
    ASSERT_NE(nullptr, setup.writer);
    REDASequenceNumber first = VirtualWriterFixture_sn(3);
    REDASequenceNumber last = VirtualWriterFixture_sn(6);
    QELBool changed = QEL_FALSE;
    ASSERT_TRUE(PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(setup.writer, &changed, setup.holder.reader,
                                                                       &first, &last, nullptr, nullptr));
    EXPECT_TRUE(changed);
    EXPECT_EQ(4u, REDASequenceNumberIntervalList_getSequenceNumberCount(&setup.writer->appAckIntervals));
    ReaderQueueLog log;
    EXPECT_FALSE(PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(setup.writer, &changed, setup.holder.reader,
                                                                        &last, &first, nullptr, nullptr));
    EXPECT_NE(std::string::npos, log.output().find("!startSn > endSn")) << log.output();
    EXPECT_EQ(1u, setup.writer->appAckEpoch);
}

/*
 * A range acknowledged while a confirmation is awaited waits whole and is announced, counted by its numbers, once
 * every writer confirms.
 */
TEST(PRESReaderQueueVirtualWriterAppAck, ARangeAcknowledgedWhileWaitingIsAnnouncedAfterTheConfirmations)
{
    AppAckSetup setup;
    ASSERT_NE(nullptr, setup.writer);
    QELBool changed = QEL_FALSE;
    ASSERT_TRUE(setup.ack(1, &changed));
    PRESReaderQueueVirtualWriterList_setWaitingForAppAckConf(setup.holder.list, &setup.appAck);
    ASSERT_TRUE(setup.writer->waitingForAppAckConf);
    const REDASequenceNumber first = VirtualWriterFixture_sn(3);
    const REDASequenceNumber last = VirtualWriterFixture_sn(5);
    changed = QEL_TRUE;
    ASSERT_TRUE(PRESReaderQueueVirtualWriter_acknowledgeVirtualSamples(setup.writer, &changed, setup.holder.reader,
                                                                       &first, &last, nullptr, nullptr));
    EXPECT_FALSE(changed);
    for (int64_t n = 1; n <= 6; ++n) {
        const REDASequenceNumber sn = VirtualWriterFixture_sn(n);
        EXPECT_EQ(n >= 3 && n <= 5,
                  REDASequenceNumberIntervalList_containsSequenceNumber(&setup.writer->pendingAppAckIntervals, &sn))
            << n;
        EXPECT_EQ(n == 1, REDASequenceNumberIntervalList_containsSequenceNumber(&setup.writer->appAckIntervals, &sn))
            << n;
    }
    REDAInlineList confirmed;
    REDAInlineList_init(&confirmed);
    ASSERT_TRUE(setup.confirm(setup.reliable[0], 1, &confirmed));
    ASSERT_TRUE(setup.confirm(setup.reliable[1], 1, &confirmed));
    EXPECT_FALSE(setup.writer->waitingForAppAckConf);
    for (int64_t n = 1; n <= 6; ++n) {
        const REDASequenceNumber sn = VirtualWriterFixture_sn(n);
        EXPECT_EQ(n != 2 && n != 6,
                  REDASequenceNumberIntervalList_containsSequenceNumber(&setup.writer->appAckIntervals, &sn))
            << n;
    }
    EXPECT_EQ(3u, setup.writer->lastMovedCount);
    EXPECT_EQ(2u, setup.writer->appAckEpoch);
}

/*
 * Every writer confirmed the response data up to the release number: the intervals up to it drop their data and join
 * their bare neighbours, while later ones keep theirs for the next APP_ACK.
 */
TEST(PRESReaderQueueVirtualWriterAppAck, AConfirmationReleasesTheResponseDataUpToItsReleaseNumber)
{
    AppAckSetup setup(8);
    ASSERT_NE(nullptr, setup.writer);
    char octets[] = {'a', 'b', 'c'};
    QELBool changed = QEL_FALSE;
    for (int64_t n = 1; n <= 3; ++n) {
        REDABuffer data = {1, &octets[n - 1]};
        ASSERT_TRUE(setup.ack(n, &changed, &data));
        ASSERT_TRUE(changed);
    }
    ASSERT_EQ(3, setup.writer->appAckIntervals.skiplist.nodeCount);
    PRESReaderQueueVirtualWriterList_setWaitingForAppAckConf(setup.holder.list, &setup.appAck);
    REDAInlineList confirmed;
    REDAInlineList_init(&confirmed);
    const uint32_t epoch = setup.writer->appAckEpoch;
    ASSERT_TRUE(setup.confirm(setup.reliable[0], epoch, &confirmed, 2));
    /* Released only once every writer confirmed. */
    EXPECT_EQ(3, setup.writer->appAckIntervals.skiplist.nodeCount);
    ASSERT_TRUE(setup.confirm(setup.reliable[1], epoch, &confirmed, 2));
    EXPECT_FALSE(setup.writer->waitingForAppAckConf);

    struct Expected {
        int64_t first, last;
        int32_t dataLength;
    };
    const Expected expected[] = {{1, 2, 0}, {3, 3, 1}};
    std::vector<Expected> actual;
    for (REDASequenceNumberInterval *interval =
             REDASequenceNumberIntervalList_getFirstInterval(&setup.writer->appAckIntervals);
         interval != nullptr;
         interval = REDASequenceNumberIntervalList_getNextInterval(&setup.writer->appAckIntervals)) {
        actual.push_back({REDASequenceNumber_toInt64(&interval->first), REDASequenceNumber_toInt64(&interval->last),
                          interval->userData.pointer != nullptr ? interval->userData.length : 0});
    }
    ASSERT_EQ(2u, actual.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(expected[i].first, actual[i].first) << i;
        EXPECT_EQ(expected[i].last, actual[i].last) << i;
        EXPECT_EQ(expected[i].dataLength, actual[i].dataLength) << i;
    }
    EXPECT_EQ(3u, REDASequenceNumberIntervalList_getSequenceNumberCount(&setup.writer->appAckIntervals));
}

} // namespace
