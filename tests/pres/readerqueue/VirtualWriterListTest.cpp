#include <gtest/gtest.h>

#include <string>

#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

TEST(PRESReaderQueueVirtualWriterList, OneGuidIsOneWriterAndOneReferencePerVirtualReader)
{
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    VirtualWriterListHolder holder(property);
    ASSERT_NE(nullptr, holder.reader);
    PRESReaderQueueVirtualWriter *first = holder.writer(7);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, holder.writer(7));
    EXPECT_EQ(1, holder.list->virtualWriters.nodeCount);
    EXPECT_EQ(1, holder.reader->references.nodeCount);
    /* A second reader of the shared list refers to the same writer. */
    MIGRtpsGuid otherGuid = VirtualWriterFixture_guid(0xD1u, 0xBBu);
    PRESReaderQueueVirtualReader *other =
        PRESReaderQueueVirtualWriterList_assertVirtualReader(holder.list, &otherGuid, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    MIGRtpsGuid guid = VirtualWriterFixture_guid(7);
    EXPECT_EQ(first, PRESReaderQueueVirtualWriterList_assertVirtualWriter(holder.list, other, nullptr, &guid, 0));
    EXPECT_EQ(1, holder.list->virtualWriters.nodeCount);
    EXPECT_EQ(1, other->references.nodeCount);
    EXPECT_EQ(first, PRESReaderQueueVirtualWriterList_findVirtualWriter(holder.list, &guid));
    /* Removing the writer takes the asking reader's reference only. */
    PRESReaderQueueVirtualWriterList_removeVirtualWriter(holder.list, other, first);
    EXPECT_EQ(0, other->references.nodeCount);
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriterList_findVirtualWriter(holder.list, &guid));
    PRESReaderQueueVirtualWriterList_removeVirtualReader(holder.list, other);
    EXPECT_EQ(1, REDAInlineList_getSize(&holder.list->virtualReaders));
}

TEST(PRESReaderQueueVirtualWriterList, IteratesWritersInGuidOrder)
{
    VirtualWriterListHolder holder(VirtualWriterFixture_property());
    for (uint32_t id : {30u, 10u, 20u}) {
        ASSERT_NE(nullptr, holder.writer(id));
    }
    std::vector<uint32_t> seen;
    for (PRESReaderQueueVirtualWriter *w = PRESReaderQueueVirtualWriterList_getFirstVirtualWriter(holder.list);
         w != nullptr; w = PRESReaderQueueVirtualWriterList_getNextVirtualWriter(holder.list)) {
        seen.push_back(w->virtualGuid.objectId);
    }
    EXPECT_EQ((std::vector<uint32_t>{10u, 20u, 30u}), seen);
}

struct AckKindCase {
    int32_t kind;
    bool created;
    bool intervalLists;
    int32_t ordered;
};

TEST(PRESReaderQueueVirtualWriterList, AcknowledgmentKindChoosesTheIntervalLists)
{
    const AckKindCase cases[] = {
        {0, true, false, 0}, {1, true, true, 0}, {2, true, true, 1}, {3, true, true, 0}, {4, false, false, 0},
    };
    for (const auto &row : cases) {
        PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
        property.acknowledgmentKind = row.kind;
        VirtualWriterListHolder holder(property);
        ASSERT_NE(nullptr, holder.reader) << row.kind;
        ReaderQueueLog log;
        int32_t reason = 0;
        PRESReaderQueueVirtualWriter *writer = holder.writer(1, &reason);
        EXPECT_EQ(row.created, writer != nullptr) << row.kind;
        if (writer == nullptr) {
            EXPECT_EQ(PRES_READER_QUEUE_FAIL_REASON_ERROR, reason);
            EXPECT_NE(std::string::npos, log.output().find("!init incorrect acknowledgment kind")) << log.output();
            EXPECT_EQ(0, holder.list->virtualWriters.nodeCount);
            EXPECT_EQ(0, holder.reader->references.nodeCount);
            continue;
        }
        EXPECT_EQ(row.intervalLists, writer->intervalListsCreated != 0) << row.kind;
        if (row.intervalLists) {
            EXPECT_EQ(row.ordered, writer->appAckIntervals.ordered) << row.kind;
            EXPECT_EQ(row.ordered, writer->readSampleIntervals.ordered) << row.kind;
        }
    }
}

