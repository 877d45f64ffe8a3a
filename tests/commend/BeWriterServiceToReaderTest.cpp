#include "BeWriterServiceFixture.h"
#include "commend/BeReaderService.h"
#include "mig/Interpreter.h"
#include "netio/Receiver.h"

/* What the writer sends, parsed and taken by the best-effort reader of this module. */
namespace {

struct Taken {
    uint32_t sn;
    int32_t length;
    bool bytesMatch;
};
std::vector<Taken> *g_taken = nullptr;

class BeWriterToReaderTest : public BeWriterFixture {
protected:
    static constexpr uint32_t kReader = 0x107;

    void SetUp() override
    {
        BeWriterFixture::SetUp();
        g_taken = &taken;
        interpreter = MIGInterperter_new(database, tableArea, 0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu, nullptr, nullptr,
                                         &clock.parent, worker);
        ASSERT_NE(nullptr, interpreter);
        makeReaderFacade(&readerFacade, interpreter);
        readers = COMMENDBeReaderService_new(database, &readerFacade, nullptr, tableArea, worker);
        ASSERT_NE(nullptr, readers);
        memset(&readerListener, 0, sizeof(readerListener));
        readerListener.onNewData = [](COMMENDReaderSampleListener *, void *, void *, const MIGGeneratorSample *sample,
                                      int32_t, const QELNtpTime *, const void *, REDAWorker *) {
            bool match = sample->data.length > 0;
            for (int32_t i = 0; i < sample->data.length && match; ++i) {
                match = sample->data.pointer[i] == (char)sample->writerSn.low;
            }
            g_taken->push_back({sample->writerSn.low, sample->data.length, match});
            return QEL_TRUE;
        };
        readerListener.onLostData = [](COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t,
                                       const QELNtpTime *, uint32_t, const void *, REDAWorker *) {};
        readerListener.onCommitData = [](COMMENDReaderSampleListener *, const REDASequenceNumber *, int32_t,
                                         const QELNtpTime *, const void *, REDAWorker *) {};
        COMMENDSrReaderServiceReaderProperty property;
        memset(&property, 0, sizeof(property));
        property.fragmentSupport = QEL_TRUE;
        const int32_t pool[7] = {2, 8, 2, 64, 262144, -1, 0};
        memcpy(property.fragmentPoolSettings, pool, sizeof(pool));
        REDAWeakReference reader = REDA_WEAK_REFERENCE_INITIALIZER;
        ASSERT_TRUE(readers->base.createReader(&readers->base, &reader, kReader, nullptr, &readerListener, nullptr,
                                               nullptr, &property, recordArea, worker));
        const MIGRtpsGuid writerGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, kWriter};
        const unsigned char key[16] = {0};
        ASSERT_TRUE(
            readers->base.assertRemoteWriter(&readers->base, kReader, &writerGuid, key, nullptr, nullptr, worker));

        writerProperty.base.fragmentationEnabled = QEL_TRUE;
        writerProperty.base.userFragmentSizeEnabled = QEL_TRUE;
        writerProperty.base.userFragmentSizeMax = 8000;
        makeService();
        makeWriter();
        const QELNetioLocator l = locator(7400);
        COMMENDBeWriterServiceRemoteReaderProperty readerProperty = BeWriterFixture::readerProperty(&l, 1);
        const std::vector<uint32_t> g = {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu, kReader};
        ASSERT_TRUE(COMMENDBeWriterService_assertRemoteReader(&service->base, nullptr, nullptr, &writer, nullptr,
                                                              g.data(), nullptr, QEL_FALSE, nullptr, &readerProperty,
                                                              worker));
    }
    void TearDown() override
    {
        readers->base.shutdown(&readers->base, worker);
        readers->base.deleteService(&readers->base, worker);
        MIGInterpreter_shutdown(interpreter, worker);
        QELBool empty = QEL_FALSE;
        REDADatabase_cleanup(database, &empty, worker);
        MIGInterpreter_delete(interpreter, worker);
        BeWriterFixture::TearDown();
        g_taken = nullptr;
    }
    /* Hands everything sent so far to the interpreter, as the receive thread would. */
    void deliver()
    {
        for (const PortTransport::Send &send : transport.sends) {
            QELNetioReceivedMessage message = {};
            message.message.buffer.length = (int32_t)send.bytes.size();
            message.message.buffer.pointer = (char *)send.bytes.data();
            clock.parent.getTime(&clock.parent, &message.receptionTime);
            MIGInterpreterContext *context = MIGInterpreter_getContext(interpreter, worker);
            ASSERT_NE(nullptr, context);
            MIGInterpreter_parse(interpreter, context, &message, worker);
        }
        transport.sends.clear();
    }

    MIGInterpreter *interpreter = nullptr;
    COMMENDFacade readerFacade;
    COMMENDBeReaderService *readers = nullptr;
    COMMENDReaderSampleListener readerListener;
    std::vector<Taken> taken;
};

} // namespace

TEST_F(BeWriterToReaderTest, SmallAndFragmentedSamplesArriveInOrderAndWhole)
{
    uint32_t sn = 1;
    for (; sn <= 1000; ++sn) {
        ASSERT_TRUE(write(sample(sn, 12)));
        log.history.erase(sn);
        payloads.erase(sn);
        deliver();
    }
    for (uint32_t large = 0; large < 10; ++large, ++sn) {
        ASSERT_TRUE(write(sample(sn, 200000)));
        deliver();
    }
    ASSERT_EQ(1010u, taken.size());
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(i + 1, taken[i].sn);
        EXPECT_EQ(i < 1000 ? 12 : 200000, taken[i].length) << i;
        EXPECT_TRUE(taken[i].bytesMatch) << i;
    }
}
