#include <string.h>

#include "dds/domain/ParticipantChannels.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/infrastructure/Duration.h"
#include "dds/qos/DomainParticipantQos.h"
#include "pres/participant/LocatorPingChannel.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* Shorter than a nanosecond pings without pause; longer than a year never notices a change. */
static DDS_Boolean DDS_DomainParticipantLocatorPing_periodInRange(const DDS_Duration_t *period, const char *name)
{
    static const DDS_Duration_t shortest = {0, 1};
    static const DDS_Duration_t longest = {31536000, 0};
    if (DDS_Duration_compare(period, &shortest) < 0 || DDS_Duration_compare(period, &longest) > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, name);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_initialize(PRESLocatorPingChannel **channel,
                                                             const DDS_DomainParticipantQos *qos, DDS_Long serviceId,
                                                             PRESParticipant *participant, COMMENDFacade *facade,
                                                             REDAExclusiveArea *readerGroupEA,
                                                             REDAExclusiveArea *writerGroupEA, REDAWorker *worker)
{
    *channel = nullptr;
    PRESLocatorPingChannelProperty property;
    memset((void *)&property, 0, sizeof(property));
    property.serviceId = serviceId;
    DDS_DomainParticipantQos_to_locator_ping_property(qos, &property);
    const DDS_DiscoveryConfigQosPolicy &config = qos->discovery_config;
    if (!DDS_DomainParticipantLocatorPing_periodInRange(&config.locator_reachability_assert_period,
                                                        "locator_reachability_assert_period")) {
        return DDS_RETCODE_ERROR;
    }
    DDS_Duration_to_ntp_time(&config.locator_reachability_assert_period, &property.pingPeriod);
    if (!DDS_DomainParticipantLocatorPing_periodInRange(&config.locator_reachability_change_detection_period,
                                                        "locator_reachability_change_detection_period")) {
        return DDS_RETCODE_ERROR;
    }
    DDS_Duration_to_ntp_time(&config.locator_reachability_change_detection_period, &property.checkPeriod);
    *channel = DDS_ParticipantChannel_g_operations.locatorPingNew(participant, facade, readerGroupEA, writerGroupEA,
                                                                  &property, worker);
    if (*channel == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "locator ping channel");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_enableI(DDS_DomainParticipantLocatorPing *self,
                                                          PRESParticipant *participant, REDAWorker *worker)
{
    (void)participant;
    if (!DDS_ParticipantChannel_g_operations.locatorPingEnable(self->channel, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "locator ping channel");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_shutdownI(DDS_DomainParticipantLocatorPing *self, REDAWorker *worker)
{
    if (self == nullptr || self->channel == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (!DDS_ParticipantChannel_g_operations.locatorPingShutdown(self->channel, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "locator ping channel");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantLocatorPing_finalizeI(DDS_DomainParticipantLocatorPing *self, REDAWorker *worker)
{
    if (self == nullptr || self->channel == nullptr) {
        return DDS_RETCODE_OK;
    }
    const QELBool deleted = DDS_ParticipantChannel_g_operations.locatorPingDelete(self->channel, worker);
    self->channel = nullptr;
    return deleted ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}
