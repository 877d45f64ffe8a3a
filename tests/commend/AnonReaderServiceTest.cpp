#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FragmentBytes.h"
#include "commend/AnonReaderService.h"
#include "commend/CommendLogI.h"
#include "commend/Statistics.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "osapi/Clock.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/Worker.h"
#include "support/ModuleLogCapture.h"
#include "support/WorkerDatabase.h"

namespace anon_reader_service_test {

namespace {

using CommendLogCapture = ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, false>;

/* Every listener call, as one line, and what it was given. */
std::vector<std::string> g_calls;
std::vector<uint8_t> g_flags;
std::vector<std::vector<unsigned char>> g_payloads;
/* Run once at the start of the next listener call, as the presentation layer may call back into the service. */
std::function<void()> g_duringNextCall;
/* Two receive threads may be handing samples on at once. */
std::mutex g_callsMutex;

QELBool onNewData(COMMENDReaderSampleListener *, void *first, void *, const MIGGeneratorSample *sample, int32_t,
                  const QELNtpTime *, const void *remoteRO, REDAWorker *)
{
    if (g_duringNextCall) {
        std::function<void()> during = std::move(g_duringNextCall);
        g_duringNextCall = nullptr;
        during();
    }
    std::lock_guard<std::mutex> lock(g_callsMutex);
    const unsigned char *key = static_cast<const unsigned char *>(remoteRO);
    g_calls.push_back("new " + std::to_string(REDASequenceNumber_toInt64(&sample->writerSn)) + " " +
                      std::to_string(sample->data.length) + (first != nullptr ? " data" : " frag") + " key" +
                      std::to_string(key[0]));
    g_flags.push_back(sample->flags);
    g_payloads.emplace_back(sample->data.pointer, sample->data.pointer + sample->data.length);
    return QEL_FALSE; /* refusals change nothing for this reader */
}

QELBool stubAdd(COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *, REDAWorker *)
{
    *out = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    return QEL_TRUE;
}

void stubRemove(COMMENDFacade *, const REDAWeakReference *, REDAWorker *) {}

void put32(std::vector<unsigned char> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back((unsigned char)(value >> (8 * i)));
    }
}

void putSn(std::vector<unsigned char> &out, int64_t sn)
{
    put32(out, (uint32_t)((uint64_t)sn >> 32));
    put32(out, (uint32_t)sn);
}

class AnonReaderTest : public ::testing::Test, protected WorkerDatabase {
protected:
    static constexpr uint32_t kReader = 0x100C7;

