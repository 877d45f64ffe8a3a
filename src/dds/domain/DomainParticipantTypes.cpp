#include <string.h>

#include "dds/domain/BuiltinLogI.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMutexI.h"
#include "dds/domain/TopicLogI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* Presentation reasons that leave the type registered. */
static const int32_t DDS_PRESENTATION_REASON_OK = 0x20d1000;
static const int32_t DDS_PRESENTATION_REASON_ALREADY_EXISTS = 0x20d100b;

namespace {

DDS_DomainParticipantTypeRegistration *findRegistration(DDS_DomainParticipant *participant, const char *typeName)
{
    if (participant == nullptr || typeName == nullptr) {
        return nullptr;
    }
    for (DDS_Long i = 0; i < participant->registeredTypeCount; ++i) {
        if (strcmp(participant->registeredTypes[i].typeName, typeName) == 0) {
            return &participant->registeredTypes[i];
        }
    }
    return nullptr;
}

/* Whether a registration of the name is there, looked at under the participant's mutex. */
bool hasRegistration(DDS_DomainParticipant *participant, const char *typeName)
{
    return participant != nullptr && DDS_DomainParticipant_under_mutexI(participant, false, [&] {
               return findRegistration(participant, typeName) != nullptr;
           });
}

/* Releases what a registration attached to the participant, when it goes unused. */
void releaseRegistration(DDS_DomainParticipantTypeRegistration *made)
{
    if (made->plugin.on_participant_detached != nullptr) {
        made->plugin.on_participant_detached(made->participantData);
    }
    DDS_String_free(made->typeName);
    made->typeName = nullptr;
}

/*
 * Appends the registration made unless one of its name came first; false when the array cannot grow. Under the
 * participant's mutex, as every look at the array: another thread may be registering at once.
 */
bool appendRegistration(DDS_DomainParticipant *participant, DDS_DomainParticipantTypeRegistration *made, bool *appended)
{
    *appended = false;
    return DDS_DomainParticipant_under_mutexI(participant, false, [&] {
        if (findRegistration(participant, made->typeName) != nullptr) {
            return true;
        }
        DDS_DomainParticipantTypeRegistration *grown = participant->registeredTypes;
        if (QELOsapiHeap_reallocateArray(&grown, participant->registeredTypeCount + 1,
                                         DDS_DomainParticipantTypeRegistration) == nullptr) {
            return false;
        }
        participant->registeredTypes = grown;
        grown[participant->registeredTypeCount++] = *made;
        *appended = true;
        return true;
    });
}

} // namespace

DDS_Builtin *DDS_DomainParticipant_get_builtin_recordI(DDS_DomainParticipant *self)
{
    return &self->builtin;
}

DDS_DataReader *DDS_DomainParticipant_lookup_builtin_datareaderI(DDS_DomainParticipant *self, const char *topicName)
{
    return DDS_Builtin_lookup_datareaderI(&self->builtin, topicName);
}

DDS_DataWriter *DDS_DomainParticipant_lookup_builtin_datawriterI(DDS_DomainParticipant *self, const char *topicName,
                                                                 DDS_Boolean secure)
{
    return DDS_Builtin_lookup_datawriterI(&self->builtin, topicName, secure);
}

