#include <string.h>

#include <initializer_list>

#include "commend/Commend.h"
#include "log/Log.h"
#include "netio/Configurator.h"
#include "osapi/Utility.h"
#include "pres/common/SampleSignature.h"
#include "pres/participant/ParticipantSecurityI.h"
#include "transport/Udp.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * The one entry through which discovery reports a remote participant: it is
 * refused, created or updated here, its security state starts, and its
 * builtin endpoints follow. The whole assertion runs in the participant's
 * table area so that assertions, removals and ignores of one participant
 * never interleave.
 */

namespace {

const char kAssertTable[] = "remoteParticipant";

/* Whether the ignored-entity table holds the participant; the entry then becomes the most recently used. */
bool isIgnored(PRESParticipant *self, const MIGRtpsGuid *remoteGuid, bool *failed, REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_IGNORED_ENTITY, worker);
    if (cursor == nullptr) {
        *failed = true;
        return false;
    }
    const MIGRtpsGuid key = {remoteGuid->prefix, 0};
    const bool found = REDACursor_gotoKeyEqual(cursor, nullptr, &key) != QEL_FALSE;
    REDACursor_finish(cursor);
    /* ignoring a participant again only refreshes its entry */
    if (found && self->property.resourceLimits.ignoredEntityReplacementKind == 1 &&
        !PRESParticipant_ignoreRemoteParticipant(self, remoteGuid, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "ignoredEntity");
        *failed = true;
    }
    return found;
}

bool hasIgnoredLocator(REDACursor *cursor, const QELNetioLocator *locators, int32_t count, int32_t capacity)
{
    const int32_t bounded = count < 0 ? 0 : (count > capacity ? capacity : count);
    for (int32_t i = 0; i < bounded; ++i) {
        if (REDACursor_gotoKeyEqual(cursor, nullptr, &locators[i])) {
            return true;
        }
    }
    return false;
}

/* Whether a metatraffic locator of the announcement is ignored; failed when the table could not be read. */
bool isLocatorIgnored(PRESParticipant *self, const PRESRemoteParticipantProperty *announced, bool *failed,
                      REDAWorker *worker)
{
    REDACursor *cursor = PRESParticipant_startAndLockCursorI(self, PRES_PARTICIPANT_CURSOR_IGNORED_LOCATOR, worker);
    if (cursor == nullptr) {
        *failed = true;
        return false;
    }
    const bool ignored =
        hasIgnoredLocator(cursor, announced->metatrafficUnicastLocators.locator,
                          announced->metatrafficUnicastLocators.count, PRES_LOCATOR_LIST_MAX) ||
        hasIgnoredLocator(cursor, announced->metatrafficMulticastLocators.locator,
                          announced->metatrafficMulticastLocators.count, DISC_BUILTIN_MULTICAST_LOCATOR_MAX);
    REDACursor_finish(cursor);
    return ignored;
}

/* The pending flag a new record's security state gives; false for a refused (not authorized) peer. */
bool judgeNewState(int32_t state, bool *pending)
{
    switch (state) {
    case PRES_REMOTE_SECURITY_COMPUTING:
    case PRES_REMOTE_SECURITY_AUTHORIZING:
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_GET_s, "remote participant initial security state");
        *pending = true;
        return true;
    case PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED:
    case PRES_REMOTE_SECURITY_AUTHORIZED:
        return true;
    case PRES_REMOTE_SECURITY_NOT_AUTHORIZED:
        return false;
    default:
        *pending = true;
        return true;
    }
}

struct Assertion {
    bool created = false;
    bool pending = false;
    bool refused = false; /* not authorized: ignored after the cursor */
    bool tokensWaiting = false;
    bool securityNotUsed = false;
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    PRESRemoteParticipantProperty previous;
};

