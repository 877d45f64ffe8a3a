#ifndef QEL_TESTS_COMMEND_BEWRITERSERVICEFIXTURE_H
#define QEL_TESTS_COMMEND_BEWRITERSERVICEFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../event/EventTestSupport.h"
#include "../netio/FakeTransport.h"
#include "../support/ModuleLogCapture.h"
#include "commend/BeWriterService.h"
#include "commend/Commend.h"
#include "commend/CommendLogI.h"
#include "event/JobDispatcher.h"
#include "event/PassiveGenerator.h"
#include "mig/Generator.h"
#include "mig/Interpreter.h"
#include "mig/Rtps.h"
#include "netio/Configurator.h"
#include "netio/Sender.h"
#include "reda/Database.h"
#include "reda/Worker.h"
#include "support/WorkerDatabase.h"

typedef ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true> CommendLogCapture;

/* A plug-in of class 1 that keeps every send: the destination's port and the message's bytes. */
struct PortTransport : FakeTransport {
    struct Send {
        uint32_t port;
        std::vector<unsigned char> bytes;
    };
    std::vector<Send> sends;

    PortTransport() : FakeTransport(1, "udpv4", 65507, 128) { plugin.send = record; }

    static QELBool record(HUVA_Transport_Plugin *p, const HUVA_Transport_SendResource_t *, const uint8_t *,
                          int32_t port, int32_t, const HUVA_Transport_Buffer *buffers, int32_t count, REDAWorker *)
    {
        Send send;
        send.port = (uint32_t)port;
        for (int32_t i = 0; i < count; ++i) {
            send.bytes.insert(send.bytes.end(), (const unsigned char *)buffers[i].pointer,
                              (const unsigned char *)buffers[i].pointer + buffers[i].length);
        }
        ((PortTransport *)p)->sends.push_back(send);
        return QEL_TRUE;
    }
};

/* One submessage of a sent message. */
struct Submessage {
    uint8_t id;
    uint8_t flags;
    std::vector<unsigned char> body; /* after the 4-byte header */
};

inline std::vector<Submessage> submessagesOf(const std::vector<unsigned char> &message)
{
    std::vector<Submessage> out;
    size_t offset = MIG_RTPS_HEADER_SIZE;
    while (offset + 4 <= message.size()) {
        Submessage s;
        s.id = message[offset];
        s.flags = message[offset + 1];
        const bool little = (s.flags & 1) != 0;
        uint32_t length = little ? (message[offset + 2] | (message[offset + 3] << 8))
                                 : ((message[offset + 2] << 8) | message[offset + 3]);
        if (length == 0 || offset + 4 + length > message.size()) {
            length = (uint32_t)(message.size() - offset - 4);
        }
        s.body.assign(message.begin() + (long)offset + 4, message.begin() + (long)offset + 4 + length);
        out.push_back(s);
        offset += 4 + length;
    }
    return out;
}

inline uint32_t read32(const std::vector<unsigned char> &bytes, size_t at, bool little)
{
    return little ? (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | ((uint32_t)bytes[at + 3] << 24))
                  : (((uint32_t)bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]);
}

/* Everything the listeners were told, in order. */
struct ListenerLog {
    std::vector<std::string> calls;
    std::map<int64_t, MIGGeneratorSample> history; /* the writer history: samples by sequence number */
    QELBool serializeResult = QEL_TRUE;
    std::function<void()> onPair; /* what a locator-pair listener does besides logging */
};

inline ListenerLog *g_listenerLog = nullptr;

inline std::string portOf(const QELNetioLocator *locator)
{
    return std::to_string(locator->port);
}

/*
 * The best-effort writer service over a real database, network sender and
 * RTPS generator; the transport records sends and the listeners log calls.
 */
class BeWriterFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    static constexpr uint32_t kWriter = 0x80000102u;

    /* A facade for a reader service beside the writer: its interpreter and clock, entry ports that cost nothing. */
    void makeReaderFacade(COMMENDFacade *facade, MIGInterpreter *readerInterpreter)
    {
        memset(facade, 0, sizeof(*facade));
        facade->addEntryport = [](COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *, REDAWorker *) {
            *out = REDAWeakReference REDA_WEAK_REFERENCE_INITIALIZER;
            return QEL_TRUE;
        };
        facade->removeEntryport = [](COMMENDFacade *, const REDAWeakReference *, REDAWorker *) {};
        facade->interpreter = readerInterpreter;
        facade->clock = &clock.parent;
    }

    void SetUp() override
    {
        g_listenerLog = &log;
        openWorkerDatabase(64, "beWriter");
        ASSERT_NE(nullptr, database);
        tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
        recordArea = REDADatabase_createExclusiveArea(database, 20, worker);
        netioArea = REDADatabase_createExclusiveArea(database, 30, worker);
        configurator = QELNetioConfigurator_new(nullptr, database, netioArea, nullptr, worker);
        ASSERT_NE(nullptr, configurator);
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator, &aliases, nullptr, nullptr,
                                                                  &transport.plugin, worker));
        sender = QELNetioSender_new(nullptr, netioArea, database, nullptr, configurator, nullptr, worker);
        ASSERT_NE(nullptr, sender);
        generator = MIGGenerator_new(0x01020304u, 0x05060708u, 0x090A0B0Cu, sender, nullptr, &clock.parent, factory);
        ASSERT_NE(nullptr, generator);
        events = QELEventPassiveGenerator_new(&clock.parent, nullptr);
        ASSERT_NE(nullptr, events);
        memset(&facade, 0, sizeof(facade));
        facade.removeDestination = [](COMMENDFacade *self, QELNetioSenderDestinationGroup *group,
                                      const REDAWeakReference *destination, REDAWorker *w) {
            QELNetioSender_removeDestination(self->sender, group, destination, w);
        };
        facade.workerFactory = factory;
        facade.database = database;
        facade.clock = &clock.parent;
        facade.eventGenerator = &events->parent;
        facade.sender = sender;
        facade.configurator = configurator;
        facade.generator = generator;

        memset(&sampleListener, 0, sizeof(sampleListener));
        sampleListener.onDataRequest = onDataRequest;
        sampleListener.onDataLoanFinish = [](COMMENDWriterSampleListener *, MIGGeneratorSample *sample, const void *,
                                             REDAWorker *) {
            g_listenerLog->calls.push_back("loan finish " + std::to_string(sample->writerSn.low));
        };
        sampleListener.onBeAsynchPubCompleted = [](COMMENDWriterSampleListener *, const void *,
                                                   const REDASequenceNumber *sn, QELBool flag, REDAWorker *) {
            g_listenerLog->calls.push_back("completed " + std::to_string(sn->low) + " " + std::to_string(flag));
        };
        sampleListener.onSerializeSample = [](COMMENDWriterSampleListener *, const void *, MIGGeneratorSample *,
                                              int32_t id, REDAWorker *) {
            g_listenerLog->calls.push_back("serialize " + std::to_string(id));
            return g_listenerLog->serializeResult;
        };
        sampleListener.onReturnSerializationBuffer = [](COMMENDWriterSampleListener *, const void *,
                                                        MIGGeneratorSample *, int32_t id, REDAWorker *) {
            g_listenerLog->calls.push_back("return buffer " + std::to_string(id));
            return QEL_TRUE;
        };
        sampleListener.onDestinationUnreachable = [](COMMENDWriterSampleListener *, const void *, const void *,
                                                     const QELNetioLocator *locator, REDAWorker *) {
            g_listenerLog->calls.push_back("unreachable " + portOf(locator));
            return QEL_TRUE;
        };
        statusListener.onNewWriterLocatorPair = [](COMMENDWriterStatusListener *, const void *, uint32_t,
                                                   const QELNetioLocator *locator, REDAWorker *) {
            g_listenerLog->calls.push_back("new pair " + portOf(locator));
            if (g_listenerLog->onPair) {
                g_listenerLog->onPair();
            }
        };
        statusListener.onDeletedWriterLocatorPair = [](COMMENDWriterStatusListener *, const void *, uint32_t,
                                                       const QELNetioLocator *locator, REDAWorker *) {
            g_listenerLog->calls.push_back("deleted pair " + portOf(locator));
            if (g_listenerLog->onPair) {
                g_listenerLog->onPair();
            }
        };
        statusListener.parameter = nullptr;

        transportEncapsulation = {1, 1, {1, 0, 0, 0, 0, 0, 0, 0}};
        memset(&writerProperty, 0, sizeof(writerProperty));
        writerProperty.base.encapsulationCount = 1;
        writerProperty.base.encapsulations = &encapsulation;
        writerProperty.base.transportEncapsulationCount = 1;
        writerProperty.base.transportEncapsulations = &transportEncapsulation;
        writerProperty.base.rtpsOverhead = COMMEND_RTPS_OVERHEAD_DEFAULT;
        writerProperty.livelinessPeriod = {0x7FFFFFFF, 0xFFFFFFFFu};
        writerProperty.jobGroupMaxJobs = -1;
    }

    void TearDown() override
    {
        if (service != nullptr) {
            COMMENDBeWriterService_shutdown(&service->base, worker);
            COMMENDBeWriterService_delete(&service->base, worker);
        }
        if (dispatcher != nullptr) {
            QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker);
            QELEventJobDispatcher_shutdown(dispatcher, worker);
            QELEventJobDispatcher_delete(dispatcher, worker);
        }
        MIGGenerator_delete(generator, worker);
        QELNetioSender_shutdown(sender, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioSender_delete(sender, worker);
        QELNetioConfigurator_shutdown(configurator, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioConfigurator_delete(configurator, worker);
        QELEventPassiveGenerator_delete(events);
        REDADatabase_releaseExclusiveArea(database, tableArea, worker);
        REDADatabase_releaseExclusiveArea(database, recordArea, worker);
        REDADatabase_releaseExclusiveArea(database, netioArea, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        closeWorkerDatabase();
        g_listenerLog = nullptr;
    }

    static QELBool onDataRequest(COMMENDWriterSampleListener *, MIGGeneratorSample **sampleOut, QELBool *foundOut,
                                 REDASequenceNumber *, REDASequenceNumber *, REDASequenceNumber *, REDASequenceNumber *,
                                 const QELNtpTime *, const void *, REDASequenceNumber *sn, int32_t, void *,
                                 const QELNtpTime *, const void *, REDAWorker *)
    {
        auto found = g_listenerLog->history.find(((int64_t)sn->high << 32) | sn->low);
        *foundOut = found != g_listenerLog->history.end();
        *sampleOut = *foundOut ? &found->second : nullptr;
        g_listenerLog->calls.push_back("request " + std::to_string(sn->low));
        return QEL_TRUE;
    }

    void makeService(int32_t maxGather = 16)
    {
        COMMENDWriterServiceProperty property = COMMEND_WRITER_SERVICE_PROPERTY_DEFAULT;
        property.maxGatherDestinations = maxGather;
        service = COMMENDBeWriterService_new(database, &facade, &property, tableArea, worker);
        ASSERT_NE(nullptr, service);
    }

    void makeWriter(const COMMENDBeWriterServiceWriterProperty *property = nullptr)
    {
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        ASSERT_TRUE(COMMENDBeWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener, nullptr,
                                                        &statusListener, &key,
                                                        property != nullptr ? property : &writerProperty, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, recordArea, worker));
    }

    static QELNetioLocator locator(uint32_t port, unsigned char lastByte = 1)
    {
        QELNetioLocator l;
        memset(&l, 0, sizeof(l));
        l.kind = 1;
        l.address[12] = 10;
        l.address[15] = lastByte;
        l.port = port;
        return l;
    }

    static QELNetioLocator multicastLocator(uint32_t port)
    {
        QELNetioLocator l = locator(port);
        l.address[12] = 239;
        return l;
    }

    static COMMENDBeWriterServiceRemoteReaderProperty readerProperty(const QELNetioLocator *unicast,
                                                                     int32_t unicastCount)
    {
        COMMENDBeWriterServiceRemoteReaderProperty p;
        memset(&p, 0, sizeof(p));
        p.unicastLocators = unicast;
        p.unicastLocatorCount = unicastCount;
        p.filterIndex = COMMEND_FILTER_INDEX_NONE;
        return p;
    }

    static std::vector<uint32_t> guid(uint32_t objectId) { return {0xA1, 0xA2, 0xA3, objectId}; }

    QELBool assertReader(uint32_t objectId, const COMMENDBeWriterServiceRemoteReaderProperty &property,
                         REDAWeakReference *out = nullptr)
    {
        const std::vector<uint32_t> g = guid(objectId);
        return COMMENDBeWriterService_assertRemoteReader(&service->base, out, nullptr, &writer, nullptr, g.data(),
                                                         nullptr, QEL_FALSE, nullptr, &property, worker);
    }

    QELBool removeReader(uint32_t objectId)
    {
        const std::vector<uint32_t> g = guid(objectId);
        return COMMENDBeWriterService_removeRemoteReader(&service->base, kWriter, g.data(), worker);
    }

    /* A sample of the given size whose bytes follow its sequence number. */
    MIGGeneratorSample &sample(uint32_t sn, int32_t size = 12)
    {
        payloads[sn].assign((size_t)size, (char)sn);
        MIGGeneratorSample &s = log.history[sn];
        const REDASequenceNumber number = {0, sn};
        REDABuffer data = {size, payloads[sn].data()};
        const QELNtpTime timestamp = {(int32_t)sn, 0};
        MIGGeneratorSample_set(&s, &number, &number, nullptr, 0, nullptr, &timestamp, nullptr,
                               MIG_RTPS_FLAG_E | MIG_RTPS_DATA_FLAG_D, 0, &data, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
        return s;
    }

    QELBool write(MIGGeneratorSample &s, const COMMENDBeWriterFilterResult *filter = nullptr,
                  REDASequenceNumber *completed = nullptr)
    {
        return COMMENDBeWriterService_write(&service->base, completed, &writer, nullptr, nullptr, &s, 0, nullptr,
                                            filter, worker);
    }

    COMMENDBeGroupRW groupAt(const QELNetioLocator &l, int32_t multicast = 0)
    {
        COMMENDBeGroupRW copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->groupCursor[1], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        REDACursor_gotoTop(cursor);
        bool found = false;
        while (REDACursor_gotoNext(cursor)) {
            const COMMENDBeGroupKey *key = (const COMMENDBeGroupKey *)REDACursor_getKey(cursor);
            if (key->writerObjectId != kWriter || key->multicast != multicast ||
                COMMENDBeWriterService_isNullReferenceForTest(&key->destination)) {
                continue;
            }
            QELNetioLocator at;
            if (QELNetioSender_getLocatorFromWR(sender, &at, &key->destination, worker) &&
                QELNetioLocator_compare(&at, &l) == 0) {
                REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE);
                found = true;
                break;
            }
        }
        REDACursor_finish(cursor);
        EXPECT_TRUE(found);
        return copy;
    }

    int32_t groupCount()
    {
        int32_t count = 0;
        EXPECT_TRUE(COMMENDBeWriterService_getMatchedDestinations(&service->base, &count, nullptr, &writer, worker));
        return count;
    }

    static bool COMMENDBeWriterService_isNullReferenceForTest(const REDAWeakReference *reference)
    {
        return reference->manager == nullptr || reference->slot == REDA_WEAK_REFERENCE_SLOT_NONE;
    }

    ListenerLog log;
    PortTransport transport;
    ManualClock clock;
    REDAExclusiveArea *tableArea = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    REDAExclusiveArea *netioArea = nullptr;
    QELNetioConfigurator *configurator = nullptr;
    QELNetioSender *sender = nullptr;
    MIGGenerator *generator = nullptr;
    QELEventPassiveGenerator *events = nullptr;
    QELEventJobDispatcher *dispatcher = nullptr;
    COMMENDFacade facade;
    COMMENDWriterSampleListener sampleListener;
    COMMENDWriterStatusListener statusListener;
    QELEncapsulationInfo encapsulation = {1};
    COMMENDTransportEncapsulationInfo transportEncapsulation;
    COMMENDBeWriterServiceWriterProperty writerProperty;
    COMMENDBeWriterService *service = nullptr;
    REDAWeakReference writer = REDA_WEAK_REFERENCE_INITIALIZER;
    std::map<uint32_t, std::vector<char>> payloads;
};

#endif
