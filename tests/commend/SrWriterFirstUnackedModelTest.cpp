#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "SrWriterChannelFixture.h"
#include "SrWriterReaderFixture.h"

namespace {

/*
 * A seeded random run of writes, acknowledgements, heartbeat events, matches,
 * locator changes and removals of three volatile readers (one at a locator of
 * its own, one without positive acknowledgements) beside what each reader
 * has acknowledged: the writer's first unacknowledged SN never passes a
 * sample that an active reader still lacks and never moves back, a heartbeat
 * brings it to exactly the least of them, and the at/behind counts that
 * decide when it moves always match the readers.
 *
 * Parameters: seed, readers matched at a multicast group too.
 */
class SrWriterFirstUnackedModelTest : public SrWriterReaderFixture,
                                      public ::testing::WithParamInterface<std::tuple<uint32_t, bool>> {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->maxHeartbeatRetries = -1; /* every reader stays active: the model holds all of them to it */
        p->multicastRepairThreshold = 2;
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        readerProperty16.historyStartMode = 0;
        QELNetioLocator at = groupLocator(7600);
        at.address[13] = 255;
        listOneLocator(&groupNode, &group, at);
        if (std::get<1>(GetParam())) {
            readerProperty16.multicastLocators = &group;
        }
        ASSERT_TRUE(createWriter(1, 0));
    }
    struct Model {
        int32_t count = 0;
    };
    COMMENDSrWriterServiceRemoteReaderRW readerOf(uint32_t objectId)
    {
        return srWriterRemoteReaderOf(writerService, kWriter, objectId, worker);
    }
    /* Matches the reader, or refreshes it, at the group or not. */
    bool match(uint32_t objectId, bool atGroup)
    {
        /* One reader has a locator of its own; the others share the fixture's. */
        COMMENDSrWriterServiceRemoteReaderProperty property = readerProperty16;
        property.multicastLocators = atGroup ? &group : nullptr;
        property.positiveAcksDisabled = objectId == kNoAckReader ? QEL_TRUE : QEL_FALSE;
        return matchOtherReader(objectId, property, objectId == kOwnLocatorReader ? 7500 : 0);
    }
    bool remove(uint32_t objectId)
    {
        const uint32_t guid[4] = {1, 2, 3, objectId};
        return COMMENDSrWriterService_removeRemoteReader(&writerService->base, kWriter, guid, worker) != 0;
    }
    /* The least SN an active reader has not acknowledged, lastSn + 1 when none lacks anything. */
    int64_t lowestOfReaders(int64_t lastSn)
    {
        int64_t lowest = lastSn + 1;
        for (const auto &entry : readers) {
            const COMMENDSrWriterServiceRemoteReaderRW r = readerOf(entry.first);
            if ((r.flags & COMMEND_SR_READER_FLAG_ACTIVE) != 0 && entry.first != kNoAckReader) {
                lowest = std::min(lowest, REDASequenceNumber_toInt64(&r.lowestUnackedSn));
            }
        }
        return lowest;
    }
    /* The active readers on a pending list at, and below, the writer's first unacknowledged SN. */
    void countAtAndBehind(int64_t firstUnacked, int32_t *at, int32_t *behind)
    {
        *at = 0;
        *behind = 0;
        for (const auto &entry : readers) {
            const COMMENDSrWriterServiceRemoteReaderRW r = readerOf(entry.first);
            if ((r.flags & COMMEND_SR_READER_FLAG_ACTIVE) == 0 || r.pendingAckNode.list == nullptr ||
                entry.first == kNoAckReader) {
                continue;
            }
            const int64_t lowest = REDASequenceNumber_toInt64(&r.lowestUnackedSn);
            *at += lowest == firstUnacked ? 1 : 0;
            *behind += lowest < firstUnacked ? 1 : 0;
        }
    }
    static constexpr uint32_t kOwnLocatorReader = 0x207;
    /* One reader has positive acknowledgements disabled: the writer does not wait for it. */
    static constexpr uint32_t kNoAckReader = 0x407;
    COMMENDSrWriterServiceLocatorNode groupNode;
    REDAInlineList group;
    std::map<uint32_t, Model> readers;
};

TEST_P(SrWriterFirstUnackedModelTest, FirstUnackedNeverPassesWhatAnActiveReaderLacks)
{
    std::mt19937 random(std::get<0>(GetParam()));
    const uint32_t ids[] = {0x207, 0x307, 0x407};
    int64_t lastSn = 0;
    int64_t firstUnacked = 1;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int op = (int)(random() % 11);
        if (op < 3) {
            ++lastSn;
            addToHistory(lastSn);
            ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                     &history[lastSn]->sample, 0, nullptr, nullptr, worker));
        } else if (op < 7 && !readers.empty()) {
            auto at = readers.begin();
            std::advance(at, random() % readers.size());
            const COMMENDSrWriterServiceRemoteReaderRW r = readerOf(at->first);
            const int64_t lowest = REDASequenceNumber_toInt64(&r.lowestUnackedSn);
            /* From one below what it acknowledged to past the end; final or asking for the rest. */
            const int64_t lead = std::max<int64_t>(1, lowest - 1 + (int64_t)(random() % (lastSn - lowest + 4)));
            const bool final = random() % 2 == 0;
            std::vector<int64_t> bits;
            for (int64_t sn = lead; !final && sn <= lastSn && sn < lead + 3; ++sn) {
                if (random() % 2 == 0) {
                    bits.push_back(sn);
                }
            }
            const int32_t numBits = bits.empty() ? 0 : (int32_t)(bits.back() - lead + 1);
            ackNack(lead, numBits, bits, ++at->second.count, final ? MIG_RTPS_ACKNACK_FLAG_F : 0, at->first);
        } else if (op < 8) {
            clock.advance(1);
            writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
            const COMMENDSrLocalWriterRW w = writerArea();
            ASSERT_EQ(lowestOfReaders(lastSn), REDASequenceNumber_toInt64(&w.firstUnackedSn));
        } else if (op < 9 && readers.size() < 3) {
            for (uint32_t id : ids) {
                if (readers.count(id) == 0) {
                    ASSERT_TRUE(match(id, std::get<1>(GetParam())));
                    readers[id] = Model();
                    break;
                }
            }
        } else if (op < 10 && !readers.empty()) {
            auto at = readers.begin();
            std::advance(at, random() % readers.size());
            ASSERT_TRUE(remove(at->first));
            readers.erase(at);
        } else if (!readers.empty()) {
            /* Its discovery changes while it is matched: it gains or loses the group. */
            auto at = readers.begin();
            std::advance(at, random() % readers.size());
            ASSERT_TRUE(match(at->first, random() % 2 == 0));
        }
        const COMMENDSrLocalWriterRW w = writerArea();
        const int64_t first = REDASequenceNumber_toInt64(&w.firstUnackedSn);
        ASSERT_LE(first, lowestOfReaders(lastSn));
        /* Volatile readers join past what was written: nothing moves it back. */
        ASSERT_GE(first, firstUnacked);
        firstUnacked = first;
        /* The counts that decide when it moves follow the readers. */
        int32_t at = 0;
        int32_t behind = 0;
        countAtAndBehind(first, &at, &behind);
        ASSERT_EQ(at, w.remoteReadersAtLowestCount);
        ASSERT_EQ(behind, w.remoteReadersBehindCount);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrWriterFirstUnackedModelTest,
                         ::testing::Combine(::testing::Range(1u, 13u), ::testing::Bool()));

} // namespace
