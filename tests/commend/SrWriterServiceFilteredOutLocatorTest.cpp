#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SrWriterReaderFixture.h"

namespace {

/* A writer that pushes, with one reader, whose filter (index 0) the writes' lists judge. */
class SrWriterFilteringReaderFixture : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 1000;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        ASSERT_TRUE(createWriter(1, 0));
        readerProperty16.filterIndex = 0;
        ASSERT_TRUE(matchReader());
        recordWriterOutput();
        writerMessages();
    }
    /* Writes sample value, the writer holding from first on; the reader's filter drops it when filteredOut. */
    void write(int64_t value, bool filteredOut, int64_t first = 1)
    {
        addToHistory(value);
        COMMENDSrWriterServiceWriteReaderLists lists;
        memset(&lists, 0, sizeof(lists));
        lists.filteredBits = filteredOut ? 1u : 0u;
        const REDASequenceNumber firstSn = sn(first);
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, &firstSn, nullptr,
                                                 &history[value]->sample, 0, nullptr, &lists, worker));
    }
};

/*
 * A locator whose only reader filters a sample out: with virtual heartbeats
 * the reader must hear about the number at once (a GAP), without them it
 * learns it from the lazy GAP before the next sample it takes.
 */
class SrWriterFilteredOutLocatorTest : public SrWriterFilteringReaderFixture,
                                       public ::testing::WithParamInterface<bool> {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        SrWriterFilteringReaderFixture::configureWriter(p);
        if (GetParam()) {
            p->samplesPerVirtualHeartbeat = 1000;
        }
    }
    std::vector<std::string> sent()
    {
        std::vector<std::string> out;
        for (const WriterMessage &m : writerMessages()) {
            for (const std::string &s : describe(m)) {
                if (s.rfind("submessage", 0) != 0) {
                    out.push_back(s);
                }
            }
        }
        return out;
    }
};

TEST_P(SrWriterFilteredOutLocatorTest, SampleFilteredForEveryReaderIsAnnouncedOnceAndNeverSent)
{
    const bool virtualHeartbeats = GetParam();
    write(1, true);
    if (virtualHeartbeats) {
        EXPECT_EQ((std::vector<std::string>{"GAP 1 2"}), sent());
    } else {
        EXPECT_TRUE(sent().empty());
    }
    EXPECT_EQ(1u, writerArea().statisticsBlock.filteredSample.total);

    write(2, false);
    const std::vector<std::string> second = sent();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ("DATA 2", second.back());
    /* Sample 1 is closed exactly once: by the GAP at its write, or by the lazy GAP before sample 2. */
    const size_t gaps = (size_t)std::count(second.begin(), second.end(), std::string("GAP 1 2"));
    EXPECT_EQ(virtualHeartbeats ? 0u : 1u, gaps);
    for (const std::string &s : second) {
        EXPECT_NE("DATA 1", s);
    }
}

/* A reader whose filter index is past the first 32: its verdict comes from the word pairs. */
class SrWriterHighFilterIndexTest : public SrWriterReaderFixture {
protected:
    static constexpr int32_t kIndex = 40;
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 1000;
    }
};

TEST_F(SrWriterHighFilterIndexTest, VerdictOfAnIndexFrom32UpIsReadFromItsWordPair)
{
    ASSERT_TRUE(createWriter(1, 0));
    readerProperty16.filterIndex = kIndex;
    ASSERT_TRUE(matchReader());
    recordWriterOutput();
    writerMessages();
    struct Case {
        const char *name;
        uint32_t filtered;
        uint32_t excluded;
        bool sent;
    };
    const uint32_t bit = 1u << (kIndex % 32);
    const Case cases[] = {{"passes", ~bit, ~bit, true}, {"filtered", bit, 0, false}, {"excluded", 0, bit, false}};
    int64_t sn = 0;
    for (const Case &c : cases) {
        ++sn;
        /* Pair i / 32 holds index i; the low words speak for indexes 0 to 31 only. */
        const uint32_t pairs[4] = {~0u, ~0u, c.filtered, c.excluded};
        COMMENDSrWriterServiceWriteReaderLists lists;
        memset(&lists, 0, sizeof(lists));
        lists.filteredBits = bit;
        lists.excludedBits = bit;
        lists.wordPairs = pairs;
        addToHistory(sn);
        ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                 &history[sn]->sample, 0, nullptr, &lists, worker));
        bool data = false;
        for (const WriterMessage &m : writerMessages()) {
            for (const std::string &d : describe(m)) {
                data = data || d == "DATA " + std::to_string(sn);
            }
        }
        EXPECT_EQ(c.sent, data) << c.name;
    }
    EXPECT_EQ(2u, writerArea().statisticsBlock.filteredSample.total);
}

/* Two locators: the fixture's reader, which filters, and another reader that takes every sample. */
class SrWriterLeftOutReaderTest : public SrWriterReaderFixture {
protected:
    static constexpr uint32_t kOtherReader = 0x207;
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 2;
    }
};

