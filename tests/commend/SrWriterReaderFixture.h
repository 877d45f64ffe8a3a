#ifndef QEL_TESTS_COMMEND_SRWRITERREADERFIXTURE_H
#define QEL_TESTS_COMMEND_SRWRITERREADERFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "SrReaderFixture.h"
#include "commend/ServiceSupportI.h"
#include "commend/SrWriterServiceRecordsI.h"

/*
 * Our reliable writer on the writer side of the reliable reader's fixture:
 * the writer service sends through the writer-side sender and hears the
 * reader's acknowledgements through the writer-side interpreter. Samples
 * come from a history the test fills; the listeners record their calls.
 * What the writer sends is read back either by a recorder on the reader
 * side (unit tests) or by the reliable reader itself (end to end).
 */
class SrWriterReaderFixture : public SrReaderFixture {
protected:
    /* One message the writer sent, its submessages read back. */
    struct WriterMessage {
        std::vector<Received> submessages;
    };

    void SetUp() override
    {
        SrReaderFixture::SetUp();
        g_writerFixture = this;
        /* The writer service listens for the reader's acknowledgements in place of the base's recorder. */
        const MIGInterpreterListenerKey recorded = {1, 2, 3, kReader, kWriter};
        MIGInterpreter_remove(writerInterpreter, &recorded, worker);
        memset(&writerFacade, 0, sizeof(writerFacade));
        writerFacade.addEntryport = addEntryport;
        writerFacade.removeEntryport = removeEntryport;
        writerFacade.removeDestination = removeDestination;
        writerFacade.workerFactory = factory;
        writerFacade.database = writerDatabase;
        writerFacade.clock = &clock.clock;
        writerFacade.eventGenerator = &writerEvents.base;
        writerFacade.sender = writerSender.asSender();
        writerFacade.configurator = writerSender.asConfigurator();
        writerFacade.generator = writerGenerator;
        writerFacade.interpreter = writerInterpreter;
        COMMENDSrWriterServiceProperty property = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
        writerService =
            COMMENDSrWriterService_new(writerDatabase, &writerFacade, &property, writerSender.tableArea(), worker);
        ASSERT_NE(nullptr, writerService);
        writerRecordArea = REDAWorkerFactory_createExclusiveArea(factory, 21);

        sampleListener.onDataRequest = onDataRequest;
        sampleListener.onDataLoanFinish = onDataLoanFinish;
        sampleListener.onFirstUnackedSnChange = &onFirstUnackedSnChange;
        sampleListener.onAppAck = &onAppAck;
        sampleListener.parameter = this;
        activityListener.onStateRequest = &onStateRequest;
        activityListener.onRemoteReaderActive = &onRemoteReaderActive;
        activityListener.onRemoteReaderInactive = &onRemoteReaderInactive;
        activityListener.onRemoteReaderAckModeChanged = &onAckModeChanged;
        activityListener.parameter = this;

        COMMENDSrWriterServiceWriterProperty_default(&srWriterProperty);
        srWriterProperty.base.encapsulations = &encapsulation;
        srWriterProperty.base.encapsulationCount = 1;
        srWriterProperty.base.transportEncapsulations = &transportEncapsulation;
        srWriterProperty.base.transportEncapsulationCount = 1;
        srWriterProperty.nackSuppressionDuration.sec = 0;
        srWriterProperty.nackSuppressionDuration.frac = 0;
        configureWriter(&srWriterProperty);

        listOneLocator(&readerLocator, &readerLocators, udpLocator(7411));
        memset(&readerProperty16, 0, sizeof(readerProperty16));
        readerProperty16.unicastLocators = &readerLocators;
        readerProperty16.filterIndex = COMMEND_FILTER_INDEX_NONE;
        readerProperty16.historyStartMode = 1;
    }
    void TearDown() override
    {
        clearHistory();
        deleteWriterService();
        REDAWorkerFactory_destroyExclusiveArea(factory, writerRecordArea);
        g_writerFixture = nullptr;
        SrReaderFixture::TearDown();
    }
    /* The service shut down, its tables cleaned and deleted, once; its agents and job groups go back with it. */
    void deleteWriterService()
    {
        if (writerService != nullptr) {
            COMMENDSrWriterService_shutdown(&writerService->base, worker);
            REDADatabase_cleanup(writerDatabase, nullptr, worker);
            COMMENDSrWriterService_delete(&writerService->base, worker);
            writerService = nullptr;
        }
    }
    virtual void configureWriter(COMMENDSrWriterServiceWriterProperty *) {}

