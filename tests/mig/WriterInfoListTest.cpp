#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "mig/Rtps.h"
#include "mig/WriterInfo.h"

namespace {

MIGRtpsGuid guidOf(uint32_t last)
{
    MIGRtpsGuid guid = {{1, 2, 3}, last};
    return guid;
}

/* Writers with entries, built in memory. */
struct Fixture {
    REDAInlineList writers = {};
    MIGRtpsWriterInfo writer[2] = {};
    REDAInlineList entryLists[2] = {};
    MIGRtpsVirtualWriterInfo entries[4] = {};
    MIGRtpsWriterInfoList list = {};

    Fixture() { MIGRtpsWriterInfoList_initialize(&list, &writers); }
    void addWriter(int index, uint32_t writerId)
    {
        writer[index].writerGuid = guidOf(writerId);
        writer[index].virtualWriterList = &entryLists[index];
        MIGRtpsWriterInfoList_addWriterInfo(&list, &writer[index]);
    }
    void addEntry(int writerIndex, int entryIndex, uint32_t virtualId, int64_t lastAvailable)
    {
        MIGRtpsVirtualWriterInfo &entry = entries[entryIndex];
        entry.virtualGuid = guidOf(virtualId);
        entry.lastReceivedVirtualSn = MIGRtps_snFromInt64(1);
        entry.lastAvailableVirtualSn = MIGRtps_snFromInt64(lastAvailable);
        entry.lastReceivedRtpsSn = MIGRtps_snFromInt64(3);
        entry.lastAvailableRtpsSn = MIGRtps_snFromInt64(4);
        REDAInlineList_addNodeToBackEA(&entryLists[writerIndex], &entry.node);
    }
};

} // namespace

TEST(WriterInfoList, SizesAndFlagsOfTheThreeListShapes)
{
    const uint8_t V = MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V;
    const uint8_t W = MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W;
    const uint8_t N = MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N;
    {
        Fixture f;
        f.addWriter(0, 0x102);
        f.addEntry(0, 0, 0x77, 5);
        f.addEntry(0, 1, 0x77, 6);
        uint8_t flags = 0x41;
        EXPECT_EQ(84, MIGRtpsWriterInfoList_getSerializedSizeAndFlags(&f.list, &flags));
        EXPECT_EQ(0x41, flags);
    }
    {
        Fixture f;
        f.addWriter(0, 0x102);
        f.addEntry(0, 0, 0x77, 5);
        f.addEntry(0, 1, 0x78, 6);
        uint8_t flags = 0x01;
        EXPECT_EQ(100, MIGRtpsWriterInfoList_getSerializedSizeAndFlags(&f.list, &flags));
        EXPECT_EQ(0x01 | V, flags);
    }
    {
        Fixture f;
        f.addWriter(0, 0x102);
        f.addWriter(1, 0x202);
        uint8_t flags = V;
        EXPECT_EQ(12, MIGRtpsWriterInfoList_getSerializedSizeAndFlags(&f.list, &flags));
        EXPECT_EQ(W | N, flags);
    }
    {
        Fixture f;
        uint8_t flags = 0;
        EXPECT_EQ(0, MIGRtpsWriterInfoList_getSerializedSizeAndFlags(&f.list, &flags));
        EXPECT_EQ(N, flags);
    }
}

TEST(WriterInfoList, LastAvailableVirtualSnTakesTheHighestAndKeepsTheIteration)
{
    Fixture f;
    f.addWriter(0, 0x102);
    f.addWriter(1, 0x202);
    f.addEntry(0, 0, 0x77, 9);
    f.addEntry(1, 1, 0x77, 12);
    f.addEntry(1, 2, 0x78, 40);
    MIGRtpsWriterInfo *first = MIGRtpsWriterInfoList_getFirstWriterInfo(&f.list);
    ASSERT_EQ(&f.writer[0], first);
    REDASequenceNumber sn;
    MIGRtpsGuid wanted = guidOf(0x77);
    ASSERT_TRUE(MIGRtpsWriterInfoList_getLastAvailableVirtualSn(&f.list, &sn, &wanted));
    EXPECT_EQ(12, MIGRtps_snToInt64(&sn));
    MIGRtpsGuid absent = guidOf(0x99);
    ASSERT_TRUE(MIGRtpsWriterInfoList_getLastAvailableVirtualSn(&f.list, &sn, &absent));
    EXPECT_EQ(-1, sn.high);
    EXPECT_EQ(0xFFFFFFFFu, sn.low);
    EXPECT_EQ(&f.writer[1], MIGRtpsWriterInfoList_getNextWriterInfo(&f.list));

    Fixture empty;
    EXPECT_FALSE(MIGRtpsWriterInfoList_getLastAvailableVirtualSn(&empty.list, &sn, &wanted));
}

