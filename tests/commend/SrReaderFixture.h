#ifndef QEL_TESTS_COMMEND_SRREADERFIXTURE_H
#define QEL_TESTS_COMMEND_SRREADERFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../mig/InterpreterFixture.h"
#include "../mig/RecordingSender.h"
#include "commend/BeReaderService.h"
#include "commend/SrReaderService.h"
#include "mig/AppAck.h"
#include "mig/Generator.h"
#include "mig/RtpsBitmap.h"
#include "mig/WriterInfo.h"
#include "reda/Cursor.h"
#include "support/WorkerDatabase.h"

/*
 * The reliable reader between two seams: a scripted writer that builds its
 * submessages with our generator and hands the messages to the reader's
 * interpreter, and the reader queue behind the listeners, a record with
 * scripted answers. What the reader sends is recorded by its transport and
 * read back through a writer-side interpreter.
 */

/* A clock the test moves by hand. */
struct SrTestClock {
    QELClock clock = {};
    QELNtpTime now = {100, 0};
    SrTestClock()
    {
        clock.getTime = [](QELClock *self, QELNtpTime *time) -> QELBool {
            *time = reinterpret_cast<SrTestClock *>(self)->now;
            return QEL_TRUE;
        };
    }
    void advance(uint32_t sec, uint32_t frac = 0)
    {
        QELNtpTime step = {(int32_t)sec, frac};
        now = QELEvent_addTime(&now, &step);
    }
};

/* Events the service posts; the test fires them. Replacement by the leading storage bytes, as the generators do. */
struct SrTestEvents {
    struct Event {
        QELNtpTime time;
        QELNtpTime snooze;
        const QELEventListener *listener;
        unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
        int32_t compareSize;
    };
    QELEventGenerator base = {post};
    std::vector<Event> events;
    bool refuse = false;

    static QELBool post(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *snooze,
                        const QELEventListener *listener, const void *storage, int32_t compareSize)
    {
        SrTestEvents *owner = reinterpret_cast<SrTestEvents *>(self);
        if (owner->refuse) {
            return QEL_FALSE;
        }
        Event event;
        memset(&event, 0, sizeof(event));
        event.time = *time;
        event.snooze = *snooze;
        event.listener = listener;
        /* Like the real generators: the whole storage is read, whatever compareSize says. */
        memcpy(event.storage, storage, sizeof(event.storage));
        event.compareSize = compareSize;
        for (Event &existing : owner->events) {
            if (compareSize > 0 && existing.listener == listener &&
                memcmp(existing.storage, storage, (size_t)compareSize) == 0) {
                existing = event;
                return QEL_TRUE;
            }
        }
        owner->events.push_back(event);
        return QEL_TRUE;
    }
    size_t countOf(const QELEventListener *listener) const
    {
        size_t n = 0;
        for (const Event &e : events) {
            n += e.listener == listener ? 1 : 0;
        }
        return n;
    }
    /* Fires the first event of the listener at now; true when it posted itself again. */
    bool fire(const QELEventListener *listener, const QELNtpTime &now, REDAWorker *worker)
    {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i].listener != listener) {
                continue;
            }
            Event event = events[i];
            events.erase(events.begin() + (long)i);
            QELNtpTime newTime = event.time, newSnooze = event.snooze;
            if (listener->onEvent(listener, &newTime, &newSnooze, &now, &event.time, &event.snooze, event.storage,
                                  worker)) {
                event.time = newTime;
                event.snooze = newSnooze;
                events.push_back(event);
                return true;
            }
            return false;
        }
        ADD_FAILURE() << "no such event";
        return false;
    }
};

/* The reader queue behind the listeners: records every call and answers as scripted. */
struct SrTestQueue {
    COMMENDReaderSampleListener sample = {};
    COMMENDReaderActivityListener activity = {};
    std::vector<std::string> calls;
    std::vector<int64_t> delivered; /* accepted sequence numbers */
    std::vector<int64_t> stamps;    /* the source timestamp's seconds of each one accepted, -1 for none */
    std::vector<int64_t> commits;   /* leads reported by onCommitData and onLostData */
    int32_t freeCount = 10;
    bool accept = true;
    bool delayAnswer = false;
    QELNtpTime answerDelay = {0, 0};
    QELNtpTime hbVirtualTime = {0, 0};                        /* the reception time of the last virtual heartbeat */
    std::vector<std::pair<int64_t, int64_t>> appAckIntervals; /* what onGetAppAck answers */
    bool appAckFails = false;
    /* Storage of the APP_ACK handed out. */
    REDAInlineList appAckWriters;
    REDAInlineList appAckIntervalList;
    MIGRtpsAppAckPerVirtualWriter appAckWriter;
    std::vector<MIGRtpsAppAckInterval> appAckIntervalStorage;

