#ifndef QEL_TESTS_DDS_QOS_PARTICIPANTGLUESTANDINS_H
#define QEL_TESTS_DDS_QOS_PARTICIPANTGLUESTANDINS_H

#include <map>
#include <string>

#include "dds/qos/ParticipantGlue.h"

/*
 * A participant for the policy tests: its limits, its RTPS overhead, the
 * flow controllers and content-filter types it knows. The participant
 * services of ParticipantGlue.h are defined over the one current instance.
 */
struct StandInParticipant {
    DDS_Long channelSeqMaxLength = 32;
    DDS_Long channelFilterExpressionMaxLength = 256;
    DDS_Long maxAnnouncedLocatorListSize = 4;
    DDS_Long rtpsOverhead = -1;
    std::map<std::string, PRESFlowController *> flowControllers;
    std::map<std::string, PRESContentFilterType> filterTypes;

    StandInParticipant() { current() = this; }
    ~StandInParticipant() { current() = nullptr; }
    DDS_DomainParticipant *handle() { return (DDS_DomainParticipant *)this; }
    static StandInParticipant *&current()
    {
        static StandInParticipant *instance = nullptr;
        return instance;
    }
};

#endif
