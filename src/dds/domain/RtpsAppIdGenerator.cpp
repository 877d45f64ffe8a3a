#include <string.h>

#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/RtpsAppIdGenerator.h"
#include "osapi/Heap.h"
#include "osapi/Host.h"
#include "osapi/Process.h"
#include "osapi/Semaphore.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_newI(void)
{
    DDS_RtpsAppIdGenerator *self = nullptr;
    /* The heap layer reports its own failure with the size asked for. */
    if (QELOsapiHeap_allocateStructure(&self, DDS_RtpsAppIdGenerator) == nullptr) {
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "RtpsAppIdGenerator mutex");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    /* Logs "no valid interface was found, using default host-id" itself when it falls back to 127.0.0.1. */
    self->interfaceHostId = QELOsapiHost_getId(QEL_OSAPI_HOST_ID_IPV4 | QEL_OSAPI_HOST_ID_IPV6);
    self->processAppId = QELOsapiProcess_getId();
    return self;
}

void DDS_RtpsAppIdGenerator_deleteI(DDS_RtpsAppIdGenerator *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
    }
    memset(self, 0, sizeof(*self));
    QELOsapiHeap_freeStructure(self);
}

static QELBool DDS_RtpsAppIdGenerator_takeI(DDS_RtpsAppIdGenerator *self)
{
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static QELBool DDS_RtpsAppIdGenerator_giveI(DDS_RtpsAppIdGenerator *self)
{
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * Read once per process: every later participant sees the same address even
 * if the adapters change. A mutex failure is logged and the read goes on, as
 * a second read would only give the same answer.
 */
static void DDS_RtpsAppIdGenerator_readHardwareAddressI(DDS_RtpsAppIdGenerator *self)
{
    QELBool taken = DDS_RtpsAppIdGenerator_takeI(self);
    if (!self->hardwareAddressRead) {
        QELOsapiHost_getHWAddress(self->hardwareAddress);
        self->hardwareAddressRead = 1;
    }
    if (taken) {
        DDS_RtpsAppIdGenerator_giveI(self);
    }
}

static uint32_t DDS_RtpsAppIdGenerator_bigEndianWordI(const uint8_t *bytes)
{
    return ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | (uint32_t)bytes[3];
}

uint32_t DDS_RtpsAppIdGenerator_generate_rtps_host_id_from_mac(DDS_RtpsAppIdGenerator *self)
{
    DDS_RtpsAppIdGenerator_readHardwareAddressI(self);
    return DDS_RtpsAppIdGenerator_bigEndianWordI(&self->hardwareAddress[0]);
}

uint32_t DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(DDS_RtpsAppIdGenerator *self)
{
    DDS_RtpsAppIdGenerator_readHardwareAddressI(self);
    return DDS_RtpsAppIdGenerator_bigEndianWordI(&self->hardwareAddress[4]);
}

uint32_t DDS_RtpsAppIdGenerator_generate_rtps_instance_id(DDS_RtpsAppIdGenerator *self)
{
    if (!DDS_RtpsAppIdGenerator_takeI(self)) {
        return 0;
    }
    uint32_t value = ++self->instanceCounter;
    DDS_RtpsAppIdGenerator_giveI(self);
    return value;
}

uint32_t DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(DDS_RtpsAppIdGenerator *self)
{
    return (DDS_RtpsAppIdGenerator_generate_rtps_instance_id(self) & 0xFFu) | (self->processAppId << 8);
}

uint32_t DDS_RtpsAppIdGenerator_get_default_app_idI(const DDS_RtpsAppIdGenerator *self)
{
    return self->processAppId;
}

uint32_t DDS_RtpsAppIdGenerator_get_participant_id(const DDS_RtpsAppIdGenerator *self, uint32_t appId,
                                                   uint32_t instanceId)
{
    (void)self;
    return (appId << 8) | instanceId;
}

DDS_Boolean DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(DDS_RtpsAppIdGenerator *self, uint8_t prefix[12])
{
    if (prefix == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_RtpsAppIdGenerator_takeI(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    QELOsapiUtility_generateGuidPrefix(prefix);
    /* The host word's top 16 bits mark a generated prefix. */
    prefix[0] = 0x01;
    prefix[1] = 0x01;
    if (!DDS_RtpsAppIdGenerator_giveI(self)) {
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* A given instance id under the MAC kind keeps the process part of the MAC-kind id unless it brings its own. */
static uint32_t DDS_RtpsAppIdGenerator_mergeInstanceIdI(uint32_t given, uint32_t fromMac)
{
    if (given < 256u) {
        return (fromMac & ~0xFFu) | given;
    }
    if ((given & 0xFFu) == 0) {
        return given | (fromMac & 0xFFu);
    }
    return given;
}

DDS_Boolean DDS_RtpsAppIdGenerator_choose_wordsI(DDS_RtpsAppIdGenerator *self, DDS_RtpsAppIdGeneratorWords *words,
                                                 int32_t autoIdKind, const DDS_RtpsAppIdGeneratorWords *given,
                                                 const char **failedWord)
{
    *failedWord = nullptr;
    uint8_t prefix[12] = {};
    if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_UUID && !DDS_RtpsAppIdGenerator_initialize_rtps_guid_prefix(self, prefix)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (given->hostId != 0) {
        words->hostId = given->hostId;
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_IP) {
        words->hostId = self->interfaceHostId;
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_MAC) {
        words->hostId = DDS_RtpsAppIdGenerator_generate_rtps_host_id_from_mac(self);
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_UUID) {
        words->hostId = DDS_RtpsAppIdGenerator_bigEndianWordI(&prefix[0]);
    } else {
        *failedWord = "invalid rtps_auto_id_kind";
        return DDS_BOOLEAN_FALSE;
    }
    if (given->appId != 0) {
        words->appId = given->appId;
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_IP) {
        words->appId = self->processAppId;
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_MAC) {
        words->appId = DDS_RtpsAppIdGenerator_generate_rtps_app_instance_id_from_mac(self);
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_UUID) {
        words->appId = DDS_RtpsAppIdGenerator_bigEndianWordI(&prefix[4]);
    } else {
        *failedWord = "invalid rtps_app_id";
        return DDS_BOOLEAN_FALSE;
    }
    if (given->instanceId != 0) {
        /* Drawn whatever the kind, so the counter advances as for a generated id. */
        uint32_t fromMac = DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(self);
        words->instanceId = autoIdKind == DDS_RTPS_AUTO_ID_FROM_MAC
                                ? DDS_RtpsAppIdGenerator_mergeInstanceIdI(given->instanceId, fromMac)
                                : given->instanceId;
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_IP) {
        words->instanceId = DDS_RtpsAppIdGenerator_generate_rtps_instance_id(self);
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_MAC) {
        words->instanceId = DDS_RtpsAppIdGenerator_generate_rtps_instance_id_from_mac(self);
    } else if (autoIdKind == DDS_RTPS_AUTO_ID_FROM_UUID) {
        words->instanceId = DDS_RtpsAppIdGenerator_bigEndianWordI(&prefix[8]);
    } else {
        *failedWord = "invalid rtps_instance_id";
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

