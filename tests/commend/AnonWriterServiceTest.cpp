#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "commend/AnonReaderService.h"
#include "commend/AnonWriterService.h"
#include "commend/CommendLogI.h"
#include "mig/Generator.h"
#include "mig/RecordingSender.h"
#include "mig/Rtps.h"
#include "netio/LocatorList.h"
#include "netio/Receiver.h"
#include "netio/Sender.h"
#include "osapi/Clock.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/Worker.h"
#include "support/CalendarSeconds.h"
#include "support/CommandOutput.h"
#include "support/ModuleLogCapture.h"
#include "support/PcapWriter.h"
#include "support/TempPath.h"
#include "support/WorkerDatabase.h"

namespace anon_writer_service_test {

namespace {

using CommendLogCapture = ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, false>;

/* The writer history stand-in: samples by sequence number, lent only by their exact number. */
struct History {
    std::map<int64_t, MIGGeneratorSample> samples;
    std::vector<std::vector<char>> payloads;
    int lent = 0;
    int returned = 0;

    void add(int64_t sn, int32_t bytes)
    {
        payloads.emplace_back((size_t)bytes, (char)sn);
        MIGGeneratorSample sample;
        memset(&sample, 0, sizeof(sample));
        sample.writerSn = REDASequenceNumber_fromInt64(sn);
        sample.flags = MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D;
        sample.data.length = bytes;
        sample.data.pointer = payloads.back().data();
        samples[sn] = sample;
    }
    /* The first sequence number after sn that has a sample, or one past the last. */
    int64_t nextAfter(int64_t sn) const
    {
        auto it = samples.upper_bound(sn);
        if (it != samples.end()) {
            return it->first;
        }
        return samples.empty() ? sn + 1 : samples.rbegin()->first + 1;
    }
};

History *g_history = nullptr;

QELBool onDataRequest(COMMENDWriterSampleListener *, MIGGeneratorSample **sampleOut, QELBool *foundOut,
                      REDASequenceNumber *, REDASequenceNumber *next, REDASequenceNumber *, REDASequenceNumber *,
                      const QELNtpTime *, const void *, REDASequenceNumber *requested, int32_t filterIndex, void *,
                      const QELNtpTime *, const void *, REDAWorker *)
{
    EXPECT_EQ(COMMEND_FILTER_INDEX_NONE, filterIndex);
    const int64_t sn = REDASequenceNumber_toInt64(requested);
    auto it = g_history->samples.find(sn);
    *next = REDASequenceNumber_fromInt64(g_history->nextAfter(sn));
    if (it == g_history->samples.end()) {
        *foundOut = QEL_FALSE;
        *sampleOut = nullptr;
        return QEL_TRUE;
    }
    *foundOut = QEL_TRUE;
    *sampleOut = &it->second;
    ++g_history->lent;
    return QEL_TRUE;
}

void onDataLoanFinish(COMMENDWriterSampleListener *, MIGGeneratorSample *, const void *, REDAWorker *)
{
    ++g_history->returned;
}

/* Posted events, fired by hand. */
struct PostedEvent {
    QELNtpTime time;
    QELNtpTime snooze;
    const QELEventListener *listener;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
};

struct RecordingEvents {
    QELEventGenerator base;
    std::vector<PostedEvent> posted;

    RecordingEvents()
    {
        base.postEvent = [](QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *snooze,
                            const QELEventListener *listener, const void *storage, int32_t compareSize) -> QELBool {
            PostedEvent event;
            event.time = *time;
            event.snooze = *snooze;
            event.listener = listener;
            /* Like the real generators: the whole storage is read, whatever compareSize says. */
            (void)compareSize;
            memcpy(event.storage, storage, sizeof(event.storage));
            reinterpret_cast<RecordingEvents *>(self)->posted.push_back(event);
            return QEL_TRUE;
        };
    }
};

int g_entryports = 0;
int g_entryportsAllowed = -1; /* negative: no limit */

QELBool addEntryport(COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *, REDAWorker *)
{
    if (g_entryportsAllowed >= 0 && g_entryports >= g_entryportsAllowed) {
        return QEL_FALSE;
    }
    *out = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
    ++g_entryports;
    return QEL_TRUE;
}

void removeEntryport(COMMENDFacade *, const REDAWeakReference *, REDAWorker *)
{
    --g_entryports;
}

void removeDestination(COMMENDFacade *facade, QELNetioSenderDestinationGroup *group,
                       const REDAWeakReference *destination, REDAWorker *worker)
{
    QELNetioSender_removeDestination(facade->sender, group, destination, worker);
}

/* One submessage of a sent message, as a short line. */
std::string describe(uint8_t id, const unsigned char *body, bool le)
{
    REDASequenceNumber sn;
    switch (id) {
    case MIG_RTPS_DATA:
        MIGRtps_readSequenceNumber(body + 12, &sn, le);
        return "DATA " + std::to_string(REDASequenceNumber_toInt64(&sn));
    case MIG_RTPS_DATA_FRAG: {
        MIGRtps_readSequenceNumber(body + 12, &sn, le);
        return "FRAG " + std::to_string(REDASequenceNumber_toInt64(&sn)) + "/" +
               std::to_string(MIGRtps_read32(body + 20, le)) + "+" + std::to_string(MIGRtps_read16(body + 24, le));
    }
    case MIG_RTPS_GAP: {
        REDASequenceNumber base;
        MIGRtps_readSequenceNumber(body + 8, &sn, le);
        MIGRtps_readSequenceNumber(body + 16, &base, le);
        return "GAP " + std::to_string(REDASequenceNumber_toInt64(&sn)) + "-" +
               std::to_string(REDASequenceNumber_toInt64(&base));
    }
    case MIG_RTPS_HEARTBEAT: {
        REDASequenceNumber last;
        MIGRtps_readSequenceNumber(body + 8, &sn, le);
        MIGRtps_readSequenceNumber(body + 16, &last, le);
        return "HB " + std::to_string(REDASequenceNumber_toInt64(&sn)) + "-" +
               std::to_string(REDASequenceNumber_toInt64(&last)) + " #" + std::to_string(MIGRtps_read32(body + 24, le));
    }
    case MIG_RTPS_INFO_DST:
        return "INFO_DST";
    default:
        return "id" + std::to_string(id);
    }
}

/* A message as its magic and its submessages. */
std::string describe(const std::vector<unsigned char> &message)
{
    std::string text(message.begin(), message.begin() + 4);
    size_t at = 20;
    while (at + 4 <= message.size()) {
        const uint8_t id = message[at];
        const bool le = (message[at + 1] & MIG_RTPS_FLAG_E) != 0;
        const uint16_t length = MIGRtps_read16(&message[at + 2], le);
        text += " | " + describe(id, &message[at + 4], le);
        at += 4 + length;
    }
    return text;
}

class AnonWriterTest : public ::testing::Test, protected WorkerDatabase {
protected:
    static constexpr uint32_t kWriter = 0x000100C2u;

