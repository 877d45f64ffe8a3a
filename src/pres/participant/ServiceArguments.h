#ifndef QEL_PRES_PARTICIPANT_SERVICEARGUMENTS_H
#define QEL_PRES_PARTICIPANT_SERVICEARGUMENTS_H

#include <stdint.h>

#include "dds/infrastructure/ProductVersion.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "reda/WeakReference.h"

struct MIGRtpsGuid;
struct REDAExclusiveArea;
struct REDAWorker;

/*
 * What the participant's group and endpoint slots hand the publication and
 * subscription service: the participant's builtin channels make their groups
 * and endpoints through them, below the service that reads them.
 */

/* What the participant's group slot passes through to PRESPsService_createGroup. */
struct PRESPsServiceGroupArguments {
    int32_t kind;
    const void *property;
    const void *listener;
    uint32_t listenerMask;
    REDAExclusiveArea *exclusiveArea;
};

/* The two words of an endpoint's attributes that travel with it. */
struct PRESEndpointSecurityInfo {
    uint32_t securityAttributes;
    uint32_t pluginSecurityAttributes;
};

/*
 * A local writer or reader as the DDS layer hands it down: its QoS as the
 * DDS conversions fill it, and what the service reports back of the
 * participant it runs in.
 */
struct PRESPsWriterProperty {
    PRESPsWriterQos qos;
    uint16_t protocolVersion;
    uint16_t vendorId;
    PRESProductVersion productVersion;
    /* a builtin ping writer's destinations (a QELNetioDestinationList), set only while the property is handed over */
    const void *destinationList;
    /* What discovery sets for its builtin writers beside the QoS. */
    PRESEndpointSecurityInfo securityAttributes;
    /*
     * Given back with the endpoint: what discovery announces beside securityAttributes (bit 31 no value, bit 30
     * not announced, bit 29 securityAttributes not announced).
     */
    uint32_t securityInfoMask;
    int32_t signatureFlag; /* samples carry a signature the readers check */
    int32_t nonProtectedWrite;
    /* The writer is also a remote writer of its own participant, so that the participant's readers match it. */
    int32_t localAssert;
};
struct PRESPsReaderProperty {
    PRESPsReaderQos qos;
    uint16_t protocolVersion;
    uint16_t vendorId;
    PRESProductVersion productVersion;
    /* What discovery sets for its builtin readers beside the QoS. */
    PRESEndpointSecurityInfo securityAttributes;
    uint32_t securityInfoMask; /* as a writer's */
    int32_t signatureFlag;
    int32_t transportPriority;
    /* The reader is also a remote reader of its own participant, so that the participant's writers match it. */
    int32_t localAssert;
};

/*
 * What the participant's endpoint slot passes through to PRESPsService_createLocalEndpoint (the slot's kind word
 * is the object id: a full id, or only a kind below 256). property is a PRESPsWriterProperty or a
 * PRESPsReaderProperty by kind; autoenable, when given, receives the group's autoenable-created-entities setting.
 * A topic reference without a table names no local topic: nothing is counted on it.
 */
struct PRESPsServiceLocalEndpointArguments {
    REDAWeakReference topic;
    const void *property;
    const void *listener;
    uint32_t listenerMask;
    int32_t *autoenable;
};

/*
 * The local-endpoint configuration listener discovery installs in a service: the service calls each operation with
 * the record itself. property is the endpoint's announcement record (a 32-bit attribute word, then at pointer
 * alignment the announced parameters); value is what the deletion hands on.
 */
struct PRESPsServiceLocalEndpointConfigListener {
    void (*onAfterLocalEndpointEnabled)(const PRESPsServiceLocalEndpointConfigListener *self, const MIGRtpsGuid *guid,
                                        const void *property, REDAWorker *worker);
    void (*onAfterLocalEndpointPropertyChanged)(const PRESPsServiceLocalEndpointConfigListener *self,
                                                const MIGRtpsGuid *guid, const void *property, REDAWorker *worker);
    void (*onAfterLocalEndpointDeleted)(const PRESPsServiceLocalEndpointConfigListener *self, const MIGRtpsGuid *guid,
                                        const void *value, REDAWorker *worker);
};

#endif
