#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "FragmentBytes.h"
#include "commend/BeReaderService.h"
#include "commend/ServiceSupportI.h"
#include "mig/Rtps.h"
#include "osapi/Clock.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/Worker.h"
#include "support/WorkerDatabase.h"

namespace be_reader_service_receive_test {

namespace {

/* Every listener call, as one line. */
std::vector<std::string> g_calls;
QELBool g_accept = QEL_TRUE;
/* Run once by the next sample or loss listener call, as another thread could act while the reader's holds are off. */
std::function<void()> g_duringNextCall;

void runDuringCall()
{
    if (g_duringNextCall) {
        const std::function<void()> action = std::move(g_duringNextCall);
        g_duringNextCall = nullptr;
        action();
    }
}

std::string snText(const REDASequenceNumber *sn)
{
    return std::to_string(REDASequenceNumber_toInt64(sn));
}

QELBool onNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    g_calls.push_back("new " + snText(&sample->writerSn) + " " + std::to_string(sample->data.length));
    runDuringCall();
    return g_accept;
}

void onLostData(COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t, const QELNtpTime *,
                uint32_t count, const void *, REDAWorker *)
{
    g_calls.push_back("lost " + std::to_string(count) + " below " + snText(below));
    runDuringCall();
}

void onCommitData(COMMENDReaderSampleListener *, const REDASequenceNumber *below, int32_t, const QELNtpTime *,
                  const void *, REDAWorker *)
{
    g_calls.push_back("commit " + snText(below));
    runDuringCall();
}

void onActive(COMMENDReaderActivityListener *, const void *, REDAWorker *)
{
    g_calls.push_back("active");
}

QELBool stubAdd(COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *, REDAWorker *)
{
    *out = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    return QEL_TRUE;
}

void stubRemove(COMMENDFacade *, const REDAWeakReference *, REDAWorker *) {}

class BeReaderReceiveTest : public ::testing::Test, protected WorkerDatabase {
protected:
    static constexpr uint32_t kReader = 0x107;

