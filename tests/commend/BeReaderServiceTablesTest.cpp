#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "commend/BeReaderService.h"
#include "mig/Rtps.h"
#include "osapi/Clock.h"
#include "reda/Database.h"
#include "reda/Worker.h"
#include "support/WorkerDatabase.h"

namespace be_reader_service_tables_test {

namespace {

/* Facade head over a real interpreter; entry ports are numbered and recorded. */
struct StubFacade {
    COMMENDFacade head;
    int32_t nextSlot = 1;
    std::vector<int32_t> removed;
};

QELBool stubAdd(COMMENDFacade *facade, REDAWeakReference *out, const QELNetioLocatorInfo *, REDAWorker *)
{
    StubFacade *stub = reinterpret_cast<StubFacade *>(facade);
    out->manager = nullptr;
    out->slot = stub->nextSlot++;
    out->epoch = 1;
    return QEL_TRUE;
}

void stubRemove(COMMENDFacade *facade, const REDAWeakReference *entryport, REDAWorker *)
{
    reinterpret_cast<StubFacade *>(facade)->removed.push_back(entryport->slot);
}

QELBool onNewData(COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *, int32_t,
                  const QELNtpTime *, const void *, REDAWorker *)
{
    return QEL_TRUE;
}

class BeReaderServiceTablesTest : public ::testing::Test, protected WorkerDatabase {
protected:
    void SetUp() override
    {
        openWorkerDatabase(16, "beReaderTest");
        area = createArea(10);
        recordArea = createArea(20);
        ASSERT_NE(nullptr, database);
        clock.getTime = [](QELClock *, QELNtpTime *time) -> QELBool {
            time->sec = 1;
            time->frac = 0;
            return QEL_TRUE;
        };
        const MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
        interpreter = MIGInterperter_new(database, area, 1, 2, 3, nullptr, &property, &clock, worker);
        ASSERT_NE(nullptr, interpreter);
        memset(&stub.head, 0, sizeof(stub.head));
        stub.head.addEntryport = stubAdd;
        stub.head.removeEntryport = stubRemove;
        stub.head.interpreter = interpreter;
        stub.head.database = database;
        service = COMMENDBeReaderService_new(database, &stub.head, nullptr, area, worker);
        ASSERT_NE(nullptr, service);
        memset(&sampleListener, 0, sizeof(sampleListener));
        sampleListener.onNewData = onNewData;
        memset(&property_, 0, sizeof(property_));
        property_.fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {2, 8, 4, 64, 4096, -1, 0};
        memcpy(property_.fragmentPoolSettings, pool, sizeof(pool));
        property_.unicastLocatorCount = 1;
        property_.unicastLocators[0].kind = 1;
        property_.unicastLocators[0].port = 7411;
        memset(&writerGuid, 0, sizeof(writerGuid));
        writerGuid.prefix.hostId = 0xA;
        writerGuid.prefix.appId = 0xB;
        writerGuid.prefix.instanceId = 0xC;
        writerGuid.objectId = 0x102;
    }
    void TearDown() override
    {
        if (service != nullptr) {
            EXPECT_TRUE(service->base.shutdown(&service->base, worker));
            EXPECT_TRUE(service->base.deleteService(&service->base, worker));
        }
        MIGInterpreter_shutdown(interpreter, worker);
        QELBool empty = QEL_FALSE;
        REDADatabase_cleanup(database, &empty, worker);
        MIGInterpreter_delete(interpreter, worker);
        closeWorkerDatabase();
    }
    QELBool createReader(uint32_t id, REDAWeakReference *out)
    {
        return service->base.createReader(&service->base, out, id, nullptr, &sampleListener, nullptr, nullptr,
                                          &property_, recordArea, worker);
    }

