#ifndef QEL_TESTS_COMMEND_HISTORYWRITERGLUE_H
#define QEL_TESTS_COMMEND_HISTORYWRITERGLUE_H

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../writer_history/DriverFixture.h"
#include "HistorySampleView.h"
#include "SrWriterLossyFixture.h"
#include "writer_history/PRESWriterHistoryDriver.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryMemory.h"
#include "writer_history/WriterHistoryMemoryOps.h"

/*
 * The least of a publication writer that joins a writer history (the driver
 * over the in-memory plug-in) to our reliable writer, in place of the
 * publication service: a write adds the sample to the history, hands the
 * history's sample to the writer service and gives the add's loan back; the
 * writer's sample listener loans stored samples for repairs and returns the
 * loans, and hands every writer-wide acknowledgement change to the history so
 * that samples become reclaimable and blocked writers wake. The reader side
 * is our reliable reader, its queue recording what each sample carried.
 */
class HistoryWriterGlue : public SrWriterLossyFixture {
protected:
    using Loan = HistorySampleView;
    /* What the reader queue was given: sequence number, key hash and status info from the inline QoS, payload. */
    struct Received {
        int64_t sn;
        std::vector<unsigned char> keyHash; /* empty: none */
        bool hasStatusInfo;
        uint32_t statusInfo;
        bool hasPayload;
        int32_t key;
        int32_t value;
    };

    void SetUp() override
    {
        SrWriterLossyFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        sampleListener.onDataRequest = onHistoryDataRequest;
        sampleListener.onDataLoanFinish = onHistoryLoanFinish;
        sampleListener.onFirstUnackedSnChange = &onHistoryFirstUnackedSnChange;
        queue.sample.onNewData = onReaderNewData;
        ASSERT_EQ(0, HUVA_WriterHistory_MemoryPlugin_create(&table));
        PRESWriterHistoryDriverProperty_initialize(&historyProperty);
        historyProperty.topicName = (char *)"Glue";
        historyProperty.typeName = (char *)"TestType";
        historyProperty.reliabilityKind = 2;
    }
    void TearDown() override
    {
        /* The writer service gives back what it still holds before the history goes. */
        SrWriterLossyFixture::TearDown();
        if (driver != nullptr) {
            PRESWriterHistoryDriver_delete(driver);
        }
        if (table != nullptr) {
            table->destroy(table);
        }
    }

