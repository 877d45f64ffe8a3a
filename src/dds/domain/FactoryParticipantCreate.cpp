#include <stdint.h>
#include <strings.h>

#include "advlog/AdvLogger.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Listener.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

const char DDS_FACTORY_INTERNAL_PLUGIN_CONTEXT_PROPERTY[] = "com.qel.serv.internal_plugin_context";
const char DDS_FACTORY_LOAD_PLUGIN_PROPERTY[] = "com.qel.serv.load_plugin";
const char DDS_FACTORY_AUTO_REGISTER_PROPERTY[] = "dds.builtin_type.auto_register";

/* The factory's "Participant" entry of the calling thread's activity context, left on every return. */
class DDS_FactoryParticipantActivity {
public:
    explicit DDS_FactoryParticipantActivity(REDAWorker *worker) : worker_(worker)
    {
        ADVLOGContext_enter(worker_, &DDS_FACTORY_LOG_CONTEXT_PARTICIPANT, 0, nullptr);
    }
    ~DDS_FactoryParticipantActivity() { ADVLOGContext_leave(worker_, &DDS_FACTORY_LOG_CONTEXT_PARTICIPANT); }
    DDS_FactoryParticipantActivity(const DDS_FactoryParticipantActivity &) = delete;
    DDS_FactoryParticipantActivity &operator=(const DDS_FactoryParticipantActivity &) = delete;

private:
    REDAWorker *worker_;
};

/* The property's value, or null when the QoS has none. */
const char *DDS_FactoryParticipant_propertyValueI(const DDS_DomainParticipantQos *qos, const char *name)
{
    DDS_Property_t *property =
        DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&qos->property), name);
    return property != nullptr ? (property->value != nullptr ? property->value : "") : nullptr;
}

bool DDS_FactoryParticipant_autoRegisterOffI(const DDS_DomainParticipantQos *qos)
{
    const char *value = DDS_FactoryParticipant_propertyValueI(qos, DDS_FACTORY_AUTO_REGISTER_PROPERTY);
    return value != nullptr &&
           (strcasecmp(value, "0") == 0 || strcasecmp(value, "false") == 0 || strcasecmp(value, "no") == 0);
}

/*
 * The caller's QoS loses the internal plug-in context even when creation
 * fails later. A QoS without it is not written, so a constant default
 * passes untouched.
 */
bool DDS_FactoryParticipant_removeInternalContextI(const DDS_DomainParticipantQos *qos)
{
    if (DDS_FactoryParticipant_propertyValueI(qos, DDS_FACTORY_INTERNAL_PLUGIN_CONTEXT_PROPERTY) == nullptr) {
        return true;
    }
    const DDS_ReturnCode_t result = DDS_PropertyQosPolicyHelper_remove_property(
        &const_cast<DDS_DomainParticipantQos *>(qos)->property, DDS_FACTORY_INTERNAL_PLUGIN_CONTEXT_PROPERTY);
    return result == DDS_RETCODE_OK || result == DDS_RETCODE_PRECONDITION_NOT_MET;
}

/* Signed division, as the ports make it: the gains are positive once the QoS is consistent. */
bool DDS_FactoryParticipant_domainIdFitsI(const DDS_DomainParticipantQos *qos, DDS_Long domainId)
{
    const DDS_RtpsWellKnownPorts_t &ports = qos->wire_protocol.rtps_well_known_ports;
    /*
     * Every port of the domain lies at or above its base (the offsets are not negative once the QoS is consistent):
     * a base past the last port number leaves the domain no port at all, and the ports' 32-bit arithmetic further
     * down would overflow, or wrap into the ports of another domain, for the largest such ids.
     */
    const int64_t base = (int64_t)ports.port_base + (int64_t)ports.domain_id_gain * domainId;
    if (base < 0 || base > 65535) {
        return false;
    }
    return ports.domain_id_gain > ports.participant_id_gain ||
           domainId < ports.participant_id_gain / ports.domain_id_gain;
}

/* One builtin topic made disabled, kept in the participant's builtin record. */
bool DDS_FactoryParticipant_builtinTopicI(DDS_DomainParticipant *participant, const char *topicName)
{
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    return DDS_DomainParticipant_create_builtin_topic_disabledI(participant, &needEnable, topicName) != nullptr;
}

