#ifndef QEL_DDS_QOS_PARTICIPANTSYSTEMPROPERTIES_H
#define QEL_DDS_QOS_PARTICIPANTSYSTEMPROPERTIES_H

#include "dds/qos/PropertyQosPolicy.h"

/*
 * The system-information properties ("dds.sys_info.*") a participant
 * announces: host, process, user, executable and platform. Each is added
 * with propagate set; a value the system cannot give is left out, and a
 * name already present is refused and logged ("!add %s\n").
 */
void DDS_DomainParticipantQos_add_system_propertiesI(DDS_PropertyQosPolicy *property);

#endif
