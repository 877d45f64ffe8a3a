#ifndef QEL_DDS_QOS_ENTITYQOSSAVE_H
#define QEL_DDS_QOS_ENTITYQOSSAVE_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/SaveContext.h"

/*
 * Writing one entity QoS of any kind against what it inherits, as a QoS
 * element of a profile needs it: only the policies that differ from the
 * inherited QoS (or from the library defaults) are written.
 */

/* The kinds, numbered as the QoS elements of a profile number them. */
enum DDS_EntityQosKind : DDS_Long {
    DDS_ENTITY_QOS_KIND_PARTICIPANT = 0,
    DDS_ENTITY_QOS_KIND_TOPIC = 1,
    DDS_ENTITY_QOS_KIND_PUBLISHER = 2,
    DDS_ENTITY_QOS_KIND_SUBSCRIBER = 3,
    DDS_ENTITY_QOS_KIND_DATA_WRITER = 4,
    DDS_ENTITY_QOS_KIND_DATA_READER = 5,
};

/* No inherited element. */
#define DDS_ENTITY_QOS_KIND_NONE ((DDS_Long)-1)

/*
 * Saves qos, a QoS record of the given kind. inheritedKind and inheritedQos
 * describe the element it inherits from (DDS_ENTITY_QOS_KIND_NONE and null
 * when none). A writer or reader inheriting from a topic is compared with
 * the topic's policies laid over its own defaults; any other kind of
 * inherited element gives no base. A kind without a QoS record here writes
 * nothing.
 */
void DDS_EntityQos_save_against_inheritedI(DDS_Long kind, const void *qos, DDS_Long inheritedKind,
                                           const void *inheritedQos, QELXMLSaveContext *context);

#endif
