#ifndef QEL_DDS_DOMAIN_BUILTINTYPES_H
#define QEL_DDS_DOMAIN_BUILTINTYPES_H

#include "cdr/KeyHash.h"
#include "cdr/Stream.h"
#include "dds/infrastructure/Types.h"
#include "pres/common/TypePlugin.h"
#include "pres/common/TypePluginDefault.h"

/*
 * The four predefined types: "DDS::String", "DDS::KeyedString",
 * "DDS::Octets" and "DDS::KeyedOctets". A sample owns its strings and its
 * octet buffer. Every sample operation takes the endpoint's size record
 * (PRESTypePluginDefaultEndpointBuiltinTypeConfigData): alloc sizes count the
 * terminating NUL of strings; DDS_BUILTIN_TYPE_UNBOUNDED means no bound.
 */
struct DDS_TypeCode;
struct DDS_DomainParticipant;

#define DDS_BUILTIN_TYPE_UNBOUNDED 2147483647
/* What a maximum-size operation answers for an unbounded type. */
#define DDS_BUILTIN_TYPE_MAX_SIZE_UNBOUNDED 2147482623u

struct DDS_StringWrapper {
    char *value;
};

struct DDS_KeyedString {
    char *key;
    char *value;
};

struct DDS_Octets {
    DDS_Long length; /* valid octets in value */
    DDS_Octet *value;
};

struct DDS_KeyedOctets {
    char *key;
    DDS_Long length;
    DDS_Octet *value;
};

typedef PRESTypePluginDefaultEndpointBuiltinTypeConfigData DDS_BuiltinTypeSizes;

/* ---- Samples: the two flags are accepted and not consulted ---- */

DDS_Boolean DDS_String_initialize_exI(char **value, DDS_Boolean allocatePointers, DDS_Boolean allocateMemory,
                                      const DDS_BuiltinTypeSizes *sizes);
DDS_Boolean DDS_KeyedString_initialize_exI(DDS_KeyedString *sample, DDS_Boolean allocatePointers,
                                           DDS_Boolean allocateMemory, const DDS_BuiltinTypeSizes *sizes);
DDS_Boolean DDS_Octets_initialize_exI(DDS_Octets *sample, DDS_Boolean allocatePointers, DDS_Boolean allocateMemory,
                                      const DDS_BuiltinTypeSizes *sizes);
DDS_Boolean DDS_KeyedOctets_initialize_exI(DDS_KeyedOctets *sample, DDS_Boolean allocatePointers,
                                           DDS_Boolean allocateMemory, const DDS_BuiltinTypeSizes *sizes);

/* Copies into the destination's existing buffers, which the caller has sized; a source that does not fit fails. */
DDS_Boolean DDS_String_copy(char *destination, const char *source);
DDS_Boolean DDS_KeyedString_copy(DDS_KeyedString *destination, const DDS_KeyedString *source);
DDS_Boolean DDS_Octets_copy(DDS_Octets *destination, const DDS_Octets *source);
DDS_Boolean DDS_KeyedOctets_copy(DDS_KeyedOctets *destination, const DDS_KeyedOctets *source);

DDS_StringWrapper *DDS_StringPluginSupport_create_data_exI(DDS_Boolean allocatePointers,
                                                           const DDS_BuiltinTypeSizes *sizes);
DDS_KeyedString *DDS_KeyedStringPluginSupport_create_data_exI(DDS_Boolean allocatePointers,
                                                              const DDS_BuiltinTypeSizes *sizes);
DDS_Octets *DDS_OctetsPluginSupport_create_data_exI(DDS_Boolean allocatePointers, const DDS_BuiltinTypeSizes *sizes);
DDS_KeyedOctets *DDS_KeyedOctetsPluginSupport_create_data_exI(DDS_Boolean allocatePointers,
                                                              const DDS_BuiltinTypeSizes *sizes);
DDS_KeyedString *DDS_KeyedStringPluginSupport_create_key_exI(DDS_Boolean allocatePointers,
                                                             const DDS_BuiltinTypeSizes *sizes);
DDS_KeyedOctets *DDS_KeyedOctetsPluginSupport_create_key_exI(DDS_Boolean allocatePointers,
                                                             const DDS_BuiltinTypeSizes *sizes);

/* The sample functions of the endpoint data: create stores the new sample (or NULL) and always returns 1. */
QELBool DDS_StringPluginSupport_create_data(void **sample, void *sizes);
QELBool DDS_KeyedStringPluginSupport_create_data(void **sample, void *sizes);
QELBool DDS_OctetsPluginSupport_create_data(void **sample, void *sizes);
QELBool DDS_KeyedOctetsPluginSupport_create_data(void **sample, void *sizes);
/* Stores the new key holder (or NULL) and returns it. */
void *DDS_KeyedStringPluginSupport_create_key(void **key, void *sizes);
void *DDS_KeyedOctetsPluginSupport_create_key(void **key, void *sizes);
/* Samples and key holders alike; NULL does nothing. */
void DDS_StringPluginSupport_destroy_data(DDS_StringWrapper *sample);
void DDS_KeyedStringPluginSupport_destroy_data(DDS_KeyedString *sample);
void DDS_OctetsPluginSupport_destroy_data(DDS_Octets *sample);
void DDS_KeyedOctetsPluginSupport_destroy_data(DDS_KeyedOctets *sample);

const char *DDS_StringTypeSupport_get_type_name(void);
const char *DDS_KeyedStringTypeSupport_get_type_name(void);
const char *DDS_OctetsTypeSupport_get_type_name(void);
const char *DDS_KeyedOctetsTypeSupport_get_type_name(void);

/* The static descriptions, shared by all participants; their member types are linked by the first plug-in table. */
extern DDS_TypeCode DDS_g_tc_String;
extern DDS_TypeCode DDS_g_tc_KeyedString;
extern DDS_TypeCode DDS_g_tc_Octets;
extern DDS_TypeCode DDS_g_tc_KeyedOctets;

#endif
