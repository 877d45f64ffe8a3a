#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA1TYPEPLUGIN_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA1TYPEPLUGIN_H

#include <stdint.h>

#include "dds/dynamicdata/DynamicData2Settings.h"
#include "dds/typecode/TypeCode.h"
#include "pres/common/TypePlugin.h"
#include "pres/common/TypePluginDefault.h"

struct DDS_DynamicData;
struct DDS_DynamicDataOptionalMemberTree;
struct DDS_DynamicDataOptionalNode;

/* The presentation-layer table of dynamic-data samples, first generation. */
#define DDS_DYNAMIC_DATA1_TYPE_PLUGIN_KIND 0x00982467u
#define DDS_DYNAMIC_DATA1_TYPE_PLUGIN_VERSION 2u
#define DDS_DYNAMIC_DATA1_TYPE_PLUGIN_ENDPOINT_TYPE_NAME "@DynamicData"
#define DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED 0x7FFFFBFFu
/* The endpoints' largest sample when no endpoint data says otherwise (decides extended member headers). */
#define DDS_DYNAMIC_DATA1_DEFAULT_MAX_SERIALIZED_SIZE 256000u

/* One per type support; read-only once made, shared by every endpoint of the type. */
struct DDS_DynamicDataPluginSupport {
    DDS_Boolean keyed;
    DDS_TypeCode *type; /* optimized clone, owned */
    uint32_t maxSerializedSize;
    DDS_DynamicDataTypeProperty property;
    DDS_Boolean mutableAggregation;
    DDS_Boolean optionalMembers;
    int32_t extensibility;
};

/* Where one member of a received mutable value lies; valid only while its stamp is the level's. */
struct DDS_DynamicDataTypePluginStreamMemberPositionInfo {
    uint64_t stamp;
    int32_t length;
    char *position;
};

/* A view of the position table: a level owns its first entries, nested levels the ones after. */
struct DDS_DynamicDataTypePluginPositionWindow {
    uint64_t *stamp;
    uint32_t capacity;
    DDS_DynamicDataTypePluginStreamMemberPositionInfo *entries;
};

struct DDS_DynamicDataTypePluginEndpointData {
    DDS_DynamicDataPluginSupport *support;
    int32_t endpointKind;
    uint32_t conversionBufferLength;
    char *conversionBuffer;
    uint32_t keyBufferLength;
    char *keyBuffer;
    uint64_t positionStamp;
    DDS_DynamicDataTypePluginPositionWindow positions;
    DDS_Boolean keepSerialized;
    DDS_Boolean sampleUnbounded;
    DDS_Boolean keyUnbounded;
};

/* The value being converted and where it sits in the sample's type. */
struct DDS_DynamicDataTypePluginTypeInfo {
    const DDS_TypeCode *topType;
    const DDS_TypeCode *enclosingType;
    const DDS_TypeCode *currentType;
    DDS_Boolean report; /* clear: output-side failures are silent */
};

/* Walks the optional-member tree beside the value; positions are 1-based member or element positions. */
struct DDS_DynamicDataOptionalMemberIterator {
    DDS_DynamicDataOptionalMemberTree *tree;
    DDS_DynamicDataOptionalNode *parent;
    DDS_DynamicDataOptionalNode *current;
    int32_t position;
    uint8_t flag; /* something below is present */
};

/* Enum validation of the primitive mover. */
#define DDS_DYNAMIC_DATA1_ENUM_VALIDATION_NONE 0
#define DDS_DYNAMIC_DATA1_ENUM_VALIDATION_REJECT 1
#define DDS_DYNAMIC_DATA1_ENUM_VALIDATION_REPLACE 2

/* Support and table. */
DDS_DynamicDataPluginSupport *DDS_DynamicDataPluginSupport_new(const DDS_TypeCode *type,
                                                               const DDS_DynamicDataTypeProperty *property);
DDS_Boolean DDS_DynamicDataPluginSupport_initialize(DDS_DynamicDataPluginSupport *self, const DDS_TypeCode *type,
                                                    const DDS_DynamicDataTypeProperty *property);
void DDS_DynamicDataPluginSupport_finalize(DDS_DynamicDataPluginSupport *self);
void DDS_DynamicDataPluginSupport_delete(DDS_DynamicDataPluginSupport *self);
DDS_Boolean DDS_DynamicDataPluginSupport_needs_conversion(const DDS_DynamicDataPluginSupport *self);
DDS_Boolean DDS_DynamicDataPluginSupport_needs_positions(const DDS_DynamicDataPluginSupport *self);
PRESTypePlugin *DDS_DynamicDataTypePlugin_new(const char *endpointTypeName, DDS_DynamicDataPluginSupport *support);
void DDS_DynamicDataTypePlugin_delete(PRESTypePlugin *self);

/* Samples and keys of the endpoint pools (all made through the support). */
DDS_DynamicData *DDS_DynamicDataPluginSupport_create_data(DDS_DynamicDataPluginSupport *self);
/* Releases what a sample holds (a lent buffer freed as an aligned buffer); the record itself stays. */
void DDS_DynamicDataPluginSupport_finalize_data(DDS_DynamicDataPluginSupport *self, DDS_DynamicData *sample);
/* As finalize, then the record is freed. */
void DDS_DynamicDataPluginSupport_delete_data(DDS_DynamicDataPluginSupport *self, DDS_DynamicData *sample);
QELBool DDS_DynamicDataTypePlugin_copy_sample(PRESTypePluginEndpointData endpointData, void *destination,
                                              const void *source);