    void SetUp() override
    {
        g_calls.clear();
        g_flags.clear();
        g_payloads.clear();
        g_duringNextCall = nullptr;
        openWorkerDatabase(16, "anonReader");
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
        service = COMMENDAnonReaderService_new(database, &facade, nullptr, area, worker);
        ASSERT_NE(nullptr, service);
        memset(&sampleListener, 0, sizeof(sampleListener));
        sampleListener.onNewData = onNewData;
        COMMENDSrReaderServiceReaderProperty readerProperty;
        memset(&readerProperty, 0, sizeof(readerProperty));
        configure(&readerProperty);
        ASSERT_TRUE(service->base.createReader(&service->base, &reader, kReader, nullptr, &sampleListener, nullptr,
                                               nullptr, &readerProperty, recordArea, worker));
        memset(&writerGuid, 0, sizeof(writerGuid));
        writerGuid.prefix.hostId = 0xA;
        writerGuid.prefix.appId = 0xB;
        writerGuid.prefix.instanceId = 0xC;
        writerGuid.objectId = 0x100C2;
        source = writerGuid.prefix;
        ASSERT_TRUE(assertWriter());
        ASSERT_TRUE(registrationOf(writerGuid, &remoteWriter));
    }
    virtual void configure(COMMENDSrReaderServiceReaderProperty *) {}
    QELBool assertWriter(const MIGRtpsGuid *guid = nullptr)
    {
        const unsigned char key[16] = {7};
        const int32_t unread = 0;
        return service->base.assertRemoteWriter(&service->base, kReader, guid != nullptr ? guid : &writerGuid, key,
                                                nullptr, &unread, worker);
    }
    /* What the interpreter is given for a writer asserted to the reader. */
    bool registrationOf(const MIGRtpsGuid &guid, REDAWeakReference *out)
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->remoteWriterCursor, worker);
        if (!REDACursor_start(cursor, nullptr)) {
            return false;
        }
        COMMENDRemoteEndpointKey remoteKey = {
            kReader, {guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId, guid.objectId}};
        const bool found =
            REDACursor_gotoKeyEqual(cursor, nullptr, &remoteKey) && REDACursor_getWeakReference(cursor, nullptr, out);
        REDACursor_finish(cursor);
        return found;
    }
    void TearDown() override
    {
        EXPECT_TRUE(readerDestroyed || service->base.destroyReader(&service->base, kReader, worker));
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
        receiveFrom(worker, remoteWriter, writerGuid, id, flags, body, octetsToInlineQos, littleEndian);
    }
    /* The same from a writer of the source participant, through its registration, on a receive thread's worker. */
    void receiveFrom(REDAWorker *on, const REDAWeakReference &registered, const MIGRtpsGuid &from, uint8_t id,
                     uint8_t flags, const std::vector<unsigned char> &body, uint16_t octetsToInlineQos = 0,
                     bool littleEndian = true)
    {
        MIGInterpreterContext context;
        memset(&context, 0, sizeof(context));
        context.version = 0x0201;
        context.sourceGuidPrefix = source;
        context.writerId = from.objectId;
        context.readerId = kReader;
        context.submessageId = id;
        context.submessageFlags = (uint8_t)(flags | (littleEndian ? MIG_RTPS_FLAG_E : 0));
        context.submessageLength = (int32_t)body.size();
        context.body = body.data();
        context.octetsToInlineQos = octetsToInlineQos;
        unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        memcpy(registration, &registered, sizeof(registered));
        QELNtpTime receptionTime = {0, 0};
        clock.getTime(&clock, &receptionTime);
        COMMENDAnonReaderService_onSubmessage(&service->listener.base, &context, &receptionTime, registration, on);
    }
    void data(int64_t sn, uint32_t payloadBytes = 8, uint8_t flags = 0x04)
    {
        std::vector<unsigned char> body;
        putSn(body, sn);
        for (uint32_t i = 0; i < payloadBytes; ++i) {
            body.push_back((unsigned char)i);
        }
        receive(MIG_RTPS_DATA, flags, body, 8);
    }
    /*
     * Fragments first..first+count-1 of a sample of sampleSize bytes (byte i is (i + salt) mod 251), carrying
     * `carried` bytes.
     */
    void dataFrag(int64_t sn, uint32_t first, uint16_t count, uint16_t fragmentSize, uint32_t sampleSize,
                  uint8_t flags = 0, int64_t carried = -1)
    {
        receive(MIG_RTPS_DATA_FRAG, flags, dataFragBody(sn, first, count, fragmentSize, sampleSize, carried), 20);
    }
    std::vector<unsigned char> dataFragBody(int64_t sn, uint32_t first, uint16_t count, uint16_t fragmentSize,
                                            uint32_t sampleSize, int64_t carried = -1) const
    {
        std::vector<unsigned char> body;
        putSn(body, sn);
        put32(body, first);
        body.push_back((unsigned char)count);
        body.push_back((unsigned char)(count >> 8));
        body.push_back((unsigned char)fragmentSize);
        body.push_back((unsigned char)(fragmentSize >> 8));
        put32(body, sampleSize);
        const uint64_t offset = first == 0 ? 0 : (uint64_t)(first - 1) * fragmentSize;
        uint64_t bytes = (uint64_t)count * fragmentSize;
        if (offset + bytes > sampleSize) {
            bytes = offset >= sampleSize ? 0 : sampleSize - offset;
        }
        if (carried >= 0) {
            bytes = (uint64_t)carried;
        }
        for (uint64_t i = 0; i < bytes; ++i) {
            body.push_back((unsigned char)((offset + i + salt) % 251));
        }
        return body;
    }
    int32_t remoteWriterCount()
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->remoteWriterCursor, worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }

    REDAExclusiveArea *area = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    QELClock clock;
    MIGInterpreter *interpreter = nullptr;
    COMMENDFacade facade;
    COMMENDAnonReaderService *service = nullptr;
    COMMENDReaderSampleListener sampleListener;
    REDAWeakReference reader;
    REDAWeakReference remoteWriter;
    MIGRtpsGuid writerGuid;
    MIGRtpsGuidPrefix source; /* of the messages received: the writer's participant unless a test says otherwise */
    uint32_t salt = 0;        /* added to every byte's offset in the fragments sent */
    bool readerDestroyed = false; /* by the test itself */
};

