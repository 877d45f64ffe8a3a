#ifndef QEL_DDS_QOS_INTERPARTICIPANTPROPERTY_H
#define QEL_DDS_QOS_INTERPARTICIPANTPROPERTY_H

#include <stdint.h>

#include "dds/qos/PresentationEndpointQos.h"

/*
 * The property of the inter-participant (liveliness) channel: its
 * participant-message reader and writer, how it sends (transport priority
 * and the transports it may use), the longest data the channel carries, the
 * padding of its data and whether that reader is reliable.
 */
struct PRESInterParticipantProperty {
    PRESPsReaderQos readerQos;
    PRESPsWriterQos writerQos;
    int32_t transportPriority;
    char transportAliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    int32_t interParticipantDataMaxLength;
    int32_t cdrPaddingKind;
    int32_t reliableReader;
    int32_t serviceId;      /* the service that makes the channel's groups and endpoints */
    uint32_t guidPrefix[3]; /* the local participant's, set when the channel is made */
};

#endif