    void SetUp() override
    {
        g_calls.clear();
        g_accept = QEL_TRUE;
        g_duringNextCall = nullptr;
        openWorkerDatabase(16, "beReaderReceive");
        area = createArea(10);
        recordArea = createArea(20);
        clock.getTime = [](QELClock *, QELNtpTime *time) -> QELBool {
            time->sec = 1;
            time->frac = 0;
            return QEL_TRUE;
        };
        const MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
        interpreter = MIGInterperter_new(database, area, 1, 2, 3, nullptr, &property, &clock, worker);
        ASSERT_NE(nullptr, interpreter);
        memset(&facade, 0, sizeof(facade));
        facade.addEntryport = stubAdd;
        facade.removeEntryport = stubRemove;
        facade.interpreter = interpreter;
        facade.clock = &clock;
        service = COMMENDBeReaderService_new(database, &facade, nullptr, area, worker);
        ASSERT_NE(nullptr, service);
        memset(&sampleListener, 0, sizeof(sampleListener));
        sampleListener.onNewData = onNewData;
        sampleListener.onLostData = onLostData;
        sampleListener.onCommitData = onCommitData;
        memset(&activityListener, 0, sizeof(activityListener));
        activityListener.onRemoteWriterActive = onActive;
        COMMENDSrReaderServiceReaderProperty readerProperty;
        memset(&readerProperty, 0, sizeof(readerProperty));
        configure(&readerProperty);
        ASSERT_TRUE(service->base.createReader(&service->base, &reader, kReader, nullptr, &sampleListener,
                                               &activityListener, nullptr, &readerProperty, recordArea, worker));
        memset(&writerGuid, 0, sizeof(writerGuid));
        writerGuid.prefix.hostId = 0xA;
        writerGuid.prefix.appId = 0xB;
        writerGuid.prefix.instanceId = 0xC;
        writerGuid.objectId = writerObjectId;
        const unsigned char key[16] = {0};
        const unsigned char reference[16] = {9};
        ASSERT_TRUE(
            service->base.assertRemoteWriter(&service->base, kReader, &writerGuid, key, reference, nullptr, worker));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->remoteWriterCursor, worker);
        ASSERT_TRUE(REDACursor_start(cursor, nullptr));
        COMMENDRemoteEndpointKey remoteKey = {kReader, {0xA, 0xB, 0xC, writerGuid.objectId}};
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &remoteKey));
        ASSERT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &remoteWriter));
        REDACursor_finish(cursor);
    }
    virtual void configure(COMMENDSrReaderServiceReaderProperty *) {}
    void TearDown() override
    {
        service->base.shutdown(&service->base, worker);
        service->base.deleteService(&service->base, worker);
        MIGInterpreter_shutdown(interpreter, worker);
        QELBool empty = QEL_FALSE;
        REDADatabase_cleanup(database, &empty, worker);
        MIGInterpreter_delete(interpreter, worker);
        closeWorkerDatabase();
    }
    /* Hands one submessage body (after the entity ids, little-endian) to the service. */
    void receive(uint8_t id, uint8_t flags, const std::vector<unsigned char> &body, uint16_t octetsToInlineQos = 0,
                 bool littleEndian = true)
    {
        MIGInterpreterContext context;
        memset(&context, 0, sizeof(context));
        context.version = 0x0201;
        context.vendorId = 0x0103;
        context.sourceGuidPrefix = writerGuid.prefix;
        context.writerId = writerGuid.objectId;
        context.readerId = kReader;
        context.submessageId = id;
        context.submessageFlags = (uint8_t)(flags | (littleEndian ? MIG_RTPS_FLAG_E : 0));
        context.submessageLength = (int32_t)body.size();
        context.body = body.data();
        context.octetsToInlineQos = octetsToInlineQos;
        if (sourceTimestamp.sec != 0) {
            context.timestampValid = QEL_TRUE;
            context.timestamp = sourceTimestamp;
        }
        unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE];
        COMMENDReaderRegistration_fill(registration, &remoteWriter, &registeredReader);
        QELNtpTime receptionTime = {0, 0};
        clock.getTime(&clock, &receptionTime);
        COMMENDBeReaderService_onSubmessage(&service->listener.base, &context, &receptionTime, registration, worker);
        lastContext = context;
    }
    static void put32(std::vector<unsigned char> &out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            out.push_back((unsigned char)(value >> (8 * i)));
        }
    }
    static void putSn(std::vector<unsigned char> &out, int64_t sn)
    {
        put32(out, (uint32_t)((uint64_t)sn >> 32));
        put32(out, (uint32_t)sn);
    }
    void data(int64_t sn)
    {
        std::vector<unsigned char> body;
        putSn(body, sn);
        put32(body, 0x01000000); /* encapsulation header */
        put32(body, (uint32_t)sn);
        receive(MIG_RTPS_DATA, 0x04, body, 8);
    }
    /* A batch of `count` samples from firstSample on, with a sample-info list of infoLength bytes (announced). */
    void batch(int64_t sn, int64_t firstSample, uint32_t count, uint32_t infoLength, uint32_t announced)
    {
        std::vector<unsigned char> body;
        putSn(body, sn);
        putSn(body, firstSample);
        put32(body, count - 1);
        put32(body, count);
        put32(body, announced);
        for (uint32_t i = 0; i < infoLength; ++i) {
            body.push_back((unsigned char)i);
        }
        put32(body, 0x01000000); /* encapsulation header */
        for (uint32_t i = 0; i < count; ++i) {
            put32(body, (uint32_t)(firstSample + i));
        }
        receive(MIG_RTPS_DATA_BATCH, 0, body, 24);
    }
    void gap(int64_t start, int64_t base, uint32_t numBits, uint32_t word)
    {
        std::vector<unsigned char> body;
        putSn(body, start);
        putSn(body, base);
        put32(body, numBits);
        if (numBits > 0) {
            put32(body, word);
        }
        receive(MIG_RTPS_GAP, 0, body);
    }
    void liveliness(uint32_t count)
    {
        std::vector<unsigned char> body;
        putSn(body, 1);
        putSn(body, 0);
        put32(body, count);
        receive(MIG_RTPS_HEARTBEAT, 0x04, body);
    }
    /*
     * Fragments first..first+count-1 of a sample of sampleSize bytes (byte i is i mod 251), carrying `carried` bytes,
     * after the inline QoS given (flag 0x02 its caller's).
     */
    void dataFrag(int64_t sn, uint32_t first, uint16_t count, uint16_t fragmentSize, uint32_t sampleSize,
                  uint8_t flags = 0, int64_t carried = -1, const std::vector<unsigned char> &inlineQos = {})
    {
        std::vector<unsigned char> body;
        putSn(body, sn);
        put32(body, first);
        body.push_back((unsigned char)count);
        body.push_back((unsigned char)(count >> 8));
        body.push_back((unsigned char)fragmentSize);
        body.push_back((unsigned char)(fragmentSize >> 8));
        put32(body, sampleSize);
        body.insert(body.end(), inlineQos.begin(), inlineQos.end());
        const uint64_t offset = first == 0 ? 0 : (uint64_t)(first - 1) * fragmentSize;
        uint64_t bytes = (uint64_t)count * fragmentSize;
        if (offset + bytes > sampleSize) {
            bytes = offset >= sampleSize ? 0 : sampleSize - offset;
        }
        if (carried >= 0) {
            bytes = (uint64_t)carried;
        }
        for (uint64_t i = 0; i < bytes; ++i) {
            body.push_back((unsigned char)((offset + i) % 251));
        }
        receive(MIG_RTPS_DATA_FRAG, flags, body, 20);
    }
    COMMENDLocalReaderStatistics localStatistics()
    {
        COMMENDLocalReaderStatistics statistics;
        EXPECT_TRUE(service->base.getLocalReaderStatistics(&service->base, &statistics, &reader, QEL_FALSE, worker));
        return statistics;
    }

    REDAExclusiveArea *area = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    QELClock clock;
    MIGInterpreter *interpreter = nullptr;
    COMMENDFacade facade;
    COMMENDBeReaderService *service = nullptr;
    COMMENDReaderSampleListener sampleListener;
    COMMENDReaderActivityListener activityListener;
    REDAWeakReference reader;
    REDAWeakReference remoteWriter;
    /* The remote writer's object id, which configure may change. */
    uint32_t writerObjectId = 0x102;
    /* The source timestamp of the submessages received next; none while its seconds are 0. */
    QELNtpTime sourceTimestamp = {0, 0u};
    /* The interpreter's context as the last submessage left it: what the message's next submessages would get. */
    MIGInterpreterContext lastContext = {};
    /* The reader's reference the registration carries behind the remote writer's; none by default. */
    REDAWeakReference registeredReader = REDA_WEAK_REFERENCE_INITIALIZER;
    MIGRtpsGuid writerGuid;
};

} // namespace

