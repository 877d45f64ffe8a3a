#ifndef QEL_TESTS_COMMEND_SRWRITERSERVICEFIXTURE_H
#define QEL_TESTS_COMMEND_SRWRITERSERVICEFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../netio/FakeTransport.h"
#include "../support/ModuleLogCapture.h"
#include "SrReaderFixture.h"
#include "commend/CommendLogI.h"
#include "commend/SrWriterServiceRecordsI.h"
#include "mig/Generator.h"
#include "netio/Configurator.h"
#include "netio/Sender.h"
#include "reda/Cursor.h"
#include "reda/Database.h"
#include "reda/Worker.h"
#include "support/WorkerDatabase.h"

typedef ModuleLogCapture<&COMMENDLog_g_masks, COMMENDLog_setMasks, true> SrWriterLogCapture;

/*
 * The reliable writer service over a real database and network sender; the
 * facade's entry ports are counted by the fixture, and the events the
 * service posts are kept for the test to inspect and fire.
 */
class SrWriterFixture : public ::testing::Test, protected WorkerDatabase {
protected:
    static constexpr uint32_t kWriter = 0x80000102u;

    void SetUp() override
    {
        g_fixture = this;
        openWorkerDatabase(64, "srWriter");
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
        generator = MIGGenerator_new(0x01020304u, 0x05060708u, 0x090A0B0Cu, sender, nullptr, &clock.clock, factory);
        ASSERT_NE(nullptr, generator);
        memset(&facade, 0, sizeof(facade));
        facade.addEntryport = [](COMMENDFacade *, REDAWeakReference *out, const QELNetioLocatorInfo *info,
                                 REDAWorker *) -> QELBool {
            if (g_fixture->refuseEntryportAt == (int)g_fixture->entryportPorts.size()) {
                return QEL_FALSE;
            }
            g_fixture->entryportPorts.push_back(info->locator.port);
            out->manager = nullptr;
            out->slot = (int32_t)info->locator.port;
            out->epoch = 1;
            return QEL_TRUE;
        };
        facade.removeEntryport = [](COMMENDFacade *, const REDAWeakReference *entryport, REDAWorker *) {
            g_fixture->removedEntryports.push_back((uint32_t)entryport->slot);
        };
        facade.removeDestination = [](COMMENDFacade *self, QELNetioSenderDestinationGroup *group,
                                      const REDAWeakReference *destination, REDAWorker *w) {
            QELNetioSender_removeDestination(self->sender, group, destination, w);
        };
        facade.workerFactory = factory;
        facade.database = database;
        facade.clock = &clock.clock;
        facade.eventGenerator = &events.base;
        facade.sender = sender;
        facade.configurator = configurator;
        facade.generator = generator;

        transportEncapsulation = {1, 1, {1, 0, 0, 0, 0, 0, 0, 0}};
        COMMENDSrWriterServiceWriterProperty_default(&writerProperty);
        writerProperty.base.encapsulations = &encapsulation;
        writerProperty.base.transportEncapsulations = &transportEncapsulation;
    }

