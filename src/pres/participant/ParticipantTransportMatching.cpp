#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "commend/Commend.h"
#include "log/Log.h"
#include "netio/Configurator.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"
#include "transport/Shmem.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Whether a remote participant shares this participant's transports: the
 * shared-memory flag of its record, and warnings for class ids and message
 * sizes that differ. The check never refuses a participant.
 */

namespace {

const int32_t kTransportNameLength = 36;
const int32_t kTransportNameLimit = 33;
const int32_t kShmemClassId = 0x1000000;
const int32_t kShmemClassId510 = 2;
const int32_t kUdpv6ClassId = 2;
const int32_t kUdpv6ClassId510 = 5;

struct TransportNames {
    char local[kTransportNameLength];
    char remote[kTransportNameLength];
};

void nameParticipant(char *buffer, const char *name, const MIGRtpsGuidPrefix &prefix, bool remote)
{
    const bool tooLong = name != nullptr && strlen(name) > (size_t)kTransportNameLimit;
    if (name != nullptr && !tooLong) {
        snprintf(buffer, kTransportNameLength, "%s", name);
    } else if (tooLong && remote) {
        snprintf(buffer, kTransportNameLength, "key: %x, %x, %x", prefix.hostId, prefix.appId, prefix.instanceId);
    } else {
        snprintf(buffer, kTransportNameLength, "key: %x,%x,%x", prefix.hostId, prefix.appId, prefix.instanceId);
    }
}

bool isVendorProduct(const PRESRemoteParticipantProperty &remote)
{
    return remote.vendorId == 0x0101;
}

/* Older than major.minor (vendor 1.1 only). */
bool isOlderProduct(const PRESRemoteParticipantProperty &remote, int major, int minor)
{
    const PRESProductVersion &version = remote.productVersion;
    return isVendorProduct(remote) && (version.major < major || (version.major == major && version.minor < minor));
}

bool booleanProperty(const PRESPropertyQosPolicy &properties, const char *name, QELBool *value)
{
    return properties.entries != nullptr && PRESPropertyQosPolicy_getBooleanValue(&properties, value, name);
}

/* Network bits from the registration, host bits from the interface. */
void mergeShmemAddress(uint8_t *merged, const uint8_t *network, const uint8_t *interfaceAddress, int32_t hostBits)
{
    const int32_t networkBits = 128 - hostBits;
    for (int32_t i = 0; i < 16; ++i) {
        const int32_t kept = networkBits - 8 * i; /* network bits within this octet */
        const uint8_t mask = kept >= 8 ? 0xFF : (kept <= 0 ? 0x00 : (uint8_t)(0xFF << (8 - kept)));
        merged[i] = (uint8_t)((network[i] & mask) | (interfaceAddress[i] & (uint8_t)~mask));
    }
}

struct ShmemCheck {
    PRESParticipant *self;
    QELNetioConfigurator *configurator;
    const PRESRemoteParticipantProperty *remote;
    const TransportNames *names;
    bool locatorMatching;
    REDAWorker *worker;
};

bool locatorsReachable(const ShmemCheck &check, HUVA_Transport_Plugin *plugin, int32_t shmemKind)
{
    for (const PRESLocatorQosPolicy *list :
         {&check.remote->defaultUnicastLocators, &check.remote->metatrafficUnicastLocators}) {
        for (int32_t i = 0; i < list->count && i < PRES_LOCATOR_LIST_MAX; ++i) {
            const QELNetioLocator &locator = list->locator[i];
            if (locator.kind != shmemKind) {
                continue;
            }
            QELBool reachable = QEL_FALSE;
            if (!HUVA_Transport_Shmem_check_locator_reachability(plugin, &reachable, locator.address,
                                                                 (int32_t)locator.port)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SHMEM_REACHABILITY_ss, check.names->local,
                        check.names->remote);
                continue;
            }
            if (reachable) {
                return true;
            }
        }
    }
    return false;
}

