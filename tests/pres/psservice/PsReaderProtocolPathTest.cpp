#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "commend/BeReaderService.h"
#include "commend/SrReaderService.h"
#include "mig/Interpreter.h"
#include "mig/Rtps.h"
#include "pres/psservice/PsReaderSampleListenerFixture.h"
#include "reda/Cursor.h"

namespace {

/*
 * The best-effort reader service with the service's listeners, as enabling gives them: DATA submessages of the
 * matched writer reach the reader's queue through the match the writer was asserted with.
 */
class PsReaderProtocolPathTest : public PsReaderSampleListenerTest {
protected:
    void SetUp() override
    {
        PsReaderSampleListenerTest::SetUp();
        open(false);
        protocol = COMMENDBeReaderService_new(database, &facade->base, nullptr, tableArea, worker);
        ASSERT_NE(nullptr, protocol);
        COMMENDSrReaderServiceReaderProperty property;
        memset(&property, 0, sizeof(property));
        property.noEntryports = QEL_TRUE;
        REDAWeakReference created = REDA_WEAK_REFERENCE_INITIALIZER;
        const uint32_t reference[4] = {0, kReaderId, 0, 0};
        ASSERT_TRUE(protocol->base.createReader(&protocol->base, &created, kReaderId, nullptr,
                                                &service->readerSampleListener, &service->readerActivityListener,
                                                reference, &property, tableArea, worker));
        /*
         * The writer is asserted with the match's reference as its key, which every sample brings back, and as its
         * reference, which activity reports bring back.
         */
        const MIGRtpsGuid guid = writerGuid();
        unsigned char key[16] = {};
        memcpy(key, &matchReference, sizeof(matchReference));
        COMMENDBeReaderServiceRemoteWriterProperty remote;
        memset(&remote, 0, sizeof(remote));
        ASSERT_TRUE(protocol->base.assertRemoteWriter(&protocol->base, kReaderId, &guid, key, key, &remote, worker));
        REDACursor *cursor = REDACursorPerWorker_assertCursor(protocol->remoteWriterCursor, worker);
        COMMENDRemoteEndpointKey remoteKey = {kReaderId, {kWriterHost, 0, 0, kWriterId}};
        ASSERT_NE(nullptr, cursor);
        ASSERT_TRUE(REDACursor_start(cursor, nullptr));
        ASSERT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &remoteKey));
        ASSERT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &registration));
        REDACursor_finish(cursor);
    }
    void TearDown() override
    {
        if (protocol != nullptr) {
            const MIGRtpsGuid guid = writerGuid();
            protocol->base.removeRemoteWriter(&protocol->base, kReaderId, &guid, worker);
            protocol->base.destroyReader(&protocol->base, kReaderId, worker);
            protocol->base.shutdown(&protocol->base, worker);
            protocol->base.deleteService(&protocol->base, worker);
        }
        PsReaderSampleListenerTest::TearDown();
    }
    /* A little-endian DATA of three words, as the interpreter hands it after the entity ids. */
    void receive(uint32_t sn)
    {
        std::vector<unsigned char> body = {0, 0, 0, 0, (unsigned char)sn, 0, 0, 0, /* writerSN */
                                           0, 1, 0, 0, (unsigned char)sn, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
        MIGInterpreterContext context;
        memset(&context, 0, sizeof(context));
        context.version = 0x0203;
        context.vendorId = 0x0101;
        context.sourceGuidPrefix = writerGuid().prefix;
        context.writerId = kWriterId;
        context.readerId = kReaderId;
        context.submessageId = MIG_RTPS_DATA;
        context.submessageFlags = MIG_RTPS_FLAG_E | 0x4;
        context.submessageLength = (int32_t)body.size();
        context.body = body.data();
        context.octetsToInlineQos = 8;
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {};
        memcpy(data, &registration, sizeof(registration));
        const QELNtpTime at = {300, 0};
        COMMENDBeReaderService_onSubmessage(&protocol->listener.base, &context, &at, data, worker);
    }

    COMMENDBeReaderService *protocol = nullptr;
    REDAWeakReference registration = REDA_WEAK_REFERENCE_INITIALIZER;
};

TEST_F(PsReaderProtocolPathTest, ProtocolSamplesReachTheQueueOnceAndInOrder)
{
    for (uint32_t sn : {1u, 2u, 2u, 4u}) {
        receive(sn);
    }
    EXPECT_EQ(4u, remoteWriter()->sequenceNumbers[0].low);
    EXPECT_EQ(300, remoteWriter()->firstAssertionTime.sec);
    EXPECT_EQ(3, takeAll());
    EXPECT_EQ((std::vector<uint32_t>{1u, 2u, 4u}), taken);
    /* The number the writer skipped is lost to this reader. */
    EXPECT_EQ(1, reader->statuses.sampleLost.totalCount);
}

} // namespace