    bool createHistory()
    {
        const MIGRtpsGuid guid = {{0xA, 0xB, 0xC}, kWriter};
        driver = PRESWriterHistoryDriver_new(
            &firstAvailable, &lastAvailable, &firstNonReclaimable, &historyProperty, &guid, &guid, nullptr, nullptr, 0,
            nullptr, nullptr, &type, nullptr, PRES_WRITER_HISTORY_MEMORY_PLUGIN_NAME, table, 1, &sessionIndex,
            &clock.clock, &clock.clock, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        return driver != nullptr;
    }
    /* The handle the driver computes for a key. */
    HUVA_WriterHistory_InstanceHandle handleOf(int32_t key)
    {
        const TestSample sample = {key, 0};
        MIGRtpsKeyHash hash;
        TestType::ToKeyHash(nullptr, &hash, &sample, 0);
        HUVA_WriterHistory_InstanceHandle keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        memcpy(keyHash.keyHash, hash.value, sizeof(keyHash.keyHash));
        keyHash.length = 16;
        HUVA_WriterHistory_InstanceHandle handle;
        PRESWriterHistoryDriver_getInstanceHandle(driver, &handle, &keyHash);
        return handle;
    }

    /*
     * Adds a sample of the kind to the history and sends what the history made
     * of it; false with the driver's or plug-in's reason when the history
     * refused it. An unregister goes straight to the plug-in, as the writer's
     * unregister path does: the driver has no operation of its own for it.
     */
    bool publish(int32_t kind, int32_t key, int32_t value, int32_t *reason, REDAWorker *on = nullptr)
    {
        REDAWorker *w = on != nullptr ? on : worker;
        TestSample sample = {key, value};
        HUVA_WriterHistory_InstanceHandle unset;
        memset(&unset, 0, sizeof(unset));
        unset.length = 16;
        int32_t count = 0;
        HUVA_WriterHistory_Sample *samples[2] = {};
        int32_t indexes[2] = {};
        REDASequenceNumber firsts[2] = {}, seconds[2] = {};
        *reason = 0;
        bool added;
        if (kind == HUVA_WRITER_HISTORY_KIND_UNREGISTER) {
            const HUVA_WriterHistory_InstanceHandle handle = handleOf(key);
            PRESFilterStatus zero;
            memset(&zero, 0, sizeof(zero));
            HUVA_WriterHistory_RelatedIdentity related;
            memset(&related, 0, sizeof(related));
            *reason = table->add_sample(table, &count, samples, indexes, firsts, seconds, driver->_whHnd, kind, &handle,
                                        &clock.now, historyProperty.historyEndianness, &sample, nullptr, &zero, nullptr,
                                        nullptr, nullptr, &clock.now, nullptr, 0, nullptr, &related);
            added = *reason == 0;
        } else {
            PRESWriterHistoryDriverWriteParams params;
            memset(&params, 0, sizeof(params));
            params.sessionSampleCount = &count;
            params.sessionSamples = samples;
            params.sessionIndexes = indexes;
            params.firstAvailableSns = firsts;
            params.secondSns = seconds;
            params.handle = &unset;
            params.sourceTimestamp = &clock.now;
            params.endianness = 1;
            params.userSample = &sample;
            params.now = &clock.now;
            HUVA_WriterHistory_VirtualWriterInfo info;
            added = (kind == HUVA_WRITER_HISTORY_KIND_WRITE
                         ? PRESWriterHistoryDriver_addWrite(driver, reason, &info, &params, w)
                         : PRESWriterHistoryDriver_addDispose(driver, reason, &info, &params, w)) != 0;
        }
        if (!added) {
            return false;
        }
        EXPECT_EQ(1, count) << "one session";
        trackPeak();
        bool sent = true;
        for (int32_t i = 0; i < count; ++i) {
            /* The writer is synchronous: it sends during the call, so the view lives only for it. */
            Loan loan;
            toWriterSample(&loan, samples[i]);
            REDASequenceNumber firstUnackedOut = {0, 0};
            sent = COMMENDSrWriterService_write(&writerService->base, &firstUnackedOut, &srWriter, &firsts[i], nullptr,
                                                &loan.sample, 0, nullptr, nullptr, w) != 0 &&
                   sent;
            EXPECT_EQ(0, PRESWriterHistoryDriver_finish(driver, samples[i], &clock.now, w));
        }
        return sent;
    }
    bool write(int32_t key, int32_t value, int32_t *reason = nullptr)
    {
        int32_t ignored = 0;
        return publish(HUVA_WRITER_HISTORY_KIND_WRITE, key, value, reason != nullptr ? reason : &ignored);
    }

    int32_t sampleCount()
    {
        HUVA_WriterHistory_Statistics statistics = {0, 0};
        EXPECT_EQ(0, table->get_statistics(table, &statistics, driver->_whHnd));
        return statistics.sampleCount;
    }
    int32_t peakSampleCount()
    {
        HUVA_WriterHistory_Statistics statistics = {0, 0};
        EXPECT_EQ(0, table->get_statistics(table, &statistics, driver->_whHnd));
        return statistics.peakSampleCount;
    }
    void trackPeak()
    {
        const int32_t now = sampleCount();
        observedPeak = now > observedPeak ? now : observedPeak;
    }

    /* ------------------------------------------------------------------ glue */
    static HistoryWriterGlue *glue(void *parameter) { return static_cast<HistoryWriterGlue *>(parameter); }

    /* The generator's view of a history sample: same numbers, payload, inline QoS and byte order. */
    static void toWriterSample(Loan *loan, HUVA_WriterHistory_Sample *s) { HistorySampleView_set(loan, s); }

    /*
     * The first stored SN after sn, or sn when none is: the writer skips what
     * lies between in one GAP and goes on with the next stored sample.
     */
    REDASequenceNumber nextStoredSn(const REDASequenceNumber *sn)
    {
        REDASequenceNumber after = REDASequenceNumber_fromInt64(REDASequenceNumber_toInt64(sn) + 1);
        REDASequenceNumber next = *sn;
        if (table->begin_sample_iteration(table, driver->_whHnd, sessionIndex, &after, 1) != 0) {
            return next;
        }
        HUVA_WriterHistory_Sample *following = nullptr;
        if (table->next_sample(table, &following, driver->_whHnd, sessionIndex) == 0 && following != nullptr &&
            REDASequenceNumber_compare(&following->sn, sn) > 0) {
            next = following->sn;
        }
        table->end_sample_iteration(table, driver->_whHnd, sessionIndex);
        return next;
    }

    /* A repair or late joiner asks for a stored sample: the history's, loaned until onDataLoanFinish. */
    static QELBool onHistoryDataRequest(COMMENDWriterSampleListener *self, MIGGeneratorSample **sampleOut,
                                        QELBool *foundOut, REDASequenceNumber *firstSn, REDASequenceNumber *next,
                                        REDASequenceNumber *, REDASequenceNumber *, const QELNtpTime *, const void *,
                                        REDASequenceNumber *requested, int32_t, void *, const QELNtpTime *,
                                        const void *, REDAWorker *)
    {
        HistoryWriterGlue *g = glue(self->parameter);
        *sampleOut = nullptr;
        *foundOut = QEL_FALSE;
        HUVA_WriterHistory_Sample *stored = nullptr;
        QELBool found = QEL_FALSE;
        REDASequenceNumber wanted = *requested;
        PRESFilterStatus status;
        memset(&status, 0, sizeof(status));
        if (!PRESWriterHistoryDriver_requestData(g->driver, &stored, &found, nullptr, firstSn, requested, &wanted,
                                                 nullptr, &g->clock.now, PRES_WRITER_HISTORY_DRIVER_NO_FILTER_INDEX,
                                                 &status, nullptr, 0, nullptr)) {
            return QEL_FALSE;
        }
        *next = g->nextStoredSn(requested);
        if (!found || stored == nullptr) {
            return QEL_TRUE;
        }
        Loan *loan = new Loan();
        toWriterSample(loan, stored);
        ++g->loans;
        *sampleOut = &loan->sample;
        *foundOut = QEL_TRUE;
        return QEL_TRUE;
    }
    static void onHistoryLoanFinish(COMMENDWriterSampleListener *self, MIGGeneratorSample *sample, const void *,
                                    REDAWorker *worker)
    {
        HistoryWriterGlue *g = glue(self->parameter);
        Loan *loan = reinterpret_cast<Loan *>(sample);
        EXPECT_EQ(0, PRESWriterHistoryDriver_finish(g->driver, loan->historySample, &g->clock.now, worker));
        delete loan;
        --g->loans;
    }
    /* The writer's first unacknowledged SN moved: the history may reclaim what is below it. */
    static QELBool onHistoryFirstUnackedSnChange(COMMENDWriterSampleListener *self, const REDASequenceNumber *,
                                                 const void *, const void *, int32_t perReader,
                                                 const REDASequenceNumber *firstUnackedSn, REDAWorker *worker)
    {
        HistoryWriterGlue *g = glue(self->parameter);
        g->firstUnackedChanges.push_back((perReader ? "reader " : "writer ") +
                                         std::to_string(REDASequenceNumber_toInt64(firstUnackedSn)));
        if (perReader) {
            /* Only durable and application-acknowledging readers keep state of their own. */
            return QEL_TRUE;
        }
        return PRESWriterHistoryDriver_changeFirstUnackedSn(g->driver, nullptr, firstUnackedSn, 0, nullptr, 0,
                                                            &g->clock.now, worker);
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
    static QELBool onReaderNewData(COMMENDReaderSampleListener *self, void *window, void *next,
                                   const MIGGeneratorSample *s, int32_t reserved, const QELNtpTime *now,
                                   const void *writer, REDAWorker *worker)
    {
        SrTestQueue *q = SrTestQueue::of(self);
        HistoryWriterGlue *g = g_glue;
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
        if (g != nullptr && q->accept) {
            g->received.push_back(r);
        }
        return SrTestQueue::onNewData(self, window, next, s, reserved, now, writer, worker);
    }

    static inline HistoryWriterGlue *g_glue = nullptr;
    HUVA_WriterHistory_Plugin *table = nullptr;
    PRESTypePlugin type = TestType::make();
    PRESWriterHistoryDriverProperty historyProperty;
    PRESWriterHistoryDriver *driver = nullptr;
    REDASequenceNumber firstAvailable = {0, 0}, lastAvailable = {0, 0}, firstNonReclaimable = {0, 0};
    int32_t sessionIndex = 0;
    int32_t observedPeak = 0;
    std::vector<Received> received;

public:
    HistoryWriterGlue() { g_glue = this; }
    ~HistoryWriterGlue() override { g_glue = nullptr; }
};

#endif
