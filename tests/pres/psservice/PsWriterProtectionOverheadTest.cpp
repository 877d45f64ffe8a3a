#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"

namespace {

/* A writer of a service of a participant with the default property, to read the overhead its protocol base gets. */
class PsWriterProtectionOverhead : public testing::Test {
protected:
    void SetUp() override
    {
        participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
        service = (PRESPsService *)calloc(1, sizeof(PRESPsService));
        writer = (PRESPsWriter *)calloc(1, sizeof(PRESPsWriter));
        ASSERT_TRUE(participant != nullptr && service != nullptr && writer != nullptr);
        PRESParticipantProperty_getDefault(&participant->property);
        service->participant = participant;
    }
    void TearDown() override
    {
        free(writer);
        free(service);
        free(participant);
    }
    void setOverheads(int32_t submessageSet, int32_t submessage, int32_t messageSet, int32_t message)
    {
        PRESParticipantProperty &property = participant->property;
        property.submessageProtectionOverheadSet = submessageSet;
        property.submessageProtectionOverhead = submessage;
        property.messageProtectionOverheadSet = messageSet;
        property.messageProtectionOverhead = message;
    }
    int32_t reserved(bool anonymous)
    {
        writer->head.protocolFlags = anonymous ? 0x2u : 0u;
        COMMENDAnonWriterServiceWriterProperty base = {};
        PRESPsService_fillWriterProtocolBaseI(&base, service, writer);
        return base.rtpsOverhead;
    }

    PRESParticipant *participant = nullptr;
    PRESPsService *service = nullptr;
    PRESPsWriter *writer = nullptr;
};

/*
 * A writer reserves, on top of the RTPS overhead (512 without the participant's setting), what protection adds to
 * its messages: the participant's overheads whose flags are set. An anonymous writer reserves the RTPS overhead alone.
 */
TEST_F(PsWriterProtectionOverhead, AWriterReservesTheOverheadsThatAreSet)
{
    struct Case {
        int32_t submessageSet, submessage, messageSet, message;
        bool anonymous;
        int32_t expected;
    };
    const Case cases[] = {
        {0, 0, 0, 0, false, 512},   {1, 56, 0, 0, false, 568},  {1, 56, 1, 80, false, 648},
        {1, 56, 0, 80, false, 568}, {0, 56, 1, 80, false, 592}, {1, 56, 1, 80, true, 512},
    };
    for (const Case &c : cases) {
        setOverheads(c.submessageSet, c.submessage, c.messageSet, c.message);
        EXPECT_EQ(reserved(c.anonymous), c.expected) << c.submessageSet << c.messageSet << c.anonymous;
    }
}

/*
 * The participant's RTPS overhead may be any 32-bit value: with the protection overheads on top, a writer reserves at
 * most the largest 32-bit value, where the sum wrapped to a negative overhead that reserved nothing.
 */
TEST_F(PsWriterProtectionOverhead, ALargeRtpsOverheadWithProtectionSaturates)
{
    struct Case {
        const char *rtpsOverhead;
        bool anonymous;
        int32_t expected;
    };
    const Case cases[] = {
        {"1000", false, 1136},
        {"2147483511", false, INT32_MAX},
        {"2147483600", false, INT32_MAX},
        {"2147483647", false, INT32_MAX},
        {"2147483647", true, INT32_MAX},
    };
    setOverheads(1, 56, 1, 80);
    PRESParticipantProperty &property = participant->property;
    char name[] = "dds.participant.protocol.rtps_overhead";
    for (const Case &c : cases) {
        char value[16];
        snprintf(value, sizeof(value), "%s", c.rtpsOverhead);
        PRESProperty entry = {name, value, QEL_FALSE};
        property.qos.property.entries = &entry;
        property.qos.property.length = 1;
        property.qos.property.maximum = 1;
        EXPECT_EQ(reserved(c.anonymous), c.expected) << c.rtpsOverhead << " anonymous " << c.anonymous;
    }
    property.qos.property.entries = nullptr;
    property.qos.property.length = 0;
    property.qos.property.maximum = 0;
}

} // namespace
