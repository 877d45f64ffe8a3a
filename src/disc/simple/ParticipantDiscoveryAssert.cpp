#include <string.h>

#include "disc/simple/ParticipantDiscoveryPlugin.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/PresentationStandIns.h"
#include "mig/Rtps.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

const char *const kParticipantTable = "DISC_RemoteParticipants";
const int32_t kPresAuthenticationPending = 0x20d1018;
const int32_t kPresIgnoredByUser = 0x20d1013;
const int32_t kPresRemovedByUser = 0x20d1017;

bool sameLocators(int32_t leftCount, const QELNetioLocator *left, int32_t rightCount, const QELNetioLocator *right)
{
    return leftCount == rightCount &&
           (leftCount <= 0 || memcmp(left, right, (size_t)leftCount * sizeof(QELNetioLocator)) == 0);
}

/* The record step one made for a participant that is then ignored or refused goes again. */
QELBool removeIgnoredRecord(DISCPluginManager *manager, const MIGRtpsGuid *guid, const char *method, REDAWorker *worker)
{
    REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                        QEL_TRUE, method, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (REDACursor_gotoKeyEqual(cursor, nullptr, guid) && !REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_REMOVE_RECORD_s, kParticipantTable);
        ok = QEL_FALSE;
    }
    REDACursor_finish(cursor);
    return ok;
}

/* Tells the participant plug-ins of a changed participant, then offers it again to the endpoint plug-ins. */
QELBool announceChangedParticipant(DISCPdpRegistration *registration, REDACursor *cursor,
                                   const DISCBuiltinTopicParticipantData *data, QELBool changedLocators,
                                   const DISCBuiltinMulticastLocators *previousMulticast,
                                   const PRESLocatorQosPolicy *previousUnicast,
                                   const DISCParticipantDiscoveryInfo *info, const QELNtpTime *now, const char *method,
                                   REDAWorker *worker)
{
    DISCPluginManager *manager = registration->base.manager;
    if (changedLocators) {
        DISCBuiltinTopicParticipantParameterData previousParameters;
        memset(&previousParameters, 0, sizeof(previousParameters));
        previousParameters.metatraffic_unicast_locators = *previousUnicast;
        previousParameters.metatraffic_multicast_locators = *previousMulticast;
        DISCBuiltinTopicParticipantData previous;
        memset(&previous, 0, sizeof(previous));
        previous.key = data->key;
        previous.parameters = &previousParameters;
        for (int32_t i = 0; i < manager->pdpCount; ++i) {
            DISCPdpRegistration *other = &manager->pdp[i];
            if (other->listener->onAfterRemoteParticipantChanged != nullptr) {
                other->listener->onAfterRemoteParticipantChanged(other->listener, other, data, &previous, info,
                                                                 other->base.pluginData, worker);
            }
        }
    } else {
        /* Unchanged locators the presentation participant reported back: it held the participant already. */
        manager->rediscoveringHeldParticipant = previousUnicast->count > 0 || previousMulticast->count > 0;
        const QELBool told = DISCPluginManager_onAfterRemoteParticipantDiscovered(manager, data, info, worker);
        manager->rediscoveringHeldParticipant = 0;
        if (!told) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_ACTIVATE_LISTENERS_s, "pdp");
            return QEL_FALSE;
        }
    }
    DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_MODIFY_s, kParticipantTable);
        return QEL_FALSE;
    }
    const QELBool activated = DISCPluginManager_activateEdpListenersForRemoteParticipant(
        manager, registration, area, data, area->info.word[0] != 0 ? &area->info : nullptr, now, worker);
    REDACursor_finishReadWriteArea(cursor);
    if (!activated) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_ACTIVATE_LISTENERS_s, "edp");
    }
    return activated;
}

} // namespace