class AnonReaderFragmentTest : public AnonReaderTest {
protected:
    void configure(COMMENDSrReaderServiceReaderProperty *property) override
    {
        property->fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {2, 8, 2, 64, 4096, -1, 0};
        memcpy(property->fragmentPoolSettings, pool, sizeof(pool));
    }
};

/* Sample buffers sized per sample: a buffer given back is freed at once. */
class AnonReaderSizedFragmentTest : public AnonReaderTest {
protected:
    void configure(COMMENDSrReaderServiceReaderProperty *property) override
    {
        property->fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {2, 8, 2, 64, 4096, -1, 1};
        memcpy(property->fragmentPoolSettings, pool, sizeof(pool));
    }
};

} // namespace

TEST_F(AnonReaderTest, EveryDataIsDeliveredRepeatsAndOldOnesIncluded)
{
    data(5);
    data(5);
    data(2);
    EXPECT_EQ((std::vector<std::string>{"new 5 8 data key7", "new 5 8 data key7", "new 2 8 data key7"}), g_calls);
    EXPECT_EQ(0x04 | MIG_RTPS_FLAG_E, g_flags[0]);
}

TEST_F(AnonReaderTest, HeartbeatOnlyWarnsAndOtherSubmessagesAreIgnored)
{
    CommendLogCapture log;
    std::vector<unsigned char> body;
    putSn(body, 1);
    putSn(body, 4);
    put32(body, 1);
    receive(MIG_RTPS_HEARTBEAT, 0, body);
    EXPECT_TRUE(log.contains("!expected HB\n")) << log.output();
    log.clear();
    receive(MIG_RTPS_GAP, 0, body);
    receive(MIG_RTPS_ACKNACK, 0, body);
    EXPECT_EQ("", log.output());
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AnonReaderTest, PayloadsShorterThanAnEncapsulationHeaderAreDropped)
{
    CommendLogCapture log;
    data(1, 3);
    EXPECT_TRUE(log.contains("available space 3 < 4\n")) << log.output();
    data(2, 3, 0); /* neither D nor K: no payload expected */
    data(3, 0, 0x08);
    EXPECT_EQ((std::vector<std::string>{"new 2 3 data key7"}), g_calls);
}

TEST_F(AnonReaderTest, TruncatedAndMisplacedBodiesAreDropped)
{
    const std::vector<unsigned char> shortBody(7, 0);
    receive(MIG_RTPS_DATA, 0x04, shortBody, 0);
    receive(MIG_RTPS_DATA_FRAG, 0x04, std::vector<unsigned char>(19, 0), 20);
    std::vector<unsigned char> body;
    putSn(body, 1);
    put32(body, 0);
    receive(MIG_RTPS_DATA, 0x04, body, 200); /* inline QoS said to start past the end */
    receive(MIG_RTPS_DATA, 0x06, body, 8);   /* a parameter list without its sentinel */
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AnonReaderTest, FragmentsWithoutFragmentSupportAreDropped)
{
    CommendLogCapture log;
    dataFrag(1, 1, 1, 100, 100);
    EXPECT_TRUE(log.contains("!support fragments. Message dropped.\n")) << log.output();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(AnonReaderTest, AssertingAWriterTwiceKeepsOneRecordAndRemovingItStopsDelivery)
{
    ASSERT_TRUE(assertWriter());
    EXPECT_EQ(1, remoteWriterCount());
    ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
    EXPECT_EQ(0, remoteWriterCount());
    data(1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker));
}

TEST_F(AnonReaderTest, AssertingAWriterNeedsItsReaderAndItsArguments)
{
    const unsigned char key[16] = {0};
    const int32_t unread = 0;
    EXPECT_FALSE(
        service->base.assertRemoteWriter(&service->base, kReader + 1, &writerGuid, key, nullptr, &unread, worker));
    EXPECT_FALSE(service->base.assertRemoteWriter(&service->base, kReader, &writerGuid, key, nullptr, nullptr, worker));
}

