#ifndef QEL_DDS_QOS_ENTITYQOSPOLICIES_H
#define QEL_DDS_QOS_ENTITYQOSPOLICIES_H

/* Every policy family an entity QoS record holds. */
#include "dds/qos/AvailabilityPolicy.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/MultiChannel.h"
#include "dds/qos/Property.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/StandardPolicies.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TransportEncapsulation.h"
#include "dds/qos/TypeSupport.h"

#endif
