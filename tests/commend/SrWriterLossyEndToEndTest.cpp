#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "SrWriterReaderFixture.h"

namespace {

/*
 * One direction of a seeded lossy path: of every message, 20 % are dropped
 * and 5 % delivered twice, and what goes through may overtake up to three
 * messages sent before it.
 */
struct LossyPath {
    static constexpr int kDropPercent = 20;
    static constexpr int kDuplicatePercent = 5;
    static constexpr size_t kReorderWindow = 4;

    std::mt19937 rng;
    std::uniform_int_distribution<int> percent{0, 99};
    std::deque<std::vector<unsigned char>> inFlight;
    uint64_t dropped = 0;
    uint64_t duplicated = 0;

    explicit LossyPath(uint32_t seed) : rng(seed) {}

    /* Takes one sent message; hands out those that leave the window. */
    template <typename Deliver>
    void send(const std::vector<unsigned char> &message, Deliver deliver)
    {
        const int draw = percent(rng);
        if (draw < kDropPercent) {
            ++dropped;
            return;
        }
        const int copies = draw < kDropPercent + kDuplicatePercent ? 2 : 1;
        duplicated += copies - 1;
        for (int c = 0; c < copies; ++c) {
            const size_t span = std::min(inFlight.size(), kReorderWindow - 1);
            std::uniform_int_distribution<size_t> place(0, span);
            inFlight.insert(inFlight.end() - (long)place(rng), message);
        }
        while (inFlight.size() >= kReorderWindow) {
            std::vector<unsigned char> first = inFlight.front();
            inFlight.pop_front();
            deliver(first);
        }
    }
    template <typename Deliver>
    void flush(Deliver deliver)
    {
        while (!inFlight.empty()) {
            std::vector<unsigned char> first = inFlight.front();
            inFlight.pop_front();
            deliver(first);
        }
    }
};

/* Our reliable writer to our reliable reader, both ways over a lossy path. */
class SrWriterLossyEndToEndTest : public SrWriterReaderFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override { p->receiveWindowSize = 256; }
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 16;
        p->maxBytesPerNackResponse = 64 * 1024;
        p->heartbeatPeriod = {0, 1u << 28};
    }

    /* Moves what each side sent to the other; true when anything moved. */
    bool pump(LossyPath &toReader, LossyPath &toWriter, bool flush)
    {
        bool moved = false;
        auto toReaderInterpreter = [this](const std::vector<unsigned char> &m) { parse(interpreter, m); };
        auto toWriterInterpreter = [this](const std::vector<unsigned char> &m) { parse(writerInterpreter, m); };
        while (writerRead < writerSender.messages.size()) {
            const std::vector<unsigned char> m = writerSender.messages[writerRead++];
            toReader.send(m, toReaderInterpreter);
            moved = true;
        }
        while (readerRead < readerSender.messages.size()) {
            const std::vector<unsigned char> m = readerSender.messages[readerRead++];
            toWriter.send(m, toWriterInterpreter);
            moved = true;
        }
        if (flush) {
            moved = moved || !toReader.inFlight.empty() || !toWriter.inFlight.empty();
            toReader.flush(toReaderInterpreter);
            toWriter.flush(toWriterInterpreter);
        }
        return moved;
    }
    bool write(int64_t value)
    {
        addToHistory(value);
        REDASequenceNumber firstUnacked = {0, 0};
        return COMMENDSrWriterService_write(&writerService->base, &firstUnacked, &srWriter, nullptr, nullptr,
                                            &history[value]->sample, 0, nullptr, nullptr, worker) != 0;
    }
    /* The writer's timed events that are due, each once, as the event thread would fire them. */
    void fireDueWriterEvents()
    {
        std::vector<const QELEventListener *> due;
        for (const SrTestEvents::Event &e : writerEvents.events) {
            if (QELEvent_compareTime(&e.time, &clock.now) <= 0) {
                due.push_back(e.listener);
            }
        }
        for (const QELEventListener *listener : due) {
            if (writerEvents.countOf(listener) > 0) {
                writerEvents.fire(listener, clock.now, worker);
            }
        }
    }
    int64_t firstUnacked()
    {
        COMMENDSrLocalWriterRW w = writerArea();
        return REDASequenceNumber_toInt64(&w.firstUnackedSn);
    }
};

TEST_P(SrWriterLossyEndToEndTest, EverySampleArrivesOnceInOrderAndIsAcknowledged)
{
    const uint32_t seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    LossyPath toReader(seed);
    LossyPath toWriter(seed * 7919u + 1u);
    queue.freeCount = 1000;
    ASSERT_TRUE(createWriter(1, 0));
    ASSERT_TRUE(assertWriter());
    ASSERT_TRUE(matchReader());
    const int64_t total = 10000;
    const int64_t window = 200;
    int64_t next = 1;
    for (int round = 0; round < 20000 && (next <= total || firstUnacked() <= total); ++round) {
        const int64_t acknowledged = firstUnacked();
        while (next <= total && next < acknowledged + window) {
            ASSERT_TRUE(write(next++));
            pump(toReader, toWriter, false);
        }
        pump(toReader, toWriter, true);
        /* The writer's periodic heartbeat keeps asking when every answer was lost. */
        clock.advance(0, 1u << 28);
        fireDueWriterEvents();
        for (int i = 0; i < 4 && pump(toReader, toWriter, true); ++i) {
        }
    }
    EXPECT_EQ(total + 1, firstUnacked());
    EXPECT_EQ(total + 1, lead());
    /* The reader takes each sample once as it comes; the order it hands them on in is its queue's. */
    std::vector<int64_t> delivered = queue.delivered;
    std::sort(delivered.begin(), delivered.end());
    ASSERT_EQ((size_t)total, delivered.size()) << "each sample taken once";
    for (int64_t i = 0; i < total; ++i) {
        ASSERT_EQ(i + 1, delivered[(size_t)i]);
    }
    EXPECT_TRUE(std::is_sorted(queue.commits.begin(), queue.commits.end()));
    EXPECT_GT(toReader.dropped, 0u);
    EXPECT_GT(toReader.duplicated, 0u);
    EXPECT_EQ(0, loans);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrWriterLossyEndToEndTest, ::testing::Values(1u, 42u, 2026u));

} // namespace