TEST(WriterInfoList, SerializedWriterIdReadsTheSameInBothOrders)
{
    for (QELBool littleEndian : {QEL_TRUE, QEL_FALSE}) {
        /* W and N: numWriters 2, then two big-endian writerIds. */
        unsigned char body[12];
        MIGRtps_write32(body, 2, littleEndian);
        MIGRtps_write32(body + 4, 0x00000102u, QEL_FALSE);
        MIGRtps_write32(body + 8, 0x00000202u, QEL_FALSE);
        uint8_t flags = (uint8_t)((littleEndian ? MIG_RTPS_FLAG_E : 0) | MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W |
                                  MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N);
        MIGRtpsGuid writer = guidOf(0x999);
        MIGRtpsWriterInfoList list;
        MIGRtpsWriterInfoList_initializeSerialized(&list, body, (int32_t)sizeof(body), flags, &writer);
        MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(&list);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0x102u, info->writerGuid.objectId);
        EXPECT_EQ(1u, info->writerGuid.prefix.hostId);
        EXPECT_EQ(nullptr, MIGRtpsWriterInfo_getFirstVirtualWriterInfo(info));
        info = MIGRtpsWriterInfoList_getNextWriterInfo(&list);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0x202u, info->writerGuid.objectId);
        EXPECT_EQ(nullptr, MIGRtpsWriterInfoList_getNextWriterInfo(&list));
        EXPECT_EQ(-1, MIGRtpsWriterInfoList_getWriterInfoListSize(&list));
    }
}

TEST(WriterInfoList, SerializedSharedGuidEntriesAndTruncation)
{
    /* Neither V, W nor N: shared GUID, numVirtualWriters 2, two 32-byte entries. */
    std::vector<unsigned char> body(84);
    MIGRtpsGuid shared = guidOf(0x77);
    MIGRtps_writeGuid(body.data(), &shared);
    MIGRtps_write32(body.data() + 16, 2, QEL_TRUE);
    for (int entry = 0; entry < 2; ++entry) {
        for (int sn = 0; sn < 4; ++sn) {
            REDASequenceNumber value = MIGRtps_snFromInt64(10 * (entry + 1) + sn);
            MIGRtps_writeSequenceNumber(body.data() + 20 + 32 * entry + 8 * sn, &value, QEL_TRUE);
        }
    }
    MIGRtpsGuid writer = guidOf(0x102);
    for (int32_t length : {84, 83}) {
        MIGRtpsWriterInfoList list;
        MIGRtpsWriterInfoList_initializeSerialized(&list, body.data(), length, MIG_RTPS_FLAG_E, &writer);
        MIGRtpsWriterInfo *info = MIGRtpsWriterInfoList_getFirstWriterInfo(&list);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(0x102u, info->writerGuid.objectId);
        MIGRtpsVirtualWriterInfo *entry = MIGRtpsWriterInfo_getFirstVirtualWriterInfo(info);
        ASSERT_NE(nullptr, entry);
        EXPECT_TRUE(MIGRtpsGuid_equals(&shared, &entry->virtualGuid));
        EXPECT_EQ(11, MIGRtps_snToInt64(&entry->lastAvailableVirtualSn));
        entry = MIGRtpsWriterInfo_getNextVirtualWriterInfo(info);
        if (length == 84) {
            ASSERT_NE(nullptr, entry);
            EXPECT_EQ(23, MIGRtps_snToInt64(&entry->lastAvailableRtpsSn));
            EXPECT_EQ(nullptr, MIGRtpsWriterInfo_getNextVirtualWriterInfo(info));
        } else {
            EXPECT_EQ(nullptr, entry); /* the last field would pass the body's end */
        }
        EXPECT_EQ(nullptr, MIGRtpsWriterInfoList_getNextWriterInfo(&list));
    }
}
