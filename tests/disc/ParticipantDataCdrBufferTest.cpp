#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/DISCLog.h"
#include "disc/ParticipantData.h"
#include "support/ModuleLogCapture.h"

namespace participant_cdr_buffer_test {
namespace {

using Bytes = std::vector<unsigned char>;

const MIGRtpsGuid kGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x000001C1u};

struct DefaultParticipant {
    DefaultParticipant()
    {
        memset(&parameters, 0, sizeof(parameters));
        DISCBuiltinTopicParticipantData sample = {kGuid, nullptr, nullptr, &parameters};
        DISCBuiltinTopicParticipantData_initializeDefaults(&sample);
    }
    /* The list as the type plug-in's parameter writer puts it. */
    Bytes viaPlugin(bool bigEndian)
    {
        DISCBuiltinTopicParticipantData sample = {kGuid, nullptr, nullptr, &parameters};
        TestStream out(4096);
        if (bigEndian)
            out.setBigEndian();
        EXPECT_TRUE(DISCBuiltin_serializeParameterList(&out.stream, &sample,
                                                       DISCBuiltinTopicParticipantDataPlugin_serializeParameters,
                                                       QEL_FALSE, 3, QEL_TRUE, nullptr, nullptr));
        return out.written();
    }
    DISCBuiltinTopicParticipantParameterData parameters;
};

TEST(DISCParticipantDataCdrBuffer, TheSizeQueryThenTheWriteGiveTheListInEitherOrder)
{
    DefaultParticipant participant;
    uint32_t length = 0;
    ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_serializeToCdrBufferBigEndian(nullptr, &length, &kGuid,
                                                                                    &participant.parameters, 1));
    EXPECT_EQ(length, 100u);
    for (bool littleEndian : {true, false}) {
        SCOPED_TRACE(littleEndian);
        std::vector<char> buffer(length, (char)0xEE);
        uint32_t written = length;
        ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_serializeToCdrBufferBigEndian(
            buffer.data(), &written, &kGuid, &participant.parameters, littleEndian ? 1 : 0));
        EXPECT_EQ(written, 96u);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + written), participant.viaPlugin(!littleEndian));
    }
}

TEST(DISCParticipantDataCdrBuffer, APropertyListIsWrittenWithoutABoundAndTooSmallABufferFails)
{
    DefaultParticipant participant;
    PRESProperty entries[2] = {};
    char name[] = "n";
    char value[400];
    memset(value, 'v', sizeof(value) - 1);
    value[sizeof(value) - 1] = '\0';
    entries[0].name = name;
    entries[0].value = value;
    entries[0].propagate = 1;
    participant.parameters.property.maximum = 2;
    participant.parameters.property.length = 1;
    participant.parameters.property.entries = entries;
    uint32_t length = 0;
    ASSERT_TRUE(DISCBuiltinTopicParticipantDataPlugin_serializeToCdrBufferBigEndian(nullptr, &length, &kGuid,
                                                                                    &participant.parameters, 0));
    /* The property parameter: header, count, the two strings with their lengths, padded. */
    EXPECT_EQ(length, 100u + 4u + 4u + 8u + 404u);
    std::vector<char> buffer(length);
    uint32_t written = length - 8u;
    EXPECT_FALSE(DISCBuiltinTopicParticipantDataPlugin_serializeToCdrBufferBigEndian(buffer.data(), &written, &kGuid,
                                                                                     &participant.parameters, 0));
}

} // namespace
} // namespace participant_cdr_buffer_test