/* What the factory registers in a new participant; the name of the failed step, or null. */
const char *DDS_FactoryParticipant_registerBuiltinsI(DDS_DomainParticipantFactory *self,
                                                     DDS_DomainParticipant *participant,
                                                     const DDS_DomainParticipantQos *qos, DDS_Boolean registerBuiltins,
                                                     DDS_Boolean registerFilters)
{
    if (DDS_Builtin_register_typesI(participant, registerBuiltins) != DDS_RETCODE_OK) {
        return "register builtin types";
    }
    if (DDS_FactoryParticipant_propertyValueI(qos, DDS_FACTORY_LOAD_PLUGIN_PROPERTY) != nullptr) {
        if (!DDS_FactoryParticipant_builtinTopicI(participant, "DCPSParticipantStatelessMessage")) {
            return "participant stateless message topic";
        }
        if (!DDS_FactoryParticipant_builtinTopicI(participant, "DCPSParticipantVolatileMessageSecure")) {
            return "participant volatile message secure topic";
        }
    }
    if (registerBuiltins) {
        static const struct {
            const char *topicName;
            const char *what;
        } serviceRequestTopics[] = {
            {"PRESServiceRequest", "internal service request topic"},
            {"PRESServiceRequestSecure", "internal secure service request topic"},
            {"DDSServiceRequest", "service request topic"},
        };
        for (const auto &topic : serviceRequestTopics) {
            if (!DDS_FactoryParticipant_builtinTopicI(participant, topic.topicName)) {
                return topic.what;
            }
        }
        if (!DDS_FactoryParticipant_autoRegisterOffI(qos) &&
            DDS_BuiltinTypes_register_typesI(participant) != DDS_RETCODE_OK) {
            return "register predef types";
        }
        __atomic_store_n(&DDS_DomainParticipantFactory_get_participant_shared_recordI(self)->predefinedTypesDone, 1,
                         __ATOMIC_RELAXED);
    }
    if (registerFilters) {
        for (int i = 0; i < DDS_DOMAIN_PARTICIPANT_BUILTIN_FILTER_COUNT; ++i) {
            const DDS_Long result = i == 0   ? DDS_DomainParticipant_register_sql_filterI(participant, qos)
                                    : i == 1 ? DDS_DomainParticipant_register_stringmatch_filterI(participant)
                                             : DDS_DomainParticipant_register_priority_filterI(participant);
            if (result != 0) {
                static const char *const failures[DDS_DOMAIN_PARTICIPANT_BUILTIN_FILTER_COUNT] = {
                    "register sql filter", "register stringmatch filter", "register priority filter"};
                return failures[i];
            }
            /* Marked as each registers, so that the deletion after a later failure unregisters it. */
            participant->builtinFilterRegistered[i] = DDS_BOOLEAN_TRUE;
        }
    }
    return nullptr;
}

/* The checks and the build itself; the new participant, counted, or null with nothing left behind. */
DDS_DomainParticipant *DDS_FactoryParticipant_buildI(DDS_DomainParticipantFactory *self, DDS_Long domainId,
                                                     const DDS_DomainParticipantQos *qos,
                                                     const DDS_DomainParticipantListener *listener, DDS_StatusMask mask,
                                                     REDAWorker *worker)
{
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(globals, nullptr, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return nullptr;
    }
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        return nullptr;
    }
    if (!DDS_DomainParticipantQos_is_consistentI(qos, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_INCONSISTENT_QOS);
        return nullptr;
    }
    if (!DDS_FactoryParticipant_removeInternalContextI(qos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "remove internal property");
        return nullptr;
    }
    if (!DDS_FactoryParticipant_domainIdFitsI(qos, domainId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "domainId");
        return nullptr;
    }
    /* The entity-lifecycle listener's slots are never set in this program: nothing to call around the build. */
    DDS_DomainParticipant *participant = DDS_DomainParticipant_createI(self, domainId, qos, listener, mask, globals,
                                                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    if (participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, "participant");
        return nullptr;
    }
    DDS_DomainParticipant_keep_listenerI(participant, listener, mask);
    /* Any thread may create and delete participants, and none holds the factory mutex here. */
    __atomic_add_fetch(&self->participantCount, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&DDS_DomainParticipantFactory_get_participant_shared_recordI(self)->participantCreated, 1,
                     __ATOMIC_RELAXED);
    return participant;
}

} // namespace

/* The deletion itself, for a participant known to be the factory's (or one its creation is unwinding). */
static DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participantI(DDS_DomainParticipantFactory *self,
                                                                         DDS_DomainParticipant *participant);

DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_disabledI(
    DDS_DomainParticipantFactory *self, DDS_Boolean *autoenable, DDS_Long domainId, const DDS_DomainParticipantQos *qos,
    const DDS_DomainParticipantListener *listener, DDS_StatusMask mask, DDS_Boolean registerBuiltins,
    DDS_Boolean registerFilters)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return nullptr;
    }
    if (!DDS_DomainParticipant_check_listener_maskI(listener, mask, DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "listener");
        return nullptr;
    }
    DDS_Boolean existed = DDS_BOOLEAN_FALSE;
    if (DDS_DomainParticipantFactory_get_worker_factoryI(self, &existed) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "worker factory");
        return nullptr;
    }
    REDAWorker *worker = DDS_DomainParticipantFactory_get_workerI(self);
    if (worker == nullptr) {
        return nullptr;
    }
    DDS_FactoryParticipantActivity activity(worker);
    DDS_DomainParticipantQos defaultQos;
    const bool useDefault = qos == DDS_PARTICIPANT_QOS_DEFAULT;
    if (useDefault) {
        DDS_DomainParticipantQos_initialize(&defaultQos);
        if (DDS_DomainParticipantFactory_get_default_participant_qos(self, &defaultQos) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "default participant qos");
            DDS_DomainParticipantQos_finalize(&defaultQos);
            return nullptr;
        }
        qos = &defaultQos;
    }
    DDS_DomainParticipant *participant = DDS_FactoryParticipant_buildI(self, domainId, qos, listener, mask, worker);
    if (participant != nullptr) {
        if (autoenable != nullptr) {
            *autoenable = self->qos.entity_factory.autoenable_created_entities;
        }
        const char *failed =
            DDS_FactoryParticipant_registerBuiltinsI(self, participant, qos, registerBuiltins, registerFilters);
        if (failed == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_FACTORY_LOG_CREATED_PARTICIPANT_dd, (int)domainId,
                    (int)qos->wire_protocol.participant_id);
            if (!DDS_DomainParticipantFactory_add_participant_nodeI(self, participant, domainId)) {
                failed = "participant list";
            } else if (DDS_DomainParticipant_enable_monitoringI(participant) != DDS_RETCODE_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "monitoring");
                failed = "monitoring";
            }
        }
        if (failed != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_CREATE_FAILURE_s, failed);
            /* Not listed yet when the list or an earlier step failed: deleted without the list's look. */
            (void)DDS_DomainParticipantFactory_delete_participantI(self, participant);
            participant = nullptr;
        }
    }
    if (useDefault) {
        DDS_DomainParticipantQos_finalize(&defaultQos);
    }
    return participant;
}

DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory *self,
                                                                       DDS_Long domainId,
                                                                       const DDS_DomainParticipantQos *qos,
                                                                       const DDS_DomainParticipantListener *listener,
                                                                       DDS_StatusMask mask)
{
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
        self, &autoenable, domainId, qos, listener, mask, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE);
    if (participant == nullptr || !autoenable) {
        return participant;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    DDS_DomainParticipant_enter_contextI(participant, worker);
    const DDS_ReturnCode_t result = DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant));
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_AUTO_ENABLE_FAILURE);
    }
    DDS_DomainParticipant_leave_contextI(participant, worker);
    if (result != DDS_RETCODE_OK) {
        (void)DDS_DomainParticipantFactory_delete_participant(self, participant);
        return nullptr;
    }
    return participant;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory *self,
                                                                 DDS_DomainParticipant *participant)
{
    if (participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    /*
     * Held before the participant is read: a second deletion, after the first or beside it on another thread, would
     * read the record the first one frees.
     */
    if (self != nullptr && !DDS_DomainParticipantFactory_claim_deletionI(self, participant)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "participant");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_delete_participantI(self, participant);
    /* A refused or failed deletion leaves the participant in place, to be deleted again. */
    if (self != nullptr && result != DDS_RETCODE_OK) {
        DDS_DomainParticipantFactory_release_deletionI(self, participant);
    }
    return result;
}

static DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participantI(DDS_DomainParticipantFactory *self,
                                                                         DDS_DomainParticipant *participant)
{
    if (participant == nullptr) {
        return DDS_RETCODE_OK;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    /* Read before destruction frees the record they live in. */
    const DDS_Long domainId = participant->domainId;
    const DDS_Long participantIndex = participant->participantIndex;
    DDS_DomainParticipant_enter_contextI(participant, worker);
    DDS_ReturnCode_t result;
    bool deleted = false;
    {
        DDS_FactoryParticipantActivity activity(worker);
        result = DDS_DomainParticipantFactory_get_delete_participant_permissionI(self, participant);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "participant");
        } else {
            result = DDS_DomainParticipant_destroyI(participant, self);
            if (result != DDS_RETCODE_OK) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "participant");
            } else {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_FACTORY_LOG_DELETED_PARTICIPANT_dd, (int)domainId,
                        (int)participantIndex);
                deleted = true;
            }
        }
    }
    /* Pops the domain entry by its record alone: the participant may be gone. */
    DDS_DomainParticipant_leave_contextI(participant, worker);
    /*
     * Counted until the worker is no longer used: the factory may be let go once the count is nought, and its
     * globals with the worker.
     */
    if (deleted) {
        __atomic_sub_fetch(&self->participantCount, 1, __ATOMIC_RELEASE);
    }
    return result;
}
