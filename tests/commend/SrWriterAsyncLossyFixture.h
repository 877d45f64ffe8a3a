#ifndef QEL_TESTS_COMMEND_SRWRITERASYNCLOSSYFIXTURE_H
#define QEL_TESTS_COMMEND_SRWRITERASYNCLOSSYFIXTURE_H

#include <pthread.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SrWriterLossyFixture.h"
#include "event/JobDispatcher.h"

/*
 * Our asynchronous reliable writer to our reliable reader over the seeded
 * lossy path. The writer's locator agents run on a real job dispatcher
 * thread, paid by a token bucket whose refills the test fires; everything
 * else (writes, the reader, what crosses the path, the writer's timed
 * events) runs on the test thread. The dispatcher thread enters the
 * writer's exclusive area before it runs agents, as a publisher's thread
 * does, so that a producer scheduling jobs under the writer's area never
 * waits on the thread that waits for that area.
 *
 * What the reader hands on is checked where it hands it on: each sample
 * once, with its own bytes, and the in-order point it reports (the next
 * relevant sequence number of each new sample, the lead of each commit)
 * never passing a sample not yet handed on, nor going back.
 */
class SrWriterAsyncLossyFixture : public SrWriterLossyFixture {
protected:
    static constexpr int32_t kFragmentSize = 8192;
    static constexpr int32_t kBytesPerToken = 1024;
    static constexpr int32_t kTokensPerRefill = 512;
    static constexpr int32_t kLargestSample = 100 * 1024;

    SrWriterAsyncLossyFixture()
    {
        /* Installed before the sender is set up: the dispatcher thread sends too. */
        writerSender.transport.plugin.send = recordLocked;
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        pthread_cond_init(&sentCondition, &attributes);
        pthread_condattr_destroy(&attributes);
    }
    ~SrWriterAsyncLossyFixture() override { pthread_cond_destroy(&sentCondition); }

    void configureReader(COMMENDSrReaderServiceReliableReaderProperty *p) override
    {
        SrWriterLossyFixture::configureReader(p);
        /* Room to reassemble every sample of the writer's window at once. */
        p->base.fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {8, 64, 64, 64, kLargestSample, -1, 0};
        memcpy(p->base.fragmentPoolSettings, pool, sizeof(pool));
    }

    void SetUp() override
    {
        g_async = this;
        SrWriterLossyFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        QELEventJobDispatcherProperty property = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
        dispatcher = QELEventJobDispatcher_new(&clock.clock, &tokenEvents.base, factory, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, &property, worker);
        ASSERT_NE(nullptr, dispatcher);
        writerFacade.jobDispatcher = dispatcher;
        const QELEventJobDispatcherThreadProperty threadProperty = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
        thread = QELEventJobDispatcher_assertThread(dispatcher, nullptr, writerRecordArea, &threadProperty, worker);
        ASSERT_NE(nullptr, thread);
        const QELEventJobDispatcherTokenBucketProperty bucketProperty = {
            0, kBytesPerToken, kTokensPerRefill, kTokensPerRefill, 0, {0, 1u << 26}};
        bucket = QELEventJobDispatcher_assertTokenBucket(dispatcher, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                         &bucketProperty, worker);
        ASSERT_NE(nullptr, bucket);
        /* The bucket's first refill is due at once. */
        refillTokens();

        srWriterProperty.asynchronousPublisher = QEL_TRUE;
        srWriterProperty.flowController = bucket;
        srWriterProperty.agentThread = thread;
        srWriterProperty.base.fragmentationEnabled = QEL_TRUE;
        srWriterProperty.base.userFragmentSizeEnabled = QEL_TRUE;
        srWriterProperty.base.userFragmentSizeMax = kFragmentSize;

        sampleListener.onDataRequest = onDataRequestLocked;
        sampleListener.onDataLoanFinish = onDataLoanFinishLocked;
        queue.sample.onNewData = onNewDataChecked;
        queue.sample.onCommitData = onCommitDataChecked;
        queue.sample.onLostData = onLostDataCounted;
    }

