#ifndef QEL_DISC_PARTICIPANTDATA_H
#define QEL_DISC_PARTICIPANTDATA_H

#include "dds/qos/NetioLocator.h"
#include "disc/BuiltinDataHolder.h"
#include "disc/BuiltinExtensionCodec.h"
#include "pres/common/TypePluginDefault.h"

/* The participant announcement: its GUID key and a parameter record from the participant pools. */

#define DISC_BUILTIN_MANAGER_KEY_MAX 4
#define DISC_BUILTIN_MULTICAST_LOCATOR_MAX 4
#define DISC_BUILTIN_VENDOR_ID 0x0101u

struct DISCBuiltinManagerKeys {
    int32_t count;
    uint32_t key[DISC_BUILTIN_MANAGER_KEY_MAX];
};

/* A multicast locator list: count and four slots. */
struct DISCBuiltinMulticastLocators {
    int32_t count;
    QELNetioLocator locator[DISC_BUILTIN_MULTICAST_LOCATOR_MAX];
};

struct DISCBuiltinTopicParticipantParameterData {
    uint16_t protocol_version; /* major in the high octet */
    uint16_t vendor_id;        /* first vendor octet high */
    DISCBuiltinManagerKeys manager_keys;
    QELNtpTime lease_duration;
    PRESProductVersion product_version;
    int32_t plugin_promiscuity_kind;
    uint32_t builtin_endpoint_mask;
    uint32_t builtin_endpoint_qos_mask;
    int32_t domain_id;
    const char *domain_tag; /* the "dds.domain_participant.domain_tag" value in property, or null */
    PRESPairSequence transport_info;
    QELNtpTime vendor_duration;
    uint32_t vendor_builtin_endpoint_mask;
    DDS_DataHolder_t identity_token;
    DDS_DataHolder_t permissions_token;
    DISCBuiltinSecurityInfo security_info;
    PRESServiceQosPolicy service_kind;
    PRESLocatorQosPolicy metatraffic_unicast_locators;
    DISCBuiltinMulticastLocators metatraffic_multicast_locators;
    PRESLocatorQosPolicy default_unicast_locators;
    DISCBuiltinMulticastLocators default_multicast_locators;
    PRESSequenceOctet user_data;
    uint32_t vendor_number;
    PRESPropertyQosPolicy property;
    PRESEntityNameQosPolicy participant_name;
};

struct DISCBuiltinTopicParticipantData {
    MIGRtpsGuid key;
    const void *signatureData;   /* the received sample's signature data, or null */
    const void *signatureRecord; /* the received sample's signature record, or null */
    DISCBuiltinTopicParticipantParameterData *parameters;
};

/* The pools and limits of one participant-data endpoint (or of the plug-in manager's copies). */
struct DISCBuiltinTopicParticipantDataPool {
    REDAFastBufferPool *parameterDataPool;
    REDAFastBufferPool *userDataPool;
    REDAFastBufferPool *propertyListPool;
    REDAFastBufferPool *participantNamePool;
    REDAFastBufferPool *transportInfoListPool;
    REDAFastBufferPool *identityTokenPool;
    REDAFastBufferPool *permissionsTokenPool;
    int32_t propertyListMaxLength;
    int32_t propertyStringMaxLength;
    int32_t userDataMaxLength;
    int32_t propertyListSerializedMaximum;
    int32_t transportInfoListMaxLength;
    uint32_t identityTokenLength;
    uint32_t permissionsTokenLength;
};

struct DISCBuiltinTopicParticipantDataPluginEndpointData {
    PRESTypePluginDefaultEndpointData *defaultEndpointData;
    DISCBuiltinTopicParticipantDataPool *pools;
};

/* The key becomes zero; a present parameter record gets every default. Nothing is allocated or freed. */
void DISCBuiltinTopicParticipantData_initializeDefaults(void *sample);

/* The parameter writer of a participant sample (endpoint data: DISCBuiltinTopicParticipantDataPluginEndpointData). */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltinTopicParticipantDataPlugin_serializeParameters);
/* The serialized key: the GUID parameter alone. */
DISC_BUILTIN_CODEC_SERIALIZER(DISCBuiltinTopicParticipantDataPlugin_serializeKeyParameters);
/*
 * The parameter reader: vendor parameters count only after a vendor id of
 * 0x0101; an unknown must-understand parameter rejects the sample.
 */
QELBool DISCBuiltinTopicParticipantDataPlugin_deserializeParameterValue(
    void *endpointData, QELBool *accepted, void *sample, QELCdrStream *stream, uint32_t parameterId,
    uint32_t valueLength, QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos);
/* Accepts the GUID parameter only. */
QELBool DISCBuiltinTopicParticipantDataPlugin_deserializeKeyParameterValue(
    void *endpointData, QELBool *accepted, void *sample, QELCdrStream *stream, uint32_t parameterId,
    uint32_t valueLength, QELBool deserializeEncapsulation, QELBool deserializeSample, void *endpointPluginQos);

/*
 * Copies into a destination whose buffers already have room; false at the
 * first capacity mismatch. Tokens, security info and vendor number stay as
 * they were. With endpoint data, a name the source lacks gives the
 * destination's buffer back to the name pool.
 */
QELBool DISCBuiltinTopicParticipantDataPlugin_copySample(void *endpointData,
                                                         DISCBuiltinTopicParticipantData *destination,
                                                         const DISCBuiltinTopicParticipantData *source);

/* ---- The participant type plug-in's operations (endpoint data: DISCBuiltinTopicParticipantDataPluginEndpointData) ---- */

/* Creates the seven pools from the limits in the record; false (the made ones kept) at the first that fails. */
QELBool DISCBuiltinTopicParticipantDataPool_initializePools(DISCBuiltinTopicParticipantDataPool *self,
                                                            const REDAFastBufferPoolGrowthProperty *growth);
