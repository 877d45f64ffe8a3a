#ifndef QEL_DISC_BUILTINLIMITPROPERTIES_H
#define QEL_DISC_BUILTINLIMITPROPERTIES_H

#include "pres/common/PropertyQosPolicy.h"

/*
 * The limits a discovery type plug-in sizes its pools from travel to it as
 * integer properties ("%d", not propagated) in the builtin endpoints'
 * property lists. The builders allocate the list's entries and string area;
 * DISCBuiltin_finalizeProperties frees them, also after a failed build.
 */

QELBool DISCBuiltin_createParticipantProperties(PRESPropertyQosPolicy *properties, int32_t userDataMaxLength,
                                                int32_t propertyListMaxLength, int32_t propertyStringMaxLength,
                                                int32_t transportInfoListMaxLength, int32_t identityTokenLength,
                                                int32_t permissionsTokenLength);

/* The limits of the publication and subscription data, in the order their properties are added. */
struct DISCBuiltinEndpointLimits {
    int32_t userDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t groupDataMaxLength;
    int32_t partitionMaxLength;
    int32_t typeCodeMaxLength;
    int32_t propertyListMaxLength;
    int32_t propertyStringMaxLength;
    int32_t maxPartitions;
    int32_t typeObjectMaxSerializedLength;
    int32_t serializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectMaxDeserializedLength;
    int32_t deserializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectSerializationThreshold;
    int32_t dataTagListMaxLength;
    int32_t dataTagStringMaxLength;
    int32_t compressionClassId;
    int32_t contentFilterPropertyMaxLength; /* subscription data only */
    int32_t locatorFilterSeqMaxLength;      /* publication data only */
    int32_t locatorFilterExpMaxLength;      /* publication data only */
};

/* endpointType 2: publication data; 1: subscription data; any other fails. */
QELBool DISCBuiltin_createEndpointProperties(PRESPropertyQosPolicy *properties, const DISCBuiltinEndpointLimits *limits,
                                             int32_t endpointType);

void DISCBuiltin_finalizeProperties(PRESPropertyQosPolicy *properties);

#endif