TEST_F(SrWriterLeftOutReaderTest, ReaderLeftOutOfAWriteWithAPiggybackHeartbeatGetsAHeartbeatOfItsOwn)
{
    ASSERT_TRUE(createWriter(1, 0));
    readerLocator.locator.port = 7412;
    ASSERT_TRUE(matchReader(nullptr, kOtherReader));
    readerLocator.locator.port = 7411;
    readerProperty16.filterIndex = 0;
    ASSERT_TRUE(matchReader());
    recordWriterOutput();
    writerMessages();
    COMMENDSrWriterServiceWriteReaderLists lists;
    memset(&lists, 0, sizeof(lists));

    /* Sample 1 reaches both locators, without a heartbeat: both readers owe an acknowledgement of it. */
    addToHistory(1);
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[1]->sample, 0, nullptr, &lists, worker));
    std::vector<std::string> seen;
    for (const WriterMessage &m : writerMessages()) {
        for (const std::string &s : describe(m)) {
            seen.push_back(s);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"DATA 1", "DATA 1"}), seen);
    const uint64_t heartbeatsBefore = readerArea().statisticsBlock.counters[4].total;

    /*
     * Sample 2 and its piggyback heartbeat go to the other locator only; ours gets a heartbeat of its
     * own, announcing what its locator was sent.
     */
    addToHistory(2);
    lists.filteredBits = 1u;
    ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                             &history[2]->sample, 0, nullptr, &lists, worker));
    seen.clear();
    for (const WriterMessage &m : writerMessages()) {
        for (const std::string &s : describe(m)) {
            seen.push_back(s);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"DATA 2", "HEARTBEAT 1-2", "HEARTBEAT 1-1"}), seen);
    const COMMENDSrWriterServiceRemoteReaderRW reader = readerArea();
    EXPECT_EQ(heartbeatsBefore + 1, reader.statisticsBlock.counters[4].total);
    EXPECT_EQ(0u, reader.pendingAckMark);
    EXPECT_EQ(0, QELEvent_compareTime(&clock.now, &reader.lastHeartbeatTime));
}

INSTANTIATE_TEST_SUITE_P(VirtualHeartbeats, SrWriterFilteredOutLocatorTest, ::testing::Bool());

/* How the reader next hears of the writer's first number. */
enum class SrFirstNumberTold { kPeriodicHeartbeat, kNackAnsweredAtOnce, kNackAnsweredLater };

/*
 * A reader that has acknowledged everything sent to it is taken to have the numbers it filtered out, and the writer
 * may let them go before the reader heard of them (the lazy GAP that told it lost on the way). Every HEARTBEAT that
 * then names a first number past them carries their GAP before it: alone, it would make the reader count them lost.
 */
class SrWriterUnsentNumbersTest : public SrWriterFilteringReaderFixture,
                                  public ::testing::WithParamInterface<SrFirstNumberTold> {
protected:
    /* Each HEARTBEAT sent, with the GAPs before it in its message: "GAP a b, HEARTBEAT f-l". */
    std::vector<std::string> heartbeats()
    {
        std::vector<std::string> out;
        for (const WriterMessage &m : writerMessages()) {
            std::string gaps;
            for (const std::string &s : describe(m)) {
                if (s.rfind("GAP", 0) == 0) {
                    gaps += s + ", ";
                } else if (s.rfind("HEARTBEAT", 0) == 0) {
                    out.push_back(gaps + s);
                }
            }
        }
        return out;
    }
};

TEST_P(SrWriterUnsentNumbersTest, AHeartbeatPassingNumbersLetGoUnsentCarriesTheirGapFirst)
{
    int32_t count = 0;
    /* The reader, which has everything below lead, asks for lead onwards (or waits for the periodic heartbeat). */
    auto tell = [&](int64_t lead) {
        switch (GetParam()) {
        case SrFirstNumberTold::kPeriodicHeartbeat:
            clock.advance(31);
            writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
            break;
        case SrFirstNumberTold::kNackAnsweredAtOnce:
            ackNack(lead, 1, {lead}, ++count);
            break;
        case SrFirstNumberTold::kNackAnsweredLater:
            delayAnswers = true;
            ackNack(lead, 1, {lead}, ++count);
            clock.advance(1);
            writerEvents.fire(&writerService->sendDataListener.base, clock.now, worker);
            break;
        }
        return heartbeats();
    };
    write(1, false);
    ackNack(2, 0, {}, ++count);
    write(2, true);
    write(3, true);
    /* Everything sent acknowledged again: 2 and 3 count as the reader's, and the writer lets them go. */
    ackNack(2, 0, {}, ++count);
    const REDASequenceNumber lowest = readerArea().lowestUnackedSn;
    EXPECT_EQ(4, REDASequenceNumber_toInt64(&lowest));
    write(4, false, 4);
    /* The message with the lazy GAP of 2 and 3 and sample 4 never arrives. */
    writerMessages();
    const std::vector<std::string> told = tell(2);
    ASSERT_FALSE(told.empty());
    for (const std::string &each : told) {
        EXPECT_EQ(0u, each.rfind("GAP 2 4, ", 0)) << each;
    }

    /* Once the reader acknowledges past them, its heartbeats carry them no more. */
    ackNack(5, 0, {}, ++count);
    write(5, false, 4);
    writerMessages();
    const std::vector<std::string> later = tell(5);
    EXPECT_FALSE(later.empty());
    for (const std::string &each : later) {
        EXPECT_EQ(std::string::npos, each.find("GAP 2 4")) << each;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, SrWriterUnsentNumbersTest,
                         ::testing::Values(SrFirstNumberTold::kPeriodicHeartbeat,
                                           SrFirstNumberTold::kNackAnsweredAtOnce,
                                           SrFirstNumberTold::kNackAnsweredLater),
                         [](const ::testing::TestParamInfo<SrFirstNumberTold> &info) {
                             switch (info.param) {
                             case SrFirstNumberTold::kPeriodicHeartbeat:
                                 return std::string("PeriodicHeartbeat");
                             case SrFirstNumberTold::kNackAnsweredAtOnce:
                                 return std::string("NackAnsweredAtOnce");
                             default:
                                 return std::string("NackAnsweredLater");
                             }
                         });

} // namespace