void DISCBuiltinTopicParticipantDataPool_finalizePools(DISCBuiltinTopicParticipantDataPool *self);

/*
 * The process-wide table of the participant-data type plug-in
 * ("DISCBuiltinTopicParticipant"), built on the first call under a lock;
 * null when that build fails, and the next call tries again.
 */
PRESTypePlugin *DISCBuiltinTopicParticipantDataPlugin_get(void);

/*
 * Attaching an endpoint: its default endpoint data, the limits read from the
 * endpoint's "Disc..." properties, the pools sized by them (none when the
 * endpoint keeps no samples) and, for a writer, the serialization buffers.
 * Null, with everything made undone, on failure.
 */
PRESTypePluginEndpointData
DISCBuiltinTopicParticipantDataPlugin_onEndpointAttached(PRESTypePluginParticipantData participantData,
                                                         const PRESTypePluginEndpointInfo *endpointInfo,
                                                         QELBool topLevelRegistration, void *containerPluginContext);
void DISCBuiltinTopicParticipantDataPlugin_onEndpointDetached(PRESTypePluginEndpointData endpointData);
/* A bare sample: a zeroed DISCBuiltinTopicParticipantData without parameter record. */
void *DISCBuiltinTopicParticipantDataPlugin_createSample(void);
/* A bare sample with a parameter record from the pool (not yet at its defaults); null when either is lacking. */
void *DISCBuiltinTopicParticipantDataPlugin_getSample(PRESTypePluginEndpointData endpointData, void **handle);
/* Gives every pooled buffer, the parameter record and the bare sample back. */
void DISCBuiltinTopicParticipantDataPlugin_returnSample(PRESTypePluginEndpointData endpointData, void *sample,
                                                        void *handle);

/* The encapsulation header (kind after the stream's order) and the parameter list. */
QELBool DISCBuiltinTopicParticipantDataPlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                                        QELCdrStream *stream, QELBool serializeEncapsulation,
                                                        QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                                        void *endpointPluginQos);
QELBool DISCBuiltinTopicParticipantDataPlugin_serializeKey(PRESTypePluginEndpointData endpointData, const void *sample,
                                                           QELCdrStream *stream, QELBool serializeEncapsulation,
                                                           QELCdrEncapsulationId encapsulationId,
                                                           QELBool serializeSample, void *endpointPluginQos);
/* Accepts encapsulation kinds 2 and 3 only; the stream's order follows the kind. */
QELBool DISCBuiltinTopicParticipantDataPlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                                          QELBool *dropSample, QELCdrStream *stream,
                                                          QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                          void *endpointPluginQos);
QELBool DISCBuiltinTopicParticipantDataPlugin_deserializeKey(PRESTypePluginEndpointData endpointData, void **sample,
                                                             QELBool *dropSample, QELCdrStream *stream,
                                                             QELBool deserializeEncapsulation,
                                                             QELBool deserializeSample, void *endpointPluginQos);

/* The GUID in network order, 16 octets. */
QELBool DISCBuiltinTopicParticipantDataPlugin_instanceToKeyHash(PRESTypePluginEndpointData endpointData,
                                                                MIGRtpsKeyHash *keyHash, const void *instance,
                                                                QELCdrEncapsulationId encapsulationId);
/* Finds the GUID parameter (short headers only, exactly 0x0050) in a serialized sample. */
QELBool DISCBuiltinTopicParticipantDataPlugin_serializedSampleToKeyHash(PRESTypePluginEndpointData endpointData,
                                                                        QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                        QELBool streamHasEncapsulation,
                                                                        void *endpointPluginQos);
uint32_t DISCBuiltinTopicParticipantDataPlugin_getSerializedSampleMaxSize(PRESTypePluginEndpointData endpointData,
                                                                          QELBool includeEncapsulation,
                                                                          QELCdrEncapsulationId encapsulationId,
                                                                          uint32_t currentAlignment);
uint32_t DISCBuiltinTopicParticipantDataPlugin_getSerializedKeyMaxSize(PRESTypePluginEndpointData endpointData,
                                                                       QELBool includeEncapsulation,
                                                                       QELCdrEncapsulationId encapsulationId,
                                                                       uint32_t currentAlignment);

/*
 * The participant list of a GUID and a parameter record, for the builtin
 * channel: into the buffer (capacity *length; little-endian with the flag 1,
 * else big-endian), *length becoming the octets written. Without a buffer,
 * *length becomes the exact size with the 4 encapsulation octets; 0 fails.
 */
QELBool DISCBuiltinTopicParticipantDataPlugin_serializeToCdrBufferBigEndian(
    char *buffer, uint32_t *length, const MIGRtpsGuid *guid, DISCBuiltinTopicParticipantParameterData *parameters,
    QELBool littleEndian);
/* The octets the writer emits for the sample, the sentinel and 4 octets ahead of them; 0 when it cannot be written. */
uint32_t DISCBuiltinTopicParticipantDataPlugin_getSerializedSampleSize(const DISCBuiltinTopicParticipantData *sample,
                                                                       void *endpointData);

/* Encapsulation kind 2 (big-endian list) or 3 (little-endian) after the stream's order; no alignment. */
QELBool DISCBuiltin_serializeListEncapsulation(QELCdrStream *stream);
/* Reads the header; only kinds 2 and 3 are lists, and the stream takes their order. */
QELBool DISCBuiltin_deserializeListEncapsulation(QELCdrStream *stream);

/* The id a sample reader dispatches on: low 30 bits, the vendor bit back to 0x8000 (short ids) or bit 31. */
uint32_t DISCBuiltin_reduceParameterId(uint32_t parameterId);

#endif