/* The number of position entries the deepest path of nested mutable levels needs at once; -1 on failure. */
DDS_Long DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(const DDS_TypeCode *type);

/* Participants and endpoints. */
PRESTypePluginParticipantData DDS_DynamicDataTypePlugin_on_participant_attached(
    void *registrationData, const PRESTypePluginParticipantInfo *participantInfo, QELBool topLevelRegistration,
    void *containerPluginContext, DDS_TypeCode *typeCode);
void DDS_DynamicDataTypePlugin_on_participant_detached(PRESTypePluginParticipantData participantData);
PRESTypePluginEndpointData
DDS_DynamicDataTypePlugin_on_endpoint_attached(PRESTypePluginParticipantData participantData,
                                               const PRESTypePluginEndpointInfo *endpointInfo,
                                               QELBool topLevelRegistration, void *containerPluginContext);
void DDS_DynamicDataTypePlugin_on_endpoint_detached(PRESTypePluginEndpointData endpointData);
DDS_DynamicDataTypePluginEndpointData *DDS_DynamicDataTypePlugin_get_endpoint_data(PRESTypePluginEndpointData data);

/* Sizes. */
uint32_t DDS_DynamicDataTypePlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                                  QELBool includeEncapsulation,
                                                                  QELCdrEncapsulationId encapsulationId,
                                                                  uint32_t currentAlignment);
uint32_t DDS_DynamicDataTypePlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                                  QELBool includeEncapsulation,
                                                                  QELCdrEncapsulationId encapsulationId,
                                                                  uint32_t currentAlignment);
uint32_t DDS_DynamicDataTypePlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment, const void *sample);
uint32_t DDS_DynamicDataTypePlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                               QELBool includeEncapsulation,
                                                               QELCdrEncapsulationId encapsulationId,
                                                               uint32_t currentAlignment);

/* Serialization and keys. */
QELBool DDS_DynamicDataTypePlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                            QELCdrStream *stream, QELBool serializeEncapsulation,
                                            QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                            void *endpointPluginQos);
QELBool DDS_DynamicDataTypePlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample,
                                              QELBool *dropSample, QELCdrStream *stream,
                                              QELBool deserializeEncapsulation, QELBool deserializeSample,
                                              void *endpointPluginQos);
QELBool DDS_DynamicDataTypePlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,
                                                QELCdrStream *stream, QELBool serializeEncapsulation,
                                                QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                                void *endpointPluginQos);
QELBool DDS_DynamicDataTypePlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void *sample,
                                                  QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                  QELBool deserializeKey, void *endpointPluginQos);
QELBool DDS_DynamicDataTypePlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                      const void *instance, QELCdrEncapsulationId encapsulationId);
QELBool DDS_DynamicDataTypePlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                               QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                               QELBool deserializeEncapsulation,
                                                               void *endpointPluginQos);

/* Wire conversions between the internal representation and parametrized CDR. */
DDS_Boolean DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(
    const PRESTypePluginDefaultEndpointData *endpointData, DDS_Boolean keyOnly, DDS_Boolean copy,
    int64_t *capturedValue, QELCdrStream *input, QELCdrStream *output, DDS_DynamicDataOptionalMemberIterator *iterator,
    DDS_DynamicDataTypePluginTypeInfo *typeInfo, DDS_Boolean writeListEnd);
DDS_Boolean DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(
    uint32_t *sizeAccumulator, const DDS_DynamicDataTypePluginPositionWindow *window,
    DDS_DynamicDataOptionalMemberIterator *iterator, DDS_Boolean keyOnly, QELCdrStream *input, QELCdrStream *output,
    DDS_DynamicDataTypePluginTypeInfo *typeInfo, const PRESTypePluginSampleAssignabilityProperty *assignability);
DDS_Boolean DDS_DynamicDataTypePlugin_process_primitive_cdr_value(uint32_t *sizeAccumulator, int64_t *value,
                                                                  uint32_t count, int32_t enumValidation,
                                                                  DDS_Boolean copy, QELCdrStream *input,
                                                                  QELCdrStream *output,
                                                                  const DDS_DynamicDataTypePluginTypeInfo *typeInfo);
DDS_Boolean DDS_DynamicDataTypePlugin_validate_enum(int32_t mode, const DDS_DynamicDataTypePluginTypeInfo *typeInfo,
                                                    int32_t *value);
/* 0 list end reached, 2 list end reached after a union member id the union does not know, 1 failure. */
int32_t DDS_DynamicDataTypePlugin_initialize_stream_type_info(const DDS_DynamicDataTypePluginPositionWindow *window,
                                                              uint64_t *stamp, const DDS_TypeCode *type,
                                                              QELCdrStream *input);
/* Asserts the node of the member at the iterator's position; false when no node can be made. */
DDS_Boolean DDS_DynamicDataTypePlugin_optional_info_begin(DDS_DynamicDataOptionalMemberIterator *iterator,
                                                          DDS_DynamicDataOptionalMemberIterator *child,
                                                          DDS_Boolean optional, DDS_Boolean complex);
void DDS_DynamicDataTypePlugin_optional_info_end(DDS_DynamicDataOptionalMemberIterator *iterator,
                                                 DDS_DynamicDataOptionalMemberIterator *child, DDS_Boolean optional,
                                                 DDS_Boolean complex);

#endif