/* Steps on the remote participant table; true when the record holds the new data. */
bool assertRecord(PRESParticipant *self, int32_t *status, Assertion *assertion, REDACursor *cursor,
                  PRESRemoteParticipantRO *newRo, DISCBuiltinMulticastLocators *previousMulticast,
                  PRESLocatorQosPolicy *previousUnicast, const MIGRtpsKeyHash *keyHash,
                  const PRESSampleSignature *signature, const PRESRemoteParticipantProperty *announced,
                  const MIGRtpsGuid *remoteGuid, const PRESRemoteParticipantProperty *propertyIn, REDAWorker *worker)
{
    const MIGRtpsGuidPrefix *prefix = &remoteGuid->prefix;
    PRESRemoteParticipantRW *rw = nullptr;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, prefix)) {
        if (!REDACursor_lockTable(cursor, nullptr)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_LOCK_s, kAssertTable);
            return false;
        }
        PRESParticipantTableSettings settings;
        PRESParticipantProperty_getTableSettings(&self->property, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
                                                 &settings);
        if (settings.maximalCount >= 0 && REDACursor_getTableRecordCount(cursor) >= settings.maximalCount) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_EXCEED_MAXIMUM_COUNT_sd, kAssertTable,
                    settings.maximalCount);
            return false;
        }
        PRESParticipant_checkTransportInfoMatching(self, propertyIn, remoteGuid, &newRo->shmemIncompatible, worker);
        rw = (PRESRemoteParticipantRW *)REDACursor_assertAndModifyReadWriteArea(
            cursor, nullptr, nullptr, &assertion->reference, prefix, newRo, self->recordEA);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_MODIFY_s, kAssertTable);
            return false;
        }
        assertion->created = true;
        memset(rw, 0, sizeof(*rw));
        REDAInlineList_init(&rw->sampleHashes);
        rw->security = PRESRemoteParticipantSecurityState_g_released;
        rw->pendingSecurity = PRESRemoteParticipantSecurityState_g_released;
        PRESRemoteParticipantDiscoveryInfo trusted;
        memset(&trusted, 0, sizeof(trusted));
        trusted.signatureNonce = newRo->signatureNonce;
        trusted.keyHash = rw->keyHash;
        PRESParticipant_getRemoteParticipantInitialSecurityState(self, &rw->security, nullptr, &assertion->reference,
                                                                 announced != nullptr ? announced : propertyIn,
                                                                 &trusted, prefix, nullptr, worker);
        if (!judgeNewState(rw->security.state, &assertion->pending)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s,
                    "remote participant is not authorized, ignoring...");
            REDACursor_finishReadWriteArea(cursor);
            assertion->refused = true;
            return false;
        }
        PRESRemoteParticipantPurgeListener_updateDetectionPeriod(&self->purgeListener, &propertyIn->leaseDuration);
    } else {
        const PRESRemoteParticipantRO *stored = (const PRESRemoteParticipantRO *)REDACursor_getReadOnlyArea(cursor);
        if (stored == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_READ_ONLY_AREA_s, kAssertTable);
            return false;
        }
        if (signature == nullptr) {
            newRo->signatureNonce = stored->signatureNonce;
        }
        if (PRESParticipant_compareRemoteParticipantRO(stored, newRo) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_ASSERT_DIFFERENT_RO_xxx, prefix->hostId, prefix->appId,
                    prefix->instanceId);
            return false;
        }
        PRESRemoteParticipantProperty_initialize(&assertion->previous);
        PRESParticipant_copyRoToImmutableRemoteParticipantProperty(self, &assertion->previous, stored, QEL_TRUE);
        rw = (PRESRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (rw == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_UPDATE_RW_xxx, prefix->hostId, prefix->appId,
                    prefix->instanceId);
            return false;
        }
        if (previousMulticast != nullptr) {
            *previousMulticast = rw->metatrafficMulticastLocators;
        }
        if (previousUnicast != nullptr) {
            PRESLocatorQosPolicy_copy(previousUnicast, &rw->metatrafficUnicastLocators);
        }
        PRESParticipant_copyRwToMutableRemoteParticipantProperty(&assertion->previous, rw, QEL_TRUE);
        rw->unregistered = 0;
        if (PRESParticipant_isSecurityEnabled(self)) {
            assertion->reference = rw->security.self;
            /* an allowed unauthenticated peer is as finished as an authorized one */
            assertion->pending = rw->security.state != PRES_REMOTE_SECURITY_AUTHORIZED &&
                                 rw->security.state != PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED;
        }
    }
    assertion->tokensWaiting = rw->security.cryptoTokenSample != nullptr;
    PRESParticipant_copyMutableRemoteParticipantPropertyToRW(self, rw, propertyIn);
    if (keyHash != nullptr) {
        rw->keyHash = *keyHash;
    }
    if (signature != nullptr) {
        rw->discoveryEpoch[0] = (uint32_t)((uint64_t)signature->epoch & 0xFFFFFFFFu);
        rw->discoveryEpoch[1] = (uint32_t)((uint64_t)signature->epoch >> 32);
    }
    assertion->securityNotUsed = rw->security.state == PRES_REMOTE_SECURITY_UNAUTHENTICATED_ALLOWED;
    PRESParticipant_touchRemoteParticipantLiveliness(self, rw, QEL_FALSE, QEL_FALSE);
    REDACursor_finishReadWriteArea(cursor);
    *status = PRES_PARTICIPANT_RETCODE_OK;
    return true;
}