    void TearDown() override
    {
        if (service != nullptr) {
            COMMENDSrWriterService_shutdown(&service->base, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            COMMENDSrWriterService_delete(&service->base, worker);
        }
        MIGGenerator_delete(generator, worker);
        QELNetioSender_shutdown(sender, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioSender_delete(sender, worker);
        QELNetioConfigurator_shutdown(configurator, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioConfigurator_delete(configurator, worker);
        REDADatabase_releaseExclusiveArea(database, tableArea, worker);
        REDADatabase_releaseExclusiveArea(database, recordArea, worker);
        REDADatabase_releaseExclusiveArea(database, netioArea, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        closeWorkerDatabase();
        g_fixture = nullptr;
    }

    void makeService(int32_t destinationsPerWorker = 16)
    {
        COMMENDSrWriterServiceProperty property = COMMEND_SR_WRITER_SERVICE_PROPERTY_DEFAULT;
        property.destinationsPerWorker = destinationsPerWorker;
        service = COMMENDSrWriterService_new(database, &facade, &property, tableArea, worker);
        ASSERT_NE(nullptr, service);
    }

    QELBool createWriter(const COMMENDSrWriterServiceWriterProperty *property, uint32_t id = kWriter,
                         const REDASequenceNumber *lastSn = nullptr)
    {
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        return COMMENDSrWriterService_createWriter(&service->base, &writer, id, nullptr, nullptr, nullptr, &key,
                                                   property, nullptr, lastSn, nullptr, nullptr, nullptr, recordArea,
                                                   worker);
    }

    /* Copies of the writer's areas, read through a cursor of the test's own. */
    COMMENDSrLocalWriterRW writerRW(const REDAWeakReference &reference)
    {
        COMMENDSrLocalWriterRW copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->writerCursor[1], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &reference));
        EXPECT_TRUE(REDACursor_copyReadWriteArea(cursor, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
        REDACursor_finish(cursor);
        return copy;
    }
    COMMENDSrLocalWriterRW writerRW() { return writerRW(writer); }
    COMMENDSrLocalWriterRO writerRO()
    {
        COMMENDSrLocalWriterRO copy;
        memset(&copy, 0, sizeof(copy));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->writerCursor[1], worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer));
        memcpy(&copy, REDACursor_getReadOnlyArea(cursor), sizeof(copy));
        REDACursor_finish(cursor);
        return copy;
    }
    int32_t recordCount(REDACursorPerWorker *registration)
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(registration, worker);
        EXPECT_TRUE(REDACursor_start(cursor, nullptr));
        const int32_t count = REDACursor_getTableRecordCount(cursor);
        REDACursor_finish(cursor);
        return count;
    }

    static inline SrWriterFixture *g_fixture = nullptr;
    SrTestClock clock;
    SrTestEvents events;
    FakeTransport transport{1, "udpv4", 65507, 128};
    REDAExclusiveArea *tableArea = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    REDAExclusiveArea *netioArea = nullptr;
    QELNetioConfigurator *configurator = nullptr;
    QELNetioSender *sender = nullptr;
    MIGGenerator *generator = nullptr;
    COMMENDFacade facade;
    QELEncapsulationInfo encapsulation = {1};
    COMMENDTransportEncapsulationInfo transportEncapsulation;
    COMMENDSrWriterServiceWriterProperty writerProperty;
    COMMENDSrWriterService *service = nullptr;
    REDAWeakReference writer = REDA_WEAK_REFERENCE_INITIALIZER;
    std::vector<uint32_t> entryportPorts;
    std::vector<uint32_t> removedEntryports;
    int refuseEntryportAt = -1;
};

inline std::vector<std::string> *g_srWriterPairs = nullptr;

/*
 * The locator records of one writer, driven the way the remote-reader
 * operations drive them: the test holds the writer's areas (copies) and the
 * locator table's lock, and plays the readers with records of its own.
 */
class SrWriterLocatorFixture : public SrWriterFixture {
protected:
    void SetUp() override
    {
        SrWriterFixture::SetUp();
        g_srWriterPairs = &pairs;
        makeService();
        locatorListener.onNewWriterLocatorPair = [](COMMENDWriterStatusListener *, const void *, uint32_t,
                                                    const QELNetioLocator *locator, REDAWorker *) {
            g_srWriterPairs->push_back("new " + std::to_string(locator->port));
        };
        locatorListener.onDeletedWriterLocatorPair = [](COMMENDWriterStatusListener *, const void *, uint32_t,
                                                        const QELNetioLocator *locator, REDAWorker *) {
            g_srWriterPairs->push_back("deleted " + std::to_string(locator->port));
        };
        sampleListener.onDestinationUnreachable = [](COMMENDWriterSampleListener *self, const void *, const void *,
                                                     const QELNetioLocator *locator, REDAWorker *) -> QELBool {
            g_srWriterPairs->push_back("unreachable " + std::to_string(locator->port));
            return self->parameter == nullptr ? QEL_TRUE : QEL_FALSE;
        };
        configureWriter();
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        ASSERT_TRUE(COMMENDSrWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener, nullptr,
                                                        &locatorListener, &key, &writerProperty, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, recordArea, worker));
        ro = writerRO();
        rw = writerRW();
        locators = REDACursorPerWorker_assertCursor(service->writerLocatorCursor[2], worker);
        readers = REDACursorPerWorker_assertCursor(service->remoteReaderCursor[3], worker);
        resume();
    }
    /* Lets go of the test's cursors around an operation that takes its own, and takes them again. */
    void pause()
    {
        REDACursor_finish(readers);
        REDACursor_unlockTable(locators);
        REDACursor_finish(locators);
    }
    void resume()
    {
        ASSERT_TRUE(REDACursor_start(locators, nullptr));
        ASSERT_TRUE(REDACursor_lockTable(locators, nullptr));
        ASSERT_TRUE(REDACursor_start(readers, nullptr));
    }
    void TearDown() override
    {
        pause();
        for (const REDAWeakReference &destination : destinations) {
            QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
        }
        SrWriterFixture::TearDown();
        g_srWriterPairs = nullptr;
    }