QELBool
DISCParticipantDiscoveryPlugin_assertRemoteParticipant(DISCPdpRegistration *registration, int32_t *status,
                                                       QELBool *ignored, const DISCBuiltinTopicParticipantData *data,
                                                       const DISCSampleOrigin *origin, const DISCCookieHandle *cookie,
                                                       const DISCParticipantDiscoveryInfo *info, REDAWorker *worker)
{
    (void)origin;
    if (status != nullptr) {
        *status = 1;
    }
    if (ignored != nullptr) {
        *ignored = QEL_FALSE;
    }
    DISCPluginManager *manager = registration->base.manager;
    const QELBool matches = DISCPluginManager_domainMatchesI(manager, data->parameters);
    if (manager->property.checkDomain && !matches) {
        if (ignored != nullptr) {
            *ignored = QEL_TRUE;
        }
        return QEL_TRUE;
    }
    if (cookie != nullptr && cookie->_plugin != &registration->base) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_BAD_PARAMETER_s, "cookieHandle->_plugin");
        return QEL_FALSE;
    }
    QELNtpTime now;
    DISCPluginManager_getTimeI(manager, &now);
    if (MIGRtpsGuidPrefix_equals(&data->key.prefix, &manager->property.guidPrefix)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_WARNING, DISC_LOG_OWN_ENTITY_s, &data->key);
        if (status != nullptr) {
            *status = DISC_PARTICIPANT_STATUS_OWN_ENTITY;
        }
        return QEL_FALSE;
    }

    REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                        QEL_TRUE, __func__, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const DISCRemoteParticipantRO readOnly = {{0, -1, 0}};
    QELBool existed = QEL_FALSE;
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_assertAndModifyReadWriteArea(
        cursor, nullptr, &existed, &record, &data->key, &readOnly, manager->exclusiveArea);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kParticipantTable);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    if (!existed) {
        memset(area, 0, sizeof(*area)); /* nothing kept, nothing asserted until the presentation layer agrees */
        /*
         * Set with the record: a record left by an assertion the presentation layer refused is found again by the
         * next one, which would otherwise never offer the participant to the endpoint plug-ins.
         */
        area->endpointDiscoveryEnabled = manager->property.endpointDiscoveryEnabled;
    }
    REDACursor_finishReadWriteArea(cursor);
    REDACursor_finish(cursor);
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_DISCOVERED_REMOTE_PARTICIPANT_s, &data->key, &now);

    QELBool toIgnore = !matches;
    QELBool pending = QEL_FALSE;
    DISCBuiltinMulticastLocators previousMulticast;
    PRESLocatorQosPolicy previousUnicast;
    memset(&previousMulticast, 0, sizeof(previousMulticast));
    memset(&previousUnicast, 0, sizeof(previousUnicast));
    if (!toIgnore) {
        DISCBuiltinTopicParticipantParameterData property = *data->parameters;
        int32_t presStatus = 0;
        if (!DISCPresentation_g_standIns.assertRemoteParticipant(
                manager->participant, &presStatus, &property, &previousMulticast, &previousUnicast, data->signatureData,
                data->signatureRecord, data, worker)) {
            if (presStatus == kPresAuthenticationPending) {
                pending = QEL_TRUE;
            } else if (presStatus == kPresIgnoredByUser || presStatus == kPresRemovedByUser) {
                DISC_LOG_GUID(QEL_LOG_LEVEL_WARNING,
                              presStatus == kPresIgnoredByUser ? DISC_LOG_IGNORED_BY_USER_s
                                                               : DISC_LOG_REMOVED_BY_USER_s,
                              &data->key);
                toIgnore = QEL_TRUE;
            } else {
                DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_PARTICIPANT_s, &data->key);
                /*
                 * A record made here that no plug-in asserts would stay once the peer stops announcing: nothing
                 * removes it, and every participant refused (the presentation's table full, say) would keep one.
                 */
                if (!existed) {
                    removeIgnoredRecord(manager, &data->key, __func__, worker);
                }
                return QEL_FALSE;
            }
        }
    }
    if (toIgnore) {
        if (!existed && !removeIgnoredRecord(manager, &data->key, __func__, worker)) {
            return QEL_FALSE;
        }
        if (ignored != nullptr) {
            *ignored = QEL_TRUE;
        }
        return QEL_TRUE;
    }

    cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS, QEL_TRUE, __func__,
                                            worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, &data->key)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_PARTICIPANT_NOT_ASSERTED_BY_PLUGIN_s, &data->key);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kParticipantTable);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    if (info != nullptr) {
        area->info = *info;
    } else if (!existed) {
        area->info.word[0] = 0;
    }
    const int32_t index = registration->base.index;
    const DISCBuiltinTopicParticipantParameterData *parameters = data->parameters;
    QELBool changed = QEL_FALSE;
    const QELBool changedLocators =
        !sameLocators(parameters->metatraffic_unicast_locators.count, parameters->metatraffic_unicast_locators.locator,
                      previousUnicast.count, previousUnicast.locator) ||
        !sameLocators(parameters->metatraffic_multicast_locators.count,
                      parameters->metatraffic_multicast_locators.locator, previousMulticast.count,
                      previousMulticast.locator);
    /*
     * A participant the presentation participant still held (it unregistered and came back before it was purged)
     * gets a new record here, but the plug-ins counted its locators already: it has moved only when it announces
     * other ones.
     */
    const QELBool held = previousUnicast.count > 0 || previousMulticast.count > 0;
    QELBool movedLocators = QEL_FALSE;
    if (!existed) {
        manager->serialCounter = DISCPluginManager_nextSerialI(manager->serialCounter);
        area->serial = manager->serialCounter;
        area->assertedCount = 1;
        area->asserted[index] = 1;
        area->vendorNumber = parameters->vendor_number;
        if (!area->endpointDiscoveryEnabled) {
            area->endpointDiscoveryEnabled = manager->property.endpointDiscoveryEnabled;
        }
        changed = QEL_TRUE;
        movedLocators = held && changedLocators;
    } else {
        area->serial = DISCPluginManager_nextSerialI(area->serial);
        if (!area->asserted[index]) {
            area->asserted[index] = 1;
            ++area->assertedCount;
            changed = QEL_TRUE;
        }
        if (area->vendorNumber != parameters->vendor_number) {
            area->vendorNumber = parameters->vendor_number;
            changed = QEL_TRUE;
        }
        if (changedLocators) {
            changed = QEL_TRUE;
            movedLocators = QEL_TRUE;
        }
    }
    area->authenticationPending = pending;
    if (!DISCPluginManager_updateRemoteParticipantRW(manager, area, data)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_FAILURE_s, "copy participant data");
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    const DISCParticipantDiscoveryInfo storedInfo = area->info;
    REDACursor_finishReadWriteArea(cursor);
    if (changed &&
        !announceChangedParticipant(registration, cursor, data, movedLocators, &previousMulticast, &previousUnicast,
                                    storedInfo.word[0] != 0 ? &storedInfo : nullptr, &now, __func__, worker)) {
        REDACursor_finish(cursor);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (cookie != nullptr) {
        area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area != nullptr && area->cookieNode[index] == nullptr) {
            REDACursor *cookies =
                REDACursorPerWorker_assertCursor(manager->cursors[DISC_PLUGIN_MANAGER_CURSOR_COOKIES], worker);
            void *node = nullptr;
            if (cookies == nullptr ||
                !DISCPluginManager_addToCookie(manager, nullptr, &node, cookies, &registration->base, cookie,
                                               DISC_COOKIE_LIST_PARTICIPANTS, &record, worker)) {
                DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_COOKIE_ASSERT_FAILURE_s, &data->key);
                ok = QEL_FALSE;
            } else {
                area->cookieNode[index] = node;
            }
        }
        if (area != nullptr) {
            REDACursor_finishReadWriteArea(cursor);
        }
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool DISCParticipantDiscoveryPlugin_rediscoverRemoteParticipant(DISCPdpRegistration *registration,
                                                                   const DISCBuiltinTopicParticipantData *data,
                                                                   const DISCParticipantDiscoveryInfo *info,
                                                                   REDAWorker *worker)
{
    DISCPluginManager *manager = registration->base.manager;
    QELNtpTime now;
    DISCPluginManager_getTimeI(manager, &now);
    /* Held already: its locators stay counted once. */
    manager->rediscoveringHeldParticipant = 1;
    const QELBool told = DISCPluginManager_onAfterRemoteParticipantDiscovered(manager, data, info, worker);
    manager->rediscoveringHeldParticipant = 0;
    if (!told) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ACTIVATE_LISTENERS_s, "pdp");
        return QEL_FALSE;
    }
    REDACursor *cursor = DISCPluginManager_startCursorI(manager, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_PARTICIPANTS,
                                                        QEL_TRUE, __func__, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    QELBool activated = QEL_FALSE;
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, &data->key)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_PARTICIPANT_NOT_KNOWN_s, &data->key);
    } else {
        DISCRemoteParticipantRW *area = (DISCRemoteParticipantRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, kParticipantTable);
        } else {
            activated = DISCPluginManager_activateEdpListenersForRemoteParticipant(
                manager, registration, area, data, area->info.word[0] != 0 ? &area->info : nullptr, &now, worker);
            REDACursor_finishReadWriteArea(cursor);
            if (!activated) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ACTIVATE_LISTENERS_s, "edp");
            }
        }
    }
    REDACursor_finish(cursor);
    return activated;
}