bool hasLocatorOfKind(const PRESLocatorQosPolicy &list, int32_t kind)
{
    for (int32_t i = 0; i < list.count && i < PRES_LOCATOR_LIST_MAX; ++i) {
        if (list.locator[i].kind == kind) {
            return true;
        }
    }
    return false;
}

} // namespace

void PRESParticipant_warnSameHostUnreachableI(PRESParticipant *self, const PRESRemoteParticipantProperty *remote,
                                              REDAWorker *worker)
{
    QELNetioConfigurator *configurator = self->facade == nullptr ? nullptr : self->facade->configurator;
    if (configurator == nullptr) {
        return;
    }
    const int32_t shmemId = QELNetioConfigurator_getShmemClassId(configurator);
    const int32_t udpv6Id = QELNetioConfigurator_getUdpv6ClassId(configurator);
    const PRESLocatorQosPolicy &local = self->property.defaultUnicastLocators;
    if (hasLocatorOfKind(local, shmemId) == hasLocatorOfKind(remote->defaultUnicastLocators, shmemId) ||
        !PRESParticipant_sharesUnicastAddress(&local, &remote->defaultUnicastLocators, udpv6Id)) {
        return;
    }
    for (int32_t classId : {1, udpv6Id}) {
        HUVA_Transport_Plugin *plugin = QELNetioConfigurator_getTransportPluginByClass(configurator, classId, worker);
        if (plugin != nullptr && plugin->property != nullptr &&
            ((const HUVA_Transport_UDP_Property_t *)plugin->property)->ignore_loopback_interface == 1) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_PARTICIPANT_LOG_SAME_HOST_NO_SHMEM_s,
                    remote->participantName.name != nullptr ? remote->participantName.name : "");
            return;
        }
    }
}

