#ifndef QEL_TESTS_COMMEND_SRWRITERLOSSYFIXTURE_H
#define QEL_TESTS_COMMEND_SRWRITERLOSSYFIXTURE_H

#include <stdint.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "SrWriterReaderFixture.h"
#include "support/LossyPath.h"

/* Our reliable writer to our reliable reader, both ways over a lossy path. */
class SrWriterLossyFixture : public SrWriterReaderFixture {
protected:
    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override { p->receiveWindowSize = 256; }
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->samplesPerPiggybackHeartbeat = 16;
        p->maxBytesPerNackResponse = 64 * 1024;
        p->heartbeatPeriod = {0, 1u << 28};
    }

    /* What reaches each side; a benchmark measures them. */
    virtual void deliverToReader(const std::vector<unsigned char> &m) { parse(interpreter, m); }
    virtual void deliverToWriter(const std::vector<unsigned char> &m) { parse(writerInterpreter, m); }

    /* Moves what each side sent to the other; true when anything moved. */
    bool pump(LossyPath &toReader, LossyPath &toWriter, bool flush)
    {
        bool moved = false;
        auto toReaderInterpreter = [this](const std::vector<unsigned char> &m) { deliverToReader(m); };
        auto toWriterInterpreter = [this](const std::vector<unsigned char> &m) { deliverToWriter(m); };
        while (writerRead < writerSender.messages.size()) {
            const std::vector<unsigned char> m = writerSender.messages[writerRead++];
            toReader.send(m, toReaderInterpreter);
            moved = true;
        }
        return pumpFromReader(toReader, toWriter, flush, moved, toReaderInterpreter, toWriterInterpreter);
    }
    /*
     * The rest of a pump once the writer's messages are on their way: moves
     * what the reader sent and, when flushing, empties both paths; true when
     * anything moved, moved included.
     */
    template <typename ToReader, typename ToWriter>
    bool pumpFromReader(LossyPath &toReader, LossyPath &toWriter, bool flush, bool moved,
                        const ToReader &toReaderInterpreter, const ToWriter &toWriterInterpreter)
    {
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
    /* A writer from sample 1 matched with our reader both ways, the reader's queue with room for a whole run. */
    void connectForLossyRun()
    {
        queue.freeCount = 1000;
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(assertWriter());
        ASSERT_TRUE(matchReader());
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

#endif
