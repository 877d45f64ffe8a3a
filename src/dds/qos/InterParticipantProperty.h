#ifndef QEL_DDS_QOS_INTERPARTICIPANTPROPERTY_H
#define QEL_DDS_QOS_INTERPARTICIPANTPROPERTY_H

#include <stdint.h>

#include "dds/qos/PresentationEndpointQos.h"

/*
 * The property of the inter-participant (liveliness) channel: its
 * participant-message reader and writer, whether that reader is reliable,
 * and the longest data the channel carries.
 */
struct PRESInterParticipantProperty {
    PRESPsReaderQos readerQos;
    PRESPsWriterQos writerQos;
    int32_t reliableReader;
    int32_t interParticipantDataMaxLength;
};

#endif
