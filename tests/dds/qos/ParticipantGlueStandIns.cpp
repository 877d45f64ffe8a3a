#include "dds/qos/ParticipantGlueStandIns.h"

#include "dds/qos/FakeTransportConfigurator.h"

/* The participant services the policies reach through weak references, over the current stand-in. */

static StandInParticipant *standIn(DDS_DomainParticipant *participant)
{
    return (StandInParticipant *)participant;
}

DDS_Long DDS_DomainParticipant_get_channel_seq_max_lengthI(DDS_DomainParticipant *participant)
{
    return standIn(participant)->channelSeqMaxLength;
}

DDS_Long DDS_DomainParticipant_get_channel_filter_expression_max_lengthI(DDS_DomainParticipant *participant)
{
    return standIn(participant)->channelFilterExpressionMaxLength;
}

DDS_Long DDS_DomainParticipant_get_max_announced_locator_list_sizeI(DDS_DomainParticipant *participant)
{
    return standIn(participant)->maxAnnouncedLocatorListSize;
}

DDS_Long DDS_DomainParticipant_get_rtps_overheadI(DDS_DomainParticipant *participant)
{
    return standIn(participant)->rtpsOverhead;
}

PRESParticipant *DDS_DomainParticipant_get_presentation_participantI(DDS_DomainParticipant *participant)
{
    return (PRESParticipant *)participant;
}

REDAWorker *DDS_DomainParticipant_get_worker_per_threadI(DDS_DomainParticipant *)
{
    return fakeWorker();
}

PRESFlowController *PRESParticipant_lookupFlowController(PRESParticipant *participant, DDS_Long *, const char *name,
                                                         REDAWorker *)
{
    StandInParticipant *me = (StandInParticipant *)participant;
    auto found = me->flowControllers.find(name);
    return found == me->flowControllers.end() ? nullptr : found->second;
}

DDS_Boolean PRESParticipant_lookupContentFilterType(PRESParticipant *participant, const char *name,
                                                    PRESContentFilterType *type, void *, DDS_Long, REDAWorker *)
{
    StandInParticipant *me = (StandInParticipant *)participant;
    auto found = me->filterTypes.find(name);
    if (found == me->filterTypes.end()) {
        return DDS_BOOLEAN_FALSE;
    }
    *type = found->second;
    return DDS_BOOLEAN_TRUE;
}
