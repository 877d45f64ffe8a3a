#ifndef QEL_DDS_DOMAIN_DISCOVERYPLUGINSUPPORT_H
#define QEL_DDS_DOMAIN_DISCOVERYPLUGINSUPPORT_H

#include "dds/domain/BuiltinTopicData.h"
#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct DDS_PropertyQosPolicy;
struct DISCPdpListener;
struct DISCEdpListener;
struct DISCPdpRegistration;
struct DISCEdpRegistration;

/*
 * A discovery plug-in loaded by property sees discovery through the builtin
 * topic data types. Its records are what its create function returns; the
 * participant's plug-in manager reaches them through the forwarder tables
 * below, which convert each core record before the call and release it after.
 */
struct HUVA_Discovery_ParticipantPlugin;
struct HUVA_Discovery_EndpointPlugin;

struct HUVA_Discovery_ParticipantPlugin {
    int (*compare_keys)(const void *left, const void *right);
    void (*registered)(HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *handle);
    void (*get_builtin_endpoint_mask)(HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *handle,
                                      DDS_UnsignedLong *mask);
    void (*after_local_participant_enabled)(HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *handle,
                                            const DDS_ParticipantBuiltinTopicData *data);
    void (*after_local_participant_changed)(HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *handle,
                                            const DDS_ParticipantBuiltinTopicData *data);
    void (*before_local_participant_deleted)(HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *handle,
                                             const DDS_GUID_t *guid);
    void (*after_remote_participant_discovered)(HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *handle,
                                                const DDS_ParticipantBuiltinTopicData *data);
    void (*before_remote_participant_ignored)(HUVA_Discovery_ParticipantPlugin *self, DISCPdpRegistration *handle,
                                              const DDS_GUID_t *guid);
    void (*delete_plugin)(HUVA_Discovery_ParticipantPlugin *self);
};

struct HUVA_Discovery_EndpointPlugin {
    int (*compare_keys)(const void *left, const void *right);
    void (*registered)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle);
    void (*after_remote_participant_enabled)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                             const DDS_ParticipantBuiltinTopicData *data);
    void (*before_remote_participant_unregistered)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                                   const DDS_GUID_t *guid, DDS_Boolean accepted,
                                                   DDS_Boolean fullyUnregistered);
    void (*before_remote_participant_deleted)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                              const DDS_GUID_t *guid, DDS_Boolean accepted);
    void (*get_builtin_endpoint_mask)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                      DDS_UnsignedLong *mask);
    void (*after_local_participant_enabled)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                            const DDS_ParticipantBuiltinTopicData *data);
    void (*before_local_participant_deleted)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                             const DDS_GUID_t *guid);
    void (*after_local_writer_enabled)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                       const DDS_PublicationBuiltinTopicData *data);
    void (*after_local_writer_changed)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                       const DDS_PublicationBuiltinTopicData *data);
    void (*before_local_writer_deleted)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                        const DDS_GUID_t *guid);
    void (*after_local_reader_enabled)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                       const DDS_SubscriptionBuiltinTopicData *data);
    void (*after_local_reader_changed)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                       const DDS_SubscriptionBuiltinTopicData *data);
    void (*before_local_reader_deleted)(HUVA_Discovery_EndpointPlugin *self, DISCEdpRegistration *handle,
                                        const DDS_GUID_t *guid);
    void (*delete_plugin)(HUVA_Discovery_EndpointPlugin *self);
};

/* What a loaded library's create function looks like: the plug-in's own properties in, the plug-in out. */
typedef HUVA_Discovery_ParticipantPlugin *(*HUVA_Discovery_ParticipantPluginCreateFunction)(
    const DDS_PropertyQosPolicy *properties);
typedef HUVA_Discovery_EndpointPlugin *(*HUVA_Discovery_EndpointPluginCreateFunction)(
    const DDS_PropertyQosPolicy *properties);

/*
 * Registers the plug-in with the participant's plug-in manager and tells it
 * its handle. 0, 1 when the manager refuses it (full, disabled), 3 without
 * participant or plug-in.
 */
DDS_ReturnCode_t HUVA_Discovery_Support_register_participant_plugin(DDS_DomainParticipant *disabled_participant,
                                                                    HUVA_Discovery_ParticipantPlugin *discovery_plugin);
DDS_ReturnCode_t HUVA_Discovery_Support_register_endpoint_plugin(DDS_DomainParticipant *disabled_participant,
                                                                 HUVA_Discovery_EndpointPlugin *discovery_plugin);
/* The same, also handing back the manager's registration (null unless 0 is returned). */
DDS_ReturnCode_t HUVA_Discovery_Support_register_participant_pluginI(DDS_DomainParticipant *disabled_participant,
                                                                     HUVA_Discovery_ParticipantPlugin *discovery_plugin,
                                                                     DISCPdpRegistration **registration);
DDS_ReturnCode_t HUVA_Discovery_Support_register_endpoint_pluginI(DDS_DomainParticipant *disabled_participant,
                                                                  HUVA_Discovery_EndpointPlugin *discovery_plugin,
                                                                  DISCEdpRegistration **registration);
/*
 * Makes the registration forget its plug-in: every forwarder then returns
 * without a call (false where it answers). Called before the plug-in is
 * deleted, since the manager keeps the registration as long as it lives.
 */
void HUVA_Discovery_Support_forget_participant_pluginI(DISCPdpRegistration *registration);
void HUVA_Discovery_Support_forget_endpoint_pluginI(DISCEdpRegistration *registration);

/* The forwarder tables handed to the manager, shared by every participant. */
extern const DISCPdpListener HUVA_Discovery_g_participantPluginForwarders;
extern const DISCEdpListener HUVA_Discovery_g_endpointPluginForwarders;

#endif
