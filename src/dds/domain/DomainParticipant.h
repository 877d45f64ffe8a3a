#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANT_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANT_H

#include "dds/domain/Builtin.h"
#include "dds/infrastructure/Types.h"
#include "pres/common/TypePlugin.h"

/*
 * The domain participant. Only what the builtin machinery reaches is here so
 * far: the builtin entity record and a type registry standing in for the
 * presentation participant's (each registration keeps its own copy of the
 * caller's plug-in table and the participant data its participant-attached
 * operation returned). The participant layer completes the record.
 */
struct DDS_DomainParticipantTypeRegistration {
    char *typeName;
    PRESTypePlugin plugin;
    PRESTypePluginParticipantData participantData;
    void *registrationData;
};

struct DDS_DomainParticipant {
    DDS_Builtin builtin;
    /* What the participant tells type plug-ins when they attach (its properties among them). */
    PRESTypePluginParticipantInfo typePluginParticipantInfo;
    DDS_DomainParticipantTypeRegistration *registeredTypes;
    DDS_Long registeredTypeCount;
};

DDS_Builtin *DDS_DomainParticipant_get_builtin_recordI(DDS_DomainParticipant *self);
/* The builtin reader or writer serving a builtin topic name, as the builtin record's lookups answer. */
DDS_DataReader *DDS_DomainParticipant_lookup_builtin_datareaderI(DDS_DomainParticipant *self, const char *topicName);
DDS_DataWriter *DDS_DomainParticipant_lookup_builtin_datawriterI(DDS_DomainParticipant *self, const char *topicName,
                                                                 DDS_Boolean secure);

/*
 * Registers the plug-in under the name; the participant keeps its own copy of
 * the table, so the caller may free its own right after. 0 also when the name
 * is registered already; 3 for a NULL participant, table or name, or a name of
 * 256 characters or more; 1 when the plug-in's participant-attached operation
 * fails.
 */
DDS_ReturnCode_t DDS_DomainParticipant_register_type(DDS_DomainParticipant *participant, const char *typeName,
                                                     PRESTypePlugin *typePlugin, void *registrationData);
/* The participant's copy of the table registered under the name, or NULL. */
PRESTypePlugin *DDS_DomainParticipant_lookup_type_pluginI(DDS_DomainParticipant *participant, const char *typeName);
DDS_Boolean DDS_DomainParticipant_is_type_registeredI(DDS_DomainParticipant *participant, const char *typeName);

/* Releases what the participant holds: every registered type is detached. */
DDS_ReturnCode_t DDS_DomainParticipant_finalizeI(void *worker, DDS_DomainParticipant *participant);

#endif