    /* A destination of the sender, given back at the end unless a release gave it back before. */
    REDAWeakReference destination(uint32_t port, unsigned char firstOctet = 10)
    {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = firstOctet;
        info.locator.address[15] = 1;
        info.locator.port = port;
        REDAWeakReference out = REDA_WEAK_REFERENCE_INITIALIZER;
        QELBool excess = QEL_FALSE;
        int32_t pluginCount = 4;
        HUVA_Transport_Plugin *plugins[4] = {nullptr, nullptr, nullptr, nullptr};
        EXPECT_TRUE(
            QELNetioSender_addDestination(sender, &excess, &pluginCount, plugins, 4, &out, nullptr, &info, worker));
        destinations.push_back(out);
        return out;
    }

    /* A remote reader: its record (for its weak reference) and the areas the operations read. */
    struct Reader {
        REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
        COMMENDSrWriterServiceRemoteReaderRO ro;
        COMMENDSrWriterServiceRemoteReaderRW rw;
    };
    Reader reader(uint32_t objectId, int32_t sendTag = 0, int32_t filterIndex = COMMEND_FILTER_INDEX_NONE,
                  int32_t multicastCount = 0, int32_t wantsVirtual = 0)
    {
        Reader r;
        memset(&r.ro, 0, sizeof(r.ro));
        memset(&r.rw, 0, sizeof(r.rw));
        r.ro.sendTag = sendTag;
        r.rw.filterIndex = filterIndex;
        r.rw.multicastLocatorCount = multicastCount;
        r.rw.groupCount = multicastCount;
        r.rw.wantsVirtualHeartbeat = wantsVirtual;
        COMMENDSrWriterServiceRemoteReaderKey key;
        memset(&key, 0, sizeof(key));
        key.localObjectId = kWriter;
        key.remoteGuid[3] = objectId;
        QELBool existed = QEL_FALSE;
        EXPECT_TRUE(REDACursor_assertRecordWithReadWriteArea(readers, nullptr, &existed, &r.reference, &key, &r.ro,
                                                             &r.rw, recordArea));
        return r;
    }
    /* Positions the reader cursor on the reader, as the remote-reader operations do. */
    void standOn(const Reader &r) { ASSERT_TRUE(REDACursor_gotoWeakReference(readers, nullptr, &r.reference)); }

    COMMENDSrWriterServiceLocatorRW locator(const REDAWeakReference &destination, int32_t multicast = 0)
    {
        COMMENDSrWriterServiceLocatorRW copy;
        memset(&copy, 0, sizeof(copy));
        COMMENDSrWriterServiceLocatorKey key;
        memset(&key, 0, sizeof(key));
        key.writerObjectId = kWriter;
        key.destination = destination;
        key.multicast = multicast;
        found = REDACursor_gotoKeyEqual(locators, nullptr, &key) != 0;
        if (found) {
            EXPECT_TRUE(REDACursor_copyReadWriteArea(locators, nullptr, &copy, (int32_t)sizeof(copy), 0, QEL_FALSE));
        }
        return copy;
    }
    bool assertUnicast(const Reader &r, const REDAWeakReference &d, REDAWeakReference *out = nullptr)
    {
        REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
        return COMMENDSrWriterService_assertUnicastLocator(service, out != nullptr ? out : &record, &kWriterKey, &ro,
                                                           &rw, &r.ro, &r.rw, &d, locators, worker) != 0;
    }
    bool list(const Reader &r, const REDAWeakReference &record)
    {
        return COMMENDSrWriterService_addRemoteReaderToLocator(service, &r.reference, &r.ro, &r.rw, &record,
                                                               locators) != 0;
    }

    std::vector<std::string> pairsSeen() const { return pairs; }
    void srWriterPairsClear() { pairs.clear(); }

    /* What a test changes in writerProperty before its writer is made. */
    virtual void configureWriter() {}

    static constexpr uint32_t kWriterKey = kWriter;
    COMMENDWriterStatusListener locatorListener = {};
    COMMENDWriterSampleListener sampleListener = {}; /* a non-null parameter makes onDestinationUnreachable fail */
    std::vector<std::string> pairs;
    COMMENDSrLocalWriterRO ro;
    COMMENDSrLocalWriterRW rw;
    REDACursor *locators = nullptr;
    REDACursor *readers = nullptr;
    std::vector<REDAWeakReference> destinations;
    bool found = false;
};

#endif
