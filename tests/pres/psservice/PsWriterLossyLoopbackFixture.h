#ifndef QEL_TESTS_PRES_PSSERVICE_PSWRITERLOSSYLOOPBACKFIXTURE_H
#define QEL_TESTS_PRES_PSSERVICE_PSWRITERLOSSYLOOPBACKFIXTURE_H

#include <stdint.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commend/SrReaderService.h"
#include "commend/SrWriterService.h"
#include "commend/SrWriterServiceRecordsI.h"
#include "event/EventLog.h"
#include "event/PassiveGenerator.h"
#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "pres/psservice/PsWriterListenersI.h"
#include "pres/psservice/PsWriterSampleView.h"
#include "support/LossyPath.h"

/*
 * One write on a thread and a worker of its own, which may block: whether it wrote, its reason, how long it took (in
 * milliseconds) and what `after` returned on that thread once it had; done when all of that is there.
 */
struct PsBlockedWrite {
    std::atomic<bool> done{false};
    bool written = false;
    int32_t reason = -1;
    int64_t elapsed = -1;
    int64_t after = -1;
    REDAWorker *worker = nullptr;
    std::thread thread;
};

/*
 * A reliable writer and a reliable reader (keyed unless a test says) of one participant, enabled by the service and
 * linked over UDPv4 loopback, whose datagrams the test's thread receives and hands on through seeded lossy paths:
 * messages with an ACKNACK or NACK_FRAG go the writer's way, all others the reader's. The engine's timed events
 * (heartbeats, repairs) are fired by the test as the event thread would. The protocol reader's hand-overs to the
 * service's reader are recorded on their way: what each accepted sample carried in its inline QoS and payload.
 */
class PsWriterLossyLoopbackFixture : public PsServiceLoopbackFixture {
protected:
    /* What the reader was handed: sequence number, key hash and status info from the inline QoS, payload. */
    struct Received {
        int64_t sn;
        std::vector<unsigned char> keyHash; /* empty: none */
        bool hasStatusInfo;
        uint32_t statusInfo;
        bool hasPayload;
        int32_t key;
        int32_t value;
    };
    /* A received datagram kept until its path delivers it. */
    struct Datagram {
        QELNetioReceivedMessage received;
        std::vector<unsigned char> bytes;
    };

    void SetUp() override
    {
        reliable = true; /* keyed unless a test says */
        PsServiceLoopbackFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        current = this;
        realOnNewData = service->readerSampleListener.onNewData;
        service->readerSampleListener.onNewData = recordNewData;
    }
    void TearDown() override
    {
        if (service != nullptr && realOnNewData != nullptr) {
            service->readerSampleListener.onNewData = realOnNewData;
        }
        current = nullptr;
        PsServiceLoopbackFixture::TearDown();
    }

    /* Short periods: the test's rounds run in real time. */
    static void fastReliableQos(PRESPsWriterProperty &w)
    {
        PRESReliableWriterProtocol &p = w.qos.reliable_writer;
        p.heartbeat_period = {0, 1u << 26}; /* about 16 ms */
        p.late_joiner_heartbeat_period = p.heartbeat_period;
        p.fast_heartbeat_period = p.heartbeat_period;
        p.max_heartbeat_retries = -1;
        p.max_bytes_per_nack_response = 64 * 1024;
        w.qos.push_on_write = 1;
    }

    /*
     * fastReliableQos with watermarks 2 and 6, a keep-all history with room for samples (the writer's own limit too)
     * and writes that block for maxBlocking at the most.
     */
    static void watermarkedQos(PRESPsWriterProperty &w, int32_t samples, const QELNtpTime &maxBlocking)
    {
        fastReliableQos(w);
        PRESReliableWriterProtocol &p = w.qos.reliable_writer;
        p.low_watermark = 2;
        p.high_watermark = 6;
        w.qos.history.kind = 1;
        w.qos.resource_limits.initial_samples = samples;
        w.qos.resource_limits.max_samples = samples;
        w.qos.maxSamples = samples;
        w.qos.reliability.max_blocking_time = maxBlocking;
    }