    bool createWriter(int64_t firstSn, int64_t lastSn)
    {
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        const REDASequenceNumber first = sn(firstSn), last = sn(lastSn);
        return COMMENDSrWriterService_createWriter(&writerService->base, &srWriter, kWriter, &sampleListener,
                                                   &activityListener, nullptr, &key, &srWriterProperty, &first, &last,
                                                   &first, &last, &first, writerRecordArea, worker) != 0;
    }
    /* Samples 1 to last in the history, and the writer made holding them. */
    bool createWriterHolding(int64_t last)
    {
        for (int64_t i = 1; i <= last; ++i) {
            addToHistory(i);
        }
        return createWriter(1, last);
    }
    /* Matches our reader (its GUID 1.2.3.kReader) with the writer. */
    bool matchReader(int32_t *existed = nullptr, uint32_t readerObjectId = kReader)
    {
        const uint32_t guid[4] = {1, 2, 3, readerObjectId};
        const uint32_t info[5] = {0, 0, 0, 0, 0};
        int32_t out = -1;
        const bool ok =
            COMMENDSrWriterService_assertRemoteReader(&writerService->base, &remoteReader, &out, &srWriter, nullptr,
                                                      guid, nullptr, 0, info, &readerProperty16, worker) != 0;
        if (existed != nullptr) {
            *existed = out;
        }
        return ok;
    }
    /*
     * Matches another reader, 1.2.3.readerObjectId, as property says; at its own unicast port when port is not 0,
     * otherwise at the property's unicast locators. The port's locator is the fixture's: one such reader a test.
     */
    bool matchOtherReader(uint32_t readerObjectId, COMMENDSrWriterServiceRemoteReaderProperty property,
                          uint32_t port = 0)
    {
        if (port != 0) {
            otherReaderLocator = readerLocator;
            otherReaderLocator.locator.port = port;
            REDAInlineList_init(&otherReaderLocators);
            REDAInlineList_addNodeToBackEA(&otherReaderLocators, &otherReaderLocator.node);
            property.unicastLocators = &otherReaderLocators;
        }
        const uint32_t guid[4] = {1, 2, 3, readerObjectId};
        const uint32_t info[5] = {0, 0, 0, 0, 0};
        int32_t existed = -1;
        REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
        return COMMENDSrWriterService_assertRemoteReader(&writerService->base, &reader, &existed, &srWriter, nullptr,
                                                         guid, nullptr, 0, info, &property, worker) != 0;
    }
    /* list holding node alone, set to locator with the one encapsulation the writer offers. */
    static void listOneLocator(COMMENDSrWriterServiceLocatorNode *node, REDAInlineList *list,
                               const QELNetioLocator &locator)
    {
        memset(node, 0, sizeof(*node));
        node->locator = locator;
        node->locator.encapsulationCount = 1;
        node->locator.encapsulations[0] = 1;
        REDAInlineList_init(list);
        REDAInlineList_addNodeToBackEA(list, &node->node);
    }
    /* The UDP locator of the multicast group 239.0.0.1 at port. */
    static QELNetioLocator groupLocator(uint32_t port)
    {
        QELNetioLocator locator = udpLocator(port);
        locator.address[12] = 239;
        return locator;
    }
    /* An NTP time as one number, for comparisons that print both sides. */
    static int64_t ticks(const QELNtpTime &t) { return ((int64_t)t.sec << 32) | t.frac; }

    /* Writes samples 1 to last, each added to the history first. */
    void writeOneTo(int64_t last)
    {
        for (int64_t i = 1; i <= last; ++i) {
            addToHistory(i);
            ASSERT_TRUE(COMMENDSrWriterService_write(&writerService->base, nullptr, &srWriter, nullptr, nullptr,
                                                     &history[i]->sample, 0, nullptr, nullptr, worker));
        }
    }
    /* A sample of the history: 8 bytes of payload carrying its sequence number. */
    void addToHistory(int64_t value)
    {
        Stored *stored = new Stored();
        const REDASequenceNumber s = sn(value);
        stored->payload[0] = 0x00;
        stored->payload[1] = 0x01;
        memcpy(stored->payload + 4, &value, 4);
        const REDABuffer payload = {(int32_t)sizeof(stored->payload), (char *)stored->payload};
        MIGGeneratorSample_set(&stored->sample, &s, &s, nullptr, 0, nullptr, nullptr, nullptr, MIG_RTPS_DATA_FLAG_D, 0,
                               &payload, nullptr, nullptr, nullptr, nullptr, nullptr);
        history[value] = stored;
    }
    /* Sample value of the history made larger than any message: its payload becomes bytes, 1 MiB. */
    void enlarge(int64_t value, std::vector<char> *bytes)
    {
        bytes->assign((size_t)1 << 20, 0);
        (*bytes)[1] = 0x01;
        history[value]->sample.data.pointer = bytes->data();
        history[value]->sample.data.length = (int32_t)bytes->size();
    }
    void clearHistory()
    {
        for (auto &entry : history) {
            delete entry.second;
        }
        history.clear();
    }