TEST_F(BeReaderReceiveTest, MissingSequenceNumbersAreReportedLostBeforeTheNextSample)
{
    data(1);
    data(2);
    data(5);
    EXPECT_EQ((std::vector<std::string>{"new 1 8", "new 2 8", "lost 2 below 5", "new 5 8"}), g_calls);
    EXPECT_EQ(3u, localStatistics().receivedSampleCount.total);
}

/* The reader a registration names goes only when it is the remote writer's own; the key finds it otherwise. */
TEST_F(BeReaderReceiveTest, TheRegisteredReaderReferenceReachesOnlyTheRemoteWritersReader)
{
    const uint32_t kOther = 0x207;
    const uint32_t kGone = 0x307;
    COMMENDSrReaderServiceReaderProperty property;
    memset(&property, 0, sizeof(property));
    REDAWeakReference other;
    REDAWeakReference gone;
    ASSERT_TRUE(service->base.createReader(&service->base, &other, kOther, nullptr, &sampleListener, &activityListener,
                                           nullptr, &property, recordArea, worker));
    ASSERT_TRUE(service->base.createReader(&service->base, &gone, kGone, nullptr, &sampleListener, &activityListener,
                                           nullptr, &property, recordArea, worker));
    ASSERT_TRUE(service->base.destroyReader(&service->base, kGone, worker));
    const struct {
        const char *name;
        REDAWeakReference registered;
    } cases[] = {
        {"its own reader", reader},
        {"none", REDA_WEAK_REFERENCE_INITIALIZER},
        {"another reader", other},
        {"a removed reader", gone},
    };
    int64_t sn = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        registeredReader = c.registered;
        g_calls.clear();
        data(++sn);
        EXPECT_EQ((std::vector<std::string>{"new " + std::to_string(sn) + " 8"}), g_calls);
        EXPECT_EQ((uint64_t)sn, localStatistics().receivedSampleCount.total);
        COMMENDLocalReaderStatistics untouched;
        ASSERT_TRUE(service->base.getLocalReaderStatistics(&service->base, &untouched, &other, QEL_FALSE, worker));
        EXPECT_EQ(0u, untouched.receivedSampleCount.total);
    }
}

TEST_F(BeReaderReceiveTest, TheFirstSampleReportsNoLoss)
{
    data(100);
    EXPECT_EQ((std::vector<std::string>{"new 100 8"}), g_calls);
}

TEST_F(BeReaderReceiveTest, RepeatsAreCountedAndTheLastOneShowsTheWriterAlive)
{
    data(3);
    data(4);
    g_calls.clear();
    data(4);
    data(3);
    EXPECT_EQ((std::vector<std::string>{"active"}), g_calls);
    const COMMENDLocalReaderStatistics statistics = localStatistics();
    EXPECT_EQ(2u, statistics.duplicateSampleCount.total);
    /* The whole submessage: its 16-byte body and the 16 bytes before it. */
    EXPECT_EQ(2u * (16u + 16u), statistics.duplicateSampleBytes.total);
}

