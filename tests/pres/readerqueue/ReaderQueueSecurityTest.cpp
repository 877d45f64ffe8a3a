#include <gtest/gtest.h>

#include <string.h>

#include "cdr/KeyHash.h"
#include "cdr/Stream.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueSecurity.h"
#include "reda/Buffer.h"
#include "writer_history/PRESWriterHistoryDriver.h"

namespace {

/* A suite whose decoding copies the input and reports the length the test chose. */
struct SecurityTestSuite {
    QELBool succeed;
    int32_t reportedLength;
    int32_t roomSeen;
    PRESSecurityHandle receivingHandle;
    PRESSecurityHandle sendingHandle;
};
SecurityTestSuite g_securityTestSuite;

QELBool SecurityTest_decode(PRESParticipant *, REDABuffer *out, const REDABuffer *in,
                            PRESSecurityHandle receivingCryptoHandle, PRESSecurityHandle sendingCryptoHandle)
{
    g_securityTestSuite.roomSeen = out->length;
    g_securityTestSuite.receivingHandle = receivingCryptoHandle;
    g_securityTestSuite.sendingHandle = sendingCryptoHandle;
    int32_t copied = in->length < out->length ? in->length : out->length;
    memcpy(out->pointer, in->pointer, (size_t)copied);
    out->length = g_securityTestSuite.reportedLength;
    return g_securityTestSuite.succeed;
}

TEST(ReaderQueueSecurity, DecodesWhenTheSuiteSucceedsAndTheResultFits)
{
    PRESSecurityPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.decodeSerializedData = SecurityTest_decode;
    PRESWriterHistoryDriverSecurityParticipant participant;
    memset(&participant, 0, sizeof(participant));
    participant.plugin = &plugin;
    participant.guidPrefix[0] = 0xA1;
    participant.guidPrefix[1] = 0xB2;
    participant.guidPrefix[2] = 0xC3;
    int localHandle = 0;
    int remoteHandle = 0;
    const char encoded[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    struct Case {
        QELBool succeed;
        int32_t reportedLength;
        QELBool result;
        const char *message;
    };
    const Case cases[] = {
        {QEL_TRUE, 8, QEL_TRUE, nullptr},
        {QEL_TRUE, 3, QEL_TRUE, nullptr},
        {QEL_TRUE, 9, QEL_FALSE,
         "[Local Participant: a1 b2 c3] !security function transform_incoming_serialized_data: decoded serialized "
         "data size exceeds max. buffer size\n"},
        {QEL_FALSE, 8, QEL_FALSE,
         "[Local Participant: a1 b2 c3] !security function transform_incoming_serialized_data\n"},
    };
    for (const Case &c : cases) {
        g_securityTestSuite = {c.succeed, c.reportedLength, -1, nullptr, nullptr};
        char buffer[8] = {0};
        PRESReaderQueueSecurityDecodeContext context = {&participant, &localHandle, 8, buffer, QEL_FALSE};
        ReaderQueueLog log;
        EXPECT_EQ(PRESReaderQueueSecurity_decode(&context, &remoteHandle, encoded, 8), c.result) << c.reportedLength;
        EXPECT_EQ(context.isDecoded, c.result);
        EXPECT_EQ(g_securityTestSuite.roomSeen, 8);
        EXPECT_EQ(g_securityTestSuite.receivingHandle, &localHandle);
        EXPECT_EQ(g_securityTestSuite.sendingHandle, &remoteHandle);
        if (c.result) {
            EXPECT_EQ(context.bufferLength, c.reportedLength);
            EXPECT_EQ(memcmp(buffer, encoded, 8), 0);
            EXPECT_EQ(log.output(), "");
        } else {
            EXPECT_EQ(log.output(), std::string("PRESReaderQueueSecurity_decode:") + c.message);
        }
    }
}

TEST(ReaderQueueKeyHash, ReadsSixteenOctetsAndRefusesAShortStream)
{
    char bytes[16];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = (char)(0xF0 + i);
    }
    for (int32_t length : {16, 15}) {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, bytes, length);
        MIGRtpsKeyHash keyHash;
        memset(&keyHash, 0, sizeof(keyHash));
        QELBool read = PRESReaderQueue_deserializeKeyHash(&stream, &keyHash);
        EXPECT_EQ(read, length == 16 ? QEL_TRUE : QEL_FALSE);
        EXPECT_EQ(keyHash.length, 16);
        if (read) {
            EXPECT_EQ(memcmp(keyHash.value, bytes, 16), 0);
        }
    }
}

} // namespace
