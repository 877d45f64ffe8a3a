#include <string.h>

#include "dds/domain/ParticipantDiscoveryPart.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "disc/simple/PluginManager.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static const char DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_PROPERTY[] = "dds.domain_participant.domain_tag";

/*
 * The announcement destinations are asserted when the participant is enabled,
 * from the initial peers: the plug-in starts without any.
 */
static DISCSimpleParticipantDiscoveryPlugin *
DDS_ParticipantDiscovery_newSpdp(PRESParticipant *participant, REDAExclusiveArea *readerGroupEA,
                                 REDAExclusiveArea *writerGroupEA,
                                 const DISCSimpleParticipantDiscoveryPluginProperty *property, DDS_Long paClientEnabled,
                                 DISCPluginManager *manager, REDAWorker *worker)
{
    return DISCSimpleParticipantDiscoveryPlugin_new(participant, nullptr, 0, readerGroupEA, writerGroupEA, property,
                                                    paClientEnabled ? QEL_TRUE : QEL_FALSE, manager, worker);
}

/*
 * The plug-ins enable their endpoints when the plug-in manager hears that the
 * presentation participant was enabled, and tear them down when it hears of
 * its deletion: nothing is left for the participant to do at those points.
 */
static QELBool DDS_ParticipantDiscovery_spdpSucceed(DISCSimpleParticipantDiscoveryPlugin *, REDAWorker *)
{
    return QEL_TRUE;
}

static QELBool DDS_ParticipantDiscovery_sedpSucceed(DISCSimpleEndpointDiscoveryPlugin *, REDAWorker *)
{
    return QEL_TRUE;
}

DDS_ParticipantDiscoveryPluginOperations DDS_ParticipantDiscovery_g_pluginOperations = {
    DDS_ParticipantDiscovery_newSpdp,
    DDS_ParticipantDiscovery_spdpSucceed,
    DDS_ParticipantDiscovery_spdpSucceed,
    DISCSimpleParticipantDiscoveryPlugin_delete,
    DISCSimpleParticipantDiscoveryPlugin_assertDestinations,
    DISCSimpleParticipantDiscoveryPlugin_assertDomainBroadcastDestination,
    DISCSimpleEndpointDiscoveryPlugin_new,
    DDS_ParticipantDiscovery_sedpSucceed,
    DDS_ParticipantDiscovery_sedpSucceed,
    DISCSimpleEndpointDiscoveryPlugin_delete,
};