    SrTestQueue()
    {
        sample.onNewData = onNewData;
        sample.onLostData = onLostData;
        sample.onCommitData = onCommitData;
        sample.onGetFreeCount = onGetFreeCount;
        sample.onGetAppAck = onGetAppAck;
        sample.onAppAckConf = onAppAckConf;
        sample.onHbVirtual = onHbVirtual;
        sample.parameter = this;
        activity.onRemoteWriterActive = onActive;
        activity.onStateRequest = onStateRequest;
        activity.onFirstHeartbeat = onFirstHeartbeat;
        activity.parameter = this;
    }
    static SrTestQueue *of(COMMENDReaderSampleListener *l) { return static_cast<SrTestQueue *>(l->parameter); }
    static SrTestQueue *of(COMMENDReaderActivityListener *l) { return static_cast<SrTestQueue *>(l->parameter); }
    static std::string text(const REDASequenceNumber *sn) { return std::to_string(REDASequenceNumber_toInt64(sn)); }

    static QELBool onNewData(COMMENDReaderSampleListener *self, void *, void *second, const MIGGeneratorSample *s,
                             int32_t reserved, const QELNtpTime *, const void *, REDAWorker *)
    {
        SrTestQueue *q = of(self);
        q->calls.push_back("new " + text(&s->writerSn) + " reserved " + std::to_string(reserved) + " next " +
                           text(static_cast<const REDASequenceNumber *>(second)));
        if (q->accept) {
            q->delivered.push_back(REDASequenceNumber_toInt64(&s->writerSn));
            q->stamps.push_back(
                (s->flagWord & MIG_GENERATOR_SAMPLE_HAS_SOURCE_TIMESTAMP) != 0 ? (int64_t)s->sourceTimestamp.sec : -1);
        }
        return q->accept ? QEL_TRUE : QEL_FALSE;
    }
    static void onLostData(COMMENDReaderSampleListener *self, const REDASequenceNumber *below, int32_t,
                           const QELNtpTime *, uint32_t lost, const void *, REDAWorker *)
    {
        SrTestQueue *q = of(self);
        q->calls.push_back("lost " + std::to_string(lost) + " below " + text(below));
        q->commits.push_back(REDASequenceNumber_toInt64(below));
    }
    static void onCommitData(COMMENDReaderSampleListener *self, const REDASequenceNumber *below, int32_t,
                             const QELNtpTime *, const void *, REDAWorker *)
    {
        SrTestQueue *q = of(self);
        q->calls.push_back("commit " + text(below));
        q->commits.push_back(REDASequenceNumber_toInt64(below));
    }
    static int32_t onGetFreeCount(COMMENDReaderSampleListener *self, const void *, REDAWorker *)
    {
        return of(self)->freeCount;
    }
    static QELBool onGetAppAck(COMMENDReaderSampleListener *self, void *out, const void *, REDAWorker *)
    {
        SrTestQueue *q = of(self);
        q->calls.push_back("getAppAck");
        if (q->appAckFails) {
            return QEL_FALSE;
        }
        q->fillAppAck(static_cast<MIGRtpsAppAck *>(out));
        return QEL_TRUE;
    }
    static QELBool onAppAckConf(COMMENDReaderSampleListener *self, const void *conf, const void *, REDAWorker *)
    {
        MIGRtpsAppAck *ack = const_cast<MIGRtpsAppAck *>(static_cast<const MIGRtpsAppAck *>(conf));
        MIGRtpsAppAckPerVirtualWriter *writer = MIGRtpsAppAck_getFirstVirtualWriter(ack);
        of(self)->calls.push_back("appAckConf " + std::to_string(writer != nullptr ? writer->ackCount : 0u));
        return QEL_TRUE;
    }
    static QELBool onHbVirtual(COMMENDReaderSampleListener *self, const MIGRtpsWriterInfoList *, const QELNtpTime *time,
                               const void *, REDAWorker *)
    {
        of(self)->hbVirtualTime = *time;
        of(self)->calls.push_back("hbVirtual");
        return QEL_TRUE;
    }
    void fillAppAck(MIGRtpsAppAck *out)
    {
        REDAInlineList_init(&appAckWriters);
        REDAInlineList_init(&appAckIntervalList);
        appAckIntervalStorage.assign(appAckIntervals.size(), MIGRtpsAppAckInterval{});
        for (size_t i = 0; i < appAckIntervals.size(); ++i) {
            MIGRtpsAppAckInterval &interval = appAckIntervalStorage[i];
            memset(&interval, 0, sizeof(interval));
            interval.firstSn = REDASequenceNumber_fromInt64(appAckIntervals[i].first);
            interval.lastSn = REDASequenceNumber_fromInt64(appAckIntervals[i].second);
            REDAInlineList_addNodeToBackEA(&appAckIntervalList, &interval.node);
        }
        MIGRtpsGuid virtualGuid = {{0xA, 0xB, 0xC}, 0x102};
        memset(&appAckWriter, 0, sizeof(appAckWriter));
        MIGRtpsAppAckPerVirtualWriter_initialize(&appAckWriter, &virtualGuid, &appAckIntervalList, nullptr, 1);
        MIGRtpsAppAck_initialize(out, &appAckWriters);
        MIGRtpsAppAck_addVirtualWriter(out, &appAckWriter);
    }
    static void onActive(COMMENDReaderActivityListener *self, const void *, REDAWorker *)
    {
        of(self)->calls.push_back("active");
    }
    static QELBool onStateRequest(COMMENDReaderActivityListener *self, QELNtpTime *earliest, QELNtpTime *window,
                                  const QELNtpTime *now, const void *, REDAWorker *)
    {
        SrTestQueue *q = of(self);
        q->calls.push_back("stateRequest");
        if (!q->delayAnswer) {
            return QEL_FALSE;
        }
        *earliest = QELEvent_addTime(now, &q->answerDelay);
        window->sec = 0;
        window->frac = 0;
        return QEL_TRUE;
    }
    static void onFirstHeartbeat(COMMENDReaderActivityListener *self, const void *, const REDASequenceNumber *last,
                                 REDAWorker *)
    {
        of(self)->calls.push_back("firstHeartbeat " + text(last));
    }
    /* The calls that are not queries, in order. */
    std::vector<std::string> events() const
    {
        std::vector<std::string> out;
        for (const std::string &c : calls) {
            if (c != "stateRequest" && c.rfind("firstHeartbeat", 0) != 0) {
                out.push_back(c);
            }
        }
        return out;
    }
};