QELBool PRESParticipant_assertRemoteParticipant(
    PRESParticipant *self, int32_t *status, PRESRemoteParticipantProperty *propertyOut,
    DISCBuiltinMulticastLocators *previousMetatrafficMulticast, PRESLocatorQosPolicy *previousMetatrafficUnicast,
    const MIGRtpsKeyHash *keyHash, const PRESSampleSignature *signature, const PRESRemoteParticipantProperty *announced,
    const MIGRtpsGuid *remoteGuid, const PRESRemoteParticipantProperty *propertyIn, REDAWorker *worker)
{
    *status = PRES_PARTICIPANT_RETCODE_ERROR;
    PRESParticipant_warnSameHostUnreachableI(self, announced != nullptr ? announced : propertyIn, worker);
    if (!PRESParticipant_enterTableEAI(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
        return QEL_FALSE;
    }
    bool failed = false;
    Assertion assertion;
    bool ok = false;
    /* an ignored prefix is refused before any locator is looked at */
    if (isIgnored(self, remoteGuid, &failed, worker)) {
        *status = failed ? PRES_PARTICIPANT_RETCODE_ERROR : PRES_PARTICIPANT_RETCODE_IGNORED;
    } else if (!failed && announced != nullptr && isLocatorIgnored(self, announced, &failed, worker)) {
        *status = PRES_PARTICIPANT_RETCODE_IGNORED_LOCATOR;
    } else if (!failed) {
        REDACursor *cursor = PRESParticipant_startCursorI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT, worker);
        if (cursor != nullptr) {
            PRESRemoteParticipantRO newRo;
            memset(&newRo, 0, sizeof(newRo));
            PRESParticipant_copyImmutableRemoteParticipantPropertyToRo(self, &newRo, propertyIn);
            newRo.signatureNonce = signature != nullptr ? signature->nonce : 0;
            ok =
                assertRecord(self, status, &assertion, cursor, &newRo, previousMetatrafficMulticast,
                             previousMetatrafficUnicast, keyHash, signature, announced, remoteGuid, propertyIn, worker);
            REDACursor_finish(cursor);
            if (!assertion.created) {
                PRESParticipant_finalizeRemoteParticipantRO(self, &newRo);
            }
        }
    }
    if (assertion.refused) {
        if (!PRESParticipant_ignoreRemoteParticipant(self, remoteGuid, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "ignore remote participant");
        }
        *status = PRES_PARTICIPANT_RETCODE_ERROR;
    }
    if (ok) {
        if (propertyOut != propertyIn) {
            *propertyOut = *propertyIn;
        }
        if (assertion.securityNotUsed) {
            /* nothing later may take the peer for a secure one */
            memset(&propertyOut->identityToken, 0, sizeof(propertyOut->identityToken));
            memset(&propertyOut->permissionsToken, 0, sizeof(propertyOut->permissionsToken));
        }
        int32_t channelStatus = 0;
        if (!PRESParticipant_assertRemoteParticipantToBuiltinChannels(
                self, &channelStatus, assertion.pending ? QEL_TRUE : QEL_FALSE, worker,
                assertion.created ? nullptr : &assertion.previous, remoteGuid, propertyOut)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s,
                    "assert remote participant to builtin channels");
            ok = false;
        } else if (assertion.created && assertion.tokensWaiting &&
                   !PRESParticipant_writeOrChangeWriteEvent(self, PRES_SECURITY_MESSAGE_PARTICIPANT_CRYPTO_TOKENS,
                                                            &remoteGuid->prefix, &assertion.reference, nullptr, nullptr,
                                                            QEL_FALSE, QEL_FALSE, QEL_FALSE, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_FAILURE_s, "send participant crypto tokens");
            ok = false;
        }
        if (!ok) {
            *status = PRES_PARTICIPANT_RETCODE_ERROR;
        }
    }
    if (!PRESParticipant_leaveTableEAI(self, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TAKE_SEMAPHORE);
    }
    if (assertion.pending) {
        if (ok) {
            *status = PRES_PARTICIPANT_RETCODE_AUTHENTICATION_PENDING;
        }
        return QEL_FALSE;
    }
    return ok ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESParticipant_getRemoteParticipantName(PRESParticipant *self, int32_t capacity, char *name,
                                                 const MIGRtpsGuidPrefix *prefix, REDAWorker *worker)
{
    if (capacity <= 0 || name == nullptr) {
        return QEL_FALSE;
    }
    PRESRemoteParticipantRW *rw = nullptr;
    REDACursor *cursor = PRESParticipant_modifyRemoteParticipantByKeyI(self, PRES_PARTICIPANT_CURSOR_REMOTE_PARTICIPANT,
                                                                       prefix, &rw, 0, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const char *stored = rw->participantName.name != nullptr ? rw->participantName.name : "";
    if (QELOsapiUtility_strncpy(name, (size_t)capacity - 1, stored, strlen(stored)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, PRES_PARTICIPANT_LOG_TEXT_s, "remote participant name truncated in log message");
    }
    PRESParticipant_finishRemoteParticipantI(cursor);
    return QEL_TRUE;
}
