#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "commend/BeWriterServiceFixture.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

/*
 * The best-effort writer when the heap runs out: its service, a writer and a
 * matched reader are made whole or not at all, and a write that meets a
 * failure leaves the writer sending to every reader it has.
 */
namespace {

int dropLine(const char *)
{
    return 0;
}

struct QuietLog {
    QuietLog() { QELLog_setPrintFunction(dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

class CommendBeWriterAllocationFailure : public BeWriterFixture {
protected:
    void deleteService()
    {
        if (service != nullptr) {
            COMMENDBeWriterService_shutdown(&service->base, worker);
            COMMENDBeWriterService_delete(&service->base, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            service = nullptr;
        }
    }
    COMMENDBeWriterService *newService()
    {
        COMMENDWriterServiceProperty property = COMMEND_WRITER_SERVICE_PROPERTY_DEFAULT;
        return COMMENDBeWriterService_new(database, &facade, &property, tableArea, worker);
    }
    QELBool createWriter()
    {
        const COMMENDWriterPresentationKey key = {{1, 2, 3, 4, 5}};
        return COMMENDBeWriterService_createWriter(&service->base, &writer, kWriter, &sampleListener, nullptr,
                                                   &statusListener, &key, &writerProperty, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, recordArea, worker);
    }
    /* Sample sn written now reaches the transport once for each of the ports. */
    void expectWriteReaches(uint32_t sn, std::vector<uint32_t> ports, uint64_t k)
    {
        transport.sends.clear();
        EXPECT_TRUE(write(sample(sn))) << "k " << k;
        std::vector<uint32_t> sent;
        for (const PortTransport::Send &send : transport.sends)
            sent.push_back(send.port);
        std::sort(sent.begin(), sent.end());
        std::sort(ports.begin(), ports.end());
        EXPECT_EQ(ports, sent) << "k " << k;
    }
    const QELNetioLocator first = locator(7411, 1);
    const QELNetioLocator second = locator(7412, 2);
    QuietLog quiet;
};

TEST_F(CommendBeWriterAllocationFailure, AServiceAndAWriterAreMadeWholeOrNotAtAll)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            deleteService();
            QELBool made = QEL_FALSE;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                service = newService();
                if (service != nullptr)
                    made = createWriter();
                fired = scope.end();
            }
            REDADatabase_cleanup(database, nullptr, worker);
            if (service == nullptr)
                service = newService();
            EXPECT_NE(nullptr, service) << "k " << k;
            if (service == nullptr)
                return fired;
            if (!made)
                EXPECT_TRUE(createWriter()) << "k " << k;
            EXPECT_TRUE(assertReader(1, readerProperty(&first, 1))) << "k " << k;
            expectWriteReaches(1, {7411}, k);
            EXPECT_TRUE(removeReader(1)) << "k " << k;
            EXPECT_TRUE(COMMENDBeWriterService_destroyWriter(&service->base, kWriter, worker)) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

TEST_F(CommendBeWriterAllocationFailure, AWriteThatMeetsAFailureLeavesTheWriterSending)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            deleteService();
            service = newService();
            EXPECT_NE(nullptr, service);
            EXPECT_TRUE(createWriter());
            EXPECT_TRUE(assertReader(1, readerProperty(&first, 1)));
            EXPECT_TRUE(assertReader(2, readerProperty(&second, 1)));
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                write(sample(1));
                fired = scope.end();
            }
            expectWriteReaches(2, {7411, 7412}, k);
            EXPECT_TRUE(removeReader(2)) << "k " << k;
            EXPECT_TRUE(removeReader(1)) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

/*
 * A writer with more transport encapsulations than fit on the stack lists the transports reaching a reader in a heap
 * array. A reader whose array could not be made is reported unreachable and keeps no destination, or is matched and
 * reached; never both reported unreachable and counted at that locator.
 */
TEST_F(CommendBeWriterAllocationFailure, AReaderReportedUnreachableKeepsNoDestination)
{
    COMMENDTransportEncapsulationInfo many[17];
    many[0] = transportEncapsulation;
    for (int32_t i = 1; i < 17; ++i)
        many[i] = {1000 + i, 1, {1, 0, 0, 0, 0, 0, 0, 0}};
    writerProperty.base.transportEncapsulationCount = 17;
    writerProperty.base.transportEncapsulations = many;
    bool sawUnreachable = false;
    const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
        deleteService();
        service = newService();
        EXPECT_NE(nullptr, service) << "k " << k;
        if (service == nullptr)
            return false;
        EXPECT_TRUE(createWriter()) << "k " << k;
        log.calls.clear();
        QELBool asserted;
        bool fired;
        {
            FailingHeapScope scope(k);
            asserted = assertReader(1, readerProperty(&first, 1));
            fired = scope.end();
        }
        const bool unreachable = std::find(log.calls.begin(), log.calls.end(), "unreachable 7411") != log.calls.end();
        sawUnreachable = sawUnreachable || unreachable;
        if (asserted && unreachable) {
            EXPECT_EQ(0, groupCount()) << "k " << k;
        } else if (asserted) {
            expectWriteReaches(1, {7411}, k);
        }
        removeReader(1);
        EXPECT_TRUE(COMMENDBeWriterService_destroyWriter(&service->base, kWriter, worker)) << "k " << k;
        return fired;
    });
    EXPECT_GT(reached, 0u);
    EXPECT_TRUE(sawUnreachable);
}

} // namespace