/* 1 reachable, 0 not, -1 stop the whole check. */
int hostReachable(const ShmemCheck &check, HUVA_Transport_Plugin *plugin, int32_t shmemKind)
{
    uint8_t network[HUVA_TRANSPORT_ADDRESS_LENGTH] = {};
    if (!QELNetioConfigurator_queryTransportPlugin(check.configurator, nullptr, network, nullptr, plugin,
                                                   check.worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_NETWORK_ADDRESS_d, shmemKind);
        return -1;
    }
    HUVA_Transport_Interface interfaces[1];
    memset(interfaces, 0, sizeof(interfaces));
    int32_t more = 0;
    int32_t count = 0;
    if (plugin->get_receive_interfaces == nullptr ||
        !plugin->get_receive_interfaces(plugin, &more, &count, interfaces, 1)) {
        return 0;
    }
    if (more > 0 || count > 1) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_TEXT_s, "shmem ignoring excess interfaces > capacity 1");
    }
    uint8_t address[HUVA_TRANSPORT_ADDRESS_LENGTH];
    mergeShmemAddress(address, network, interfaces[0].address, plugin->property->address_bit_count);
    const PRESLocatorQosPolicy &defaults = check.remote->defaultUnicastLocators;
    const PRESLocatorQosPolicy &metatraffic = check.remote->metatrafficUnicastLocators;
    return PRESLocatorQosPolicy_containsKindAndAddress(&defaults, shmemKind, address) ||
                   PRESLocatorQosPolicy_containsKindAndAddress(&metatraffic, shmemKind, address)
               ? 1
               : 0;
}

const char *className(HUVA_Transport_Plugin *plugin)
{
    const char *name =
        plugin != nullptr && plugin->get_class_name != nullptr ? plugin->get_class_name(plugin) : nullptr;
    return name;
}

} // namespace

void PRESParticipant_checkTransportInfoMatching(PRESParticipant *self, const PRESRemoteParticipantProperty *remote,
                                                const MIGRtpsGuid *remoteGuid, int32_t *shmemIncompatible,
                                                REDAWorker *worker)
{
    int32_t ignored = 0;
    int32_t *flag = shmemIncompatible != nullptr ? shmemIncompatible : &ignored;
    *flag = 0;
    QELNetioConfigurator *configurator = self->facade == nullptr ? nullptr : self->facade->configurator;
    const PRESTransportInfoSeq &local = self->property.transportInfo;
    if (configurator == nullptr || local.length <= 0 || local.elements == nullptr ||
        remote->transportInfo.length <= 0 || remote->transportInfo.buffer == nullptr) {
        return;
    }
    const int32_t shmemId = QELNetioConfigurator_getShmemClassId(configurator);
    const int32_t udpv6Id = QELNetioConfigurator_getUdpv6ClassId(configurator);
    QELBool use530 = QEL_FALSE;
    if (!booleanProperty(remote->property, "dds.transport.use_530_shmem_locator_matching", &use530)) {
        booleanProperty(self->property.qos.property, "dds.transport.use_530_shmem_locator_matching", &use530);
    }
    const bool oldRemote = isOlderProduct(*remote, 5, 2);
    QELBool kinds510 = QEL_FALSE;
    const bool remote510 =
        isVendorProduct(*remote) && !oldRemote &&
        booleanProperty(remote->property, "dds.transport.use_510_compatible_locator_kinds", &kinds510) && kinds510;
    TransportNames names;
    nameParticipant(names.local, self->property.qos.participantName.name, self->guid.prefix, false);
    nameParticipant(names.remote, remote->participantName.name, remoteGuid->prefix, true);

    HUVA_Transport_Plugin *shmemPlugin = QELNetioConfigurator_getTransportPluginByClass(configurator, shmemId, worker);
    if (shmemPlugin == nullptr) {
        *flag = 1;
    }
    const ShmemCheck check = {self, configurator, remote, &names, !use530 && !isOlderProduct(*remote, 6, 0), worker};
    const bool mayShareHost =
        !PRESLocatorQosPolicy_hasUdpLocatorsAllRemote(&remote->defaultUnicastLocators, configurator, worker);

    for (int32_t l = 0; l < local.length; ++l) {
        const PRESTransportInfo &mine = local.elements[l];
        HUVA_Transport_Plugin *plugin =
            QELNetioConfigurator_getTransportPluginByClass(configurator, mine.classId, worker);
        if (plugin == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_NO_TRANSPORT_PLUGIN_d, mine.classId);
            return;
        }
        const char *name = className(plugin);
        for (int32_t r = 0; r < remote->transportInfo.length; ++r) {
            const int32_t theirId = remote->transportInfo.buffer[r].first;
            const int32_t theirSize = remote->transportInfo.buffer[r].second;
            if (mine.classId == shmemId) {
                const bool mismatch =
                    (shmemId == kShmemClassId && theirId == kShmemClassId510 && (oldRemote || remote510)) ||
                    (shmemId == kShmemClassId510 && theirId == kShmemClassId);
                if (mismatch) {
                    if (mayShareHost) {
                        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CLASS_ID_MISMATCH_ssddss, names.remote,
                                name != nullptr ? name : "UNKNOWN", theirId, mine.classId, names.local,
                                name != nullptr ? name : "UNKNOWN");
                    }
                    *flag = 1;
                    continue;
                }
                if (theirId == shmemId) {
                    int reachable = 0;
                    if (check.locatorMatching) {
                        reachable = locatorsReachable(check, plugin, shmemId) ? 1 : 0;
                    } else {
                        reachable = hostReachable(check, plugin, shmemId);
                        if (reachable < 0) {
                            return;
                        }
                    }
                    if (reachable == 0) {
                        *flag = 1;
                    }
                }
            } else if (mine.classId == udpv6Id) {
                const bool mismatch =
                    (udpv6Id == kUdpv6ClassId && theirId == kUdpv6ClassId510 && (oldRemote || remote510)) ||
                    (udpv6Id == kUdpv6ClassId510 && theirId == kUdpv6ClassId);
                if (mismatch) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_CLASS_ID_MISMATCH_ssddss, names.remote,
                            name != nullptr ? name : "UNKNOWN", theirId, mine.classId, names.local,
                            name != nullptr ? name : "UNKNOWN");
                    continue;
                }
            }
            if (mine.classId != theirId || mine.messageSizeMax == theirSize) {
                continue;
            }
            if (mine.classId == shmemId) {
                *flag = 1;
                if (mayShareHost) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SHMEM_SIZE_MISMATCH_dsds, theirSize, names.remote,
                            mine.messageSizeMax, names.local);
                }
            } else {
                char transport[64];
                if (name != nullptr) {
                    snprintf(transport, sizeof(transport), "%s", name);
                } else {
                    snprintf(transport, sizeof(transport), "the transport with classId %d", mine.classId);
                }
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_SIZE_MISMATCH_dssdsd, theirSize, transport,
                        names.remote, mine.messageSizeMax, names.local,
                        theirSize < mine.messageSizeMax ? theirSize : mine.messageSizeMax);
            }
        }
    }
}

