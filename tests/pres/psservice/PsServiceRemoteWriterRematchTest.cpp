#include <algorithm>

#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

/*
 * A reliable keep-all writer and its reader over loopback, nothing lost. Discovery announces the writer again in
 * another partition and then back in the reader's: the pair ends and begins again while the writer keeps its
 * history, and the reader must not take again what it took before the pair ended.
 */
class PsServiceRemoteWriterRematchTest : public PsWriterLossyLoopbackFixture {
protected:
    /* Rounds of timers, datagrams and takes until the reader took `value` or a deadline passed. */
    void runUntilTaken(int32_t value, int64_t budgetMs)
    {
        const int64_t deadline = monotonicMilliseconds() + budgetMs;
        while (std::find(taken.begin(), taken.end(), value) == taken.end() && monotonicMilliseconds() < deadline) {
            sleepMilliseconds(5);
            fireDueEvents();
            pumpOn(worker);
            const std::vector<int32_t> now = takeAll();
            taken.insert(taken.end(), now.begin(), now.end());
        }
    }
    /* The writer's publisher moves to the partition, and discovery tells the reader's side so. */
    void moveWriterTo(const char *partition)
    {
        PRESPsWriterGroupProperty p;
        memset(&p, 0, sizeof(p));
        DDS_Octet data[16] = {};
        char room[64] = {};
        p.groupData.buffer = data;
        p.groupData.maximum = sizeof(data);
        p.partition.buffer = room;
        p.partition.maximum = sizeof(room);
        ASSERT_TRUE(PRESPsService_getGroupProperty(&service->table, &p, &publisher->head, worker));
        strcpy(room, partition);
        p.partition.length = (int32_t)strlen(partition);
        int32_t status = 0;
        ASSERT_TRUE(PRESPsService_setGroupProperty(&service->table, &status, &publisher->head, &p, worker));
        strcpy(remotePartition, partition);
        assertRemoteWriter(participant->guid.prefix, writerPort);
        fireDueEvents(); /* the modification events of both sides */
    }

    std::vector<int32_t> taken;
};

TEST_F(PsServiceRemoteWriterRematchTest, AWriterThatLeavesAndRejoinsTheReadersPartitionDeliversNothingTwice)
{
    PRESPsWriter *writer = connect([](PRESPsWriterProperty &w) {
        fastReliableQos(w);
        w.qos.history.kind = 1;
    });
    ASSERT_NE(nullptr, writer);
    for (int32_t value : {1, 2}) {
        ASSERT_TRUE(write(writer, 7, value));
    }
    runUntilTaken(2, 5000);
    ASSERT_EQ((std::vector<int32_t>{1, 2}), taken);

    moveWriterTo("X");
    EXPECT_EQ(0, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(0, writer->publicationMatched.currentCount);
    ASSERT_TRUE(write(writer, 7, 3));
    runUntilTaken(3, 200);

    moveWriterTo("");
    EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
    EXPECT_EQ(1, writer->publicationMatched.currentCount);
    ASSERT_TRUE(write(writer, 7, 4));
    runUntilTaken(4, 5000);
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(4, taken.back()) << ::testing::PrintToString(taken);
    for (int32_t value : {1, 2, 4}) {
        EXPECT_EQ(1, std::count(taken.begin(), taken.end(), value)) << value << " " << ::testing::PrintToString(taken);
    }
}

} // namespace