/*
 * A participant made again under its GUID numbers its announcements from 1 again: an announcement of the participant
 * announcer numbered no higher than the last but written later goes up as its new life's, and the new life's numbers
 * go on from it. Copies, announcements overtaken on the way or without a timestamp, and other writers' samples stay
 * repeats.
 */
TEST_F(BeReaderReceiveTest, OnlyTheParticipantAnnouncerStartsItsNumbersAgainWithALaterTimestamp)
{
    const struct {
        const char *name;
        uint32_t writer;
        uint32_t laterSec; /* 0: no timestamp */
        std::vector<std::string> calls;
    } cases[] = {
        {"announcer, written later", MIG_RTPS_OBJECT_ID_WRITER_SPDP, 30, {"new 1 8", "active", "new 2 8"}},
        {"announcer, written earlier", MIG_RTPS_OBJECT_ID_WRITER_SPDP, 10, {}},
        {"announcer, no timestamp", MIG_RTPS_OBJECT_ID_WRITER_SPDP, 0, {}},
        {"other writer, written later", 0x102, 30, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        writerObjectId = c.writer;
        SetUp();
        sourceTimestamp = {20, 0u};
        data(4);
        data(5);
        g_calls.clear();
        sourceTimestamp = {(int32_t)c.laterSec, 0u};
        data(1);
        if (c.laterSec == 30) {
            data(1);
            data(2);
        }
        EXPECT_EQ(c.calls, g_calls);
    }
}

TEST_F(BeReaderReceiveTest, ARejectedSampleIsCounted)
{
    g_accept = QEL_FALSE;
    data(1);
    EXPECT_EQ(1u, localStatistics().rejectedSampleCount.total);
}

TEST_F(BeReaderReceiveTest, GapReportsTheSamplesItSkipsAndCommitsPastIt)
{
    data(4);
    g_calls.clear();
    gap(6, 8, 1, 0x80000000u);
    EXPECT_EQ((std::vector<std::string>{"lost 1 below 6", "commit 9"}), g_calls);
    EXPECT_EQ(1u, localStatistics().receivedGapCount.total);
    g_calls.clear();
    data(9);
    EXPECT_EQ((std::vector<std::string>{"new 9 8"}), g_calls);
}

TEST_F(BeReaderReceiveTest, GapBeforeAnySampleReportsNoLoss)
{
    gap(1, 5, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"commit 5"}), g_calls);
}

TEST_F(BeReaderReceiveTest, LivelinessCountsMustMoveForward)
{
    liveliness(0x7FFFFFFFu);
    liveliness(0xFFFFFFFFu);
    liveliness(1); /* wraps past 0xFFFFFFFF */
    liveliness(1); /* repeated */
    liveliness(0); /* old */
    EXPECT_EQ((std::vector<std::string>{"active", "active", "active"}), g_calls);
}

TEST_F(BeReaderReceiveTest, TruncatedBodiesAreDropped)
{
    const std::vector<unsigned char> shortBody(7, 0);
    receive(MIG_RTPS_DATA, 0x04, shortBody, 0);
    receive(MIG_RTPS_GAP, 0, shortBody);
    receive(MIG_RTPS_HEARTBEAT, 0x04, shortBody);
    std::vector<unsigned char> noPayload;
    putSn(noPayload, 1);
    receive(MIG_RTPS_DATA, 0x04, noPayload, 8);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(BeReaderReceiveTest, FragmentsWithoutFragmentSupportAreDroppedButMoveTheWriterOn)
{
    data(1);
    dataFrag(3, 1, 1, 100, 100);
    data(4);
    EXPECT_EQ((std::vector<std::string>{"new 1 8", "lost 1 below 3", "new 4 8"}), g_calls);
}

namespace {

MIGGeneratorSample g_lastSample;
std::vector<unsigned char> g_lastSampleInfo;
uint16_t g_lastVendorId = 0;

QELBool keepNewData(COMMENDReaderSampleListener *self, void *first, void *second, const MIGGeneratorSample *sample,
                    int32_t missing, const QELNtpTime *time, const void *remote, REDAWorker *worker)
{
    g_lastSample = *sample;
    /* The listener is handed the record's leading sample. */
    g_lastVendorId = reinterpret_cast<const COMMENDReceivedSample *>(sample)->vendorId;
    g_lastSampleInfo.assign(sample->sampleInfo.pointer, sample->sampleInfo.pointer + sample->sampleInfo.length);
    return onNewData(self, first, second, sample, missing, time, remote, worker);
}

} // namespace

TEST_F(BeReaderReceiveTest, ABatchIsOneSampleWithItsSampleInfoAndMovesTheWriterPastItsLastSample)
{
    sampleListener.onNewData = keepNewData;
    batch(1, 1, 3, 8, 8);
    ASSERT_EQ((std::vector<std::string>{"new 1 16"}), g_calls);
    EXPECT_EQ(3, g_lastSample.batchSampleCount);
    EXPECT_EQ(0x0103, g_lastVendorId);
    EXPECT_EQ(2, g_lastSample.batchOffsetToLastSn);
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&g_lastSample.secondSn));
    /* The block keeps its length word, so it goes back on the wire as it came. */
    ASSERT_EQ(12u, g_lastSampleInfo.size());
    EXPECT_EQ(8u, g_lastSampleInfo[0]);
    EXPECT_EQ(7u, g_lastSampleInfo[11]);
    g_calls.clear();
    batch(2, 4, 2, 0, 0); /* samples 4 and 5 follow 1 to 3 */
    batch(3, 8, 1, 0, 0); /* 6 and 7 missing */
    EXPECT_EQ((std::vector<std::string>{"new 2 12", "lost 2 below 3", "new 3 8"}), g_calls);
}