TEST(PRESReaderQueueVirtualWriterList, ExhaustedWriterPoolReportsOutOfResourcesAsAWarning)
{
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.virtualWriterAllocation = {1, 1, 0};
    VirtualWriterListHolder holder(property);
    ASSERT_NE(nullptr, holder.writer(1));
    ReaderQueueLog log;
    int32_t reason = 0;
    EXPECT_EQ(nullptr, holder.writer(2, &reason));
    EXPECT_EQ(PRES_READER_QUEUE_FAIL_REASON_OUT_OF_RESOURCES, reason);
    EXPECT_NE(std::string::npos, log.output().find("!get virtual writer")) << log.output();
}

TEST(PRESReaderQueueVirtualWriterList, PoolMaximaThatAreProductsSaturateToUnlimited)
{
    const struct {
        int32_t left;
        int32_t right;
        int32_t product;
    } cases[] = {
        {-1, 5, -1},        {5, -1, -1},        {3, 4, 12},         {0, 7, 0}, {46340, 46340, 2147395600},
        {46341, 46341, -1}, {65536, 65536, -1}, {INT32_MAX, 2, -1},
    };
    for (const auto &row : cases) {
        EXPECT_EQ(row.product, PRESReaderQueue_multiplyMaximum(row.left, row.right)) << row.left << "x" << row.right;
    }
    /* A list whose physical writer maximum would overflow is still created. */
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.physicalWriterAllocation = {1, 100000, 1};
    property.virtualWriterAllocation = {1, 100000, 1};
    property.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_AUTO_ACKNOWLEDGMENT;
    property.intervalAllocation = {1, 100000, 1};
    VirtualWriterListHolder holder(property);
    EXPECT_NE(nullptr, holder.writer(1));
}

TEST(PRESReaderQueueVirtualWriterList, RemoteWriterSetCountsOnlyRealChanges)
{
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    VirtualWriterListHolder holder(property);
    ASSERT_NE(nullptr, holder.list);
    MIGRtpsGuid a = VirtualWriterFixture_guid(1);
    MIGRtpsGuid b = VirtualWriterFixture_guid(2);
    EXPECT_TRUE(PRESReaderQueueVirtualWriterList_assertRemoteWriter(holder.list, &a));
    EXPECT_TRUE(PRESReaderQueueVirtualWriterList_assertRemoteWriter(holder.list, &a));
    EXPECT_EQ(1u, holder.list->remoteWriterChangeCount);
    PRESReaderQueueVirtualWriterList_removeRemoteWriter(holder.list, &b);
    EXPECT_EQ(1u, holder.list->remoteWriterChangeCount);
    EXPECT_TRUE(PRESReaderQueueVirtualWriterList_hasRemoteWriter(holder.list, &a));
    EXPECT_FALSE(PRESReaderQueueVirtualWriterList_hasRemoteWriter(holder.list, &b));
    PRESReaderQueueVirtualWriterList_removeRemoteWriter(holder.list, &a);
    EXPECT_EQ(2u, holder.list->remoteWriterChangeCount);
    EXPECT_FALSE(PRESReaderQueueVirtualWriterList_hasRemoteWriter(holder.list, &a));
}

struct EndpointWaitCase {
    const char *what;
    int32_t waitSeconds;
    bool withGroups;
    bool withListener;
    int answer;
    bool available;
    bool queued;
    const char *logged;
};

TEST(PRESReaderQueueVirtualWriterList, NewWriterStartsItsEndpointWaitAsConfigured)
{
    const EndpointWaitCase cases[] = {
        {"infinite wait", QEL_NTP_TIME_SEC_MAX, true, true, 1, false, false, nullptr},
        {"zero wait", 0, true, true, 1, true, false, nullptr},
        {"no group required", 5, false, true, 1, true, false, nullptr},
        {"finite wait", 5, true, true, 1, false, true, nullptr},
        {"finite wait, no listener", 5, true, false, 1, false, false, nullptr},
        {"timeout not posted", 5, true, true, 0, true, false,
         "!add virtual writer endpoint availability timeout event"},
    };
    for (const auto &row : cases) {
        VirtualWriterGroups groups({{"Primary", 1}});
        PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
        property.endpointAvailabilityWaitingTime = {row.waitSeconds, 0};
        if (row.withGroups) {
            property.requiredEndpointGroups = groups.sequence;
        }
        VirtualWriterRecordingListener listener;
        listener.answer = row.answer;
        VirtualWriterListHolder holder(property, row.withListener ? &listener : nullptr);
        ASSERT_NE(nullptr, holder.reader) << row.what;
        ReaderQueueLog log;
        PRESReaderQueueVirtualWriter *writer = holder.writer(1);
        ASSERT_NE(nullptr, writer) << row.what;
        EXPECT_EQ(row.available, writer->endpointAvailable != 0) << row.what;
        EXPECT_EQ(row.available, writer->dataAvailable != 0) << row.what;
        EXPECT_EQ(row.queued, PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(holder.list) == writer)
            << row.what;
        EXPECT_EQ(!row.withGroups, writer->quorumSatisfied != 0) << row.what;
        if (row.logged != nullptr) {
            EXPECT_NE(std::string::npos, log.output().find(row.logged)) << log.output();
        }
    }
}

