#include <string.h>

#include "dds/qos/PresentationIdentities.h"
#include "log/Log.h"
#include "osapi/Clock.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"
#include "pres/participant/SecurityChannel.h"
#include "reda/FastBufferPool.h"
#include "reda/String.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The remote participant record's areas filled from and read back into an
 * announcement, compared, printed and released. Every buffer an area points
 * to comes from one of the participant's pools and goes back to it.
 */

namespace {

const char kRemoteParticipantTable[] = "remoteParticipant";
const int32_t kParticipantNameLength = 256;

/* Seconds signed, then the fraction unsigned. */
int compareRemoteParticipantTime(const QELNtpTime &left, const QELNtpTime &right)
{
    if (left.sec != right.sec) {
        return left.sec < right.sec ? -1 : 1;
    }
    return left.frac == right.frac ? 0 : (left.frac < right.frac ? -1 : 1);
}

template <typename T>
int compareRemoteParticipantValue(T left, T right)
{
    return left == right ? 0 : (left < right ? -1 : 1);
}

bool hasIdentityToken(const DDS_DataHolder_t &token)
{
    return token.class_id != nullptr;
}

/* A name buffer for *slot when there is none; false when the pool is empty. */
bool assertNameBuffer(PRESParticipant *self, char **slot)
{
    if (*slot != nullptr) {
        return true;
    }
    *slot = (char *)REDAFastBufferPool_getBuffer(self->participantNamePool, -1);
    if (*slot == nullptr) {
        return false;
    }
    (*slot)[0] = '\0';
    return true;
}

void returnNameBuffer(PRESParticipant *self, char **slot)
{
    if (*slot != nullptr) {
        REDAFastBufferPool_returnBuffer(self->participantNamePool, *slot);
        *slot = nullptr;
    }
}

/* A caller's name buffer gets the text, or an empty text for an absent name; it is never freed here. */
void copyNameIntoBuffer(char *destination, const char *source)
{
    if (destination == nullptr) {
        return;
    }
    if (source == nullptr) {
        destination[0] = '\0';
        return;
    }
    const size_t length = strnlen(source, kParticipantNameLength - 1);
    memcpy(destination, source, length);
    destination[length] = '\0';
}

void returnUserDataBuffer(PRESParticipant *self, PRESSequenceOctet *userData)
{
    if (userData->buffer != nullptr) {
        REDAFastBufferPool_returnBuffer(self->userDataPool, userData->buffer);
    }
    userData->buffer = nullptr;
    userData->maximum = 0;
    userData->length = 0;
}

void returnPropertyBuffer(PRESParticipant *self, PRESPropertyQosPolicy *property)
{
    if (property->entries != nullptr) {
        REDAFastBufferPool_returnBuffer(self->propertyListPool, property->entries);
    }
    memset(property, 0, sizeof(*property));
}

void returnTransportInfoBuffer(PRESParticipant *self, PRESPairSequence *sequence)
{
    if (sequence->buffer != nullptr) {
        PRESPairSequence_finalizeToPool(sequence, self->transportInfoPool);
    }
    sequence->buffer = nullptr;
    sequence->maximum = 0;
    sequence->length = 0;
}

} // namespace

void PRESRemoteParticipantProperty_initialize(PRESRemoteParticipantProperty *self)
{
    memset(self, 0, sizeof(*self));
    self->protocolVersion = 0x0203;
    self->leaseDuration.sec = 100;
    self->productVersion.release = '0';
    self->pluginPromiscuityKind = 1;
    self->domainId = -1;
    self->reachabilityLeaseDuration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
}

void PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(PRESParticipant *self, PRESRemoteParticipantRO *ro,
                                                                const PRESRemoteParticipantProperty *property)
{
    ro->protocolVersion = property->protocolVersion;
    ro->vendorId = property->vendorId;
    ro->managerKeys.count = property->managerKeys.count;
    for (int32_t i = 0; i < property->managerKeys.count && i < DISC_BUILTIN_MANAGER_KEY_MAX; ++i) {
        ro->managerKeys.key[i] = property->managerKeys.key[i];
    }
    ro->leaseDuration = property->leaseDuration;
    ro->productVersion = property->productVersion;
    ro->pluginPromiscuityKind = property->pluginPromiscuityKind;
    ro->builtinEndpointMask = property->builtinEndpointMask;
    ro->builtinEndpointQosMask = property->builtinEndpointQosMask;
    ro->domainId = property->domainId;

    if (property->transportInfo.length > 0) {
        if (ro->transportInfo.buffer == nullptr &&
            !PRESCommon_initializeSequenceFromPool(property->transportInfo.maximum, (PRESSequence *)&ro->transportInfo,
                                                   self->transportInfoPool)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, kRemoteParticipantTable);
            return;
        }
        /* the pool's buffer holds the configured list length, whatever the peer announced */
        ro->transportInfo.maximum = self->property.resourceLimits.transportInfoListMaxLength;
        if (!PRESPairSequence_copy(&ro->transportInfo, &property->transportInfo)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kRemoteParticipantTable);
            returnTransportInfoBuffer(self, &ro->transportInfo);
        }
    } else if (ro->transportInfo.buffer != nullptr) {
        returnTransportInfoBuffer(self, &ro->transportInfo);
    }

    ro->reachabilityLeaseDuration = property->reachabilityLeaseDuration;
    ro->vendorBuiltinEndpointMask = property->vendorBuiltinEndpointMask;

    ro->identityTokenSample = nullptr;
    if (hasIdentityToken(property->identityToken) && self->securityChannel != nullptr) {
        /* a token, not a handshake message: the record reads the sample as the DataHolder it copies */
        ro->identityTokenSample = (DDS_DataHolder_t *)PRESSecurityChannel_getSample(
            (PRESSecurityChannel *)self->securityChannel, PRES_SECURITY_CHANNEL_DATA_HOLDER_KIND,
            &property->identityToken);
        if (ro->identityTokenSample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "copy identity token sample");
        }
    }
    ro->serviceKind = property->serviceKind;
    ro->securityInfo = property->securityInfo;
}

void PRESParticipant_copyMutableRemoteParticipantPropertyToRW(PRESParticipant *self, PRESRemoteParticipantRW *rw,
                                                              const PRESRemoteParticipantProperty *property)
{
    rw->lastSequenceNumber = property->lastSequenceNumber;

    if (property->userData.length > 0) {
        if (rw->userData.buffer == nullptr) {
            rw->userData.buffer = (DDS_Octet *)REDAFastBufferPool_getBuffer(self->userDataPool, -1);
            if (rw->userData.buffer == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, kRemoteParticipantTable);
                return;
            }
            rw->userData.maximum = self->property.resourceLimits.participantUserDataMaxLength;
            rw->userData.length = 0;
        }
        if (!PRESOctetSeq_copyIntoBuffer(&rw->userData, &property->userData)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kRemoteParticipantTable);
        }
    } else if (rw->userData.buffer != nullptr) {
        returnUserDataBuffer(self, &rw->userData);
    }

    if (property->property.length > 0) {
        const PRESParticipantResourceLimits &limits = self->property.resourceLimits;
        if (rw->property.entries == nullptr &&
            !PRESPropertyQosPolicy_initializeFromPool(limits.participantPropertyListMaxLength,
                                                      limits.participantPropertyStringMaxLength, &rw->property,
                                                      self->propertyListPool)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, "property");
            return;
        }
        rw->property.length = 0;
        rw->property.stringUsed = 0;
        if (!PRESPropertyQosPolicy_copyEntries(&rw->property, &property->property)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_FAILURE_s, "resources to store all the properties");
        }
        const char *announcedTag =
            property->domainTag != nullptr && property->domainTag[0] != '\0' ? property->domainTag : nullptr;
        rw->domainTag = PRESPropertyQosPolicy_getDomainTag(&rw->property, announcedTag);
    } else {
        if (rw->property.entries != nullptr) {
            returnPropertyBuffer(self, &rw->property);
        }
        rw->domainTag = nullptr;
    }

    const PRESEntityNameQosPolicy &names = property->participantName;
    char **slots[2] = {&rw->participantName.name, &rw->participantName.role_name};
    const char *announced[2] = {names.name, names.role_name};
    for (int i = 0; i < 2; ++i) {
        if (announced[i] == nullptr) {
            returnNameBuffer(self, slots[i]);
        } else if (!assertNameBuffer(self, slots[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_BUFFER_FOR_s, "Participant");
            return;
        }
    }
    if ((names.name != nullptr || names.role_name != nullptr) &&
        !PRESEntityNameQosPolicy_copy(&rw->participantName, &names)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kRemoteParticipantTable);
        return;
    }

    rw->metatrafficUnicastLocators = property->metatrafficUnicastLocators;
    rw->defaultUnicastLocators = property->defaultUnicastLocators;
    rw->metatrafficMulticastLocators = property->metatrafficMulticastLocators;
    rw->defaultMulticastLocators = property->defaultMulticastLocators;
}

