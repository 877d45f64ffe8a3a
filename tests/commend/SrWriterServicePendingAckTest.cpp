#include <gtest/gtest.h>

#include "SrWriterAsyncReaderFixture.h"

namespace {

/*
 * A reader at a multicast group stays on the writer's multicast pending list, counted there once. Some writes also
 * list it through a unicast path: the locator record it shares with a plain reader (asynchronous writer), or the
 * reader list that names it (a write with lists, its samples going to the group).
 */
struct GroupReaderCase {
    const char *name;
    bool asynchronous;
    bool withPlainReader;
    bool throughReaderList;
};

const GroupReaderCase kGroupReaderCases[] = {
    {"SharedUnicastRecordOfAnAsynchronousWriter", true, true, false},
    {"ReaderListOfASynchronousWriter", false, false, true},
};

class SrWriterGroupReaderPendingTest : public SrWriterAsyncReaderFixture,
                                       public ::testing::WithParamInterface<GroupReaderCase> {
protected:
    static constexpr uint32_t kPlainReader = 0x207;

    void SetUp() override
    {
        SrWriterAsyncReaderFixture::SetUp();
        srWriterProperty.asynchronousPublisher = GetParam().asynchronous ? QEL_TRUE : QEL_FALSE;
        ASSERT_TRUE(createWriter(1, 0));
        listOneLocator(&groupNode, &group, groupLocator(7600));
        COMMENDSrWriterServiceRemoteReaderProperty plain = readerProperty16;
        readerProperty16.multicastLocators = &group;
        if (GetParam().throughReaderList) {
            REDAInlineList_init(&noUnicast);
            readerProperty16.unicastLocators = &noUnicast;
        }
        ASSERT_TRUE(matchReader());
        if (GetParam().withPlainReader) {
            ASSERT_TRUE(matchOtherReader(kPlainReader, plain));
        }
        memset(&listed, 0, sizeof(listed));
        listed.reference = remoteReader;
        REDAInlineList_init(&readerList);
        REDAInlineList_addNodeToBackEA(&readerList, &listed.node);
    }
    void write(int64_t sn)
    {
        addToHistory(sn);
        COMMENDSrWriterServiceWriteReaderLists lists;
        memset(&lists, 0, sizeof(lists));
        lists.readerListA = &readerList;
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[sn]->sample, 0, nullptr,
                                                 GetParam().throughReaderList ? &lists : nullptr, worker));
        if (GetParam().asynchronous) {
            runAgents();
        }
    }

    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList group;
    REDAInlineList noUnicast;
    COMMENDSrWriterWeakReferenceNode listed;
    REDAInlineList readerList;
};

TEST_P(SrWriterGroupReaderPendingTest, IsCountedOnceSoItsAcknowledgementMovesTheWriter)
{
    for (int64_t sn = 1; sn <= 3; ++sn) {
        ASSERT_NO_FATAL_FAILURE(write(sn));
    }
    COMMENDSrLocalWriterRW writer = writerArea();
    EXPECT_LE(writer.remoteReadersAtLowestCount + writer.remoteReadersBehindCount, writer.activeRemoteReaderCount)
        << "no reader counted twice";

    ackNack(4, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F);
    if (GetParam().withPlainReader) {
        ackNack(4, 0, {}, 1, MIG_RTPS_ACKNACK_FLAG_F, kPlainReader);
    }
    writer = writerArea();
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer.firstUnackedSn)) << "every reader has everything";
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&writer.statisticsBlock.firstUnackedSn));
}

INSTANTIATE_TEST_SUITE_P(Paths, SrWriterGroupReaderPendingTest, ::testing::ValuesIn(kGroupReaderCases),
                         [](const ::testing::TestParamInfo<GroupReaderCase> &info) { return info.param.name; });

} // namespace