static DDS_Boolean DDS_DomainParticipantDiscovery_wantsSpdpI(const DDS_DomainParticipantDiscovery *self)
{
    return self->spdpEnabled || self->paClientEnabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static DDS_Boolean DDS_DomainParticipantDiscovery_wantsSedpI(const DDS_DomainParticipantDiscovery *self)
{
    return self->sedpEnabled || self->paClientEnabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* Every plug-in wanted, nothing made yet. */
static void DDS_DomainParticipantDiscovery_defaultImageI(DDS_DomainParticipantDiscovery *self)
{
    memset((void *)self, 0, sizeof(*self));
    self->spdpEnabled = 1;
    self->sedpEnabled = 1;
    self->paClientEnabled = 1;
}

static void DDS_DomainParticipantDiscovery_applyMaskI(DDS_DomainParticipantDiscovery *self, DDS_UnsignedLong mask)
{
    const struct {
        DDS_UnsignedLong bit;
        DDS_Long DDS_DomainParticipantDiscovery::*enabled;
        const char *name;
    } plugins[] = {
        {DDS_DISCOVERY_BUILTIN_SPDP, &DDS_DomainParticipantDiscovery::spdpEnabled,
         "Simple Participant Discovery Protocol"},
        {DDS_DISCOVERY_BUILTIN_SEDP, &DDS_DomainParticipantDiscovery::sedpEnabled,
         "Simple Endpoint Discovery Protocol"},
        {DDS_DISCOVERY_BUILTIN_PA_CLIENT, &DDS_DomainParticipantDiscovery::paClientEnabled, "PA Client"},
    };
    for (const auto &plugin : plugins) {
        if ((mask & plugin.bit) == 0) {
            self->*plugin.enabled = 0;
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_BUILTIN_DISCOVERY_DISABLED_s, plugin.name);
        }
    }
}

/* What no policy sets: the pools of cookie records and of the entities each cookie holds. */
static void DDS_DomainParticipantDiscovery_managerDefaultsI(DISCPluginManagerProperty *property)
{
    memset((void *)property, 0, sizeof(*property));
    property->desiredEndpointRedundancy = -1;
    property->reservedDiscoveryLength = 256;
    property->cookieEntityAllocation = {128, -1, -1};
    property->remoteParticipants = {{16, -1, -1}, -1};
    property->remoteWriters = {{64, -1, -1}, -1};
    property->remoteReaders = {{64, -1, -1}, -1};
    property->cookies = {{16, -1, -1}, -1};
}

static DDS_Boolean
DDS_DomainParticipantDiscovery_createManagerI(DDS_DomainParticipantDiscovery *self, const DDS_DomainParticipantQos *qos,
                                              const MIGRtpsGuid &guid, PRESParticipant *presentationParticipant,
                                              REDAExclusiveArea *managerEA, REDADatabase *database, REDAWorker *worker)
{
    DISCPluginManagerProperty property;
    DDS_DomainParticipantDiscovery_managerDefaultsI(&property);
    property.guidPrefix = guid.prefix;
    property.domainId = self->domainId;
    DDS_Property_t *tag = DDS_PropertyQosPolicyHelper_lookup_property(
        const_cast<DDS_PropertyQosPolicy *>(&qos->property), DDS_DOMAIN_PARTICIPANT_DOMAIN_TAG_PROPERTY);
    if (tag != nullptr && tag->value != nullptr && tag->value[0] != '\0') {
        property.domainTag = tag->value;
    }
    property.checkDomain = qos->discovery_config.ignore_default_domain_announcements ? 1 : 0;
    DDS_DomainParticipantQos_to_discovery_property(qos, &property);
    self->pluginManager = DISCPluginManager_new(presentationParticipant, database, managerEA, &property, worker);
    if (self->pluginManager == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "plug-in manager");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_createSPDP(DDS_DomainParticipantDiscovery *self,
                                                           PRESParticipant *presentationParticipant, REDAWorker *worker)
{
    /* Without participant discovery of its own, the plug-in only serves the "PA Client". */
    self->spdpProperty.paOnlyMode = !self->spdpEnabled && self->paClientEnabled ? 1 : 0;
    self->spdpPlugin = DDS_ParticipantDiscovery_g_pluginOperations.spdpNew(
        presentationParticipant, self->readerGroupEA, self->writerGroupEA, &self->spdpProperty, self->paClientEnabled,
        self->pluginManager, worker);
    if (self->spdpPlugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "SPDP initialize");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_initialize(
    DDS_DomainParticipantDiscovery *self, DDS_Long domainId, DDS_DomainParticipant *participant,
    const DDS_DomainParticipantQos *qos, PRESParticipant *presentationParticipant, DDS_Long serviceId,
    REDAExclusiveArea *readerGroupEA, REDAExclusiveArea *writerGroupEA, REDAExclusiveArea *managerEA,
    REDAExclusiveArea *recordEA, REDADatabase *database, REDAWorker *worker)
{
    (void)recordEA;
    DDS_DomainParticipantDiscovery_defaultImageI(self);
    DDS_DomainParticipantDiscovery_applyMaskI(self, qos->discovery_config.builtin_discovery_plugins);
    self->readerGroupEA = readerGroupEA;
    self->writerGroupEA = writerGroupEA;
    self->domainId = domainId;
    self->isShutDown = 0;
    DDS_DiscoveryConfigQosPolicy_initialize(&self->discoveryConfig);
    MIGRtpsGuid guid;
    PRESParticipant_getGuid(presentationParticipant, &guid);

    bool ok = true;
    if (DDS_DiscoveryConfigQosPolicy_copy(&self->discoveryConfig, &qos->discovery_config) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "DiscoveryConfigQosPolicy_copy");
        ok = false;
    }
    ok = ok && DDS_DomainParticipantDiscovery_createManagerI(self, qos, guid, presentationParticipant, managerEA,
                                                             database, worker);
    if (ok && DDS_DomainParticipantDiscovery_wantsSpdpI(self)) {
        self->spdpProperty.guidPrefix = guid.prefix;
        self->spdpProperty.serviceClassId = serviceId;
        /*
         * The participant reader reassembles fragments only when "dds.participant.discovery_config.
         * enable_fragmentation" asks for it; the conversion then carries its limits.
         */
        self->spdpProperty.participantReader.fragmentation.disableFragmentationSupport = 1;
        /*
         * A participant answers one it discovers with its announcement, unless its property says otherwise: a
         * participant that joins after this one's initial announcements would otherwise learn of it only at its next
         * periodic announcement, up to the assert period (30 s by default) later.
         */
        self->spdpProperty.sendParticipantAnnouncementOnDiscovery = 1;
        if (DDS_DomainParticipantQos_to_simple_participant_discovery_property(qos, &self->spdpProperty, participant) !=
            DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "discovery QoS to SPDP property");
            ok = false;
        } else if (DDS_DomainParticipantDiscovery_createSPDP(self, presentationParticipant, worker) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "simple participant discovery plugin");
            ok = false;
        }
    }
    if (ok && DDS_DomainParticipantDiscovery_wantsSedpI(self)) {
        /* Endpoint discovery speaks for the participant as a whole: the instance word stays its own. */
        self->sedpProperty.guidPrefix.hostId = guid.prefix.hostId;
        self->sedpProperty.guidPrefix.appId = guid.prefix.appId;
        self->sedpProperty.serviceClassId = serviceId;
        if (DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(qos, &self->sedpProperty, participant) !=
            DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "discovery QoS to SEDP property");
            ok = false;
        } else {
            self->sedpPlugin = DDS_ParticipantDiscovery_g_pluginOperations.sedpNew(
                presentationParticipant, readerGroupEA, writerGroupEA, &self->sedpProperty, self->pluginManager,
                worker);
            if (self->sedpPlugin == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "SEDP initialize");
                ok = false;
            }
        }
    }
    if (!ok) {
        DDS_DomainParticipantDiscovery_shutdownI(self, worker);
        DDS_DomainParticipantDiscovery_finalize(self, worker);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_shutdownI(DDS_DomainParticipantDiscovery *self, REDAWorker *worker)
{
    if (self == nullptr || self->isShutDown) {
        return DDS_RETCODE_OK;
    }
    self->isShutDown = 1;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->spdpPlugin != nullptr && DDS_DomainParticipantDiscovery_wantsSpdpI(self) &&
        !DDS_ParticipantDiscovery_g_pluginOperations.spdpShutdown(self->spdpPlugin, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "simple participant discovery plugin");
        result = DDS_RETCODE_ERROR;
    }
    if (self->sedpPlugin != nullptr && DDS_DomainParticipantDiscovery_wantsSedpI(self) &&
        !DDS_ParticipantDiscovery_g_pluginOperations.sedpShutdown(self->sedpPlugin, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "simple endpoint discovery plugin");
        result = DDS_RETCODE_ERROR;
    }
    if (self->pluginManager != nullptr && !DISCPluginManager_shutdown(self->pluginManager, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "plugin manager");
        result = DDS_RETCODE_ERROR;
    }
    return result;
}