TEST_F(AnonReaderTest, ReceptionStateIsNeitherKeptNorSettable)
{
    REDASequenceNumber sn = {5, 5};
    QELBool failure = QEL_FALSE;
    EXPECT_TRUE(service->base.getRemoteWriterStatus(&service->base, &failure, &sn, kReader, &writerGuid, worker));
    EXPECT_EQ(0, sn.high);
    EXPECT_EQ(0u, sn.low);
    int32_t reason = 0;
    EXPECT_FALSE(service->base.setLastReceivedSn(&service->base, &reason, kReader, &writerGuid, 0, &sn, worker));
    EXPECT_EQ(4, reason);
    EXPECT_EQ(nullptr, service->base.getLocalReaderStatistics);
    EXPECT_EQ(nullptr, service->base.sendAppAck);
}

TEST_F(AnonReaderTest, ACreatedReaderIdCannotBeCreatedAgain)
{
    COMMENDSrReaderServiceReaderProperty property;
    memset(&property, 0, sizeof(property));
    REDAWeakReference again;
    EXPECT_FALSE(service->base.createReader(&service->base, &again, kReader, nullptr, &sampleListener, nullptr, nullptr,
                                            &property, recordArea, worker));
}

/*
 * Each DATA_FRAG has its own byte order: the reassembled sample is flagged in the order of the fragment whose inline
 * QoS it carries, whichever fragment completed it and whatever that one's order.
 */
TEST_F(AnonReaderFragmentTest, TheInlineQosKeepsTheByteOrderOfItsFragment)
{
    FragmentBytes_expectInlineQosInItsFragmentsOrder(
        [this](uint8_t flags, const std::vector<unsigned char> &body, bool little) {
            receive(MIG_RTPS_DATA_FRAG, flags, body, 20, little);
        },
        &g_flags);
}

TEST_F(AnonReaderFragmentTest, ThreeFragmentsInAnyOrderGiveOneSampleWithTranslatedFlags)
{
    struct Case {
        uint32_t order[3];
        uint8_t flags;
        uint8_t delivered;
    };
    /* Without DATA_FRAG's key flag the sample carries data (D); with it, a key (K). */
    const Case cases[] = {
        {{1, 2, 3}, 0x00, 0x04}, {{3, 1, 2}, 0x08, 0x04}, {{2, 3, 1}, 0x04, 0x08}, {{3, 2, 1}, 0x0C, 0x08}};
    int64_t sn = 10;
    for (const Case &c : cases) {
        g_calls.clear();
        g_flags.clear();
        g_payloads.clear();
        for (size_t i = 0; i < 3; ++i) {
            dataFrag(sn, c.order[i], 1, 100, 250, c.flags);
            EXPECT_EQ(i == 2 ? 1u : 0u, g_calls.size()) << sn;
        }
        ASSERT_EQ((std::vector<std::string>{"new " + std::to_string(sn) + " 250 frag key7"}), g_calls);
        EXPECT_EQ(c.delivered | MIG_RTPS_FLAG_E, g_flags[0]) << sn;
        for (size_t b = 0; b < 250; ++b) {
            ASSERT_EQ((unsigned char)(b % 251), g_payloads[0][b]) << sn << " " << b;
        }
        ++sn;
    }
}

/*
 * A writer asserted without a prefix (that of participant announcements) hears that writer of every participant, each
 * numbering its samples from 1. Two participants' fragments of their sample 1, interleaved, give each participant's
 * sample whole and of its own bytes, whether the two sizes agree or not.
 */