    /* Writes the values 1 to count, each under its own value as key or, given one, all under key: each write taken. */
    ::testing::AssertionResult writeValues(PRESPsWriter *writer, int32_t count, int32_t key = 0)
    {
        for (int32_t i = 1; i <= count; ++i) {
            int32_t reason = 0;
            if (!write(writer, key != 0 ? key : i, i, &reason)) {
                return ::testing::AssertionFailure() << i << " " << std::hex << reason;
            }
        }
        return ::testing::AssertionSuccess();
    }

    /* Starts the write of sample by writer on a worker of its own ("blockedWriter"); false when none could be made. */
    bool startBlockedWrite(PsBlockedWrite *write, PRESPsWriter *writer, TestSample sample,
                           const std::function<int64_t(REDAWorker *)> &after = {})
    {
        write->worker = REDAWorkerFactory_createWorker(factory, "blockedWriter");
        if (write->worker == nullptr) {
            return false;
        }
        write->thread = std::thread([write, writer, sample, after] {
            const int64_t start = monotonicMilliseconds();
            write->written = PRESPsWriter_writeInternal(endpointOf(writer), &write->reason, -1, nullptr, nullptr,
                                                        &sample, nullptr, write->worker) != 0;
            write->elapsed = monotonicMilliseconds() - start;
            if (after) {
                write->after = after(write->worker);
            }
            write->done = true;
        });
        return true;
    }
    /* Waits for the write's thread and destroys its worker. */
    void joinBlockedWrite(PsBlockedWrite *write)
    {
        write->thread.join();
        REDAWorkerFactory_destroyWorker(factory, write->worker);
    }

    /* The writer and reader, asserted as each other's remote endpoints. */
    PRESPsWriter *connect(void (*adjust)(PRESPsWriterProperty &))
    {
        PRESPsWriter *writer = enabledWriter(writerId(), true, adjust);
        EXPECT_NE(nullptr, writer);
        reader = enabledReader();
        EXPECT_NE(nullptr, reader);
        if (writer == nullptr || reader == nullptr) {
            return nullptr;
        }
        assertEachOther();
        EXPECT_EQ(1, writer->publicationMatched.currentCount);
        EXPECT_EQ(1, reader->subscriptionMatched.currentCount);
        return writer;
    }