DDS_ReturnCode_t DDS_DomainParticipant_register_type(DDS_DomainParticipant *participant, const char *typeName,
                                                     PRESTypePlugin *typePlugin, void *registrationData)
{
    if (participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (typePlugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "type_plugin");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (typeName == nullptr || strlen(typeName) >= 256) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "type_name");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /*
     * Registering takes the participant's table area: a listener callback that may not take it is refused here, as
     * every other operation that takes it is, rather than left to invert the order of the areas it holds. A record
     * without the factory's globals runs no callback to check (the builtin types' registration on a bare record).
     */
    if (participant->globals != nullptr &&
        !DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr,
                                                   DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    if (hasRegistration(participant, typeName)) {
        return DDS_RETCODE_OK;
    }
    /*
     * Made aside and appended at the end, the participant's mutex held only then: the presentation participant's
     * registration below takes its table area, and a thread holding that area may look at the types meanwhile.
     */
    DDS_DomainParticipantTypeRegistration made;
    memset(&made, 0, sizeof(made));
    PRESTypePlugin_copy(&made.plugin, typePlugin);
    made.registrationData = registrationData;
    made.typeName = DDS_String_dup(typeName);
    if (made.typeName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "failed to register user type with participant");
        return DDS_RETCODE_ERROR;
    }
    if (made.plugin.on_participant_attached != nullptr) {
        made.participantData = made.plugin.on_participant_attached(
            registrationData, &participant->typePluginParticipantInfo, QEL_TRUE, nullptr, made.plugin.typeCode);
        if (made.participantData == nullptr) {
            DDS_String_free(made.typeName);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "failed to register user type with participant");
            return DDS_RETCODE_ERROR;
        }
    }
    /* Topics find their types in the presentation participant, which counts registrations per name. */
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = presentation != nullptr ? DDS_DomainParticipant_get_worker_per_threadI(participant) : nullptr;
    int32_t status = 0;
    if (worker != nullptr &&
        !PRESParticipant_registerType(presentation, &status, typePlugin, typeName, registrationData, worker) &&
        status != DDS_PRESENTATION_REASON_OK && status != DDS_PRESENTATION_REASON_ALREADY_EXISTS) {
        /* A refused type is not half registered: topics would find it here but not below. */
        releaseRegistration(&made);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "failed to register user type with participant");
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    /* One registered below and not here is refused by topic creation, which asks here first, and taken again. */
    bool appended = false;
    if (!appendRegistration(participant, &made, &appended)) {
        releaseRegistration(&made);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_BUILTIN_LOG_FAILURE_s, "failed to register user type with participant");
        return DDS_RETCODE_ERROR;
    }
    if (!appended) {
        /* Another thread registered the name meanwhile: its registration stands. */
        releaseRegistration(&made);
    }
    return DDS_RETCODE_OK;
}

PRESTypePlugin *DDS_DomainParticipant_lookup_type_pluginI(DDS_DomainParticipant *participant, const char *typeName)
{
    DDS_DomainParticipantTypeRegistration *entry = findRegistration(participant, typeName);
    return entry != nullptr ? &entry->plugin : nullptr;
}

DDS_Boolean DDS_DomainParticipant_is_type_registeredI(DDS_DomainParticipant *participant, const char *typeName)
{
    return hasRegistration(participant, typeName) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipant_finalizeI(void *worker, DDS_DomainParticipant *participant)
{
    (void)worker;
    if (participant == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    /* The monitoring library hears of the participant no more; the last participant naming it unloads it. */
    (void)DDS_DomainParticipantMonitoring_shutdownI(&participant->monitoring, participant);
    DDS_DomainParticipantMonitoring_finalizeI(&participant->monitoring);
    for (DDS_Long i = 0; i < participant->registeredTypeCount; ++i) {
        DDS_DomainParticipantTypeRegistration *entry = &participant->registeredTypes[i];
        if (entry->plugin.on_participant_detached != nullptr) {
            entry->plugin.on_participant_detached(entry->participantData);
        }
        DDS_String_free(entry->typeName);
    }
    if (participant->registeredTypes != nullptr) {
        QELOsapiHeap_freeArray(participant->registeredTypes);
    }
    participant->registeredTypes = nullptr;
    participant->registeredTypeCount = 0;
    DDS_TopicQos_finalize(&participant->defaultTopicQos);
    DDS_PublisherQos_finalize(&participant->defaultPublisherQos);
    DDS_SubscriberQos_finalize(&participant->defaultSubscriberQos);
    QELOsapiSemaphore_delete(participant->mutex);
    participant->mutex = nullptr;
    DDS_DataWriterQos_finalize(&participant->defaultDataWriterQos);
    DDS_DataReaderQos_finalize(&participant->defaultDataReaderQos);
    DDS_DomainParticipantQosProfileReference *profiles[] = {&participant->defaultTopicQosProfile,
                                                            &participant->defaultDataWriterQosProfile,
                                                            &participant->defaultDataReaderQosProfile};
    for (DDS_DomainParticipantQosProfileReference *profile : profiles) {
        DDS_String_free(profile->library_name);
        DDS_String_free(profile->profile_name);
        *profile = DDS_DomainParticipantQosProfileReference{nullptr, nullptr, DDS_BOOLEAN_FALSE};
    }
    DDS_String_free(participant->participantName);
    participant->participantName = nullptr;
    return DDS_RETCODE_OK;
}