TEST_F(BeReaderReceiveTest, ABatchWhoseSampleInfoRunsPastTheSubmessageIsDropped)
{
    batch(1, 1, 1, 4, 4 + 8 + 1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(1u, localStatistics().receivedSampleCount.total); /* counted before it was read */
    batch(2, 2, 1, 4, 4 + 8);                                   /* exactly to the end: no payload left */
    EXPECT_EQ((std::vector<std::string>{"new 2 0"}), g_calls);
}

TEST_F(BeReaderReceiveTest, AfterABatchGapsNoLongerReportLoss)
{
    batch(1, 1, 2, 0, 0);
    g_calls.clear();
    gap(5, 8, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"commit 8"}), g_calls);
}

namespace {

std::vector<uint8_t> g_flags;
std::vector<std::vector<unsigned char>> g_payloads;

QELBool recordNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                      const QELNtpTime *, const void *, REDAWorker *)
{
    g_calls.push_back("new " + std::to_string(REDASequenceNumber_toInt64(&sample->writerSn)) + " " +
                      std::to_string(sample->data.length));
    g_flags.push_back(sample->flags);
    g_payloads.emplace_back(sample->data.pointer, sample->data.pointer + sample->data.length);
    runDuringCall();
    return QEL_TRUE;
}

class BeReaderFragmentTest : public BeReaderReceiveTest {
protected:
    void configure(COMMENDSrReaderServiceReaderProperty *property) override
    {
        g_flags.clear();
        g_payloads.clear();
        sampleListener.onNewData = recordNewData;
        property->fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {2, 8, 2, 64, 4096, -1, 0};
        memcpy(property->fragmentPoolSettings, pool, sizeof(pool));
    }
};

} // namespace

class BeReaderFirstFragmentTimestampTest : public BeReaderFragmentTest {
protected:
    void configure(COMMENDSrReaderServiceReaderProperty *property) override
    {
        BeReaderFragmentTest::configure(property);
        property->timestampFirstFragOnly = QEL_TRUE;
    }
};

/*
 * A reader that takes the source timestamp from a sample's first fragment only passes over the timestamp of the
 * others, for itself: the message's timestamp stays for the submessages after it (a DATA of the next sample, which
 * a writer packs behind the last fragments of one) and for the other readers of the same writer.
 */
TEST_F(BeReaderFirstFragmentTimestampTest, TheMessagesTimestampStaysForWhatFollowsALaterFragment)
{
    sourceTimestamp = {30, 0u};
    dataFrag(1, 1, 1, 100, 200);
    EXPECT_TRUE(lastContext.timestampValid);
    dataFrag(1, 2, 1, 100, 200);
    EXPECT_TRUE(lastContext.timestampValid);
    EXPECT_EQ(30, lastContext.timestamp.sec);
    ASSERT_EQ(1u, g_payloads.size());
}

TEST_F(BeReaderFragmentTest, FragmentsInAnyOrderGiveOneSampleWithDataFlags)
{
    const uint32_t orders[][3] = {{1, 2, 3}, {3, 1, 2}, {2, 3, 1}};
    int64_t sn = 1;
    for (const auto &order : orders) {
        for (uint32_t fragment : order) {
            dataFrag(sn, fragment, 1, 100, 250);
        }
        ++sn;
    }
    dataFrag(sn, 1, 3, 100, 250, 0x04); /* key-only */
    ASSERT_EQ(4u, g_payloads.size());
    for (size_t i = 0; i < g_payloads.size(); ++i) {
        ASSERT_EQ(250u, g_payloads[i].size());
        for (size_t b = 0; b < 250; ++b) {
            ASSERT_EQ((unsigned char)(b % 251), g_payloads[i][b]) << i << " " << b;
        }
    }
    EXPECT_EQ(0x04 | MIG_RTPS_FLAG_E, g_flags[0]);
    EXPECT_EQ(0x08 | MIG_RTPS_FLAG_E, g_flags[3]);
}

