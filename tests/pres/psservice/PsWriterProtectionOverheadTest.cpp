#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceEndpointEnableI.h"

namespace {

/*
 * A writer reserves, on top of the RTPS overhead (512 without the participant's setting), what protection adds to
 * its messages: the participant's overheads whose flags are set. An anonymous writer reserves the RTPS overhead alone.
 */
TEST(PsWriterProtectionOverhead, AWriterReservesTheOverheadsThatAreSet)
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
    PRESParticipant *participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
    PRESPsService *service = (PRESPsService *)calloc(1, sizeof(PRESPsService));
    PRESPsWriter *writer = (PRESPsWriter *)calloc(1, sizeof(PRESPsWriter));
    ASSERT_TRUE(participant != nullptr && service != nullptr && writer != nullptr);
    PRESParticipantProperty_getDefault(&participant->property);
    service->participant = participant;
    for (const Case &c : cases) {
        PRESParticipantProperty &property = participant->property;
        property.submessageProtectionOverheadSet = c.submessageSet;
        property.submessageProtectionOverhead = c.submessage;
        property.messageProtectionOverheadSet = c.messageSet;
        property.messageProtectionOverhead = c.message;
        writer->head.protocolFlags = c.anonymous ? 0x2u : 0u;
        COMMENDAnonWriterServiceWriterProperty base = {};
        PRESPsService_fillWriterProtocolBaseI(&base, service, writer);
        EXPECT_EQ(base.rtpsOverhead, c.expected) << c.submessageSet << c.messageSet << c.anonymous;
    }
    free(writer);
    free(service);
    free(participant);
}

/*
 * The participant's RTPS overhead may be any 32-bit value: with the protection overheads on top, a writer reserves at
 * most the largest 32-bit value, where the sum wrapped to a negative overhead that reserved nothing.
 */
TEST(PsWriterProtectionOverhead, ALargeRtpsOverheadWithProtectionSaturates)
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
    PRESParticipant *participant = (PRESParticipant *)calloc(1, sizeof(PRESParticipant));
    PRESPsService *service = (PRESPsService *)calloc(1, sizeof(PRESPsService));
    PRESPsWriter *writer = (PRESPsWriter *)calloc(1, sizeof(PRESPsWriter));
    ASSERT_TRUE(participant != nullptr && service != nullptr && writer != nullptr);
    PRESParticipantProperty_getDefault(&participant->property);
    service->participant = participant;
    PRESParticipantProperty &property = participant->property;
    property.submessageProtectionOverheadSet = 1;
    property.submessageProtectionOverhead = 56;
    property.messageProtectionOverheadSet = 1;
    property.messageProtectionOverhead = 80;
    char name[] = "dds.participant.protocol.rtps_overhead";
    for (const Case &c : cases) {
        char value[16];
        snprintf(value, sizeof(value), "%s", c.rtpsOverhead);
        PRESProperty entry = {name, value, QEL_FALSE};
        property.qos.property.entries = &entry;
        property.qos.property.length = 1;
        property.qos.property.maximum = 1;
        writer->head.protocolFlags = c.anonymous ? 0x2u : 0u;
        COMMENDAnonWriterServiceWriterProperty base = {};
        PRESPsService_fillWriterProtocolBaseI(&base, service, writer);
        EXPECT_EQ(base.rtpsOverhead, c.expected) << c.rtpsOverhead << " anonymous " << c.anonymous;
    }
    property.qos.property.entries = nullptr;
    property.qos.property.length = 0;
    property.qos.property.maximum = 0;
    free(writer);
    free(service);
    free(participant);
}

} // namespace