TEST_F(AnonReaderFragmentTest, SameNumberedSamplesOfTwoParticipantsAreReassembledApart)
{
    const MIGRtpsGuidPrefix participants[2] = {{0xA, 0xB, 0xC}, {0xD, 0xE, 0xF}};
    const uint32_t salts[2] = {0, 100};
    const struct {
        const char *name;
        uint32_t sizes[2];
    } cases[] = {{"same size", {250, 250}}, {"other sizes", {250, 180}}};
    for (const auto &c : cases) {
        g_calls.clear();
        g_payloads.clear();
        for (uint32_t fragment = 1; fragment <= 3; ++fragment) {
            for (int p = 0; p < 2; ++p) {
                if ((fragment - 1) * 100 >= c.sizes[p]) {
                    continue;
                }
                source = participants[p];
                salt = salts[p];
                dataFrag(1, fragment, 1, 100, c.sizes[p]);
            }
        }
        std::vector<std::vector<unsigned char>> expected;
        for (int p = 0; p < 2; ++p) {
            std::vector<unsigned char> bytes;
            for (uint32_t b = 0; b < c.sizes[p]; ++b) {
                bytes.push_back((unsigned char)((b + salts[p]) % 251));
            }
            expected.push_back(bytes);
        }
        std::vector<std::vector<unsigned char>> delivered = g_payloads;
        std::sort(delivered.begin(), delivered.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(2u, g_calls.size()) << c.name;
        EXPECT_TRUE(delivered == expected) << c.name;
    }
}

TEST_F(AnonReaderFragmentTest, FragmentsShortOfTheirBytesOrPastTheSampleAreDropped)
{
    CommendLogCapture log;
    dataFrag(1, 1, 2, 300, 1000, 0, 400); /* two fragments announced, 400 bytes carried */
    EXPECT_TRUE(log.contains("inconsistent with the size of the submessage")) << log.output();
    dataFrag(1, 4, 2, 300, 1000); /* past the fourth and last fragment */
    dataFrag(1, 0, 1, 300, 1000);
    dataFrag(1, 1, 1, 300, 200); /* fragments larger than the sample */
    EXPECT_TRUE(g_calls.empty());
    dataFrag(1, 1, 3, 300, 1000);
    dataFrag(1, 4, 1, 300, 1000); /* 100 bytes complete it */
    EXPECT_EQ((std::vector<std::string>{"new 1 1000 frag key7"}), g_calls);
}

TEST_F(AnonReaderFragmentTest, AFullTableGivesUpTheSampleThatArrivedFirst)
{
    dataFrag(3, 1, 1, 100, 200);
    dataFrag(1, 1, 1, 100, 200);
    dataFrag(2, 1, 1, 100, 200); /* the table holds two: 3 goes */
    dataFrag(1, 2, 1, 100, 200);
    dataFrag(2, 2, 1, 100, 200);
    dataFrag(3, 2, 1, 100, 200); /* its first half is gone */
    EXPECT_EQ((std::vector<std::string>{"new 1 200 frag key7", "new 2 200 frag key7"}), g_calls);
}

/*
 * Discovery may end a match while a reassembled sample is being handed on with the writer's record let go: the
 * writer's fragment table goes with it, but the sample the listener holds must not.
 */
TEST_F(AnonReaderSizedFragmentTest, AWriterRemovedDuringADeliveryLeavesTheSampleWhole)
{
    bool removed = false;
    g_duringNextCall = [&]() {
        removed = service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker);
    };
    dataFrag(1, 1, 2, 100, 250);
    dataFrag(1, 3, 1, 100, 250);
    EXPECT_TRUE(removed);
    ASSERT_EQ((std::vector<std::string>{"new 1 250 frag key7"}), g_calls);
    for (size_t b = 0; b < 250; ++b) {
        ASSERT_EQ((unsigned char)(b % 251), g_payloads[0][b]) << b;
    }
    EXPECT_EQ(0, remoteWriterCount());
}

/*
 * The reader itself may be destroyed while a reassembled sample is being handed on: its fragment pool lives as long
 * as that sample is out, and goes with the sample's return.
 */
TEST_F(AnonReaderSizedFragmentTest, AReaderDestroyedDuringADeliveryLeavesTheSampleWholeAndItsPoolGone)
{
    g_duringNextCall = [&]() { readerDestroyed = service->base.destroyReader(&service->base, kReader, worker); };
    dataFrag(1, 1, 2, 100, 250);
    dataFrag(1, 3, 1, 100, 250);
    ASSERT_TRUE(readerDestroyed);
    ASSERT_EQ((std::vector<std::string>{"new 1 250 frag key7"}), g_calls);
    for (size_t b = 0; b < 250; ++b) {
        ASSERT_EQ((unsigned char)(b % 251), g_payloads[0][b]) << b;
    }
    EXPECT_EQ(0, remoteWriterCount());
    /* Nothing more reaches a reader that is gone. */
    dataFrag(2, 1, 3, 100, 250);
    EXPECT_EQ(1u, g_calls.size());
}

