#ifndef QEL_DDS_QOS_LOCATOR_H
#define QEL_DDS_QOS_LOCATOR_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/NetioLocator.h"

/*
 * Network locators and transport information as the builtin-topic samples
 * of discovered participants, publications and subscriptions show them.
 */

#define DDS_LOCATOR_KIND_INVALID -1

struct DDS_Locator_t {
    DDS_Long kind; /* transport class id; -1 marks an invalid locator */
    DDS_UnsignedLong port;
    DDS_Octet address[16]; /* an IPv4 address occupies the last four */
    DDS_EncapsulationIdSeq encapsulations;
};

#define DDS_LOCATOR_INITIALIZER {DDS_LOCATOR_KIND_INVALID, 0u, {0}, DDS_SEQUENCE_INITIALIZER}

DDS_SEQUENCE_DECLARE(DDS_LocatorSeq, DDS_Locator_t);

DDS_Boolean DDS_Locator_t_initialize(DDS_Locator_t *self);
void DDS_Locator_t_finalize(DDS_Locator_t *self);
DDS_Boolean DDS_Locator_t_copy(DDS_Locator_t *self, const DDS_Locator_t *src);
/* Leaves the sequence as it was for an empty core list. */
DDS_ReturnCode_t DDS_LocatorSeq_from_presentation_qos_policy(DDS_LocatorSeq *self, const PRESLocatorQosPolicy *src);

struct DDS_TransportInfo_t {
    DDS_Long class_id;
    DDS_Long message_size_max;
};

DDS_SEQUENCE_DECLARE(DDS_TransportInfoSeq, DDS_TransportInfo_t);

/* The core transport-info list. */
struct PRESTransportInfo {
    DDS_Long classId;
    DDS_Long messageSizeMax;
};

struct PRESTransportInfoSeq {
    DDS_Long maximum;
    DDS_Long length;
    PRESTransportInfo *elements;
};

DDS_Boolean DDS_TransportInfo_t_initialize(DDS_TransportInfo_t *self);
DDS_Boolean DDS_TransportInfo_t_copy(DDS_TransportInfo_t *self, const DDS_TransportInfo_t *from);
DDS_ReturnCode_t DDS_TransportInfoSeq_from_presentation_sequence(DDS_TransportInfoSeq *self,
                                                                 const PRESTransportInfoSeq *src);

#endif