TEST_F(BeReaderFragmentTest, TheFirstFragmentsInlineQosStaysFlaggedWhicheverFragmentCompletesTheSample)
{
    /* A status-info parameter (disposed), then the sentinel, little-endian. */
    const std::vector<unsigned char> qos = {0x71, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00};
    const struct {
        uint32_t order[2];
    } cases[] = {{{1, 2}}, {{2, 1}}};
    int64_t sn = 1;
    for (const auto &c : cases) {
        for (uint32_t fragment : c.order) {
            if (fragment == 1) {
                dataFrag(sn, 1, 1, 100, 200, MIG_RTPS_DATA_FRAG_FLAG_Q, -1, qos);
            } else {
                dataFrag(sn, fragment, 1, 100, 200);
            }
        }
        ++sn;
    }
    ASSERT_EQ(2u, g_flags.size());
    for (uint8_t flags : g_flags) {
        EXPECT_EQ(MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_Q | MIG_RTPS_DATA_FLAG_D, flags);
    }
    ASSERT_EQ(2u, g_payloads.size());
    EXPECT_EQ(200u, g_payloads[0].size());
}

/*
 * Each DATA_FRAG has its own byte order: the reassembled sample is flagged in the order of the fragment whose inline
 * QoS it carries, whichever fragment completed it and whatever that one's order.
 */
TEST_F(BeReaderFragmentTest, TheInlineQosKeepsTheByteOrderOfItsFragment)
{
    FragmentBytes_expectInlineQosInItsFragmentsOrder(
        [this](uint8_t flags, const std::vector<unsigned char> &body, bool little) {
            receive(MIG_RTPS_DATA_FRAG, flags, body, 20, little);
        },
        &g_flags);
}

TEST_F(BeReaderFragmentTest, FragmentsShortOfTheirBytesOrPastTheSampleAreDropped)
{
    dataFrag(1, 1, 2, 300, 1000, 0, 400); /* two fragments announced, 400 bytes carried */
    dataFrag(1, 4, 2, 300, 1000);         /* past the fourth and last fragment */
    dataFrag(1, 0, 1, 300, 1000);
    EXPECT_TRUE(g_calls.empty());
    dataFrag(1, 1, 3, 300, 1000);
    dataFrag(1, 4, 1, 300, 1000); /* 100 bytes complete it */
    EXPECT_EQ((std::vector<std::string>{"new 1 1000"}), g_calls);
}

/*
 * Before any sample was taken, a later sample reports as lost the samples from
 * an older fragmented one still pending, which is given up: its remaining
 * fragments deliver nothing.
 */
struct PendingLossCase {
    const char *name;
    bool whole; /* the later sample 7 comes as a DATA, else as two fragments */
    std::vector<std::string> calls;
};

class BeReaderPendingLossTest : public BeReaderFragmentTest, public ::testing::WithParamInterface<PendingLossCase> {};

TEST_P(BeReaderPendingLossTest, BeforeAnySampleALaterOneReportsThePendingFragmentedSampleLost)
{
    const PendingLossCase &c = GetParam();
    dataFrag(5, 1, 1, 100, 200);
    ASSERT_TRUE(g_calls.empty());
    if (c.whole) {
        data(7);
    } else {
        dataFrag(7, 1, 1, 100, 200);
        dataFrag(7, 2, 1, 100, 200);
    }
    EXPECT_EQ(c.calls, g_calls);
    g_calls.clear();
    dataFrag(5, 2, 1, 100, 200);
    for (const std::string &call : g_calls) {
        EXPECT_EQ(std::string::npos, call.find("new 5")) << call;
    }
}

INSTANTIATE_TEST_SUITE_P(LaterSamples, BeReaderPendingLossTest,
                         ::testing::Values(PendingLossCase{"whole", true, {"lost 2 below 7", "new 7 8"}},
                                           PendingLossCase{"fragmented", false, {"lost 2 below 7", "new 7 200"}}),
                         [](const ::testing::TestParamInfo<PendingLossCase> &info) { return info.param.name; });

