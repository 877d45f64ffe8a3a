#include <gtest/gtest.h>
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

} // namespace
