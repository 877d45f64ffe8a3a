#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BeWriterServiceFixture.h"

namespace {

/* The bytes the presentation layer serializes a sample into when the writer asks. */
char g_serialized[16] = {0x00, 0x01, 0x00, 0x00, 'o', 'n', ' ', 'd', 'e', 'm', 'a', 'n', 'd', '!', '!', '!'};

/* A best-effort writer whose history keeps samples unserialized until a send needs them. */
class BeWriterSerializeOnDemandTest : public BeWriterFixture {
protected:
    void SetUp() override
    {
        BeWriterFixture::SetUp();
        sampleListener.onSerializeSample = [](COMMENDWriterSampleListener *, const void *, MIGGeneratorSample *s,
                                              int32_t id, REDAWorker *) {
            g_listenerLog->calls.push_back("serialize " + std::to_string(id));
            s->serializedData[0].pointer = g_serialized;
            s->serializedData[0].length = (int32_t)sizeof(g_serialized);
            return QEL_TRUE;
        };
        sampleListener.onReturnSerializationBuffer = [](COMMENDWriterSampleListener *, const void *,
                                                        MIGGeneratorSample *s, int32_t id, REDAWorker *) {
            g_listenerLog->calls.push_back("return buffer " + std::to_string(id) + " of " +
                                           std::to_string(s->serializedData[0].length));
            return QEL_TRUE;
        };
    }
};

/*
 * Serialized once for every group that takes the encapsulation, sent to each,
 * and handed back once the write is over; the sample is left unserialized.
 */
TEST_F(BeWriterSerializeOnDemandTest, SampleIsSerializedOnceSentEverywhereAndHandedBack)
{
    makeService();
    makeWriter();
    const QELNetioLocator first = locator(7400), second = locator(7401);
    ASSERT_TRUE(assertReader(1, readerProperty(&first, 1)));
    ASSERT_TRUE(assertReader(2, readerProperty(&second, 1)));
    MIGGeneratorSample &s = sample(1);
    MIGGeneratorSerializedData serialized[1] = {{0, 0, nullptr}};
    s.serializedData = serialized;
    log.calls.clear();
    ASSERT_TRUE(write(s));
    EXPECT_EQ((std::vector<std::string>{"serialize 1", "return buffer 1 of 16"}), log.calls);
    EXPECT_EQ(nullptr, serialized[0].pointer);
    EXPECT_EQ(0, serialized[0].length);
    std::vector<uint32_t> ports;
    for (const PortTransport::Send &send : transport.sends) {
        ports.push_back(send.port);
        bool carried = false;
        for (const Submessage &m : submessagesOf(send.bytes)) {
            carried = carried || (m.id == MIG_RTPS_DATA && m.body.size() >= sizeof(g_serialized) &&
                                  std::equal(m.body.end() - (long)sizeof(g_serialized), m.body.end(), g_serialized));
        }
        EXPECT_TRUE(carried) << send.port;
    }
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ((std::vector<uint32_t>{7400, 7401}), ports);
}

} // namespace
