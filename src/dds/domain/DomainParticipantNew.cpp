#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "osapi/Semaphore.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_Long DDS_DomainParticipant_read_rtps_overheadI(const DDS_DomainParticipantQos *qos)
{
    DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(
        const_cast<DDS_PropertyQosPolicy *>(&qos->property), "dds.participant.protocol.rtps_overhead");
    if (property == nullptr || property->value == nullptr) {
        return -1;
    }
    char *end = nullptr;
    errno = 0;
    const long value = strtol(property->value, &end, 0);
    /* Clamped to the 32-bit range a 32-bit C library would give. */
    if (end == property->value || value < 0) {
        return -1;
    }
    return value > 0x7FFFFFFFL ? 0x7FFFFFFF : (DDS_Long)value;
}

DDS_DomainParticipant *DDS_DomainParticipant_newI(
    PRESParticipant *presentationParticipant, DDS_DomainParticipantFactory *factory, DDS_Long domainId,
    DDS_DomainParticipantGlobals *globals, const DDS_DomainParticipantConcurrency *concurrency,
    const DDS_DomainParticipantDatabase *database, const DDS_DomainParticipantConfigurator *configurator,
    const DDS_DomainParticipantPresentation *presentation, const DDS_DomainParticipantQos *qos)
{
    DDS_DomainParticipant *self =
        static_cast<DDS_DomainParticipant *>(PRESEntity_getUserObject(presentationParticipant));
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant core storage");
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->factory = factory;
    self->domainId = domainId;
    self->globals = globals;
    self->concurrency = *concurrency;
    self->database = *database;
    self->configurator = *configurator;
    self->presentation = *presentation;
    self->vendorSpecificEntity = qos->protocol.vendor_specific_entity ? 1 : 0;
    self->userObjectQos = qos->user_object;
    self->useSharedExclusiveArea = qos->exclusive_area.use_shared_exclusive_area;
    DDS_DomainParticipant_cache_resource_limitsI(self, &qos->resource_limits);
    self->rtpsOverhead = DDS_DomainParticipant_read_rtps_overheadI(qos);
    if (qos->participant_name.name != nullptr) {
        self->participantName = DDS_String_dup(qos->participant_name.name);
        if (self->participantName == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_NO_SPACE_FOR_STRING_d,
                    (int)strlen(qos->participant_name.name));
            return nullptr;
        }
    }
    DDS_TopicQos_initialize(&self->defaultTopicQos);
    DDS_PublisherQos_initialize(&self->defaultPublisherQos);
    DDS_SubscriberQos_initialize(&self->defaultSubscriberQos);
    DDS_DataWriterQos_initialize(&self->defaultDataWriterQos);
    DDS_DataReaderQos_initialize(&self->defaultDataReaderQos);
    DDS_FlowControllerProperty_get_default(&self->defaultFlowControllerProperty);
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant mutex");
        DDS_DomainParticipant_finalizeI(nullptr, self);
        return nullptr;
    }
    self->participantIndex = qos->wire_protocol.participant_id;
    DDS_DomainParticipantFactory *participantFactory = DDS_DomainParticipant_get_participant_factoryI(self);
    if (DDS_DomainParticipantMonitoring_initializeI(
            &self->monitoring,
            participantFactory != nullptr ? DDS_DomainParticipantFactory_get_registry(participantFactory) : nullptr,
            self, qos) != DDS_RETCODE_OK) {
        DDS_DomainParticipant_finalizeI(nullptr, self);
        return nullptr;
    }
    return self;
}