QELBool PRESParticipant_copyRoToImmutableRemoteParticipantProperty(PRESParticipant *,
                                                                   PRESRemoteParticipantProperty *property,
                                                                   const PRESRemoteParticipantRO *ro, QELBool share)
{
    QELBool copied = QEL_TRUE;
    property->protocolVersion = ro->protocolVersion;
    property->vendorId = ro->vendorId;
    property->managerKeys = ro->managerKeys;
    property->leaseDuration = ro->leaseDuration;
    property->productVersion = ro->productVersion;
    property->pluginPromiscuityKind = ro->pluginPromiscuityKind;
    property->builtinEndpointMask = ro->builtinEndpointMask;
    property->builtinEndpointQosMask = ro->builtinEndpointQosMask;
    property->domainId = ro->domainId;
    if (share) {
        property->transportInfo = ro->transportInfo;
        if (ro->identityTokenSample != nullptr) {
            property->identityToken = *ro->identityTokenSample;
        } else {
            memset(&property->identityToken, 0, sizeof(property->identityToken));
            property->identityToken.properties.owned = DDS_BOOLEAN_TRUE;
            property->identityToken.properties.absolute_maximum = 0x7FFFFFFF;
            property->identityToken.binary_properties.owned = DDS_BOOLEAN_TRUE;
            property->identityToken.binary_properties.absolute_maximum = 0x7FFFFFFF;
        }
    } else {
        if (property->transportInfo.buffer != nullptr &&
            !PRESPairSequence_copy(&property->transportInfo, &ro->transportInfo)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kRemoteParticipantTable);
            copied = QEL_FALSE;
        }
        property->identityToken.class_id = ro->identityTokenSample != nullptr ? (char *)"" : nullptr;
    }
    property->reachabilityLeaseDuration = ro->reachabilityLeaseDuration;
    property->vendorBuiltinEndpointMask = ro->vendorBuiltinEndpointMask;
    property->serviceKind = ro->serviceKind;
    property->securityInfo = ro->securityInfo;
    return copied;
}

QELBool PRESParticipant_copyRwToMutableRemoteParticipantProperty(PRESRemoteParticipantProperty *property,
                                                                 const PRESRemoteParticipantRW *rw, QELBool share)
{
    QELBool copied = QEL_TRUE;
    property->lastSequenceNumber = rw->lastSequenceNumber;
    if (share) {
        property->userData = rw->userData;
        property->property = rw->property;
        property->domainTag = rw->domainTag;
        property->participantName = rw->participantName;
    } else {
        if (property->userData.buffer != nullptr && !PRESOctetSeq_copyIntoBuffer(&property->userData, &rw->userData)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_COPY_SEQUENCE_FOR_s, kRemoteParticipantTable);
            copied = QEL_FALSE;
        }
        if (property->property.entries != nullptr) {
            if (!PRESPropertyQosPolicy_copy(&property->property, &rw->property)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "copy property");
                copied = QEL_FALSE;
            }
            property->domainTag = PRESPropertyQosPolicy_getDomainTag(&property->property, rw->domainTag);
        }
        if (property->participantName.name != nullptr) {
            copyNameIntoBuffer(property->participantName.name, rw->participantName.name);
            copyNameIntoBuffer(property->participantName.role_name, rw->participantName.role_name);
        }
    }
    property->metatrafficUnicastLocators = rw->metatrafficUnicastLocators;
    property->defaultUnicastLocators = rw->defaultUnicastLocators;
    property->metatrafficMulticastLocators = rw->metatrafficMulticastLocators;
    property->defaultMulticastLocators = rw->defaultMulticastLocators;
    return copied;
}

void PRESParticipant_getRemoteParticipantDiscoveryInfo(const PRESRemoteParticipantRW *rw,
                                                       const PRESRemoteParticipantRO *ro,
                                                       PRESRemoteParticipantDiscoveryInfo *info)
{
    info->discoveryEpoch[0] = rw->discoveryEpoch[0];
    info->discoveryEpoch[1] = rw->discoveryEpoch[1];
    info->signatureNonce = ro->signatureNonce;
    info->keyHash = rw->keyHash;
}