QELBool PRESParticipant_checkSecurityInfoMatching(PRESParticipant *self, const DISCBuiltinSecurityInfo *remote,
                                                  const MIGRtpsGuid *remoteGuid)
{
    if (!PRESSecurityPluginInterface_isEnabled(&self->security)) {
        return QEL_TRUE;
    }
    const uint32_t localWord = self->security.participantSecurityAttributesMask;
    const uint32_t localPlugin = self->security.pluginParticipantAttributes;
    bool match = true;
    if ((localWord & remote->bitmask & 0x80000000u) != 0) {
        match = localWord == remote->bitmask;
    }
    if (match && (localPlugin & remote->pluginBitmask & 0x80000000u) != 0) {
        match = localPlugin == remote->pluginBitmask;
    }
    if (!match) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_SECURITY_INFO_MISMATCH_xxxxxxxxxx, self->guid.prefix.hostId,
                self->guid.prefix.appId, self->guid.prefix.instanceId, remoteGuid->prefix.hostId,
                remoteGuid->prefix.appId, remoteGuid->prefix.instanceId, localWord, localPlugin, remote->bitmask,
                remote->pluginBitmask);
    }
    return self->securityInfoValidationDisabled || match ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESParticipant_sharesUnicastAddress(const PRESLocatorQosPolicy *local, const PRESLocatorQosPolicy *remote,
                                             int32_t udpv6ClassId)
{
    for (int32_t i = 0; i < local->count && i < PRES_LOCATOR_LIST_MAX; ++i) {
        const QELNetioLocator &mine = local->locator[i];
        if (mine.kind != 1 && mine.kind != udpv6ClassId) {
            continue;
        }
        for (int32_t j = 0; j < remote->count && j < PRES_LOCATOR_LIST_MAX; ++j) {
            const QELNetioLocator &theirs = remote->locator[j];
            if (theirs.kind == mine.kind && memcmp(theirs.address, mine.address, sizeof(mine.address)) == 0) {
                return QEL_TRUE;
            }
        }
    }
    return QEL_FALSE;
}
