#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/FlowController.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantPresentation.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/infrastructure/ProductVersion.h"
#include "dds/qos/DomainParticipantQos.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static const char DDS_PRESENTATION_MAX_ANNOUNCED_LOCATORS[] = "dds.domain_participant.max_announced_locator_list_size";
static const char DDS_PRESENTATION_ASYNC_DESTRUCTION_TIMEOUT[] =
    "dds.domain_participant.asynchronous_publisher_thread_destruction_timeout";
static const char DDS_PRESENTATION_ALIGNMENT_ENFORCEMENT[] = "dds.participant.use_45d_compatible_alignment_enforcement";

static DDS_Property_t *DDS_DomainParticipantPresentation_lookupI(const DDS_DomainParticipantQos *qos, const char *name)
{
    return DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&qos->property), name);
}

void DDS_DomainParticipantPresentation_placeRecordI(PRESUserObjectSettings *settings,
                                                    const DDS_UserObjectSettings_t &user, size_t recordSize)
{
    const int32_t alignment = user.alignment > 0 ? user.alignment : 8;
    const size_t rounded = (recordSize + (size_t)alignment - 1) / (size_t)alignment * (size_t)alignment;
    /*
     * Summed in 64 bits: any size up to the 32-bit limit is a consistent QoS, and the 32-bit sum with the record would
     * wrap. A storage that does not fit is refused with -1, as the QoS conversion refuses it: the presentation layer
     * then gives the entity no user object and its creation fails.
     */
    const int64_t total = (int64_t)rounded + (user.size > 0 ? user.size : 0);
    settings->size = total > INT32_MAX ? -1 : (int32_t)total;
    settings->alignment = alignment;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_translate_qos(const DDS_DomainParticipantQos *qos,
                                                                 const MIGRtpsGuid *guid, REDAWorker *worker,
                                                                 PRESParticipantProperty *property,
                                                                 DDS_DomainParticipantPresentation *self)
{
    if (self->presentationParticipant != nullptr) {
        PRESParticipant_getProperty(self->presentationParticipant, property, worker);
    }
    DDS_DomainParticipantQos_to_presentation_qosI(qos, property);
    property->qos.rtpsHostId = guid->prefix.hostId;
    property->qos.rtpsAppId = guid->prefix.appId;
    property->qos.rtpsInstanceId = guid->prefix.instanceId;
    DDS_DomainParticipantPresentation_placeRecordI(
        &property->qos.participantUserObject, qos->user_object.participant_user_object, sizeof(DDS_DomainParticipant));
    DDS_DomainParticipantPresentation_placeRecordI(&property->qos.flowControllerUserObject,
                                                   qos->user_object.flow_controller_user_object,
                                                   sizeof(DDS_FlowController));
    DDS_DomainParticipantPresentation_placeRecordI(&property->qos.topicUserObject, qos->user_object.topic_user_object,
                                                   sizeof(DDS_Topic));
    DDS_DomainParticipantPresentation_placeRecordI(&property->qos.contentFilteredTopicUserObject,
                                                   qos->user_object.content_filtered_topic_user_object,
                                                   sizeof(DDS_ContentFilteredTopic));
    DDS_Property_t *timeout =
        DDS_DomainParticipantPresentation_lookupI(qos, DDS_PRESENTATION_ASYNC_DESTRUCTION_TIMEOUT);
    if (timeout != nullptr && timeout->value != nullptr) {
        char *end = nullptr;
        errno = 0;
        const long value = strtol(timeout->value, &end, 0);
        if (end == timeout->value || errno != 0 || value < 0 || value > 60) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INCONSISTENT_PROPERTY_sss, "Domain Participant",
                    DDS_PRESENTATION_ASYNC_DESTRUCTION_TIMEOUT, "expected integer within [0-60] range");
            DDS_PropertySeq_free_presentation_sequenceI(&property->qos.property);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

/*
 * 0 to 16, else logged and -1. Text without digits is refused as a negative value is: read as 0 it would leave the
 * participant no locator to use, and its enable would fail with logs that blame its transports instead.
 */
static DDS_Long DDS_DomainParticipantPresentation_readMaxAnnouncedI(const DDS_DomainParticipantQos *qos)
{
    DDS_Property_t *property = DDS_DomainParticipantPresentation_lookupI(qos, DDS_PRESENTATION_MAX_ANNOUNCED_LOCATORS);
    if (property == nullptr || property->value == nullptr) {
        return DDS_PARTICIPANT_ANNOUNCED_LOCATORS_MAX;
    }
    char *end = nullptr;
    const long value = strtol(property->value, &end, 10);
    if (value < 0 || end == property->value) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_PROPERTY_NOT_VALID_ss,
                "DDS_DomainParticipantPresentation_initialize", DDS_PRESENTATION_MAX_ANNOUNCED_LOCATORS);
        return -1;
    }
    if (value > DDS_PARTICIPANT_ANNOUNCED_LOCATORS_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_PROPERTY_TOO_LARGE_ssd,
                "DDS_DomainParticipantPresentation_initialize", DDS_PRESENTATION_MAX_ANNOUNCED_LOCATORS,
                DDS_PARTICIPANT_ANNOUNCED_LOCATORS_MAX);
        return -1;
    }
    return (DDS_Long)value;
}