/*
 * The reader's writers share its fragment pool. One writer unmatched while its reassembled sample is with the
 * listener leaves that receive thread without the writer's record; the sample still goes back to the pool under the
 * reader's area, as another receive thread reassembling a second writer's sample uses the pool under it meanwhile.
 * The thread sanitizer build checks the two threads' use of the pool.
 */
TEST_F(AnonReaderFragmentTest, ASampleOfAnUnmatchedWriterGoesBackToThePoolItSharesUnderTheReadersArea)
{
    MIGRtpsGuid second = writerGuid;
    second.objectId = 0x200C2;
    REDAWeakReference secondRegistration;
    ASSERT_TRUE(assertWriter(&second));
    ASSERT_TRUE(registrationOf(second, &secondRegistration));
    const std::vector<unsigned char> secondStart = dataFragBody(1, 1, 2, 100, 250);
    const std::vector<unsigned char> secondEnd = dataFragBody(1, 3, 1, 100, 250);
    /*
     * Only relaxed flags pass between the threads past the first listener call: they order nothing, so any ordering
     * of the two returns to the pool is the service's own.
     */
    std::atomic<bool> otherInListener(false), firstReturned(false);
    bool removed = false;
    std::thread other;
    g_duringNextCall = [&]() {
        removed = service->base.removeRemoteWriter(&service->base, kReader, &writerGuid, worker);
        g_duringNextCall = [&]() {
            otherInListener.store(true, std::memory_order_release);
            while (!firstReturned.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        };
        other = std::thread([&]() {
            REDAWorker *otherWorker = REDAWorkerFactory_createWorker(factory, "anonOtherReceiver");
            receiveFrom(otherWorker, secondRegistration, second, MIG_RTPS_DATA_FRAG, 0, secondStart, 20);
            receiveFrom(otherWorker, secondRegistration, second, MIG_RTPS_DATA_FRAG, 0, secondEnd, 20);
            REDAWorkerFactory_destroyWorker(factory, otherWorker);
        });
        /* The second sample is out of the pool before the first goes back. */
        while (!otherInListener.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    };
    dataFrag(1, 1, 2, 100, 250);
    dataFrag(1, 3, 1, 100, 250);
    firstReturned.store(true, std::memory_order_relaxed);
    other.join();
    EXPECT_TRUE(removed);
    ASSERT_EQ((std::vector<std::string>{"new 1 250 frag key7", "new 1 250 frag key7"}), g_calls);
    for (const std::vector<unsigned char> &payload : g_payloads) {
        ASSERT_EQ(250u, payload.size());
        for (size_t b = 0; b < 250; ++b) {
            ASSERT_EQ((unsigned char)(b % 251), payload[b]) << b;
        }
    }
    EXPECT_EQ(1, remoteWriterCount());
    /* The pool still serves the writer that stays. */
    receiveFrom(worker, secondRegistration, second, MIG_RTPS_DATA_FRAG, 0, dataFragBody(2, 1, 3, 100, 250), 20);
    EXPECT_EQ("new 2 250 frag key7", g_calls.back());
}

TEST_F(AnonReaderFragmentTest, ArbitraryBodiesNeverReadPastTheSubmessage)
{
    /* A seeded walk over random bodies of every kind the reader takes; the sanitizer build checks the reads. */
    uint32_t state = 777;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    const uint8_t ids[] = {MIG_RTPS_DATA, MIG_RTPS_DATA_FRAG, MIG_RTPS_HEARTBEAT, MIG_RTPS_GAP};
    for (int round = 0; round < 3000; ++round) {
        const size_t length = next() % 80;
        std::vector<unsigned char> body(length);
        for (unsigned char &octet : body) {
            octet = (unsigned char)next();
        }
        /* Small fragment numbers and sizes now and then, so reassembly is reached too. */
        if (length >= 20 && (round % 3) == 0) {
            body[0] = body[1] = body[2] = body[3] = body[4] = body[5] = body[6] = 0;
            body[7] = (unsigned char)(next() % 4);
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
        const uint16_t octetsToInlineQos = (uint16_t)(next() % (length + 8));
        receive(id, (uint8_t)(next() & 0x0E), body, octetsToInlineQos);
    }
    SUCCEED();
}

} // namespace anon_reader_service_test
