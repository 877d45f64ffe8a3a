#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATATYPESUPPORT_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATATYPESUPPORT_H

#include <stdint.h>

#include "dds/dynamicdata/DynamicData2Settings.h"
#include "dds/infrastructure/ServiceTable.h"
#include "dds/typecode/TypeCode.h"

struct DDS_DomainParticipant;
struct DDS_DynamicData2PluginSupport;
struct DDS_ProxyTypeSupport;
struct PRESTypePlugin;

struct DDS_DynamicData2TypeSupport {
    DDS_DynamicData2PluginSupport *pluginSupport; /* owned */
};

/* The type support the proxy makes: the first-generation support (not in this build) or a second-generation one. */
struct DDS_DynamicDataTypeSupport {
    void *firstGenerationSupport;
    DDS_DynamicData2TypeSupport *dynamicData2; /* owned */
};

DDS_DynamicDataTypeSupport *DDS_DynamicDataTypeSupport_new(const DDS_TypeCode *type,
                                                           const DDS_DynamicDataTypeProperty *property);
DDS_Boolean DDS_DynamicDataTypeSupport_initialize(DDS_DynamicDataTypeSupport *self, const DDS_TypeCode *type,
                                                  const DDS_DynamicDataTypeProperty *property);
void DDS_DynamicDataTypeSupport_delete(DDS_DynamicDataTypeSupport *self);
DDS_ReturnCode_t DDS_DynamicDataTypeSupport_register_type(DDS_DynamicDataTypeSupport *self,
                                                          DDS_DomainParticipant *participant, const char *typeName);

DDS_DynamicData2TypeSupport *DDS_DynamicData2TypeSupport_new(const DDS_TypeCode *type,
                                                             const DDS_DynamicDataTypeProperty *property);
DDS_Boolean DDS_DynamicData2TypeSupport_initialize(DDS_DynamicData2TypeSupport *self, const DDS_TypeCode *type,
                                                   const DDS_DynamicDataTypeProperty *property);
void DDS_DynamicData2TypeSupport_delete(DDS_DynamicData2TypeSupport *self);
DDS_ReturnCode_t DDS_DynamicData2TypeSupport_register_type(DDS_DynamicData2TypeSupport *self,
                                                           DDS_DomainParticipant *participant, const char *typeName);

/* Proxy type supports: the records the factory's XML plug-in hands out. */
typedef DDS_ReturnCode_t (*DDS_UserRegisterTypeFunction)(DDS_DomainParticipant *participant, const char *typeName);

DDS_ProxyTypeSupport *DDS_DynamicDataProxyTypeSupport_new(DDS_TypeCode *type,
                                                          const DDS_DynamicDataTypeProperty *property);
DDS_Boolean DDS_DynamicDataProxyTypeSupport_initialize(DDS_ProxyTypeSupport *proxy, const DDS_TypeCode *type,
                                                       const DDS_DynamicDataTypeProperty *property);
DDS_ReturnCode_t DDS_DynamicDataProxyTypeSupport_registerTupe(DDS_DomainParticipant *participant, const char *typeName,
                                                              void *data);
void DDS_DynamicDataProxyTypeSupport_release(void *data);
DDS_ProxyTypeSupport *DDS_UserProxyTypeSupport_new(DDS_UserRegisterTypeFunction function);
DDS_ReturnCode_t DDS_UserProxyTypeSupport_registerType(DDS_DomainParticipant *participant, const char *typeName,
                                                       void *data);

/*
 * Registration with a participant lives in the participant layer above this
 * one, which installs it here when it starts; without it registering fails.
 */
#define DDS_DYNAMIC_DATA_PARTICIPANT_SERVICES(FUNCTION, DATA)  \
    FUNCTION(                                                  \
        DDS_ReturnCode_t, DDS_DomainParticipant_register_type, \
        (DDS_DomainParticipant * participant, const char *typeName, PRESTypePlugin *plugin, void *registrationData))

DDS_SERVICE_TABLE_DECLARE(DDS_DynamicDataParticipantServices, DDS_DYNAMIC_DATA_PARTICIPANT_SERVICES)

/* Installs this module's entries in the factory's dynamic-data service table. */
void DDS_DynamicDataTypeSupport_registerFactoryServices(void);

#endif