int PRESParticipant_compareRemoteParticipantRO(const void *left, const void *right)
{
    const PRESRemoteParticipantRO *a = (const PRESRemoteParticipantRO *)left;
    const PRESRemoteParticipantRO *b = (const PRESRemoteParticipantRO *)right;
    int order = compareRemoteParticipantValue(a->protocolVersion, b->protocolVersion);
    if (order == 0) {
        order = compareRemoteParticipantValue(a->vendorId, b->vendorId);
    }
    for (int32_t i = 0; order == 0 && i < a->managerKeys.count && i < DISC_BUILTIN_MANAGER_KEY_MAX; ++i) {
        order = compareRemoteParticipantValue(a->managerKeys.key[i], b->managerKeys.key[i]);
    }
    if (order == 0) {
        order = compareRemoteParticipantTime(a->leaseDuration, b->leaseDuration);
    }
    if (order == 0) {
        order = PRESProductVersion_compare(&a->productVersion, &b->productVersion);
    }
    if (order == 0) {
        order = compareRemoteParticipantValue(a->pluginPromiscuityKind, b->pluginPromiscuityKind);
    }
    if (order == 0) {
        order = compareRemoteParticipantValue(a->builtinEndpointMask, b->builtinEndpointMask);
    }
    if (order == 0) {
        order = compareRemoteParticipantValue(a->builtinEndpointQosMask, b->builtinEndpointQosMask);
    }
    if (order == 0) {
        order = compareRemoteParticipantValue(a->domainId, b->domainId);
    }
    if (order == 0) {
        order = compareRemoteParticipantValue(a->transportInfo.length, b->transportInfo.length);
    }
    for (int32_t i = 0; order == 0 && i < a->transportInfo.length; ++i) {
        order = compareRemoteParticipantValue(a->transportInfo.buffer[i].first, b->transportInfo.buffer[i].first);
        if (order == 0) {
            order = compareRemoteParticipantValue(a->transportInfo.buffer[i].second, b->transportInfo.buffer[i].second);
        }
    }
    if (order == 0) {
        order = compareRemoteParticipantTime(a->reachabilityLeaseDuration, b->reachabilityLeaseDuration);
    }
    if (order == 0) {
        order = compareRemoteParticipantValue(a->serviceKind, b->serviceKind);
    }
    /* words without their valid bit on both sides were not announced: nothing to compare */
    const uint32_t words[2][2] = {{a->securityInfo.bitmask, b->securityInfo.bitmask},
                                  {a->securityInfo.pluginBitmask, b->securityInfo.pluginBitmask}};
    for (int i = 0; order == 0 && i < 2; ++i) {
        if (((words[i][0] | words[i][1]) & 0x80000000u) != 0) {
            order = compareRemoteParticipantValue((int32_t)words[i][0], (int32_t)words[i][1]);
        }
    }
    return order;
}

int PRESParticipant_compareRemoteParticipantRW(const void *left, const void *right)
{
    const PRESRemoteParticipantRW *a = (const PRESRemoteParticipantRW *)left;
    const PRESRemoteParticipantRW *b = (const PRESRemoteParticipantRW *)right;
    int order = compareRemoteParticipantValue(a->lastSequenceNumber.high, b->lastSequenceNumber.high);
    if (order == 0) {
        order = compareRemoteParticipantValue(a->lastSequenceNumber.low, b->lastSequenceNumber.low);
    }
    if (order == 0) {
        order = compareRemoteParticipantValue(a->unregistered, b->unregistered);
    }
    const QELNtpTime *stamps[4][2] = {{&a->manualLivelinessTs, &b->manualLivelinessTs},
                                      {&a->autoLivelinessTs, &b->autoLivelinessTs},
                                      {&a->secureManualLivelinessTs, &b->secureManualLivelinessTs},
                                      {&a->secureAutoLivelinessTs, &b->secureAutoLivelinessTs}};
    for (int i = 0; order == 0 && i < 4; ++i) {
        order = compareRemoteParticipantTime(*stamps[i][0], *stamps[i][1]);
    }
    if (order == 0) {
        order = PRESEntityNameQosPolicy_compare(&a->participantName, &b->participantName);
    }
    if (order == 0) {
        order = PRESPropertyQosPolicy_compare(&a->property, &b->property);
    }
    if (order == 0) {
        order = PRESOctetSeq_compare(&a->userData, &b->userData);
    }
    return order;
}

void PRESParticipant_printRemoteParticipantKey(const void *key, const char *name, int indent)
{
    const MIGRtpsGuidPrefix *prefix = (const MIGRtpsGuidPrefix *)key;
    REDAString_printIndent(indent);
    if (name != nullptr) {
        QELLog_debugPrint("%s: ", name);
    }
    QELLog_debugPrint("hostId = %x appId = %x instanceId = %x\n", prefix->hostId, prefix->appId, prefix->instanceId);
}