/*
 * What discovery announces of a secure participant: its attribute bits,
 * unless their propagation is switched off. False (logged) for a setting
 * that is no boolean.
 */
static bool DDS_DomainParticipantPresentation_set_security_propertyI(
    PRESParticipantProperty *property, const DDS_DomainParticipantQos *qos, const PRESSecurityPluginInterface *security,
    const DDS_TrustLocalParticipantOverheads *overheads)
{
    static const char kPropagation[] = "dds.participant.discovery_config.disable_participant_security_info_propagation";
    property->securityEnabled = 1;
    if (overheads != nullptr) {
        property->submessageProtectionOverheadSet = 1;
        property->submessageProtectionOverhead = overheads->submessage;
        if ((security->participantSecurityAttributesMask & PRES_PARTICIPANT_SECURITY_RTPS_PROTECTED) != 0) {
            property->messageProtectionOverheadSet = 1;
            property->messageProtectionOverhead = overheads->rtps_message;
        }
    }
    DDS_Property_t *propagation = DDS_DomainParticipantPresentation_lookupI(qos, kPropagation);
    QELBool disabled = QEL_FALSE;
    if (propagation != nullptr && !REDAString_parseBoolean(propagation->value, &disabled)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s, kPropagation);
        return false;
    }
    if (!disabled) {
        property->securityWords[0] = security->participantSecurityAttributesMask;
        property->securityWords[1] = security->pluginParticipantAttributes;
    }
    return true;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_initialize(
    DDS_DomainParticipantPresentation *self, DDS_DomainParticipantFactory *factory, DDS_Long domainId,
    const DDS_DomainParticipantQos *qos, const MIGRtpsGuid *guid, DDS_Long participantId, DDS_Boolean idExplicit,
    const void *listener, DDS_UnsignedLong mask, void *database, REDAExclusiveArea *tableEA,
    REDAExclusiveArea *recordEA, QELClock *internalClock, QELClock *externalClock, QELNetioConfigurator *configurator,
    REDAWorkerFactory *workerFactory, const PRESSecurityPluginInterface *security,
    DDS_TrustLocalParticipantTokens *tokens, const DDS_TrustLocalParticipantOverheads *overheads, REDAWorker *worker)
{
    (void)factory;
    memset(self, 0, sizeof(*self));
    self->domainId = domainId;
    self->participantId = participantId;
    self->participantIdExplicit = idExplicit;
    self->configurator = configurator;
    self->maxAnnouncedLocatorListSize = DDS_PARTICIPANT_ANNOUNCED_LOCATORS_MAX;
    DDS_DiscoveryQosPolicy_initialize(&self->discovery);
    DDS_DomainParticipantPresentation_reset_entryportsI(self);
    const DDS_Long maxAnnounced = DDS_DomainParticipantPresentation_readMaxAnnouncedI(qos);
    if (maxAnnounced < 0) {
        DDS_DomainParticipantPresentation_finalize(self, worker);
        return DDS_RETCODE_ERROR;
    }
    self->maxAnnouncedLocatorListSize = maxAnnounced;
    const DDS_Duration_t &lease = qos->discovery_config.locator_reachability_lease_duration;
    self->locatorPingDisabled = lease.sec == DDS_DURATION_INFINITE_SEC || lease.nanosec == DDS_DURATION_INFINITE_NSEC
                                    ? DDS_BOOLEAN_TRUE
                                    : DDS_BOOLEAN_FALSE;
    PRESParticipantProperty *property = nullptr;
    if (QELOsapiHeap_allocateStructure(&property, PRESParticipantProperty) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant property");
        DDS_DomainParticipantPresentation_finalize(self, worker);
        return DDS_RETCODE_ERROR;
    }
    PRESParticipantProperty_getDefault(property);
    /* Announced to every peer: a remote of ours reads its fragment numbering and other conventions from it. */
    const DDS_ProductVersion_t version = DDS_ProductVersion_get_current();
    property->productVersion = (uint32_t)version.major << 24 | (uint32_t)version.minor << 16 |
                               (uint32_t)version.release << 8 | (uint32_t)version.revision;
    DDS_ReturnCode_t result = DDS_DomainParticipantPresentation_translate_qos(qos, guid, worker, property, self);
    if (result == DDS_RETCODE_OK) {
        /* Announced, so that a peer knows how long our pings keep its locators reachable for us. */
        DDS_Duration_to_ntp_time(&lease, &property->reachabilityLeaseDuration);
        DDS_Property_t *alignment =
            DDS_DomainParticipantPresentation_lookupI(qos, DDS_PRESENTATION_ALIGNMENT_ENFORCEMENT);
        QELBool enforce = QEL_FALSE;
        if (alignment != nullptr && !REDAString_parseBoolean(alignment->value, &enforce)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s, DDS_PRESENTATION_ALIGNMENT_ENFORCEMENT);
            result = DDS_RETCODE_ERROR;
        }
        const bool secure = PRESSecurityPluginInterface_isEnabled(security) && tokens != nullptr;
        if (result == DDS_RETCODE_OK && secure &&
            !DDS_DomainParticipantPresentation_set_security_propertyI(property, qos, security, overheads)) {
            result = DDS_RETCODE_ERROR;
        }
        if (result == DDS_RETCODE_OK) {
            if (secure) {
                property->identityToken = tokens->identity_token;
                property->permissionsToken = tokens->permissions_token;
                memset(tokens, 0, sizeof(*tokens));
            }
            self->presentationParticipant = PRESParticipant_new(
                guid, configurator, workerFactory, database, internalClock, externalClock, tableEA, recordEA, nullptr,
                nullptr, property, listener, DDS_StatusMask_to_presentation_maskI(mask), secure ? security : nullptr,
                nullptr, nullptr, nullptr, worker);
            if (self->presentationParticipant == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant core");
                result = DDS_RETCODE_ERROR;
            }
        }
        DDS_PropertySeq_free_presentation_sequenceI(&property->qos.property);
    }
    if (result == DDS_RETCODE_OK && DDS_DomainParticipantPresentation_cache_irreversible_qos(qos, self) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "QoS");
        /*
         * Shut down as the participant's unwinding does: an engine not woken first refuses to stop, and its tables
         * would then keep the database from being deleted.
         */
        (void)PRESParticipant_preShutdown(self->presentationParticipant, worker);
        DDS_DomainParticipantPresentation_wakeup(self, worker);
        DDS_DomainParticipantPresentation_prefinalize(self, worker);
        result = DDS_RETCODE_ERROR;
    }
    QELOsapiHeap_freeStructure(property);
    if (result != DDS_RETCODE_OK) {
        DDS_DomainParticipantPresentation_finalize(self, worker);
    }
    return result;
}
