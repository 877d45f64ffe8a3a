#include <algorithm>
#include <string>
#include <vector>

#include "SrWriterReaderFixture.h"

namespace {

bool carriesContentFilterInfo(const Received &data, uint32_t result)
{
    const std::vector<unsigned char> &b = data.body;
    for (size_t i = 0; i + 16 <= b.size(); ++i) {
        const bool little = b[i] == 0x55 && b[i + 1] == 0x00;
        const bool big = b[i] == 0x00 && b[i + 1] == 0x55;
        if (!little && !big) {
            continue;
        }
        auto word = [&](size_t at) {
            return little ? (uint32_t)(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24))
                          : (uint32_t)(((uint32_t)b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]);
        };
        const uint32_t length =
            little ? (uint32_t)(b[i + 2] | (b[i + 3] << 8)) : (uint32_t)((b[i + 2] << 8) | b[i + 3]);
        if (length == 28 && word(i + 4) == 1 && word(i + 8) == result && word(i + 12) == 1) {
            return true;
        }
    }
    return false;
}

/* Our reliable writer matched with one reader through the reliable reader's fixture. */
class SrWriterWriteToReaderTest : public SrWriterReaderFixture {
protected:
    QELBool write(int64_t value, const COMMENDSrWriterServiceWriteReaderLists *lists = nullptr,
                  REDASequenceNumber *firstUnacked = nullptr)
    {
        addToHistory(value);
        return writerService->base.write(&writerService->base, firstUnacked, &srWriter, nullptr, nullptr,
                                         &history[value]->sample, 0, nullptr, lists, worker);
    }
    std::vector<std::string> sentSince()
    {
        std::vector<std::string> out;
        for (const WriterMessage &m : writerMessages()) {
            for (const std::string &s : describe(m)) {
                out.push_back(s);
            }
        }
        return out;
    }
};

TEST_F(SrWriterWriteToReaderTest, WrittenSamplesReachTheMatchedReaderWithAHeartbeat)
{
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchReader());
    recordWriterOutput();
    sentSince();
    for (int64_t value = 1; value <= 3; ++value) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(write(value));
        const std::vector<std::string> sent = sentSince();
        EXPECT_EQ((std::vector<std::string>{"DATA " + std::to_string(value), "HEARTBEAT 1-" + std::to_string(value)}),
                  sent);
    }
    /* The reader owes acknowledgements: it is pending, and the writer's first unacknowledged number stays. */
    const COMMENDSrLocalWriterRW w = writerArea();
    EXPECT_EQ(3, REDASequenceNumber_toInt64(&w.lastSn));
    EXPECT_EQ(1, REDAInlineList_getSize(&w.unicastPendingAckList));
    EXPECT_EQ(3u, w.statisticsBlock.pushedSample.total);
    EXPECT_EQ(3u, readerArea().statisticsBlock.counters[0].total);
}

class SrWriterFilteredReaderTest : public SrWriterWriteToReaderTest {
protected:
    void SetUp() override
    {
        SrWriterWriteToReaderTest::SetUp();
        readerProperty16.filterIndex = 0;
        const int32_t signature[4] = {0x11, 0x22, 0x33, 0x44};
        memcpy(readerProperty16.readerParameters, signature, sizeof(signature));
    }
};

TEST_F(SrWriterFilteredReaderTest, ReaderFilterDecidesBetweenAFilteredDataAndNothing)
{
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(matchReader());
    recordWriterOutput();
    sentSince();
    struct Case {
        uint32_t filteredBits;
        bool data;
    };
    const Case cases[] = {{0, true}, {1, false}, {0, true}};
    int64_t value = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(value + 1);
        COMMENDSrWriterServiceWriteReaderLists lists;
        memset(&lists, 0, sizeof(lists));
        lists.filteredBits = c.filteredBits;
        writerCalls.clear();
        ASSERT_TRUE(write(++value, &lists));
        const std::vector<WriterMessage> messages = writerMessages();
        bool dataSeen = false;
        for (const WriterMessage &m : messages) {
            for (const Received &r : m.submessages) {
                if (r.id == MIG_RTPS_DATA) {
                    dataSeen = true;
                    EXPECT_TRUE((r.flags & MIG_RTPS_DATA_FLAG_Q) != 0);
                    EXPECT_TRUE(carriesContentFilterInfo(r, 0x80000000u));
                }
            }
        }
        EXPECT_EQ(c.data, dataSeen);
    }
    /* The writer's inline QoS is the sample's own again after every write. */
    EXPECT_EQ(0, history[3]->sample.inlineQos.length);
    EXPECT_EQ(1u, writerArea().statisticsBlock.filteredSample.total);
}

} // namespace