    REDAExclusiveArea *area = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    QELClock clock;
    MIGInterpreter *interpreter = nullptr;
    StubFacade stub;
    COMMENDBeReaderService *service = nullptr;
    COMMENDReaderSampleListener sampleListener;
    COMMENDSrReaderServiceReaderProperty property_;
    MIGRtpsGuid writerGuid;
};

} // namespace

TEST_F(BeReaderServiceTablesTest, TheSlotsAreTheBestEffortOperations)
{
    EXPECT_EQ(COMMENDBeReaderService_removeReader, service->base.destroyReader);
    EXPECT_EQ(COMMENDAnonReaderService_getRemoteWriterStatus, service->base.getRemoteWriterStatus);
    EXPECT_EQ(COMMENDAnonReaderService_delete, service->base.deleteService);
    EXPECT_EQ(nullptr, service->base.sendAppAck);
    int32_t code = 0;
    EXPECT_FALSE(service->base.setLastReceivedSn(&service->base, &code, 1, &writerGuid, 0, nullptr, worker));
    EXPECT_EQ(4, code);
    REDASequenceNumber last = {5, 5};
    QELBool failure = 7;
    EXPECT_TRUE(service->base.getRemoteWriterStatus(&service->base, &failure, &last, 1, &writerGuid, worker));
    EXPECT_EQ(0, last.high);
    EXPECT_EQ(0u, last.low);
    EXPECT_EQ(7, failure);
    EXPECT_FALSE(service->base.getRemoteWriterStatus(&service->base, &failure, nullptr, 1, &writerGuid, worker));
}

TEST_F(BeReaderServiceTablesTest, ReadersAndRemoteWritersComeAndGo)
{
    REDAWeakReference reader;
    ASSERT_TRUE(createReader(0x107, &reader));
    REDAWeakReference duplicate;
    EXPECT_FALSE(createReader(0x107, &duplicate));

    const unsigned char key[16] = {1, 2, 3};
    COMMENDBeReaderServiceRemoteWriterProperty locators;
    memset(&locators, 0, sizeof(locators));
    locators.locatorCount = 2;
    ASSERT_TRUE(service->base.assertRemoteWriter(&service->base, 0x107, &writerGuid, key, nullptr, &locators, worker));
    /* A second assertion of the same writer changes nothing. */
    ASSERT_TRUE(service->base.assertRemoteWriter(&service->base, 0x107, &writerGuid, key, nullptr, &locators, worker));
    EXPECT_EQ(4, stub.nextSlot); /* one reader port, two writer ports */
    EXPECT_FALSE(service->base.assertRemoteWriter(&service->base, 0x999, &writerGuid, key, nullptr, nullptr, worker));

    COMMENDMatchedPublicationStatistics matched;
    memset(&matched, 0, sizeof(matched));
    COMMENDStatisticsCounter_add(&matched.receivedSampleCount, 9);
    ASSERT_TRUE(service->base.setMatchedPublicationStatistics(&service->base, &matched, &writerGuid, &reader, worker));
    COMMENDMatchedPublicationStatistics out;
    memset(&out, 0, sizeof(out));
    ASSERT_TRUE(service->base.getMatchedPublicationStatistics(&service->base, &out, &writerGuid, &reader, QEL_TRUE,
                                                              worker));
    EXPECT_EQ(9u, out.receivedSampleCount.total);
    ASSERT_TRUE(service->base.getMatchedPublicationStatistics(&service->base, &out, &writerGuid, &reader, QEL_FALSE,
                                                              worker));
    EXPECT_EQ(9u, out.receivedSampleCount.total);
    EXPECT_EQ(0u, out.receivedSampleCount.change);

    COMMENDLocalReaderStatistics local;
    memset(&local, 0x22, sizeof(local));
    ASSERT_TRUE(service->base.setLocalReaderStatistics(&service->base, &local, &reader, worker));
    COMMENDLocalReaderStatistics localOut;
    ASSERT_TRUE(service->base.getLocalReaderStatistics(&service->base, &localOut, &reader, QEL_FALSE, worker));
    EXPECT_EQ(0, memcmp(&local, &localOut, sizeof(local)));

    ASSERT_TRUE(service->base.removeRemoteWriter(&service->base, 0x107, &writerGuid, worker));
    EXPECT_EQ(2u, stub.removed.size());
    EXPECT_FALSE(service->base.removeRemoteWriter(&service->base, 0x107, &writerGuid, worker));

    ASSERT_TRUE(service->base.assertRemoteWriter(&service->base, 0x107, &writerGuid, key, nullptr, nullptr, worker));
    ASSERT_TRUE(service->base.destroyReader(&service->base, 0x107, worker));
    EXPECT_EQ(3u, stub.removed.size()); /* the reader's own port */
    EXPECT_FALSE(service->base.getLocalReaderStatistics(&service->base, &localOut, &reader, QEL_FALSE, worker));
    /* The id is free again. */
    ASSERT_TRUE(createReader(0x107, &reader));
}

TEST_F(BeReaderServiceTablesTest, SetReaderPropertyReplacesTheEntryports)
{
    REDAWeakReference reader;
    ASSERT_TRUE(createReader(0x207, &reader));
    property_.unicastLocatorCount = 2;
    ASSERT_TRUE(service->base.setReaderProperty(&service->base, 0x207, &property_, worker));
    EXPECT_EQ(std::vector<int32_t>{1}, stub.removed);
    EXPECT_EQ(4, stub.nextSlot);
    EXPECT_FALSE(service->base.setReaderProperty(&service->base, 0x208, &property_, worker));
}

} // namespace be_reader_service_tables_test