TEST(PRESReaderQueueVirtualWriterList, RemovingAnUnlinkedItemFromAWaitingListChangesNothing)
{
    VirtualWriterGroups groups({{"Primary", 1}});
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.endpointAvailabilityWaitingTime = {5, 0};
    property.requiredEndpointGroups = groups.sequence;
    VirtualWriterRecordingListener listener;
    VirtualWriterListHolder holder(property, &listener);
    PRESReaderQueueVirtualWriter *waiting = holder.writer(1);
    ASSERT_NE(nullptr, waiting);
    ASSERT_EQ(1, REDAInlineList_getSize(&holder.list->endpointWaitingWriters));
    /* Linked in the endpoint list, not in the data list. */
    PRESReaderQueueVirtualWriterList_removeDataWaitingWriter(holder.list, waiting);
    EXPECT_EQ(1, REDAInlineList_getSize(&holder.list->endpointWaitingWriters));
    EXPECT_EQ(waiting, PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(holder.list));
    PRESReaderQueueVirtualWriterList_removeEndpointWaitingWriter(holder.list, waiting);
    EXPECT_EQ(nullptr, PRESReaderQueueVirtualWriterList_getFirstEndpointWaitingWriter(holder.list));
    PRESReaderQueueVirtualWriterList_removeEndpointWaitingWriter(holder.list, waiting);
    EXPECT_EQ(0, REDAInlineList_getSize(&holder.list->endpointWaitingWriters));
    EXPECT_EQ(5, PRESReaderQueueVirtualWriterList_getEndpointAvailabilityWaitTime(holder.list)->sec);
}

TEST(PRESReaderQueueVirtualWriterList, ReadSequenceNumbersNeedIntervalListsAndLinkTheWriterOnce)
{
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    VirtualWriterListHolder holder(property);
    PRESReaderQueueVirtualWriter *writer = holder.writer(1);
    ASSERT_NE(nullptr, writer);
    for (int64_t sn : {3, 4, 5}) {
        REDASequenceNumber value = VirtualWriterFixture_sn(sn);
        EXPECT_TRUE(PRESReaderQueueVirtualWriterList_assertReadSequenceNumber(holder.list, writer, &value));
    }
    EXPECT_EQ(1, REDAInlineList_getSize(&holder.list->readWriters));
    REDASequenceNumber middle = VirtualWriterFixture_sn(4);
    PRESReaderQueueVirtualWriter_deleteReadSequenceNumber(writer, &middle);
    EXPECT_FALSE(REDASequenceNumberIntervalList_containsSequenceNumber(&writer->readSampleIntervals, &middle));
    REDASequenceNumber five = VirtualWriterFixture_sn(5);
    EXPECT_TRUE(REDASequenceNumberIntervalList_containsSequenceNumber(&writer->readSampleIntervals, &five));
    PRESReaderQueueVirtualWriterList_removeReadWriter(holder.list, writer);
    EXPECT_EQ(0, REDAInlineList_getSize(&holder.list->readWriters));

    /* Without application acknowledgment there is no interval list to add to. */
    VirtualWriterListHolder plain(VirtualWriterFixture_property());
    PRESReaderQueueVirtualWriter *other = plain.writer(1);
    ASSERT_NE(nullptr, other);
    ReaderQueueLog log;
    EXPECT_FALSE(PRESReaderQueueVirtualWriterList_assertReadSequenceNumber(plain.list, other, &five));
    EXPECT_NE(std::string::npos, log.output().find("!add read sequence number to interval list")) << log.output();
}

} // namespace