    void SetUp() override
    {
        g_history = &history;
        g_entryports = 0;
        g_entryportsAllowed = -1;
        openWorkerDatabase(64, "anonWriter");
        sender.setUp(factory, worker);
        /* Below the sender's tables (10): a writer's record is held while destinations are added. */
        area = createArea(4);
        recordArea = createArea(5);
        interpreterArea = createArea(6);
        clock.getTime = [](QELClock *, QELNtpTime *time) -> QELBool {
            time->sec = 100;
            time->frac = 0;
            return QEL_TRUE;
        };
        const MIGInterpreterProperty interpreterProperty = MIG_INTERPRETER_PROPERTY_DEFAULT;
        interpreter =
            MIGInterperter_new(database, interpreterArea, 1, 2, 3, nullptr, &interpreterProperty, &clock, worker);
        ASSERT_NE(nullptr, interpreter);
        generator = MIGGenerator_new(0x11, 0x12, 0x13, sender.asSender(), nullptr, &clock, factory);
        ASSERT_NE(nullptr, generator);
        memset(&facade, 0, sizeof(facade));
        facade.addEntryport = addEntryport;
        facade.removeEntryport = removeEntryport;
        facade.removeDestination = removeDestination;
        facade.clock = &clock;
        facade.eventGenerator = &events.base;
        facade.sender = sender.asSender();
        facade.configurator = sender.asConfigurator();
        facade.interpreter = interpreter;
        facade.generator = generator;
        COMMENDAnonWriterServiceProperty serviceProperty = {COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT,
                                                            COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT,
                                                            COMMEND_SERVICE_TABLE_PROPERTY_DEFAULT, 0};
        service = COMMENDAnonWriterService_new(database, &facade, &serviceProperty, area, worker);
        ASSERT_NE(nullptr, service);
        memset(&listener, 0, sizeof(listener));
        listener.onDataRequest = onDataRequest;
        listener.onDataLoanFinish = onDataLoanFinish;
        COMMENDAnonWriterProperty_setDefault(&property);
        property.base.fragmentationEnabled = QEL_FALSE;
        memset(&readerGuid, 0, sizeof(readerGuid));
        readerGuid.prefix.hostId = 0xA;
        readerGuid.prefix.appId = 0xB;
        readerGuid.prefix.instanceId = 0xC;
        readerGuid.objectId = 0x100C7;
        memset(&locators, 0, sizeof(locators));
        memset(&locatorNodes, 0, sizeof(locatorNodes));
    }
    void TearDown() override
    {
        if (created) {
            EXPECT_TRUE(service->base.destroyWriter(&service->base, kWriter, worker));
        }
        service->base.shutdown(&service->base, worker);
        service->base.deleteService(&service->base, worker);
        MIGInterpreter_shutdown(interpreter, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        MIGInterpreter_delete(interpreter, worker);
        REDADatabase_delete(database, worker);
        database = nullptr; /* before the generator goes */
        MIGGenerator_delete(generator, worker);
        sender.tearDown();
        EXPECT_EQ(history.lent, history.returned);
        EXPECT_EQ(0, g_entryports);
        closeWorkerDatabase();
        g_history = nullptr;
    }
    void create(const REDASequenceNumber *first = nullptr, const REDASequenceNumber *last = nullptr)
    {
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        ASSERT_TRUE(service->base.createWriter(&service->base, &writer, kWriter, &listener, nullptr, nullptr, &key,
                                               &property, first, last, first, last, nullptr, recordArea, worker));
        created = true;
    }
    /* The reader at 127.0.0.1:port. */
    QELBool assertReader(uint32_t port = 7411, int32_t kind = QEL_NETIO_LOCATOR_KIND_UDPv4)
    {
        REDAInlineList_init(&locators.list);
        locatorNodes[0].locator.kind = kind;
        locatorNodes[0].locator.address[12] = 127;
        locatorNodes[0].locator.address[15] = 1;
        locatorNodes[0].locator.port = port;
        REDAInlineList_addNodeToFrontEA(&locators.list, &locatorNodes[0].node);
        return service->base.assertRemoteReader(&service->base, nullptr, nullptr, &writer, nullptr, &readerGuid,
                                                nullptr, QEL_FALSE, nullptr, &locators, worker);
    }
    void setRange(int64_t first, int64_t last)
    {
        const REDASequenceNumber f = REDASequenceNumber_fromInt64(first), l = REDASequenceNumber_fromInt64(last);
        ASSERT_TRUE(service->base.firstLastSequenceNumberChanged(&service->base, &writer, &f, &l, &f, &l, worker));
    }
    QELBool write(int64_t sn, int32_t bytes, const MIGRtpsGuid *to = nullptr)
    {
        history.add(sn, bytes);
        MIGGeneratorSample sample = history.samples[sn];
        if (to != nullptr) {
            sample.relatedGuid = *to;
        }
        return service->base.write(&service->base, nullptr, &writer, nullptr, nullptr, &sample, 0, nullptr, nullptr,
                                   worker);
    }
    /* An ACKNACK from the reader asking for base + i for each i in bits. */
    void acknack(int64_t base, const std::vector<int> &bits, bool final, int32_t numBits = -1,
                 const unsigned char *replyAddress = nullptr)
    {
        std::vector<unsigned char> body(12 + 32 + 4, 0);
        const REDASequenceNumber lead = REDASequenceNumber_fromInt64(base);
        MIGRtps_writeSequenceNumber(&body[0], &lead, QEL_TRUE);
        uint32_t words[8] = {0};
        int32_t count = numBits;
        for (int bit : bits) {
            words[bit / 32] |= 0x80000000u >> (bit % 32);
            if (numBits < 0 && bit + 1 > count) {
                count = bit + 1;
            }
        }
        if (count < 0) {
            count = 0;
        }
        MIGRtps_write32(&body[8], (uint32_t)count, QEL_TRUE);
        const int32_t wordCount = count > 256 ? 8 : (count + 31) / 32; /* a count past 256 is refused anyway */
        for (int32_t i = 0; i < wordCount; ++i) {
            MIGRtps_write32(&body[12 + 4 * i], words[i], QEL_TRUE);
        }
        body.resize((size_t)(12 + 4 * wordCount + 4));
        MIGInterpreterContext context;
        memset(&context, 0, sizeof(context));
        context.version = 0x0201;
        context.sourceGuidPrefix = readerGuid.prefix;
        context.readerId = readerGuid.objectId;
        context.writerId = kWriter;
        context.submessageId = MIG_RTPS_ACKNACK;
        context.submessageFlags = (uint8_t)(MIG_RTPS_FLAG_E | (final ? 0x02 : 0));
        context.submessageLength = (int32_t)body.size();
        context.body = body.data();
        context.unicastReplyAddress[12] = 127;
        context.unicastReplyAddress[15] = 1;
        if (replyAddress != nullptr) {
            memcpy(context.unicastReplyAddress, replyAddress, sizeof(context.unicastReplyAddress));
        }
        context.unicastReplyPort = 7411;
        unsigned char registration[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        memcpy(registration, &writer, sizeof(writer));
        COMMENDAnonWriterService_onSubmessage(&service->listener.base, &context, nullptr, registration, worker);
    }
    std::vector<std::string> sent() const
    {
        std::vector<std::string> lines;
        for (const std::vector<unsigned char> &message : sender.messages) {
            lines.push_back(describe(message));
        }
        return lines;
    }
    int32_t fire(size_t index, QELNtpTime now = {100, 0})
    {
        PostedEvent &event = events.posted.at(index);
        QELNtpTime newTime = {0, 0}, newSnooze = {0, 0};
        lastNewTime = {0, 0};
        const int32_t again = event.listener->onEvent(event.listener, &newTime, &newSnooze, &now, &event.time,
                                                      &event.snooze, event.storage, worker);
        lastNewTime = newTime;
        return again;
    }

    RecordingSender sender;
    History history;
    RecordingEvents events;
    REDAExclusiveArea *area = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    REDAExclusiveArea *interpreterArea = nullptr;
    QELClock clock;
    MIGInterpreter *interpreter = nullptr;
    MIGGenerator *generator = nullptr;
    COMMENDFacade facade;
    COMMENDAnonWriterService *service = nullptr;
    COMMENDWriterSampleListener listener;
    COMMENDAnonWriterProperty property;
    REDAWeakReference writer = REDA_WEAK_REFERENCE_INITIALIZER;
    bool created = false;
    MIGRtpsGuid readerGuid;
    QELNetioLocatorInlineList locators;
    QELNetioLocatorInlineListNode locatorNodes[2];
    QELNtpTime lastNewTime = {0, 0};
};

} // namespace

TEST_F(AnonWriterTest, AWriteBeforeAnyReaderSendsNothingButMovesTheSequenceNumbers)
{
    property.broadcastPeriod.sec = 0; /* no events to look at */
    create();
    CommendLogCapture log;
    EXPECT_TRUE(write(3, 100));
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_TRUE(log.contains("no remote readers asserted")) << log.output();
    ASSERT_TRUE(assertReader());
    acknack(1, {0, 1, 2}, false); /* with broadcastData (the default) ACKNACKs are ignored */
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_TRUE(write(4, 100));
    EXPECT_EQ((std::vector<std::string>{"RTPS | DATA 4"}), sent());
}

TEST_F(AnonWriterTest, CreatingAnExistingWriterFails)
{
    create();
    CommendLogCapture log;
    const COMMENDWriterPresentationKey key = {{0}};
    REDAWeakReference again;
    EXPECT_FALSE(service->base.createWriter(&service->base, &again, kWriter, &listener, nullptr, nullptr, &key,
                                            &property, nullptr, nullptr, nullptr, nullptr, nullptr, recordArea,
                                            worker));
    EXPECT_TRUE(log.contains("!precondition\n"));
}

TEST_F(AnonWriterTest, EventsArePostedOnlyForPeriodicWriters)
{
    struct Case {
        int32_t broadcastSec;
        int32_t heartbeatSec;
        QELBool onDemand;
        size_t posted;
    };
    const Case cases[] = {
        {30, QEL_NTP_TIME_SEC_MAX, QEL_FALSE, 1}, /* broadcast only */
        {30, 5, QEL_FALSE, 2},                    /* broadcast and heartbeat */
        {0, 5, QEL_FALSE, 0},                     /* broadcastPeriod 0: nothing periodic at all */
        {30, 5, QEL_TRUE, 0},                     /* on demand */
    };
    for (const Case &c : cases) {
        events.posted.clear();
        property.broadcastPeriod.sec = c.broadcastSec;
        property.heartbeatPeriod.sec = c.heartbeatSec;
        property.heartbeatPeriod.frac = c.heartbeatSec == QEL_NTP_TIME_SEC_MAX ? QEL_NTP_TIME_FRAC_MAX : 0;
        property.onDemand = c.onDemand;
        create();
        EXPECT_EQ(c.posted, events.posted.size()) << c.broadcastSec << " " << c.heartbeatSec;
        /* A later change starts nothing for a writer without periodic traffic. */
        COMMENDAnonWriterProperty changed = property;
        changed.broadcastPeriod.sec = 7;
        changed.heartbeatPeriod.sec = 9;
        changed.heartbeatPeriod.frac = 0;
        const size_t before = events.posted.size();
        ASSERT_TRUE(service->base.setWriterProperty(&service->base, &writer, &changed, worker));
        EXPECT_EQ(c.posted == 0 ? before : before + 2, events.posted.size());
        ASSERT_TRUE(service->base.destroyWriter(&service->base, kWriter, worker));
        created = false;
    }
}

TEST_F(AnonWriterTest, BroadcastResendsTheNewestSampleUntilItsTokenChanges)
{
    create();
    ASSERT_EQ(1u, events.posted.size());
    EXPECT_EQ(130, events.posted[0].time.sec);
    EXPECT_EQ(1, fire(0)); /* empty history: nothing sent, stays scheduled */
    EXPECT_EQ(130, lastNewTime.sec);
    EXPECT_TRUE(sender.messages.empty());
    ASSERT_TRUE(assertReader());
    ASSERT_TRUE(write(1, 50));
    ASSERT_TRUE(write(2, 60));
    sender.messages.clear();
    EXPECT_EQ(1, fire(0));
    EXPECT_EQ((std::vector<std::string>{"RTPS | DATA 2"}), sent());
    COMMENDAnonWriterProperty changed = property;
    changed.broadcastPeriod.sec = 10;
    ASSERT_TRUE(service->base.setWriterProperty(&service->base, &writer, &changed, worker));
    ASSERT_EQ(2u, events.posted.size());
    EXPECT_EQ(110, events.posted[1].time.sec);
    EXPECT_EQ(0, fire(0)); /* the old one sends once more and ends */
    EXPECT_EQ(1, fire(1));
    EXPECT_EQ(110, lastNewTime.sec);
}

TEST_F(AnonWriterTest, WithoutBroadcastDataTheBroadcastIsAHeartbeat)
{
    property.broadcastData = QEL_FALSE;
    create();
    ASSERT_TRUE(assertReader());
    setRange(3, 7);
    EXPECT_EQ(1, fire(0));
    EXPECT_EQ((std::vector<std::string>{"RTPS | HB 3-7 #1"}), sent());
    EXPECT_EQ(0x02 | MIG_RTPS_FLAG_E, sender.messages[0][21]);
}

TEST_F(AnonWriterTest, LivelinessSendsAFinalLivelinessHeartbeat)
{
    create();
    ASSERT_TRUE(assertReader());
    setRange(1, 2);
    ASSERT_TRUE(service->base.assertLiveliness(&service->base, &writer, worker));
    EXPECT_EQ((std::vector<std::string>{"RTPS | HB 1-2 #1"}), sent());
    EXPECT_EQ(0x06 | MIG_RTPS_FLAG_E, sender.messages[0][21]);
}

TEST_F(AnonWriterTest, DomainBroadcastsGoOutWithTheRtpxHeader)
{
    property.domainBroadcastPeriod.sec = 1;
    property.domainBroadcastLocator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    property.domainBroadcastLocator.address[12] = 239;
    property.domainBroadcastLocator.address[15] = 1;
    property.domainBroadcastLocator.port = 7400;
    create();
    ASSERT_EQ(2u, events.posted.size()); /* broadcast, then domain broadcast */
    ASSERT_TRUE(assertReader());
    ASSERT_TRUE(write(1, 40));
    sender.messages.clear();
    EXPECT_EQ(1, fire(1));
    EXPECT_EQ(101, lastNewTime.sec);
    EXPECT_EQ((std::vector<std::string>{"RTPX | DATA 1"}), sent());

    /* A write listing only the domain-broadcast address goes there alone, as RTPX. */
    sender.messages.clear();
    history.add(2, 40);
    COMMENDAnonWriterSample listed;
    listed.base = history.samples[2];
    listed.base.flagWord |= COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS;
    listed.destinationLocators = &property.domainBroadcastLocator;
    listed.destinationLocatorCount = 1;
    ASSERT_TRUE(service->base.write(&service->base, nullptr, &writer, nullptr, nullptr, &listed.base, 0, nullptr,
                                    nullptr, worker));
    EXPECT_EQ((std::vector<std::string>{"RTPX | DATA 2"}), sent());
}

TEST_F(AnonWriterTest, DirectedWritesGoToTheirReaderOrNowhere)
{
    create();
    ASSERT_TRUE(assertReader());
    MIGRtpsGuid stranger = readerGuid;
    stranger.objectId = 0x999;
    EXPECT_TRUE(write(1, 20, &stranger));
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_TRUE(write(2, 20, &readerGuid));
    EXPECT_EQ((std::vector<std::string>{"RTPS | INFO_DST | DATA 2"}), sent());
}

TEST_F(AnonWriterTest, LargeSamplesGoInFragmentsNumberedFromOne)
{
    property.base.fragmentationEnabled = QEL_TRUE;
    create();
    ASSERT_TRUE(assertReader());
    ASSERT_TRUE(write(1, 150000));
    std::string all;
    for (const std::string &line : sent()) {
        all += line + "\n";
    }
    EXPECT_EQ(0u, all.find("RTPS | FRAG 1/1+")) << all;
    EXPECT_NE(std::string::npos, all.find("FRAG 1/3+")) << all;
    EXPECT_EQ(std::string::npos, all.find("DATA ")) << all;

    sender.messages.clear();
    property.base.fragmentationEnabled = QEL_FALSE;
    ASSERT_TRUE(service->base.destroyWriter(&service->base, kWriter, worker));
    create();
    ASSERT_TRUE(assertReader());
    CommendLogCapture log;
    EXPECT_FALSE(write(2, 150000));
    EXPECT_TRUE(log.contains("check for local writer fragmentation support failed")) << log.output();
    EXPECT_TRUE(sender.messages.empty());
}

TEST_F(AnonWriterTest, OnDemandWritersOpenEntryPortsAndCloseThem)
{
    property.onDemand = QEL_TRUE;
    property.unicastLocatorCount = 2;
    property.unicastLocators[0].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    property.unicastLocators[1].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    create();
    EXPECT_EQ(2, g_entryports);
    EXPECT_TRUE(events.posted.empty());
}

TEST_F(AnonWriterTest, AnOnDemandWriterWhoseEntryPortIsRefusedClosesTheOnesItOpened)
{
    property.onDemand = QEL_TRUE;
    property.unicastLocatorCount = 3;
    for (int i = 0; i < 3; ++i) {
        property.unicastLocators[i].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    }
    g_entryportsAllowed = 2;
    const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
    CommendLogCapture log;
    EXPECT_FALSE(service->base.createWriter(&service->base, &writer, kWriter, &listener, nullptr, nullptr, &key,
                                            &property, nullptr, nullptr, nullptr, nullptr, nullptr, recordArea,
                                            worker));
    EXPECT_TRUE(log.contains("entryport")) << log.output();
    EXPECT_EQ(0, g_entryports);
    g_entryportsAllowed = -1;
    create();
    EXPECT_EQ(3, g_entryports) << "nothing of the failed writer is left behind";
}

TEST_F(AnonWriterTest, RemovingAReaderStopsItsTraffic)
{
    create();
    ASSERT_TRUE(assertReader());
    ASSERT_TRUE(assertReader()); /* again: the same one destination */
    ASSERT_TRUE(write(1, 20));
    EXPECT_EQ(1u, sender.messages.size());
    ASSERT_TRUE(service->base.removeRemoteReader(&service->base, kWriter, &readerGuid, worker));
    ASSERT_TRUE(write(2, 20));
    EXPECT_EQ(1u, sender.messages.size()) << ::testing::PrintToString(sent());
    EXPECT_FALSE(service->base.removeRemoteReader(&service->base, kWriter, &readerGuid, worker));
}

/*
 * A reader asserted again at another address is reached there alone; the
 * address it left stays open for another reader that still uses it.
 */
TEST_F(AnonWriterTest, AReaderAssertedAgainElsewhereMovesItsTrafficAndLeavesSharedAddressesOpen)
{
    create();
    const MIGRtpsGuid first = readerGuid;
    readerGuid.objectId = 0x200C7;
    ASSERT_TRUE(assertReader(7411)); /* another reader at the same address */
    readerGuid = first;
    ASSERT_TRUE(assertReader(7411));
    ASSERT_TRUE(write(1, 20));
    EXPECT_EQ((std::vector<int32_t>{7411}), sender.ports);

    ASSERT_TRUE(assertReader(7412));
    sender.ports.clear();
    ASSERT_TRUE(write(2, 20));
    std::vector<int32_t> ports = sender.ports;
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ((std::vector<int32_t>{7411, 7412}), ports);

    readerGuid.objectId = 0x200C7;
    ASSERT_TRUE(service->base.removeRemoteReader(&service->base, kWriter, &readerGuid, worker));
    sender.ports.clear();
    ASSERT_TRUE(write(3, 20));
    EXPECT_EQ((std::vector<int32_t>{7412}), sender.ports) << "the moved reader is reached at its new address only";
}

TEST_F(AnonWriterTest, AnUnreachableReaderIsReportedAndKeptWithoutDestinations)
{
    create();
    CommendLogCapture log;
    ASSERT_TRUE(assertReader(7411, 0x4242)); /* no transport of that kind */
    EXPECT_TRUE(log.contains("using a non-addressable locator")) << log.output();
    EXPECT_TRUE(log.contains("README.md")) << log.output();
    EXPECT_TRUE(write(1, 20));
    EXPECT_TRUE(sender.messages.empty());
}

class AnonWriterAnswerTest : public AnonWriterTest {
protected:
    void SetUp() override
    {
        AnonWriterTest::SetUp();
        property.broadcastData = QEL_FALSE;
        property.broadcastPeriod.sec = 0;
    }
};

TEST_F(AnonWriterAnswerTest, AFinalEmptyAckNackGetsNothing)
{
    create();
    ASSERT_TRUE(assertReader());
    setRange(1, 5);
    acknack(6, {}, true);
    acknack(6, {}, false); /* not on demand: nothing either */
    EXPECT_TRUE(sender.messages.empty());
}

TEST_F(AnonWriterAnswerTest, RequestsAreClippedToTheHistoryAndHolesBecomeGaps)
{
    for (int64_t sn : {3, 4, 6, 7}) {
        history.add(sn, 16);
    }
    create();
    ASSERT_TRUE(assertReader());
    setRange(3, 7);
    acknack(1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false); /* 1 to 10 */
    EXPECT_EQ((std::vector<std::string>{"RTPS | DATA 3 | DATA 4 | GAP 5-6 | DATA 6 | DATA 7"}), sent());
    sender.messages.clear();
    acknack(5, {0}, false); /* only the missing one */
    EXPECT_EQ((std::vector<std::string>{"RTPS | GAP 5-6"}), sent());
    sender.messages.clear();
    acknack(8, {0, 1}, false); /* past the last */
    EXPECT_TRUE(sender.messages.empty());
}

TEST_F(AnonWriterAnswerTest, AnswersStopBeforeTheByteLimit)
{
    for (int64_t sn = 1; sn <= 10; ++sn) {
        history.add(sn, 1200);
    }
    create();
    ASSERT_TRUE(assertReader());
    setRange(1, 10);
    acknack(1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false);
    /* 4 x 1200 = 4800; the fifth would pass 5000 and is given back unsent. */
    EXPECT_EQ((std::vector<std::string>{"RTPS | DATA 1 | DATA 2 | DATA 3 | DATA 4"}), sent());
    EXPECT_EQ(5, history.lent);
}

/* An answer of more samples than one message may keep on loan goes on in a next message, every loan given back. */
TEST_F(AnonWriterAnswerTest, ALongAnswerGoesOnInANextMessage)
{
    const int64_t kAsked = 40;
    std::vector<int> bits;
    for (int64_t sn = 1; sn <= kAsked; ++sn) {
        history.add(sn, 16);
        bits.push_back((int)(sn - 1));
    }
    create();
    ASSERT_TRUE(assertReader());
    setRange(1, kAsked);
    acknack(1, bits, false);
    std::string first = "RTPS", second = "RTPS";
    for (int64_t sn = 1; sn <= kAsked; ++sn) {
        (sn <= 32 ? first : second) += " | DATA " + std::to_string(sn);
    }
    EXPECT_EQ((std::vector<std::string>{first, second}), sent()) << "32 samples on loan at most a message";
    EXPECT_EQ(kAsked, history.lent);
    EXPECT_EQ(history.lent, history.returned);
}

TEST_F(AnonWriterAnswerTest, OnDemandWritersEndEveryAnswerWithAHeartbeat)
{
    property.onDemand = QEL_TRUE;
    history.add(1, 16);
    create();
    ASSERT_TRUE(assertReader());
    setRange(1, 1);
    acknack(2, {}, false);
    acknack(1, {0}, false);
    EXPECT_EQ((std::vector<std::string>{"RTPS | HB 1-1 #1", "RTPS | DATA 1 | HB 1-1 #2"}), sent());
}

TEST_F(AnonWriterAnswerTest, DeferredAnswersAreMergedAndServedOnce)
{
    property.nackResponseDelay.sec = 1;
    for (int64_t sn = 1; sn <= 4; ++sn) {
        history.add(sn, 16);
    }
    create();
    ASSERT_TRUE(assertReader());
    setRange(1, 4);
    acknack(3, {0}, false);
    acknack(1, {0}, false); /* merged into the pending answer */
    ASSERT_EQ(1u, events.posted.size());
    EXPECT_TRUE(sender.messages.empty());
    EXPECT_EQ(0, fire(0));
    EXPECT_EQ((std::vector<std::string>{"RTPS | DATA 1 | DATA 3"}), sent());
    /* Served: a later ACKNACK is answered again. */
    acknack(2, {0}, false);
    ASSERT_EQ(2u, events.posted.size());
    EXPECT_EQ(0, fire(1));
    EXPECT_EQ("RTPS | DATA 2", sent().back());
}

TEST_F(AnonWriterAnswerTest, ArbitraryAckNackBodiesAreSafe)
{
    for (int64_t sn = 1; sn <= 40; ++sn) {
        history.add(sn, 100);
    }
    create();
    ASSERT_TRUE(assertReader());
    setRange(5, 35);
    uint32_t state = 99;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<int> bits;
        const int32_t numBits = (int32_t)(next() % 300) - 20; /* some out of range */
        for (int i = 0; i < 8; ++i) {
            bits.push_back((int)(next() % 256));
        }
        acknack((int64_t)(next() % 50) - 5, bits, (next() & 1) != 0, numBits);
    }
    SUCCEED();
}

TEST_F(AnonWriterTest, AnOpenInlineQosListIsSentClosedOnce)
{
    create();
    ASSERT_TRUE(assertReader());
    /* One parameter (id 0x70, 4 octets) without its sentinel, then the same list closed. */
    const unsigned char open[] = {0x70, 0x00, 0x04, 0x00, 'w', 'x', 'y', 'z'};
    const unsigned char closed[] = {0x70, 0x00, 0x04, 0x00, 'w', 'x', 'y', 'z', 0x01, 0x00, 0x00, 0x00};
    /* An open list longer than a write's own room for the closed copy. */
    std::vector<unsigned char> longOpen = {0x70, 0x00, 0x2C, 0x01};
    longOpen.resize(4 + 300, 'q');
    std::vector<unsigned char> longClosed = longOpen;
    longClosed.insert(longClosed.end(), {0x01, 0x00, 0x01, 0x00});
    struct Case {
        const unsigned char *list;
        int32_t length;
        std::vector<unsigned char> expected;
    };
    const Case cases[] = {
        {open, (int32_t)sizeof(open), {0x70, 0x00, 0x04, 0x00, 'w', 'x', 'y', 'z', 0x01, 0x00, 0x01, 0x00}},
        {closed, (int32_t)sizeof(closed), std::vector<unsigned char>(closed, closed + sizeof(closed))},
        {nullptr, 0, {0x01, 0x00, 0x01, 0x00}},
        {longOpen.data(), (int32_t)longOpen.size(), longClosed},
    };
    int64_t sn = 1;
    for (const Case &c : cases) {
        sender.messages.clear();
        history.add(sn, 8);
        MIGGeneratorSample sample = history.samples[sn];
        sample.flags |= MIG_RTPS_DATA_FLAG_Q;
        sample.inlineQos.pointer = (char *)c.list;
        sample.inlineQos.length = c.length;
        ASSERT_TRUE(service->base.write(&service->base, nullptr, &writer, nullptr, nullptr, &sample, 0, nullptr,
                                        nullptr, worker));
        ASSERT_EQ(1u, sender.messages.size());
        const std::vector<unsigned char> &message = sender.messages[0];
        /* Header 20, submessage header 4, fixed DATA fields 20: the list follows. */
        ASSERT_GE(message.size(), 44u + c.expected.size() + 8u);
        EXPECT_EQ(c.expected,
                  std::vector<unsigned char>(message.begin() + 44, message.begin() + 44 + (long)c.expected.size()))
            << sn;
        ++sn;
    }
}

namespace {

std::vector<std::vector<char>> g_received;

QELBool keepSample(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample, int32_t,
                   const QELNtpTime *, const void *, REDAWorker *)
{
    g_received.emplace_back(sample->data.pointer, sample->data.pointer + sample->data.length);
    return QEL_TRUE;
}

} // namespace

TEST_F(AnonWriterTest, WhatTheWriterSendsTheReaderTakesThroughTheInterpreter)
{
    property.base.fragmentationEnabled = QEL_TRUE;
    create();
    ASSERT_TRUE(assertReader());
    g_received.clear();
    COMMENDAnonReaderService *readers = COMMENDAnonReaderService_new(database, &facade, nullptr, area, worker);
    ASSERT_NE(nullptr, readers);
    COMMENDReaderSampleListener sampleListener;
    memset(&sampleListener, 0, sizeof(sampleListener));
    sampleListener.onNewData = keepSample;
    COMMENDSrReaderServiceReaderProperty readerProperty;
    memset(&readerProperty, 0, sizeof(readerProperty));
    readerProperty.fragmentSupport = QEL_TRUE;
    const int32_t pool[7] = {2, 8, 2, 64, 200000, -1, 0};
    memcpy(readerProperty.fragmentPoolSettings, pool, sizeof(pool));
    ASSERT_TRUE(readers->base.createReader(&readers->base, nullptr, readerGuid.objectId, nullptr, &sampleListener,
                                           nullptr, nullptr, &readerProperty, recordArea, worker));
    const MIGRtpsGuid writerGuid = {{0x11, 0x12, 0x13}, kWriter};
    const unsigned char key[16] = {0};
    const int32_t unread = 0;
    ASSERT_TRUE(readers->base.assertRemoteWriter(&readers->base, readerGuid.objectId, &writerGuid, key, nullptr,
                                                 &unread, worker));
    ASSERT_TRUE(write(1, 300));
    ASSERT_TRUE(write(2, 150000));
    ASSERT_GE(sender.messages.size(), 3u); /* one DATA, the fragments in at least two messages */
    for (const std::vector<unsigned char> &bytes : sender.messages) {
        QELNetioReceivedMessage message = {};
        message.message.buffer.length = (int32_t)bytes.size();
        message.message.buffer.pointer = (char *)bytes.data();
        message.message.loanToken = -1;
        clock.getTime(&clock, &message.receptionTime);
        MIGInterpreterContext *context = MIGInterpreter_getContext(interpreter, worker);
        ASSERT_NE(nullptr, context);
        MIGInterpreter_parse(interpreter, context, &message, worker);
    }
    ASSERT_EQ(2u, g_received.size());
    EXPECT_EQ(history.payloads[0], g_received[0]);
    EXPECT_EQ(history.payloads[1], g_received[1]);
    EXPECT_TRUE(readers->base.destroyReader(&readers->base, readerGuid.objectId, worker));
    readers->base.shutdown(&readers->base, worker);
    readers->base.deleteService(&readers->base, worker);
}

TEST_F(AnonWriterTest, HeartbeatsFollowTheBroadcastPeriodUntilTheirPeriodChanges)
{
    property.heartbeatPeriod.sec = 5;
    property.heartbeatPeriod.frac = 0;
    create();
    ASSERT_EQ(2u, events.posted.size()); /* broadcast, heartbeat */
    EXPECT_EQ(105, events.posted[1].time.sec);
    ASSERT_TRUE(assertReader());
    setRange(1, 3);
    EXPECT_EQ(1, fire(1));
    EXPECT_EQ(130, lastNewTime.sec); /* later firings follow the broadcast period */
    EXPECT_EQ((std::vector<std::string>{"RTPS | HB 1-3 #1"}), sent());
    EXPECT_EQ(0x06 | MIG_RTPS_FLAG_E, sender.messages[0][21]);
    COMMENDAnonWriterProperty changed = property;
    changed.heartbeatPeriod.sec = 8;
    ASSERT_TRUE(service->base.setWriterProperty(&service->base, &writer, &changed, worker));
    ASSERT_EQ(3u, events.posted.size());
    EXPECT_EQ(108, events.posted[2].time.sec);
    EXPECT_EQ(0, fire(1)); /* the old token: sends once more, then ends */
    EXPECT_EQ(1, fire(2));
}

TEST_F(AnonWriterTest, AfterItsFirstFiringTheHeartbeatFollowsTheBroadcastPeriodOrEndsWithIt)
{
    struct Case {
        int32_t broadcastSec;
        int32_t again;
        int32_t nextSec;
    };
    const Case cases[] = {
        {7, 1, 107}, /* a new broadcast period paces the later heartbeats */
        {0, 0, 0},   /* no broadcasts any more: the heartbeat is sent once and ends, not due again at once for ever */
    };
    for (const Case &c : cases) {
        events.posted.clear();
        sender.messages.clear();
        property.heartbeatPeriod.sec = 5;
        property.heartbeatPeriod.frac = 0;
        create();
        ASSERT_EQ(2u, events.posted.size()); /* broadcast, heartbeat */
        ASSERT_TRUE(assertReader());
        setRange(1, 3);
        COMMENDAnonWriterProperty changed = property;
        changed.broadcastPeriod.sec = c.broadcastSec;
        ASSERT_TRUE(service->base.setWriterProperty(&service->base, &writer, &changed, worker));
        EXPECT_EQ(c.again, fire(1)) << c.broadcastSec;
        EXPECT_EQ(c.nextSec, lastNewTime.sec) << c.broadcastSec;
        EXPECT_EQ((std::vector<std::string>{"RTPS | HB 1-3 #1"}), sent()) << c.broadcastSec;
        ASSERT_TRUE(service->base.destroyWriter(&service->base, kWriter, worker));
        created = false;
    }
}

TEST_F(AnonWriterTest, ADestroyedWritersEventsEndSilently)
{
    property.heartbeatPeriod.sec = 5;
    property.heartbeatPeriod.frac = 0;
    create();
    ASSERT_TRUE(service->base.destroyWriter(&service->base, kWriter, worker));
    created = false;
    EXPECT_EQ(0, fire(0));
    EXPECT_EQ(0, fire(1));
    EXPECT_TRUE(sender.messages.empty());
}

/*
 * The writer's clock reads a calendar time (January 2027), where a period a little over eleven years reaches past the
 * last second a time holds; the writer takes any finite period.
 */
const QELNtpTime kCalendarNow = {kTestJanuary2027Seconds, 0};

class AnonWriterLongPeriodTest : public AnonWriterTest, public ::testing::WithParamInterface<QELNtpTime> {
protected:
    void SetUp() override
    {
        AnonWriterTest::SetUp();
        clock.getTime = [](QELClock *, QELNtpTime *time) -> QELBool {
            *time = kCalendarNow;
            return QEL_TRUE;
        };
    }
    static bool dueAfterNow(const QELNtpTime &time) { return QELEvent_compareTime(&time, &kCalendarNow) > 0; }
};

TEST_P(AnonWriterLongPeriodTest, PeriodicEventsAreNotDueAgainAtOnce)
{
    property.broadcastPeriod = GetParam();
    property.heartbeatPeriod = GetParam();
    property.domainBroadcastPeriod = GetParam();
    property.domainBroadcastLocator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    property.domainBroadcastLocator.address[12] = 239;
    property.domainBroadcastLocator.address[15] = 1;
    property.domainBroadcastLocator.port = 7400;
    create();
    ASSERT_TRUE(assertReader());
    /* A time in the past would run the event again and again on the event thread. */
    ASSERT_EQ(3u, events.posted.size()); /* broadcast, domain broadcast, heartbeat */
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(dueAfterNow(events.posted[i].time)) << "posted by the writer's creation, event " << i;
        EXPECT_EQ(1, fire(i, kCalendarNow)) << "event " << i;
        EXPECT_TRUE(dueAfterNow(lastNewTime)) << "posted again by its run, event " << i;
    }
    COMMENDAnonWriterProperty changed = property;
    changed.broadcastPeriod.sec -= 1;
    changed.heartbeatPeriod.sec -= 1;
    changed.domainBroadcastPeriod.sec -= 1;
    ASSERT_TRUE(service->base.setWriterProperty(&service->base, &writer, &changed, worker));
    ASSERT_EQ(6u, events.posted.size());
    for (size_t i = 3; i < 6; ++i) {
        EXPECT_TRUE(dueAfterNow(events.posted[i].time)) << "posted by the change, event " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(PeriodsPastTheLastSecond, AnonWriterLongPeriodTest,
                         ::testing::Values(QELNtpTime{kTestTwentyYearsSeconds, 0},
                                           QELNtpTime{0x7FFFFFFE, 0xFFFFFFFFu}));

TEST_F(AnonWriterTest, ChangingTheDomainBroadcastAddressMovesItsTraffic)
{
    property.domainBroadcastPeriod.sec = 1;
    create();
    ASSERT_EQ(1u, events.posted.size()); /* no domain-broadcast address yet: no event for it */
    ASSERT_TRUE(assertReader());
    ASSERT_TRUE(write(1, 40));
    COMMENDAnonWriterProperty changed = property;
    changed.domainBroadcastLocator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    changed.domainBroadcastLocator.address[12] = 239;
    changed.domainBroadcastLocator.address[15] = 2;
    changed.domainBroadcastLocator.port = 7401;
    ASSERT_TRUE(service->base.setWriterProperty(&service->base, &writer, &changed, worker));
    ASSERT_EQ(2u, events.posted.size());
    sender.messages.clear();
    EXPECT_EQ(1, fire(1));
    EXPECT_EQ((std::vector<std::string>{"RTPX | DATA 1"}), sent());
    /* Back to none: the destination goes and the event ends at its next firing. */
    ASSERT_TRUE(service->base.setWriterProperty(&service->base, &writer, &property, worker));
    EXPECT_EQ(0, fire(1));
}

TEST_F(AnonWriterTest, AWriteForListedAddressesGoesOnlyWhereTheyMatch)
{
    create();
    ASSERT_TRUE(assertReader());
    history.add(1, 20);
    COMMENDAnonWriterSample listed;
    listed.base = history.samples[1];
    listed.base.flagWord |= COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS;
    listed.destinationLocators = &locatorNodes[0].locator;
    listed.destinationLocatorCount = 1;
    ASSERT_TRUE(service->base.write(&service->base, nullptr, &writer, nullptr, nullptr, &listed.base, 0, nullptr,
                                    nullptr, worker));
    EXPECT_EQ((std::vector<std::string>{"RTPS | DATA 1"}), sent());
    ASSERT_TRUE(service->base.removeRemoteReader(&service->base, kWriter, &readerGuid, worker));
    ASSERT_TRUE(assertReader(7412)); /* the announcement writer's reader is its last one again */
    QELNetioLocator elsewhere = locatorNodes[0].locator;
    elsewhere.port = 9999;
    listed.destinationLocators = &elsewhere;
    sender.messages.clear();
    EXPECT_TRUE(service->base.write(&service->base, nullptr, &writer, nullptr, nullptr, &listed.base, 0, nullptr,
                                    nullptr, worker));
    EXPECT_TRUE(sender.messages.empty()); /* none of its destinations is listed */
}

/* More destinations than a write keeps on its stack: every one of them still gets the sample, once. */
TEST_F(AnonWriterTest, WritesToAReaderOfManyLocatorsReachEachOfThem)
{
    create();
    const uint32_t kLocators = 20;
    std::vector<QELNetioLocatorInlineListNode> nodes(kLocators);
    std::vector<QELNetioLocator> listed(kLocators);
    REDAInlineList_init(&locators.list);
    for (uint32_t i = 0; i < kLocators; ++i) {
        memset(&nodes[i], 0, sizeof(nodes[i]));
        nodes[i].locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
        nodes[i].locator.address[12] = 127;
        nodes[i].locator.address[15] = 1;
        nodes[i].locator.port = 7411 + i;
        listed[i] = nodes[i].locator;
        REDAInlineList_addNodeToBackEA(&locators.list, &nodes[i].node);
    }
    ASSERT_TRUE(service->base.assertRemoteReader(&service->base, nullptr, nullptr, &writer, nullptr, &readerGuid,
                                                 nullptr, QEL_FALSE, nullptr, &locators, worker));
    std::vector<int32_t> every;
    for (uint32_t i = 0; i < kLocators; ++i) {
        every.push_back((int32_t)(7411 + i));
    }
    struct Case {
        const char *name;
        bool directed;
    };
    const Case cases[] = {{"directed to the reader", true}, {"for listed addresses", false}};
    int64_t sn = 1;
    for (const Case &c : cases) {
        sender.messages.clear();
        sender.ports.clear();
        history.add(sn, 20);
        COMMENDAnonWriterSample sample;
        memset(&sample, 0, sizeof(sample));
        sample.base = history.samples[sn];
        if (c.directed) {
            sample.base.relatedGuid = readerGuid;
        } else {
            sample.base.flagWord |= COMMEND_ANON_WRITER_SAMPLE_HAS_DESTINATIONS;
            sample.destinationLocators = listed.data();
            sample.destinationLocatorCount = (int32_t)kLocators;
        }
        ASSERT_TRUE(service->base.write(&service->base, nullptr, &writer, nullptr, nullptr, &sample.base, 0, nullptr,
                                        nullptr, worker))
            << c.name;
        std::vector<int32_t> ports = sender.ports;
        std::sort(ports.begin(), ports.end());
        EXPECT_EQ(every, ports) << c.name;
        for (const std::vector<unsigned char> &message : sender.messages) {
            EXPECT_NE(std::string::npos, describe(message).find("DATA " + std::to_string(sn))) << c.name;
        }
        ++sn;
    }
}

TEST_F(AnonWriterAnswerTest, ADestroyedWritersPendingAnswerIsDropped)
{
    property.nackResponseDelay.sec = 1;
    history.add(1, 16);
    create();
    ASSERT_TRUE(assertReader());
    setRange(1, 1);
    acknack(1, {0}, false);
    ASSERT_EQ(1u, events.posted.size());
    ASSERT_TRUE(service->base.destroyWriter(&service->base, kWriter, worker));
    created = false;
    EXPECT_EQ(0, fire(0));
    EXPECT_TRUE(sender.messages.empty());
}

TEST_F(AnonWriterAnswerTest, AReplyAddressIsIpv4OnlyInItsMappedForm)
{
    history.add(1, 16);
    create();
    ASSERT_TRUE(assertReader());
    setRange(1, 1);
    CommendLogCapture log;
    /* An IPv6 address goes to the UDPv6 transport, which this participant does not have. */
    const unsigned char ipv6[16] = {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1};
    acknack(1, {0}, false, -1, ipv6);
    EXPECT_TRUE(log.contains("!create unicast destination")) << log.output();
    EXPECT_TRUE(log.contains("!valid reply destination")) << log.output();
    EXPECT_TRUE(sender.messages.empty());
    acknack(1, {0}, false); /* 127.0.0.1 */
    EXPECT_EQ((std::vector<std::string>{"RTPS | DATA 1"}), sent());
}

/* The packet analyzer's RTPS dissector is the outside judge of what the writer puts on the wire. */
TEST_F(AnonWriterAnswerTest, EverythingTheWriterSendsDecodesCleanly)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed: the dissector check is skipped";
    }
    property.base.fragmentationEnabled = QEL_TRUE;
    property.domainBroadcastPeriod.sec = 1;
    property.domainBroadcastLocator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    property.domainBroadcastLocator.address[12] = 239;
    property.domainBroadcastLocator.address[15] = 1;
    property.domainBroadcastLocator.port = 7400;
    property.broadcastPeriod.sec = 30;
    create();
    ASSERT_TRUE(assertReader());
    const unsigned char parameters[] = {0x70, 0x00, 0x04, 0x00, 'w', 'x', 'y', 'z'}; /* left open */
    for (int64_t sn : {1, 2, 4}) {
        history.add(sn, sn == 2 ? 100000 : 64);
        std::vector<char> &payload = history.payloads.back();
        payload[0] = 0x00; /* CDR, little-endian */
        payload[1] = 0x01;
        payload[2] = payload[3] = 0x00;
        MIGGeneratorSample sample = history.samples[sn];
        if (sn == 1) {
            sample.flags |= MIG_RTPS_DATA_FLAG_Q;
            sample.inlineQos.pointer = (char *)parameters;
            sample.inlineQos.length = (int32_t)sizeof(parameters);
        }
        if (sn == 4) {
            sample.relatedGuid = readerGuid;
        }
        ASSERT_TRUE(service->base.write(&service->base, nullptr, &writer, nullptr, nullptr, &sample, 0, nullptr,
                                        nullptr, worker));
    }
    acknack(1, {0, 2, 3}, false); /* 1, 3 (a GAP) and 4 */
    ASSERT_TRUE(service->base.assertLiveliness(&service->base, &writer, worker));
    EXPECT_EQ(1, fire(0)); /* broadcast: with broadcastData 0, a HEARTBEAT */
    EXPECT_EQ(1, fire(1)); /* domain broadcast: the newest sample as RTPX */
    const std::string path = testTempPath("commend_anon_writer.pcap");
    const TempPathRemoved removed(path);
    ASSERT_TRUE(PcapWriter::write(path, sender.messages));
    /* With the dissector's own reassembly of DATA_FRAGs on. */
    const DissectedCapture capture = dissectCapture(path, "-o rtps.enable_rtps_reassembly:TRUE",
                                                    "-e rtps.magic -e rtps.sm.id -e rtps.reassembled.length");
    EXPECT_EQ(0u, capture.malformed) << capture.text;
    ASSERT_EQ(sender.messages.size(), capture.packets.size()) << capture.text;
    size_t reassembled = 0;
    for (const std::string &packet : capture.packets) {
        EXPECT_TRUE(packet.compare(0, 5, "RTPS;") == 0 || packet.compare(0, 5, "RTPX;") == 0) << capture.text;
        reassembled += packet.back() != ';' ? 1 : 0;
    }
    EXPECT_LT(0u, reassembled) << capture.text;
    /* DATA_FRAG, INFO_DST, GAP, HEARTBEAT, and the domain broadcast's header. */
    for (const char *part : {"0x16", "0x0e", "0x08", "0x07", "RTPX"}) {
        EXPECT_NE(std::string::npos, capture.text.find(part)) << part << "\n" << capture.text;
    }
}

} // namespace anon_writer_service_test