    /* ------------------------------------------------------------ the paths */
    static bool toWriter(const std::vector<unsigned char> &m)
    {
        for (size_t at = 20; at + 4 <= m.size();) {
            const bool little = (m[at + 1] & 1) != 0;
            const size_t length = little ? (size_t)(m[at + 2] | m[at + 3] << 8) : (size_t)(m[at + 3] | m[at + 2] << 8);
            if (m[at] == 0x06 || m[at] == 0x12) {
                return true;
            }
            at += 4 + length;
        }
        return false;
    }
    void parse(const Datagram &d, REDAWorker *on = nullptr)
    {
        REDAWorker *w = on != nullptr ? on : worker;
        Datagram copy = d;
        copy.received.message.buffer.pointer = (char *)copy.bytes.data();
        copy.received.message.buffer.length = (int32_t)copy.bytes.size();
        MIGInterpreter_parse(facade->base.interpreter, MIGInterpreter_getContext(facade->base.interpreter, w),
                             &copy.received, w);
    }
    /* Receives and parses what arrived, on the caller's worker; the count parsed. */
    size_t pumpOn(REDAWorker *on)
    {
        const std::vector<Datagram> arrived = receiveAll(on);
        for (const Datagram &d : arrived) {
            parse(d, on);
        }
        return arrived.size();
    }
    /* Whatever waits at the participant's ports, each datagram in arrival order; gaps and all. */
    std::vector<Datagram> receiveAll(REDAWorker *on = nullptr)
    {
        REDAWorker *w = on != nullptr ? on : worker;
        std::vector<Datagram> out;
        for (int idle = 0; idle < 4;) {
            char bytes[65536];
            const HUVA_Transport_Buffer buffer = {(int32_t)sizeof(bytes), bytes};
            QELNetioReceivedMessage received;
            REDAWeakReference resource;
            if (QELNetioReceiver_receiveFast(facade->base.receiver, &received, &resource, &buffer, w) != 1 ||
                received.message.buffer.length < 1) {
                ++idle;
                continue;
            }
            idle = 0;
            Datagram d;
            d.received = received;
            d.bytes.assign((const unsigned char *)received.message.buffer.pointer,
                           (const unsigned char *)received.message.buffer.pointer + received.message.buffer.length);
            QELNetioReceiver_disownResource(facade->base.receiver, &resource, w);
            out.push_back(d);
        }
        return out;
    }
    /* Moves what arrived along its path (flushing both when asked); true when anything moved. */
    bool lossyPump(LossyPath &readerPath, LossyPath &writerPath, bool flush)
    {
        std::vector<Datagram> arrived = receiveAll();
        bool moved = !arrived.empty();
        for (Datagram &d : arrived) {
            const bool ack = toWriter(d.bytes);
            if (!ack) {
                countGaps(d.bytes);
            }
            const size_t index = keep(d);
            const std::vector<unsigned char> token = {(unsigned char)(index >> 24), (unsigned char)(index >> 16),
                                                      (unsigned char)(index >> 8), (unsigned char)index};
            (ack ? writerPath : readerPath).send(token, [this](const std::vector<unsigned char> &t) { deliver(t); });
        }
        if (flush) {
            moved = moved || !readerPath.inFlight.empty() || !writerPath.inFlight.empty();
            readerPath.flush([this](const std::vector<unsigned char> &t) { deliver(t); });
            writerPath.flush([this](const std::vector<unsigned char> &t) { deliver(t); });
        }
        return moved;
    }
    /* Receives and throws away what arrived: a path that carries nothing. */
    void discardArrived()
    {
        for (const Datagram &d : receiveAll()) {
            if (!toWriter(d.bytes)) {
                countGaps(d.bytes);
            }
        }
    }
    size_t keep(const Datagram &d)
    {
        kept.push_back(d);
        return kept.size() - 1;
    }
    void deliver(const std::vector<unsigned char> &token)
    {
        const size_t index = (size_t)token[0] << 24 | (size_t)token[1] << 16 | (size_t)token[2] << 8 | token[3];
        parse(kept[index]);
    }
    void countGaps(const std::vector<unsigned char> &m)
    {
        for (size_t at = 20; at + 4 <= m.size();) {
            const bool little = (m[at + 1] & 1) != 0;
            const size_t length = little ? (size_t)(m[at + 2] | m[at + 3] << 8) : (size_t)(m[at + 3] | m[at + 2] << 8);
            gapsSeen += m[at] == 0x08 ? 1 : 0;
            at += 4 + length;
        }
    }