TEST_F(BeReaderFragmentTest, AFullTableGivesUpItsOldestSampleAsLost)
{
    dataFrag(1, 1, 1, 100, 200);
    dataFrag(2, 1, 1, 100, 200);
    dataFrag(3, 1, 1, 100, 200); /* the table holds two */
    EXPECT_EQ((std::vector<std::string>{"lost 1 below 2"}), g_calls);
    g_calls.clear();
    dataFrag(1, 2, 1, 100, 200); /* the writer's last given-up sample: it only shows the writer alive */
    dataFrag(3, 2, 1, 100, 200);
    EXPECT_EQ((std::vector<std::string>{"active", "lost 1 below 3", "new 3 200"}), g_calls);
}

/*
 * A GAP over a sample still being reassembled settles it: the writer will send
 * none of its other fragments, so when a full table later gives it up it
 * reports no loss for it and never moves the writer back to take repeats.
 */
TEST_F(BeReaderFragmentTest, AGapOverAPartlyReceivedSampleSettlesIt)
{
    data(4);
    dataFrag(5, 1, 1, 100, 200); /* half of 5 */
    g_calls.clear();
    gap(5, 7, 0, 0); /* 5 and 6 will not come */
    EXPECT_EQ((std::vector<std::string>{"commit 7"}), g_calls);
    data(7);
    dataFrag(8, 1, 1, 100, 200);
    g_calls.clear();
    dataFrag(9, 1, 1, 100, 200); /* the table holds two: 8 and 9 */
    data(7);                     /* a repeat of the last one taken: it only shows the writer alive */
    EXPECT_EQ((std::vector<std::string>{"active"}), g_calls);
    g_calls.clear();
    dataFrag(8, 2, 1, 100, 200);
    dataFrag(9, 2, 1, 100, 200);
    EXPECT_EQ((std::vector<std::string>{"new 8 200", "new 9 200"}), g_calls);
}

/*
 * A writer that reaches the reader at two locators may send one sample whole
 * to one and in fragments to the other: once the whole one is taken, the
 * fragments begun for it are never completed, and a full table gives them up
 * without a loss and without taking the writer back.
 */
TEST_F(BeReaderFragmentTest, FragmentsOfASampleTakenWholeAreGivenUpWithoutALoss)
{
    data(4);
    dataFrag(5, 1, 1, 100, 200); /* half of 5 in fragments */
    data(5);                     /* and 5 whole */
    data(6);
    dataFrag(7, 1, 1, 100, 200);
    g_calls.clear();
    dataFrag(8, 1, 1, 100, 200); /* the table holds two: 7 and 8 */
    data(6);                     /* a repeat of the last one taken: it only shows the writer alive */
    EXPECT_EQ((std::vector<std::string>{"active"}), g_calls);
    g_calls.clear();
    dataFrag(7, 2, 1, 100, 200);
    dataFrag(8, 2, 1, 100, 200);
    EXPECT_EQ((std::vector<std::string>{"new 7 200", "new 8 200"}), g_calls);
}

TEST_F(BeReaderFragmentTest, ArbitraryBodiesNeverReadPastTheSubmessage)
{
    /* A seeded walk over random bodies of every kind the reader takes; the sanitizer build checks the reads. */
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    const uint8_t ids[] = {MIG_RTPS_DATA, MIG_RTPS_DATA_SESSION, MIG_RTPS_DATA_BATCH,      MIG_RTPS_DATA_FRAG,
                           MIG_RTPS_GAP,  MIG_RTPS_HEARTBEAT,    MIG_RTPS_HEARTBEAT_BATCH, MIG_RTPS_HEARTBEAT_SESSION};
    for (int round = 0; round < 3000; ++round) {
        const size_t length = next() % 80;
        std::vector<unsigned char> body(length);
        for (unsigned char &octet : body) {
            octet = (unsigned char)next();
        }
        /* Small fragment numbers and sizes now and then, so reassembly is reached too. */
        if (length >= 20 && (round % 3) == 0) {
            body[8] = (unsigned char)(1 + next() % 3);
            body[9] = body[10] = body[11] = 0;
            body[12] = 1;
            body[13] = 0;
            body[14] = 16;
            body[15] = 0;
            body[16] = (unsigned char)(16 + next() % 40);
            body[17] = body[18] = body[19] = 0;
        }
        const uint8_t id = ids[next() % (sizeof(ids) / sizeof(ids[0]))];
        const uint16_t octetsToInlineQos = (uint16_t)(length < 8 ? 0 : 8 + next() % (length - 7));
        receive(id, (uint8_t)(next() & 0x0E), body, octetsToInlineQos);
    }
    SUCCEED();
}