void PRESParticipant_printRemoteParticipantRW(const void *value, const char *name, int indent)
{
    const PRESRemoteParticipantRW *rw = (const PRESRemoteParticipantRW *)value;
    if (name != nullptr) {
        REDAString_printIndent(indent);
        QELLog_debugPrint("%s:\n", name);
    }
    REDASequenceNumber_print(&rw->lastSequenceNumber, "lastSn", indent + 1);
    const struct {
        const char *format;
        const QELNtpTime *time;
    } lines[] = {{"manualLivelinessTs = (%#010X, %08X)\n", &rw->manualLivelinessTs},
                 {"autoLivelinessTs = (%#010Xx, %08X)\n", &rw->autoLivelinessTs},
                 {"secureManualLivelinessTs = (%#010X, %08X)\n", &rw->secureManualLivelinessTs},
                 {"secureAutoLivelinessTs = (%#010Xx, %08X)\n", &rw->secureAutoLivelinessTs}};
    for (const auto &line : lines) {
        REDAString_printIndent(indent + 1);
        QELLog_debugPrint(line.format, (unsigned)line.time->sec, line.time->frac);
    }
}

QELBool PRESParticipant_isRemoteParticipantLeaseExpired(PRESParticipant *self, const QELNtpTime *timeStamp,
                                                        const QELNtpTime *leaseDuration)
{
    if (leaseDuration == nullptr || leaseDuration->sec == QEL_NTP_TIME_SEC_MAX) {
        return QEL_FALSE;
    }
    QELNtpTime deadline = QEL_NTP_TIME_INFINITE_INITIALIZER;
    if (timeStamp->sec != QEL_NTP_TIME_SEC_MAX) {
        const uint64_t fraction = (uint64_t)timeStamp->frac + leaseDuration->frac;
        const int64_t seconds = (int64_t)timeStamp->sec + leaseDuration->sec + (int64_t)(fraction >> 32);
        /* a deadline past the last representable second never comes: wrapped, it would lie in the past */
        if (seconds < QEL_NTP_TIME_SEC_MAX) {
            deadline.sec = (int32_t)seconds;
            deadline.frac = (uint32_t)fraction;
        }
    }
    QELNtpTime now = {0, 0u};
    if (self->clock != nullptr) {
        self->clock->getTime(self->clock, &now);
    }
    return compareRemoteParticipantTime(now, deadline) >= 0 ? QEL_TRUE : QEL_FALSE;
}

void PRESParticipant_touchRemoteParticipantLiveliness(PRESParticipant *self, PRESRemoteParticipantRW *rw,
                                                      QELBool secure, QELBool manual)
{
    QELNtpTime &automatic = secure ? rw->secureAutoLivelinessTs : rw->autoLivelinessTs;
    if (self->clock != nullptr) {
        self->clock->getTime(self->clock, &automatic);
    }
    if (manual) {
        (secure ? rw->secureManualLivelinessTs : rw->manualLivelinessTs) = automatic;
    }
}

void PRESParticipant_finalizeRemoteParticipantRO(PRESParticipant *self, PRESRemoteParticipantRO *ro)
{
    if (ro->transportInfo.buffer != nullptr) {
        returnTransportInfoBuffer(self, &ro->transportInfo);
    }
    if (ro->identityTokenSample != nullptr) {
        PRESSecurityChannel_returnSample((PRESSecurityChannel *)self->securityChannel, ro->identityTokenSample,
                                         PRES_SECURITY_CHANNEL_DATA_HOLDER_KIND);
        ro->identityTokenSample = nullptr;
    }
}

void PRESParticipant_finalizeRemoteParticipantRecord(void *participant, void *, void *readOnlyArea, void *readWriteArea,
                                                     REDAWorker *)
{
    PRESParticipant *self = (PRESParticipant *)participant;
    PRESRemoteParticipantRO *ro = (PRESRemoteParticipantRO *)readOnlyArea;
    PRESRemoteParticipantRW *rw = (PRESRemoteParticipantRW *)readWriteArea;
    if (ro != nullptr) {
        PRESParticipant_finalizeRemoteParticipantRO(self, ro);
    }
    if (rw == nullptr) {
        return;
    }
    returnUserDataBuffer(self, &rw->userData);
    returnNameBuffer(self, &rw->participantName.name);
    returnNameBuffer(self, &rw->participantName.role_name);
    returnPropertyBuffer(self, &rw->property);
    rw->domainTag = nullptr;
    if (PRESSecurityPluginInterface_isEnabled(&self->security)) {
        PRESParticipant_finalizeRemoteParticipantSecurity(self, &rw->security);
        PRESParticipant_finalizeRemoteParticipantSecurity(self, &rw->pendingSecurity);
    }
    REDAInlineListNode *node = REDAInlineList_getFirst(&rw->sampleHashes);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        REDAInlineList_removeNodeEA(node);
        if (self->sampleHashPool != nullptr) {
            REDAFastBufferPool_returnBuffer(self->sampleHashPool, node);
        }
        node = next;
    }
}