void DDS_DomainParticipantDiscovery_finalize(DDS_DomainParticipantDiscovery *self, REDAWorker *worker)
{
    if (self == nullptr) {
        return;
    }
    /* A plug-in is deleted whether or not it is still wanted: a record that exists is owned here. */
    if (self->spdpPlugin != nullptr) {
        DDS_ParticipantDiscovery_g_pluginOperations.spdpDelete(self->spdpPlugin);
        self->spdpPlugin = nullptr;
    }
    if (self->sedpPlugin != nullptr) {
        DDS_ParticipantDiscovery_g_pluginOperations.sedpDelete(self->sedpPlugin);
        self->sedpPlugin = nullptr;
    }
    if (self->pluginManager != nullptr) {
        (void)DISCPluginManager_delete(self->pluginManager, worker);
        self->pluginManager = nullptr;
    }
    DDS_DiscoveryConfigQosPolicy_finalize(&self->discoveryConfig);
}

DDS_ReturnCode_t DDS_DomainParticipantDiscovery_get_qos(const DDS_DomainParticipantDiscovery *self,
                                                        DDS_DomainParticipantQos *qos)
{
    return DDS_DiscoveryConfigQosPolicy_copy(&qos->discovery_config, &self->discoveryConfig) != nullptr
               ? DDS_RETCODE_OK
               : DDS_RETCODE_ERROR;
}