    void TearDown() override
    {
        if (thread != nullptr) {
            waitIdle();
        }
        /* The service goes with the writer still alive: its agents and job groups must go back with it. */
        deleteWriterService();
        if (dispatcher != nullptr) {
            EXPECT_TRUE(bucket == nullptr || QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
            EXPECT_TRUE(thread == nullptr || QELEventJobDispatcher_removeThread(dispatcher, thread, worker));
            EXPECT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
            EXPECT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker)) << "the dispatcher still holds agents";
            EXPECT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
            dispatcher = nullptr;
        }
        SrWriterLossyFixture::TearDown();
        g_async = nullptr;
    }

    /* ----------------------------------------------------------- history */
    struct Sample {
        MIGGeneratorSample sample;
        std::vector<unsigned char> payload;
    };
    /* The bytes of sample sn: an encapsulation header, then a pattern only that sample has. */
    static std::vector<unsigned char> payloadOf(int64_t value, size_t size)
    {
        std::vector<unsigned char> bytes(size);
        bytes[0] = 0x00;
        bytes[1] = 0x01;
        for (size_t i = 4; i < size; ++i) {
            bytes[i] = (unsigned char)(((uint64_t)value * 7u + i) % 251u);
        }
        return bytes;
    }
    void addSample(int64_t value)
    {
        std::unique_ptr<Sample> stored(new Sample());
        stored->payload = payloadOf(value, sampleSize);
        const REDASequenceNumber s = sn(value);
        const REDABuffer payload = {(int32_t)stored->payload.size(), (char *)stored->payload.data()};
        MIGGeneratorSample_set(&stored->sample, &s, &s, nullptr, 0, nullptr, nullptr, nullptr, MIG_RTPS_DATA_FLAG_D, 0,
                               &payload, nullptr, nullptr, nullptr, nullptr, nullptr);
        std::lock_guard<std::mutex> hold(historyMutex);
        samples[value] = std::move(stored);
    }
    bool writeAsync(int64_t value)
    {
        addSample(value);
        MIGGeneratorSample *sample = nullptr;
        {
            std::lock_guard<std::mutex> hold(historyMutex);
            sample = &samples[value]->sample;
        }
        REDASequenceNumber firstUnacked = {0, 0};
        return COMMENDSrWriterService_write(&writerService->base, &firstUnacked, &srWriter, nullptr, nullptr, sample, 0,
                                            nullptr, nullptr, worker) != 0;
    }

    /* ------------------------------------------------ the dispatcher thread */
    /*
     * Waits until the dispatcher thread has run every agent that holds
     * granted bytes: a CLOCK_MONOTONIC timed wait, woken by each send, with a
     * generous bound whose expiry fails the test.
     */
    bool waitIdle()
    {
        struct timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += 60;
        for (;;) {
            if (QELOsapiSemaphore_take(thread->threadEA, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
                ADD_FAILURE() << "cannot take the dispatcher thread's lock";
                return false;
            }
            const bool idle = REDAInlineList_getFirst(&thread->readyList) == nullptr;
            QELOsapiSemaphore_give(thread->threadEA);
            if (idle) {
                return true;
            }
            struct timespec slice;
            clock_gettime(CLOCK_MONOTONIC, &slice);
            if (slice.tv_sec > deadline.tv_sec ||
                (slice.tv_sec == deadline.tv_sec && slice.tv_nsec >= deadline.tv_nsec)) {
                ADD_FAILURE() << "the dispatcher thread did not run its agents within 60 s";
                return false;
            }
            slice.tv_nsec += 2000000;
            if (slice.tv_nsec >= 1000000000) {
                slice.tv_nsec -= 1000000000;
                ++slice.tv_sec;
            }
            std::unique_lock<std::mutex> hold(sentMutex);
            pthread_cond_timedwait(&sentCondition, hold.mutex()->native_handle(), &slice);
        }
    }
    /* One refill of the token bucket, as its period's event would give it. */
    void refillTokens()
    {
        if (tokenEvents.countOf(&dispatcher->tokenListener) > 0) {
            tokenEvents.fire(&dispatcher->tokenListener, clock.now, worker);
        }
    }

    /* ------------------------------------------------------- the lossy path */
    /* Moves what each side sent to the other; true when anything moved. */
    bool pumpAsync(LossyPath &toReader, LossyPath &toWriter, bool flush)
    {
        bool moved = false;
        auto toReaderInterpreter = [this](const std::vector<unsigned char> &m) { parse(interpreter, m); };
        auto toWriterInterpreter = [this](const std::vector<unsigned char> &m) {
            noteNackFrags(m);
            parse(writerInterpreter, m);
        };
        for (;;) {
            std::vector<unsigned char> m;
            {
                std::lock_guard<std::mutex> hold(sentMutex);
                if (sentRead >= sent.size()) {
                    break;
                }
                m = sent[sentRead++];
            }
            noteRepairFragments(m);
            toReader.send(m, toReaderInterpreter);
            moved = true;
        }
        return pumpFromReader(toReader, toWriter, flush, moved, toReaderInterpreter, toWriterInterpreter);
    }
    /* Everything the writer sent since the start, in the order it went out. */
    std::vector<std::vector<unsigned char>> sentMessages()
    {
        std::lock_guard<std::mutex> hold(sentMutex);
        return sent;
    }

    /*
     * Runs total samples through the path: a window of writes ahead of the
     * acknowledged point, the dispatcher's sends, the path both ways, a
     * refill and the writer's due events, round after round.
     */
    void runLossy(uint32_t seed, int64_t total, int64_t window, int rounds)
    {
        LossyPath toReader(seed);
        LossyPath toWriter(seed * 7919u + 1u);
        ASSERT_NO_FATAL_FAILURE(connectForLossyRun());
        int64_t next = 1;
        for (int round = 0; round < rounds && (next <= total || firstUnacked() <= total); ++round) {
            const int64_t acknowledged = firstUnacked();
            while (next <= total && next < acknowledged + window) {
                ASSERT_TRUE(writeAsync(next++));
            }
            for (int i = 0; i < 6; ++i) {
                ASSERT_TRUE(waitIdle());
                if (!pumpAsync(toReader, toWriter, true)) {
                    break;
                }
                /* The delayed answers to NACKs are due at once. */
                fireDueWriterEvents();
            }
            refillTokens();
            ASSERT_TRUE(waitIdle());
            /* The writer's periodic heartbeat keeps asking when every answer was lost. */
            clock.advance(0, 1u << 28);
            fireDueWriterEvents();
        }
        ASSERT_TRUE(waitIdle());
        dropped = toReader.dropped + toWriter.dropped;
        duplicated = toReader.duplicated + toWriter.duplicated;
    }
    /* The checks every run ends with: all of 1..total handed on once, in order, acknowledged. */
    void expectDeliveredOnceInOrder(int64_t total)
    {
        EXPECT_EQ(total + 1, firstUnacked());
        EXPECT_EQ(total + 1, lead());
        ASSERT_EQ((size_t)total, taken.size()) << "each sample taken once";
        EXPECT_EQ(1, *taken.begin());
        EXPECT_EQ(total, *taken.rbegin());
        EXPECT_EQ(0, takenTwice);
        EXPECT_EQ(0, wrongBytes);
        EXPECT_EQ(0u, lostCount);
        EXPECT_EQ(0, inOrderBack) << "the in-order point went backwards";
        EXPECT_EQ(0, inOrderUntaken) << "the in-order point passed a sample not yet handed on";
        EXPECT_EQ(total + 1, inOrderBelow);
        EXPECT_GT(dropped, 0u);
        EXPECT_GT(duplicated, 0u);
        EXPECT_EQ(0, outstandingLoans.load());
    }

    /* --------------------------------------- NACK_FRAGs and their answers */
    struct Submessage {
        uint8_t id;
        bool little;                     /* the byte order of the body's numbers */
        std::vector<unsigned char> body; /* after the header */
        uint32_t word(size_t at) const
        {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) {
                v = (v << 8) | body.at(at + (size_t)(little ? 3 - k : k));
            }
            return v;
        }
        int64_t snAt(size_t at) const { return ((int64_t)(int32_t)word(at) << 32) | word(at + 4); }
    };
    static std::vector<Submessage> submessagesOf(const std::vector<unsigned char> &m)
    {
        std::vector<Submessage> out;
        size_t at = 20;
        while (at + 4 <= m.size()) {
            const bool little = (m[at + 1] & 0x01) != 0;
            const size_t length = little ? (size_t)(m[at + 2] | m[at + 3] << 8) : (size_t)(m[at + 2] << 8 | m[at + 3]);
            const size_t end = length == 0 ? m.size() : std::min(m.size(), at + 4 + length);
            out.push_back(
                Submessage{m[at], little, std::vector<unsigned char>(m.begin() + (long)at + 4, m.begin() + (long)end)});
            at = end;
        }
        return out;
    }
    /* The first fragment number each NACK_FRAG that reached the writer asked for, by sample. */
    void noteNackFrags(const std::vector<unsigned char> &m)
    {
        for (const Submessage &s : submessagesOf(m)) {
            if (s.id != MIG_RTPS_NACK_FRAG || s.body.size() < 28) {
                continue;
            }
            const int64_t value = s.snAt(8);
            const uint32_t base = s.word(16);
            const uint32_t bits = s.word(20);
            for (uint32_t i = 0; i < bits && 24 + 4 * (i / 32) + 4 <= s.body.size(); ++i) {
                /* The fragment set's words are in the submessage's byte order, most significant bit first. */
                if (s.word(24 + 4 * (i / 32)) & (1u << (31 - (i % 32)))) {
                    nackFragsAsked.insert(std::make_pair(value, base + i));
                    ++nackFragCount;
                    break;
                }
            }
        }
    }
    /* A DATA_FRAG to our reader that starts where a NACK_FRAG asked answers it. */
    void noteRepairFragments(const std::vector<unsigned char> &m)
    {

        for (const Submessage &s : submessagesOf(m)) {
            if (s.id != MIG_RTPS_DATA_FRAG || s.body.size() < 32) {
                continue;
            }
            const uint32_t readerObjectId =
                (uint32_t)s.body[4] << 24 | (uint32_t)s.body[5] << 16 | (uint32_t)s.body[6] << 8 | (uint32_t)s.body[7];
            const std::pair<int64_t, uint32_t> start(s.snAt(12), s.word(20));
            if (readerObjectId == kReader && start.second > 1 && nackFragsAsked.count(start) > 0) {
                nackFragsAnswered.insert(start);
            }
        }
    }

    /* ------------------------------------------------------------- doubles */
    static SrWriterAsyncLossyFixture *g_async;

    static QELBool recordLocked(HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *, const uint8_t *,
                                int32_t, int32_t, const HUVA_Transport_Buffer *buffers, int32_t count, REDAWorker *)
    {
        std::vector<unsigned char> message;
        for (int32_t i = 0; i < count; ++i) {
            message.insert(message.end(), (const unsigned char *)buffers[i].pointer,
                           (const unsigned char *)buffers[i].pointer + buffers[i].length);
        }
        SrWriterAsyncLossyFixture *f = g_async;
        std::lock_guard<std::mutex> hold(f->sentMutex);
        f->sent.push_back(std::move(message));
        pthread_cond_broadcast(&f->sentCondition);
        return QEL_TRUE;
    }
    static QELBool onDataRequestLocked(COMMENDWriterSampleListener *, MIGGeneratorSample **sampleOut, QELBool *foundOut,
                                       REDASequenceNumber *, REDASequenceNumber *next, REDASequenceNumber *,
                                       REDASequenceNumber *, const QELNtpTime *, const void *,
                                       REDASequenceNumber *requested, int32_t, void *, const QELNtpTime *, const void *,
                                       REDAWorker *)
    {
        SrWriterAsyncLossyFixture *f = g_async;
        std::lock_guard<std::mutex> hold(f->historyMutex);
        const int64_t want = REDASequenceNumber_toInt64(requested);
        auto at = f->samples.find(want);
        *foundOut = at != f->samples.end() ? QEL_TRUE : QEL_FALSE;
        *sampleOut = *foundOut ? &at->second->sample : nullptr;
        auto after = f->samples.upper_bound(want);
        *next = after != f->samples.end() ? sn(after->first) : *requested;
        if (*foundOut) {
            ++f->outstandingLoans;
        }
        return QEL_TRUE;
    }
    static void onDataLoanFinishLocked(COMMENDWriterSampleListener *, MIGGeneratorSample *, const void *, REDAWorker *)
    {
        --g_async->outstandingLoans;
    }
    static QELBool onNewDataChecked(COMMENDReaderSampleListener *self, void *first, void *second,
                                    const MIGGeneratorSample *s, int32_t reserved, const QELNtpTime *time,
                                    const void *reference, REDAWorker *worker)
    {
        SrWriterAsyncLossyFixture *f = g_async;
        const int64_t value = REDASequenceNumber_toInt64(&s->writerSn);
        const std::vector<unsigned char> expected = payloadOf(value, f->sampleSize);
        if (s->data.length != (int32_t)expected.size() ||
            memcmp(s->data.pointer, expected.data(), expected.size()) != 0) {
            ++f->wrongBytes;
        }
        if (!f->taken.insert(value).second) {
            ++f->takenTwice;
        }
        /* Below the next relevant sequence number every sample is in; a reassembled sample is told one lower. */
        const int64_t next = REDASequenceNumber_toInt64(static_cast<const REDASequenceNumber *>(second));
        if (next != 0) {
            f->inOrderUpTo(next + (f->sampleSize > (size_t)kFragmentSize ? 1 : 0));
        }
        return SrTestQueue::onNewData(self, first, second, s, reserved, time, reference, worker);
    }
    static void onCommitDataChecked(COMMENDReaderSampleListener *self, const REDASequenceNumber *below,
                                    int32_t reserved, const QELNtpTime *time, const void *reference, REDAWorker *worker)
    {
        g_async->inOrderUpTo(REDASequenceNumber_toInt64(below));
        SrTestQueue::onCommitData(self, below, reserved, time, reference, worker);
    }
    /* The reader tells that everything below upTo is in: it must have handed each of those on already. */
    void inOrderUpTo(int64_t upTo)
    {
        if (upTo < inOrderBelow) {
            ++inOrderBack;
        }
        for (int64_t v = inOrderBelow; v < upTo; ++v) {
            inOrderUntaken += taken.count(v) == 0 ? 1 : 0;
        }
        inOrderBelow = std::max(inOrderBelow, upTo);
    }
    static void onLostDataCounted(COMMENDReaderSampleListener *self, const REDASequenceNumber *below, int32_t reserved,
                                  const QELNtpTime *time, uint32_t lost, const void *reference, REDAWorker *worker)
    {
        g_async->lostCount += lost;
        SrTestQueue::onLostData(self, below, reserved, time, lost, reference, worker);
    }

    SrTestEvents tokenEvents;
    QELEventJobDispatcher *dispatcher = nullptr;
    QELEventJobDispatcherThread *thread = nullptr;
    QELEventJobDispatcherTokenBucket *bucket = nullptr;
    size_t sampleSize = 64;

    std::mutex historyMutex;
    std::map<int64_t, std::unique_ptr<Sample>> samples;
    std::atomic<int> outstandingLoans{0};

    std::mutex sentMutex;
    pthread_cond_t sentCondition;
    std::vector<std::vector<unsigned char>> sent;
    size_t sentRead = 0;

    std::set<int64_t> taken;
    int takenTwice = 0;
    int wrongBytes = 0;
    uint64_t lostCount = 0;
    int64_t inOrderBelow = 1;
    int inOrderBack = 0;
    int inOrderUntaken = 0;
    uint64_t dropped = 0;
    uint64_t duplicated = 0;

    std::set<std::pair<int64_t, uint32_t>> nackFragsAsked;
    std::set<std::pair<int64_t, uint32_t>> nackFragsAnswered;
    int nackFragCount = 0;
};

inline SrWriterAsyncLossyFixture *SrWriterAsyncLossyFixture::g_async = nullptr;

#endif