    /* Copies of the writer's and the matched reader's read-write areas. */
    /* With three heartbeat retries allowed, four periods pass unanswered: the writer gives its reader up. */
    void leaveHeartbeatsUnanswered()
    {
        COMMENDSrWriterServiceWriterProperty changed = srWriterProperty;
        changed.maxHeartbeatRetries = 3;
        ASSERT_TRUE(COMMENDSrWriterService_setWriterProperty(&writerService->base, &srWriter, &changed, worker));
        for (int run = 1; run <= 4; ++run) {
            clock.advance(31);
            writerEvents.fire(&writerService->sendHeartbeatListener.base, clock.now, worker);
        }
    }
    COMMENDSrLocalWriterRW writerArea()
    {
        COMMENDSrLocalWriterRW copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerCursor[2], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &srWriter));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
        REDACursor_finish(cursor);
        return copy;
    }
    /* The matched reader's, or that of the reader of the reference given. */
    COMMENDSrWriterServiceRemoteReaderRW readerArea(const REDAWeakReference *reader = nullptr)
    {
        COMMENDSrWriterServiceRemoteReaderRW copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->remoteReaderCursor[3], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, reader != nullptr ? reader : &remoteReader));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
        REDACursor_finish(cursor);
        return copy;
    }

    /* An ACKNACK from our reader to the writer, parsed by the writer's interpreter. */
    void ackNack(int64_t lead, int32_t numBits, std::vector<int64_t> bits, int32_t count, uint8_t flags = 0,
                 uint32_t readerObjectId = kReader)
    {
        MIGRtpsBitmap set;
        memset(&set, 0, sizeof(set));
        set.lead = sn(lead);
        set.numBits = numBits;
        for (int64_t b : bits) {
            const REDASequenceNumber bit = sn(b);
            MIGRtpsBitmap_setBit(&set, &bit, QEL_TRUE);
        }
        const MIGRtpsGuid writer = {{0xA, 0xB, 0xC}, kWriter};
        ASSERT_TRUE(MIGGenerator_beginMessage(readerGenerator, MIG_GENERATOR_ENDIAN_LITTLE, nullptr,
                                              readerSender.destination(), 1, 0, nullptr, worker));
        int32_t size = 0;
        ASSERT_TRUE(MIGGenerator_addAck(readerGenerator, &size, flags, readerObjectId, &writer, &set, (uint32_t)count,
                                        MIG_GENERATOR_ACK_KIND_NORMAL, worker));
        ASSERT_TRUE(MIGGenerator_finishMessage(readerGenerator, worker));
        deliverReaderMessages();
    }
    void deliverReaderMessages()
    {
        while (readerRead < readerSender.messages.size()) {
            parse(writerInterpreter, readerSender.messages[readerRead++]);
        }
    }

    /* Listens on the reader side for what the writer sends to kReader, instead of a reader service. */
    void recordWriterOutput()
    {
        writerRecorder.base.onSubmessage = RecordingListener::onSubmessage;
        writerRecorder.calls = &writerCalls;
        MIGInterpreterListenerKey key = {0xA, 0xB, 0xC, kWriter, kReader};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        ASSERT_TRUE(MIGInterpreter_assertListener(interpreter, &key, &writerRecorder.base, data, worker));
    }
    /* The writer's messages since the last call, each with its submessages. */
    std::vector<WriterMessage> writerMessages()
    {
        std::vector<WriterMessage> out;
        while (writerRead < writerSender.messages.size()) {
            writerCalls.clear();
            parse(interpreter, writerSender.messages[writerRead++]);
            out.push_back(WriterMessage{writerCalls});
        }
        return out;
    }
    static std::string describe(const Received &r)
    {
        const bool little = (r.flags & 0x01) != 0;
        auto snAt = [&r, little](size_t at) {
            uint32_t high = 0, low = 0;
            for (int k = 0; k < 4; ++k) {
                const size_t i = little ? (size_t)(3 - k) : (size_t)k;
                high = (high << 8) | r.body.at(at + i);
                low = (low << 8) | r.body.at(at + 4 + i);
            }
            return std::to_string(((int64_t)(int32_t)high << 32) | low);
        };
        switch (r.id) {
        case MIG_RTPS_DATA:
            return "DATA " + snAt(0);
        case MIG_RTPS_GAP:
            return "GAP " + snAt(0) + " " + snAt(8);
        case MIG_RTPS_HEARTBEAT:
            return std::string("HEARTBEAT ") + snAt(0) + "-" + snAt(8) + ((r.flags & 0x02) != 0 ? " final" : "");
        default:
            return "submessage " + std::to_string(r.id);
        }
    }
    static std::vector<std::string> describe(const WriterMessage &m)
    {
        std::vector<std::string> out;
        for (const Received &r : m.submessages) {
            out.push_back(describe(r));
        }
        return out;
    }

    /* ------------------------------------------------------ listener doubles */
    struct Stored {
        MIGGeneratorSample sample;
        unsigned char payload[64] = {0};
    };
    static SrWriterReaderFixture *of(void *parameter) { return static_cast<SrWriterReaderFixture *>(parameter); }
    static QELBool onDataRequest(COMMENDWriterSampleListener *self, MIGGeneratorSample **sampleOut, QELBool *foundOut,
                                 REDASequenceNumber *, REDASequenceNumber *next, REDASequenceNumber *,
                                 REDASequenceNumber *, const QELNtpTime *, const void *, REDASequenceNumber *requested,
                                 int32_t, void *, const QELNtpTime *, const void *, REDAWorker *)
    {
        SrWriterReaderFixture *f = of(self->parameter);
        const int64_t want = REDASequenceNumber_toInt64(requested);
        auto at = f->history.find(want);
        *foundOut = at != f->history.end() ? QEL_TRUE : QEL_FALSE;
        *sampleOut = *foundOut ? &at->second->sample : nullptr;
        auto after = f->history.upper_bound(want);
        *next = after != f->history.end() ? sn(after->first) : *requested;
        if (*foundOut) {
            ++f->loans;
        }
        return QEL_TRUE;
    }
    /* As onDataRequest, with the reader's verdict on sample 2 taken from filterFlags. */
    static QELBool requestWithFilterFlags(COMMENDWriterSampleListener *self, MIGGeneratorSample **sampleOut,
                                          QELBool *foundOut, REDASequenceNumber *firstSn, REDASequenceNumber *next,
                                          REDASequenceNumber *firstVirtualSn, REDASequenceNumber *scratch,
                                          const QELNtpTime *scale, const void *writerKey, REDASequenceNumber *requested,
                                          int32_t filterIndex, void *filterFlags, const QELNtpTime *word1,
                                          const void *word2, REDAWorker *worker)
    {
        SrWriterReaderFixture *f = of(self->parameter);
        /* A repair's request asks for the reader's verdict; an agent's asks for none. */
        if (filterFlags != nullptr && REDASequenceNumber_toInt64(requested) == 2) {
            memcpy(filterFlags, f->filterFlags, sizeof(f->filterFlags));
        }
        return onDataRequest(self, sampleOut, foundOut, firstSn, next, firstVirtualSn, scratch, scale, writerKey,
                             requested, filterIndex, filterFlags, word1, word2, worker);
    }
    static void onDataLoanFinish(COMMENDWriterSampleListener *self, MIGGeneratorSample *, const void *, REDAWorker *)
    {
        --of(self->parameter)->loans;
    }
    static QELBool onFirstUnackedSnChange(COMMENDWriterSampleListener *self, const REDASequenceNumber *, const void *,
                                          const void *, int32_t perReader, const REDASequenceNumber *firstUnackedSn,
                                          REDAWorker *)
    {
        of(self->parameter)
            ->firstUnackedChanges.push_back((perReader ? "reader " : "writer ") +
                                            std::to_string(REDASequenceNumber_toInt64(firstUnackedSn)));
        return QEL_TRUE;
    }
    static QELBool onAppAck(COMMENDWriterSampleListener *self, const void *, MIGRtpsAppAck *, const void *,
                            const void *, const QELNtpTime *, REDAWorker *)
    {
        SrWriterReaderFixture *f = of(self->parameter);
        ++f->appAckCalls;
        return f->refuseAppAck ? QEL_FALSE : QEL_TRUE;
    }
    static QELBool onStateRequest(COMMENDWriterActivityListener *self, QELNtpTime *responseTime,
                                  QELNtpTime *responseWindow, const QELNtpTime *now,
                                  const COMMENDSrWriterServiceRemoteReaderRO *, REDAWorker *)
    {
        SrWriterReaderFixture *f = of(self->parameter);
        if (!f->delayAnswers) {
            return QEL_FALSE;
        }
        *responseTime = QELEvent_addTime(now, &f->answerDelay);
        responseWindow->sec = 0;
        responseWindow->frac = 0;
        return QEL_TRUE;
    }
    static QELBool onAckModeChanged(COMMENDWriterActivityListener *self, const void *, QELBool someAcknowledge,
                                    QELBool someDisabled, REDAWorker *)
    {
        SrWriterReaderFixture *f = of(self->parameter);
        f->ackModes.push_back(std::to_string(someAcknowledge ? 1 : 0) + std::to_string(someDisabled ? 1 : 0));
        return f->refuseAckMode ? QEL_FALSE : QEL_TRUE;
    }
    static void onRemoteReaderInactive(COMMENDWriterActivityListener *self, const void *, REDAWorker *)
    {
        ++of(self->parameter)->inactiveCalls;
    }
    static void onRemoteReaderActive(COMMENDWriterActivityListener *self, const COMMENDSrWriterServiceRemoteReaderRO *,
                                     REDAWorker *)
    {
        ++of(self->parameter)->activeCalls;
    }

    static inline SrWriterReaderFixture *g_writerFixture = nullptr;
    SrTestEvents writerEvents;
    COMMENDFacade writerFacade;
    COMMENDSrWriterService *writerService = nullptr;
    REDAExclusiveArea *writerRecordArea = nullptr;
    COMMENDWriterSampleListener sampleListener = {};
    COMMENDWriterActivityListener activityListener = {};
    QELEncapsulationInfo encapsulation = {1};
    COMMENDTransportEncapsulationInfo transportEncapsulation = {1, 1, {1, 0, 0, 0, 0, 0, 0, 0}};
    COMMENDSrWriterServiceWriterProperty srWriterProperty;
    COMMENDSrWriterServiceLocatorNode readerLocator;
    REDAInlineList readerLocators;
    COMMENDSrWriterServiceLocatorNode otherReaderLocator;
    REDAInlineList otherReaderLocators;
    COMMENDSrWriterServiceRemoteReaderProperty readerProperty16;
    REDAWeakReference srWriter = REDA_WEAK_REFERENCE_INITIALIZER;
    REDAWeakReference remoteReader = REDA_WEAK_REFERENCE_INITIALIZER;
    std::map<int64_t, Stored *> history;
    int loans = 0;
    int activeCalls = 0;
    int inactiveCalls = 0;
    int appAckCalls = 0;
    bool refuseAppAck = false;
    bool refuseAckMode = false;
    bool delayAnswers = false;
    QELNtpTime answerDelay = {0, 1u << 30};
    std::vector<std::string> ackModes;
    std::vector<std::string> firstUnackedChanges;
    RecordingListener writerRecorder;
    std::vector<Received> writerCalls;
    size_t writerRead = 0;
    /* What requestWithFilterFlags answers for sample 2. */
    uint32_t filterFlags[2] = {0, 0};
};

/*
 * Samples 1 to 10 pushed to one reader that has positive acknowledgements
 * disabled, by a writer that adapts its sample keep duration between 1 and
 * 8 seconds.
 */
class SrWriterAdaptiveKeepFixture : public SrWriterReaderFixture {
protected:
    void configureWriter(COMMENDSrWriterServiceWriterProperty *p) override
    {
        p->pushOnWrite = QEL_TRUE;
        p->enableAdaptiveSampleKeepDuration = QEL_TRUE;
        p->minSampleKeepDuration = {1, 0};
        p->maxSampleKeepDuration = {8, 0};
    }
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        listen(&sampleListener);
        readerProperty16.positiveAcksDisabled = QEL_TRUE;
        recordWriterOutput();
        ASSERT_TRUE(createWriter(1, 0));
        ASSERT_TRUE(matchReader());
        writeOneTo(10);
        writerMessages();
    }
    /* Sets the listener operations the test records, before the writer is made. */
    virtual void listen(COMMENDWriterSampleListener *) {}
};

#endif