    /* ----------------------------------------------------------- the events */
    /* Fires every engine event due by the clock once, as the event thread does, keeping those that ask again. */
    void fireDueEvents(REDAWorker *on = nullptr)
    {
        REDAWorker *w = on != nullptr ? on : worker;
        QELEventPassiveGenerator *g = (QELEventPassiveGenerator *)facade->base.eventGenerator;
        QELNtpTime now = {0, 0};
        clock->getTime(clock, &now);
        ASSERT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(g->mutex, nullptr));
        REDAInlineListNode *node = REDAInlineList_getFirst(&g->waitingList);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            if (QELEvent_compareTime(&event->time, &now) <= 0) {
                REDAInlineList_removeNodeEA(node);
                REDAInlineList_addNodeToFrontEA(&g->firingList, node);
            }
            node = next;
        }
        QELOsapiSemaphore_give(g->mutex);
        for (node = REDAInlineList_getFirst(&g->firingList); node != nullptr; node = REDAInlineListNode_getNext(node)) {
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            QELNtpTime newTime = event->time;
            QELNtpTime newSnooze = event->snooze;
            const int32_t again = event->listener->onEvent(event->listener, &newTime, &newSnooze, &now, &event->time,
                                                           &event->snooze, event->storage, w);
            if (again == 0) {
                QELEvent_store(&event->active, 0);
            } else if (QELEvent_load(&event->active) == 1) {
                QELEventGenerator_setEventTime(event, &newTime, &newSnooze);
            }
        }
        ASSERT_EQ(QEL_OSAPI_SEMAPHORE_STATUS_OK, QELOsapiSemaphore_take(g->mutex, nullptr));
        while ((node = REDAInlineList_getFirst(&g->firingList)) != nullptr) {
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            REDAInlineList_removeNodeEA(node);
            if (QELEvent_load(&event->active) == 0) {
                QELEventGenerator_returnEvent(g->eventPool, event);
            } else {
                REDAInlineList_addNodeToFrontEA(&g->waitingList, node);
            }
        }
        QELOsapiSemaphore_give(g->mutex);
    }
    static void sleepMilliseconds(int64_t ms)
    {
        const timespec span = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
        nanosleep(&span, nullptr);
    }
    static int64_t monotonicMilliseconds()
    {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
    }

    /* ---------------------------------------------------- the protocol state */
    /* The reliable protocol writer's first unacknowledged SN, read under its area on the caller's worker. */
    int64_t firstUnacked(PRESPsWriter *writer, REDAWorker *on = nullptr)
    {
        const COMMENDSrLocalWriterRW copy = protocolWriter(writer, on);
        return REDASequenceNumber_toInt64(&copy.firstUnackedSn);
    }
    /* A copy of the reliable protocol writer's area, read under it on the caller's worker. */
    COMMENDSrLocalWriterRW protocolWriter(PRESPsWriter *writer, REDAWorker *on = nullptr)
    {
        REDAWorker *w = on != nullptr ? on : worker;
        COMMENDSrWriterService *srw = (COMMENDSrWriterService *)service->srw;
        COMMENDSrLocalWriterRW copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(srw->writerCursor[2], w);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer->enabled.channelEntries[0].srw));
        /* Held, not copied optimistically: other threads change the area meanwhile. */
        const COMMENDSrLocalWriterRW *held =
            (const COMMENDSrLocalWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        EXPECT_NE(nullptr, held);
        if (held != nullptr) {
            copy = *held;
            REDACursor_finishReadWriteArea(cursor);
        }
        REDACursor_finish(cursor);
        return copy;
    }
    /* The reliable protocol reader's lead for the writer: the first SN it neither has nor was told to skip. */
    int64_t lead()
    {
        COMMENDSrReaderService *srr = (COMMENDSrReaderService *)service->srr;
        REDACursor *cursor = REDACursorPerWorker_assertCursor(srr->remoteWriterCursor, worker);
        if (!REDACursor_start(cursor, nullptr)) {
            return -1;
        }
        const MIGRtpsGuidPrefix &p = participant->guid.prefix;
        const COMMENDRemoteEndpointKey key = {readerId(), {p.hostId, p.appId, p.instanceId, writerId()}};
        COMMENDSrRemoteWriterRW rw;
        memset(&rw, 0, sizeof(rw));
        const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &key) &&
                           REDACursor_copyReadWriteArea(cursor, nullptr, &rw, (int32_t)sizeof(rw), 0, QEL_FALSE);
        REDACursor_finish(cursor);
        return found ? REDASequenceNumber_toInt64(&rw.dataReceived.lead) : -1;
    }
    /* Views the service lent the protocol writers (hand-overs and repair loans) and has not had back. */
    int32_t viewsOut()
    {
        const REDAFastBufferPool *pool = service->sampleViewPool;
        return pool->property.dynamicAlloc ? pool->bufferCount : pool->bufferCount - (pool->freeTop + 1);
    }
    /* The sample count and its peak of the writer's history. */
    void historyCounts(PRESPsWriter *writer, int32_t *count, int32_t *peak)
    {
        HUVA_WriterHistory_Statistics statistics = {0, 0};
        HUVA_WriterHistory_Plugin *plugin = writer->historyDriver->plugin;
        EXPECT_EQ(0, plugin->get_statistics(plugin, &statistics, writer->historyDriver->_whHnd));
        *count = statistics.sampleCount;
        *peak = statistics.peakSampleCount;
    }

    /* ------------------------------------------------------------ the reader */
    static uint32_t read32(const unsigned char *p, bool little)
    {
        return little ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24
                      : (uint32_t)p[3] | (uint32_t)p[2] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[0] << 24;
    }
    static uint16_t read16(const unsigned char *p, bool little)
    {
        return little ? (uint16_t)(p[0] | p[1] << 8) : (uint16_t)(p[1] | p[0] << 8);
    }
    static Received describe(const MIGGeneratorSample *s)
    {
        Received r = {REDASequenceNumber_toInt64(&s->writerSn), {}, false, 0, false, 0, 0};
        const bool little = (s->flags & MIG_RTPS_FLAG_E) != 0;
        const unsigned char *p = (const unsigned char *)s->inlineQos.pointer;
        const unsigned char *end = p + (p != nullptr ? s->inlineQos.length : 0);
        while (p != nullptr && p + 4 <= end) {
            const uint16_t id = read16(p, little);
            const uint16_t length = read16(p + 2, little);
            if (id == MIG_RTPS_PID_SENTINEL || p + 4 + length > end) {
                break;
            }
            if (id == 0x0070 && length == 16) {
                r.keyHash.assign(p + 4, p + 20);
            } else if (id == 0x0071 && length == 4) {
                r.hasStatusInfo = true;
                r.statusInfo = read32(p + 4, false); /* always big-endian */
            }
            p += 4 + length;
        }
        const unsigned char *data = (const unsigned char *)s->data.pointer;
        if ((s->flags & MIG_RTPS_DATA_FLAG_D) && data != nullptr && s->data.length >= 12) {
            const bool payloadLittle = (data[1] & 1) != 0;
            r.hasPayload = true;
            r.key = (int32_t)read32(data + 4, payloadLittle);
            r.value = (int32_t)read32(data + 8, payloadLittle);
        }
        return r;
    }
    /* The protocol reader's hand-over, recorded when the service's reader takes the sample. */
    static QELBool recordNewData(COMMENDReaderSampleListener *self, void *window, void *next,
                                 const MIGGeneratorSample *s, int32_t reserved, const QELNtpTime *now,
                                 const void *writer, REDAWorker *worker)
    {
        PsWriterLossyLoopbackFixture *f = current;
        const QELBool taken = f->realOnNewData(self, window, next, s, reserved, now, writer, worker);
        if (taken) {
            std::lock_guard<std::mutex> hold(f->receivedLock);
            f->received.push_back(describe(s));
        }
        return taken;
    }
    std::vector<Received> receivedSorted()
    {
        std::lock_guard<std::mutex> hold(receivedLock);
        std::vector<Received> out = received;
        std::sort(out.begin(), out.end(), [](const Received &a, const Received &b) { return a.sn < b.sn; });
        return out;
    }

    static inline PsWriterLossyLoopbackFixture *current = nullptr;
    COMMENDReaderSampleListenerOnNewDataFcn realOnNewData = nullptr;
    std::mutex receivedLock;
    std::vector<Received> received;
    std::vector<Datagram> kept;
    int gapsSeen = 0;
};

#endif