namespace {

/* Data buffers sized per sample, for a type whose samples are at most 1000 bytes. */
class BeReaderPerSampleBufferTest : public BeReaderFragmentTest {
protected:
    void configure(COMMENDSrReaderServiceReaderProperty *property) override
    {
        BeReaderFragmentTest::configure(property);
        const int32_t pool[7] = {1, 8, 2, -1, 1000, -1, 1};
        memcpy(property->fragmentPoolSettings, pool, sizeof(pool));
    }
};

} // namespace

/*
 * Buffers sized per sample still end at the type's largest sample: a writer
 * announcing more is refused before any buffer is taken for it, as the other
 * readers do, instead of being handed a sample no reader of the type can take.
 */
TEST_F(BeReaderPerSampleBufferTest, ASampleLargerThanTheTypeAllowsIsRefused)
{
    const uint32_t sizes[] = {1000, 1001, 0x7FFFFFFF, 999};
    int64_t sn = 1;
    for (uint32_t size : sizes) {
        dataFrag(sn++, 1, 2, 500, size);
    }
    /* The two refused are missing when the next sample comes. */
    const std::vector<std::string> expected = {"new 1 1000", "lost 2 below 4", "new 4 999"};
    EXPECT_EQ(expected, g_calls);
}

namespace {

class BeReaderWriterRemovedInAListenerTest;

/* What the reader receives, and the listener call during which the writer's match is removed. */
struct RemovalCase {
    const char *name;
    void (*before)(BeReaderWriterRemovedInAListenerTest *); /* received with the writer matched */
    const char *removedDuring;                              /* the call that removes it: its first word */
    void (*during)(BeReaderWriterRemovedInAListenerTest *); /* received next */
    std::vector<std::string> calls;                         /* every call; the one that removed the writer last */
};

class BeReaderWriterRemovedInAListenerTest : public BeReaderFragmentTest,
                                             public ::testing::WithParamInterface<RemovalCase> {
public:
    void fragment(int64_t sn) { dataFrag(sn, 1, 1, 100, 200); }
    void reassembled(int64_t sn)
    {
        dataFrag(sn, 1, 1, 100, 200);
        dataFrag(sn, 2, 1, 100, 200);
    }
    void whole(int64_t sn) { data(sn); }
    void skipped(int64_t start, int64_t base) { gap(start, base, 0, 0); }
};

using Feed = BeReaderWriterRemovedInAListenerTest;

const RemovalCase kRemovalCases[] = {
    {"WhileAReassembledSampleIsDelivered", [](Feed *) {}, "new", [](Feed *t) { t->reassembled(1); }, {"new 1 200"}},
    {"WhileASampleTheFullTableGaveUpIsReportedLost",
     [](Feed *t) {
         t->fragment(1);
         t->fragment(2);
     },
     "lost",
     [](Feed *t) { t->fragment(3); },
     {"lost 1 below 2"}},
    {"WhileTheSamplesBeforeAReassembledOneAreReportedLost",
     [](Feed *t) { t->reassembled(1); },
     "lost",
     [](Feed *t) { t->reassembled(3); },
     {"new 1 200", "lost 1 below 3"}},
    {"WhileTheSamplesBeforeAWholeOneAreReportedLost",
     [](Feed *t) { t->whole(1); },
     "lost",
     [](Feed *t) { t->whole(3); },
     {"new 1 8", "lost 1 below 3"}},
    {"WhileTheSamplesAGapSkipsAreReportedLost",
     [](Feed *t) { t->whole(1); },
     "lost",
     [](Feed *t) { t->skipped(3, 5); },
     {"new 1 8", "lost 1 below 3"}},
};

} // namespace

/*
 * Discovery may end a match while a receive thread has handed something on with the writer's record let go: the
 * reception must then leave alone what it had of the writer (its fragment table went with it) and hand on nothing
 * more from it.
 */
TEST_P(BeReaderWriterRemovedInAListenerTest, TheReceptionStopsWithTheWriterItHadLetGo)
{
    const RemovalCase &c = GetParam();
    c.before(this);
    bool removed = false;
    const std::string word = c.removedDuring;
    g_duringNextCall = [&]() {
        EXPECT_EQ(0u, g_calls.back().rfind(word, 0)) << g_calls.back();
        removed = service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker);
    };
    c.during(this);
    EXPECT_TRUE(removed);
    EXPECT_EQ(c.calls, g_calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, BeReaderWriterRemovedInAListenerTest, ::testing::ValuesIn(kRemovalCases),
                         [](const ::testing::TestParamInfo<RemovalCase> &info) { return info.param.name; });

} // namespace be_reader_service_receive_test