/* One submessage the reader sent, read back. */
struct SentSubmessage {
    uint8_t id;
    uint8_t flags;
    std::vector<unsigned char> body; /* after readerId and writerId */
    int64_t base() const { return ((int64_t)(int32_t)read32(0) << 32) | read32(4); }
    uint32_t numBits() const { return read32(8); }
    uint32_t read32(size_t at) const
    {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | body.at(at + (size_t)i);
        }
        return v;
    }
    /* ACKNACK: the sequence numbers the set names (missing ones), within numBits. */
    std::vector<int64_t> named() const
    {
        std::vector<int64_t> out;
        const uint32_t n = numBits();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t word = read32(12 + 4 * (i / 32));
            if (word & (1u << (31 - (i % 32)))) {
                out.push_back(base() + i);
            }
        }
        return out;
    }
};

/*
 * A reader that reassembles fragments: up to 8 samples in fragments (the first `initialSamples` made at once), 4 per
 * table, 64 fragments of a sample, 4096 octets each, no limit on their total.
 */
inline void SrReaderFixture_supportFragments(COMMENDSrReaderServiceReliableReaderProperty *p,
                                             int32_t initialSamples = 2)
{
    p->base.fragmentSupport = QEL_TRUE;
    p->base.fragmentPoolSettings[0] = initialSamples;
    p->base.fragmentPoolSettings[1] = 8;
    p->base.fragmentPoolSettings[2] = 4;
    p->base.fragmentPoolSettings[3] = 64;
    p->base.fragmentPoolSettings[4] = 4096;
    p->base.fragmentPoolSettings[5] = -1;
}

class SrReaderFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    static constexpr uint32_t kReader = 0x107;
    static constexpr uint32_t kWriter = 0x102;

    void SetUp() override
    {
        openWorkerDatabase(64, "srReaderTest");
        recordArea = createArea(20);
        ASSERT_NE(nullptr, database);
        writerDatabase = REDADatabase_new(factory, databaseArea, nullptr, worker);
        readerSender.setUp(factory, worker);
        writerSender.setUp(factory, worker);
        readerGenerator = MIGGenerator_new(1, 2, 3, readerSender.asSender(), nullptr, &clock.clock, factory);
        writerGenerator = MIGGenerator_new(0xA, 0xB, 0xC, writerSender.asSender(), nullptr, &clock.clock, factory);
        const MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
        /* One table area for the reader's tables, its interpreter and its sender, as a facade has. */
        area = readerSender.tableArea();
        interpreter = MIGInterperter_new(database, area, 1, 2, 3, nullptr, &property, &clock.clock, worker);
        writerInterpreter = MIGInterperter_new(writerDatabase, writerSender.tableArea(), 0xA, 0xB, 0xC, nullptr,
                                               &property, &clock.clock, worker);
        ASSERT_NE(nullptr, interpreter);
        ASSERT_NE(nullptr, writerInterpreter);
        recorder.base.onSubmessage = RecordingListener::onSubmessage;
        recorder.calls = &sent;
        MIGInterpreterListenerKey key = {1, 2, 3, kReader, kWriter};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        ASSERT_TRUE(MIGInterpreter_assertListener(writerInterpreter, &key, &recorder.base, data, worker));

        memset(&facade, 0, sizeof(facade));
        facade.addEntryport = addEntryport;
        facade.removeEntryport = removeEntryport;
        facade.removeDestination = removeDestination;
        facade.sender = readerSender.asSender();
        facade.generator = readerGenerator;
        facade.interpreter = interpreter;
        facade.clock = &clock.clock;
        facade.eventGenerator = &events.base;
        service = COMMENDSrReaderService_new(database, &facade, nullptr, area, worker);
        ASSERT_NE(nullptr, service);

        memset(&readerProperty, 0, sizeof(readerProperty));
        readerProperty.nackPeriod.sec = 1;
        readerProperty.receiveWindowSize = 256;
        readerProperty.initialBitmapCount = 4;
        configureReader(&readerProperty);
        ASSERT_TRUE(service->base.createReader(&service->base, &reader, kReader, sampleDataPool(), &queue.sample,
                                               &queue.activity, nullptr, &readerProperty, recordArea, worker));
        memset(&writerProperty, 0, sizeof(writerProperty));
        writerProperty.windowLimit = -1;
        writerProperty.nackBitsLimit = -1;
        writerProperty.unicastLocatorCount = 1;
        writerProperty.unicastLocators[0] = udpLocator(7411);
        writerProperty.lastAvailableSn = unknownSn();
        writerProperty.lastReceivedSn = unknownSn();
        writerGuid = {{0xA, 0xB, 0xC}, kWriter};
    }
    void TearDown() override
    {
        service->base.shutdown(&service->base, worker);
        service->base.deleteService(&service->base, worker);
        MIGInterpreter_shutdown(interpreter, worker);
        MIGInterpreter_shutdown(writerInterpreter, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        REDADatabase_cleanup(writerDatabase, nullptr, worker);
        MIGInterpreter_delete(interpreter, worker);
        MIGInterpreter_delete(writerInterpreter, worker);
        MIGGenerator_delete(readerGenerator, worker);
        MIGGenerator_delete(writerGenerator, worker);
        writerSender.tearDown();
        readerSender.tearDown();
        REDADatabase_delete(writerDatabase, worker);
        closeWorkerDatabase();
    }
    virtual void configureReader(COMMENDSrReaderServiceReliableReaderProperty *) {}
    /* The pool of sample buffers the reader is given, whose buffers go with the samples it hands over; none here. */
    virtual REDAFastBufferPool *sampleDataPool() { return nullptr; }

    static REDASequenceNumber unknownSn() { return REDASequenceNumber{-1, 0xFFFFFFFFu}; }
    static REDASequenceNumber sn(int64_t value) { return REDASequenceNumber_fromInt64(value); }
    static QELNetioLocator udpLocator(uint32_t port)
    {
        QELNetioLocator locator;
        memset(&locator, 0, sizeof(locator));
        locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
        locator.address[12] = 127;
        locator.address[15] = 1;
        locator.port = port;
        return locator;
    }

    static QELBool addEntryport(COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *, REDAWorker *)
    {
        static int32_t next = 1;
        out->manager = reinterpret_cast<REDAWeakReferenceManager *>(0x1);
        out->slot = next++;
        out->epoch = 1;
        ++g_entryports;
        return QEL_TRUE;
    }
    static void removeEntryport(COMMENDFacade *, const REDAWeakReference *, REDAWorker *) { --g_entryports; }
    static void removeDestination(COMMENDFacade *self, QELNetioSenderDestinationGroup *group,
                                  const REDAWeakReference *destination, REDAWorker *worker)
    {
        ++g_removedDestinations;
        QELNetioSender_removeDestination(self->sender, group, destination, worker);
    }

    bool assertWriter(const MIGRtpsGuid &guid)
    {
        const unsigned char key[16] = {1};
        const unsigned char reference[16] = {9};
        return service->base.assertRemoteWriter(&service->base, kReader, &guid, key, reference, &writerProperty, worker)
                   ? true
                   : false;
    }
    bool assertWriter() { return assertWriter(writerGuid); }

    /* The writer's record, held for a look; release() gives it back. */
    COMMENDSrRemoteWriterRW *writerRecord(const MIGRtpsGuid &guid)
    {
        lookCursor = REDACursorPerWorker_assertCursor(service->remoteWriterCursor, worker);
        if (!REDACursor_start(lookCursor, nullptr)) {
            return nullptr;
        }
        COMMENDRemoteEndpointKey key = {kReader,
                                        {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId}};
        if (!REDACursor_gotoKeyEqual(lookCursor, nullptr, &key)) {
            REDACursor_finish(lookCursor);
            return nullptr;
        }
        return (COMMENDSrRemoteWriterRW *)REDACursor_modifyReadWriteArea(lookCursor, nullptr);
    }
    COMMENDSrRemoteWriterRW *writerRecord() { return writerRecord(writerGuid); }
    void release()
    {
        REDACursor_finishReadWriteArea(lookCursor);
        REDACursor_finish(lookCursor);
    }
    int64_t lead()
    {
        COMMENDSrRemoteWriterRW *rw = writerRecord();
        EXPECT_NE(nullptr, rw);
        const int64_t value = rw != nullptr ? REDASequenceNumber_toInt64(&rw->dataReceived.lead) : -1;
        if (rw != nullptr) {
            release();
        }
        return value;
    }

    /* ---------------------------------------------------- scripted writer */
    MIGRtpsGuid readerGuid() const { return MIGRtpsGuid{{1, 2, 3}, kReader}; }
    /* Where data, heartbeat and gap send to: the reader by its id, or every reader of its participant. */
    MIGRtpsGuid addressee() const { return toEveryReader ? MIGRtpsGuid{{1, 2, 3}, 0} : readerGuid(); }
    bool begin()
    {
        return MIGGenerator_beginMessage(writerGenerator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr,
                                         writerSender.destination(), 1, 0, nullptr, worker)
                   ? true
                   : false;
    }
    /* Finishes the writer's message and hands every new one to the reader's interpreter. */
    void finish()
    {
        ASSERT_TRUE(MIGGenerator_finishMessage(writerGenerator, worker));
        deliverWriterMessages();
    }
    /* A lossy test path drops messages here, by their index on the way. */
    virtual bool dropToReader(size_t) { return false; }
    virtual bool dropToWriter(size_t) { return false; }
    void deliverWriterMessages()
    {
        while (writerDelivered < writerSender.messages.size()) {
            const std::vector<unsigned char> bytes = writerSender.messages[writerDelivered];
            if (!dropToReader(writerDelivered)) {
                parse(interpreter, bytes);
            }
            ++writerDelivered;
        }
    }
    void parse(MIGInterpreter *target, const std::vector<unsigned char> &bytes)
    {
        QELNetioReceivedMessage message = {};
        message.message.buffer.length = (int32_t)bytes.size();
        message.message.buffer.pointer = (char *)bytes.data();
        message.message.loanToken = -1;
        message.receptionTime = clock.now;
        MIGInterpreterContext *context = MIGInterpreter_getContext(target, worker);
        ASSERT_NE(nullptr, context);
        MIGInterpreter_parse(target, context, &message, worker);
    }
    void data(int64_t value, uint32_t payload = 0x12345678)
    {
        const REDASequenceNumber s = sn(value);
        payloadBytes[0] = 0x00;
        payloadBytes[1] = 0x01;
        payloadBytes[2] = 0x00;
        payloadBytes[3] = 0x00;
        memcpy(payloadBytes + 4, &payload, 4);
        const REDABuffer payloadBuffer = {8, (char *)payloadBytes};
        MIGGeneratorSample sample;
        ASSERT_TRUE(MIGGeneratorSample_set(&sample, &s, &s, nullptr, 0, nullptr, nullptr, nullptr, MIG_RTPS_DATA_FLAG_D,
                                           0, &payloadBuffer, nullptr, nullptr, nullptr, nullptr, nullptr));
        const MIGRtpsGuid destination = addressee();
        ASSERT_TRUE(begin());
        int32_t size = 0;
        ASSERT_TRUE(MIGGenerator_addData(writerGenerator, &size, &destination, scriptedWriter, &sample, 0, worker));
        finish();
    }
    void heartbeat(int64_t first, int64_t last, uint8_t flags = 0, int32_t count = -1)
    {
        const REDASequenceNumber f = sn(first), l = sn(last);
        const MIGRtpsGuid destination = addressee();
        ASSERT_TRUE(begin());
        ASSERT_TRUE(MIGGenerator_addHeartbeat(writerGenerator, flags, &destination, scriptedWriter, &f, &l, &f, &l,
                                              count < 0 ? ++heartbeatCount : (uint32_t)count,
                                              MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker));
        finish();
    }
    void gap(int64_t start, int64_t base, std::vector<int64_t> bits = {})
    {
        const REDASequenceNumber s = sn(start);
        MIGRtpsBitmap list;
        memset(&list, 0, sizeof(list));
        list.lead = sn(base);
        list.numBits = bits.empty() ? 0 : (int32_t)(bits.back() - base + 1);
        for (int64_t b : bits) {
            const REDASequenceNumber bit = sn(b);
            MIGRtpsBitmap_setBit(&list, &bit, QEL_TRUE);
        }
        const MIGRtpsGuid destination = addressee();
        ASSERT_TRUE(begin());
        int32_t size = 0;
        ASSERT_TRUE(MIGGenerator_addGap(writerGenerator, &size, 0, &destination, scriptedWriter, &s, &list, worker));
        finish();
    }
    /* Fragments first..first+count-1 (wire numbers) of a sample of sampleSize bytes in fragments of fragmentSize. */
    void dataFrag(int64_t value, uint32_t first, uint16_t count, uint16_t fragmentSize, uint32_t sampleSize,
                  int64_t carried = -1)
    {
        std::vector<unsigned char> body;
        putSn(body, value);
        put32(body, first);
        body.push_back((unsigned char)count);
        body.push_back((unsigned char)(count >> 8));
        body.push_back((unsigned char)fragmentSize);
        body.push_back((unsigned char)(fragmentSize >> 8));
        put32(body, sampleSize);
        const uint32_t bytes = carried >= 0 ? (uint32_t)carried : (uint32_t)count * fragmentSize;
        for (uint32_t i = 0; i < bytes; ++i) {
            body.push_back((unsigned char)i);
        }
        rawToReader(MIG_RTPS_DATA_FRAG, 0x01, body, true);
    }
    void heartbeatFrag(int64_t value, uint32_t lastFragment, uint32_t count = 1)
    {
        std::vector<unsigned char> body;
        putSn(body, value);
        put32(body, lastFragment);
        put32(body, count);
        rawToReader(MIG_RTPS_HEARTBEAT_FRAG, 0x01, body, false);
    }
    /* One submessage written byte by byte (little-endian) from the writer to the reader. */
    void rawToReader(uint8_t id, uint8_t flags, const std::vector<unsigned char> &body, bool dataLike,
                     uint16_t octetsToInlineQos = 16)
    {
        parse(interpreter, rawMessage(id, flags, body, dataLike, octetsToInlineQos));
    }
    /* One submessage of the scripted writer to the reader in a message of its own, as rawToReader sends it. */
    std::vector<unsigned char> rawMessage(uint8_t id, uint8_t flags, const std::vector<unsigned char> &body,
                                          bool dataLike, uint16_t octetsToInlineQos = 16)
    {
        std::vector<unsigned char> m = {'R', 'T', 'P', 'S', 2, 3, 1, 1};
        put32be(m, 0xA);
        put32be(m, 0xB);
        put32be(m, 0xC);
        std::vector<unsigned char> sub;
        if (dataLike) {
            sub.push_back(0);
            sub.push_back(0);
            sub.push_back((unsigned char)octetsToInlineQos);
            sub.push_back((unsigned char)(octetsToInlineQos >> 8));
        }
        put32be(sub, kReader);
        put32be(sub, scriptedWriter);
        sub.insert(sub.end(), body.begin(), body.end());
        while (sub.size() % 4 != 0) {
            sub.push_back(0);
        }
        m.push_back(id);
        m.push_back(flags);
        m.push_back((unsigned char)sub.size());
        m.push_back((unsigned char)(sub.size() >> 8));
        m.insert(m.end(), sub.begin(), sub.end());
        return m;
    }
    static void put32(std::vector<unsigned char> &out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            out.push_back((unsigned char)(value >> (8 * i)));
        }
    }
    static void put32be(std::vector<unsigned char> &out, uint32_t value)
    {
        for (int i = 3; i >= 0; --i) {
            out.push_back((unsigned char)(value >> (8 * i)));
        }
    }
    static void putSn(std::vector<unsigned char> &out, int64_t value)
    {
        put32(out, (uint32_t)((uint64_t)value >> 32));
        put32(out, (uint32_t)value);
    }

    /* ------------------------------------------------ what the reader sent */
    /* Every submessage the reader sent since the last call, read back by the writer-side interpreter. */
    std::vector<SentSubmessage> sentByReader()
    {
        sent.clear();
        while (readerRead < readerSender.messages.size()) {
            if (!dropToWriter(readerRead)) {
                parse(writerInterpreter, readerSender.messages[readerRead]);
            }
            ++readerRead;
        }
        std::vector<SentSubmessage> out;
        for (const Received &r : sent) {
            out.push_back(SentSubmessage{r.id, r.flags, r.body});
        }
        return out;
    }
    size_t readerMessageCount() const { return readerSender.messages.size(); }

    static int g_entryports;
    static int g_removedDestinations;

    SrTestClock clock;
    SrTestEvents events;
    SrTestQueue queue;
    REDAExclusiveArea *area = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    REDADatabase *writerDatabase = nullptr;
    RecordingSender readerSender;
    RecordingSender writerSender;
    MIGGenerator *readerGenerator = nullptr;
    MIGGenerator *writerGenerator = nullptr;
    MIGInterpreter *interpreter = nullptr;
    MIGInterpreter *writerInterpreter = nullptr;
    RecordingListener recorder;
    std::vector<Received> sent;
    COMMENDFacade facade;
    COMMENDSrReaderService *service = nullptr;
    COMMENDSrReaderServiceReliableReaderProperty readerProperty;
    COMMENDSrReaderServiceRemoteWriterProperty writerProperty;
    REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
    MIGRtpsGuid writerGuid;
    REDACursor *lookCursor = nullptr;
    unsigned char payloadBytes[8];
    uint32_t heartbeatCount = 0;
    /* The entity id the scripted writer's submessages carry (prefix 0xA.0xB.0xC). */
    uint32_t scriptedWriter = kWriter;
    /* The scripted writer's data, heartbeats and gaps name no reader, as those to a group or a shared locator do. */
    bool toEveryReader = false;
    size_t writerDelivered = 0;
    size_t readerRead = 0;
};

inline int SrReaderFixture::g_entryports = 0;
inline int SrReaderFixture::g_removedDestinations = 0;

#endif
