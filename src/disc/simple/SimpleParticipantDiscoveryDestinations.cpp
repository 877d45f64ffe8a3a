#include <string.h>

#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleParticipantDiscoveryI.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_PARTICIPANT);

namespace {

QELBool enterDestinations(QELNetioDestinationList *list, const char *method, REDAWorker *worker)
{
    if (!REDAWorker_enterExclusiveArea(worker, nullptr, list->ea)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_WORKER_EA_s, REDAWorker_getName(worker));
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void leaveDestinations(QELNetioDestinationList *list, const char *method, REDAWorker *worker)
{
    if (!REDAWorker_leaveExclusiveArea(worker, nullptr, list->ea)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_WORKER_EA_s, REDAWorker_getName(worker));
    }
}

void logReannouncing(const DISCSimpleParticipantDiscoveryPlugin *self, const char *method)
{
    char text[DISC_GUID_TEXT_LENGTH];
    QEL_LOG_NAMED(QEL_LOG_LEVEL_REMOTE, method, DISC_LOG_REANNOUNCING_SELF_s,
                  REDAOrderedDataType_quadIntText(&self->participantGuid, text, sizeof(text)));
}

QELBool resendAnnouncement(DISCSimpleParticipantDiscoveryPlugin *self, const DISCBuiltinMulticastLocators *multicast,
                           const PRESLocatorQosPolicy *unicast, const char *method, REDAWorker *worker)
{
    int32_t status = 0;
    if (self->announcer.writer == nullptr ||
        !DISCPresentation_g_standIns.resend(
            self->announcer.writer, &status, &self->property.minInitialParticipantAnnouncementPeriod,
            &self->property.maxInitialParticipantAnnouncementPeriod, self->property.initialParticipantAnnouncements,
            multicast, unicast, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_RESEND);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* A unicast locator a preferred multicast locator of the same transport kind stands for. */
bool coveredByMulticast(const DISCSimpleParticipantDiscoveryPlugin *self, const QELNetioLocator &unicast,
                        const DISCBuiltinMulticastLocators &multicast)
{
    if (!self->announcer.preferMulticast) {
        return false;
    }
    for (int32_t i = 0; i < multicast.count && i < DISC_BUILTIN_MULTICAST_LOCATOR_MAX; ++i) {
        if (multicast.locator[i].kind == unicast.kind) {
            return true;
        }
    }
    return false;
}

bool isListed(QELNetioDestinationList *list, const QELNetioLocator *locators, int32_t count, int32_t capacity)
{
    for (int32_t i = 0; i < count && i < capacity; ++i) {
        if (QELNetioLocatorInlineList_find(&list->list, &locators[i]) != nullptr) {
            return true;
        }
    }
    return false;
}

/*
 * Counts a use of each of a participant's locators that its announcements go to, each on its own; with onlyUnlisted
 * only those not listed. Whether a locator was added.
 */
QELBool countLocators(DISCSimpleParticipantDiscoveryPlugin *self,
                      const DISCBuiltinTopicParticipantParameterData *remote, QELBool onlyUnlisted, REDAWorker *worker)
{
    const DISCBuiltinMulticastLocators &multicast = remote->metatraffic_multicast_locators;
    const PRESLocatorQosPolicy &unicast = remote->metatraffic_unicast_locators;
    QELBool anyAdded = QEL_FALSE;
    const auto count = [&](const QELNetioLocator &locator) {
        if (onlyUnlisted && QELNetioLocatorInlineList_find(&self->destinations.list, &locator) != nullptr) {
            return;
        }
        QELBool added = QEL_FALSE;
        QELNetioDestinationList_assert(&self->destinations, &locator, 1, &added, worker);
        anyAdded = anyAdded || added;
    };
    if (self->announcer.preferMulticast) {
        for (int32_t i = 0; i < multicast.count && i < DISC_BUILTIN_MULTICAST_LOCATOR_MAX; ++i) {
            count(multicast.locator[i]);
        }
    }
    for (int32_t i = 0; i < unicast.count && i < PRES_LOCATOR_LIST_MAX; ++i) {
        if (!coveredByMulticast(self, unicast.locator[i], multicast)) {
            count(unicast.locator[i]);
        }
    }
    return anyAdded;
}

} // namespace

QELBool DISCSimpleParticipantDiscoveryPlugin_assertDestinations(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                const QELNetioLocator *locators, int32_t count,
                                                                REDAWorker *worker)
{
    if (!enterDestinations(&self->destinations, __func__, worker)) {
        return QEL_FALSE;
    }
    QELBool added = QEL_FALSE;
    QELBool ok = QELNetioDestinationList_assert(&self->destinations, locators, count, &added, worker);
    if (ok && added && !DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(self, __func__, worker)) {
        ok = QEL_FALSE;
    }
    leaveDestinations(&self->destinations, __func__, worker);
    if (ok && added && self->enabled) {
        logReannouncing(self, __func__);
        resendAnnouncement(self, nullptr, nullptr, __func__, worker);
    }
    return ok;
}

QELBool DISCSimpleParticipantDiscoveryPlugin_assertDomainBroadcastDestination(
    DISCSimpleParticipantDiscoveryPlugin *self, const QELNetioLocator *locator, REDAWorker *worker)
{
    if (!enterDestinations(&self->destinations, __func__, worker)) {
        return QEL_FALSE;
    }
    self->announcer.writerProperty.domainBroadcastLocator = *locator;
    const QELBool ok = DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(self, __func__, worker);
    leaveDestinations(&self->destinations, __func__, worker);
    return ok;
}

QELBool DISCSimpleParticipantDiscoveryPlugin_inDestinationList(QELNetioDestinationList *list,
                                                               const DISCBuiltinTopicParticipantParameterData *remote,
                                                               REDAWorker *worker)
{
    if (!enterDestinations(list, __func__, worker)) {
        return QEL_FALSE;
    }
    const bool listed = isListed(list, remote->metatraffic_multicast_locators.locator,
                                 remote->metatraffic_multicast_locators.count, DISC_BUILTIN_MULTICAST_LOCATOR_MAX) ||
                        isListed(list, remote->metatraffic_unicast_locators.locator,
                                 remote->metatraffic_unicast_locators.count, PRES_LOCATOR_LIST_MAX);
    leaveDestinations(list, __func__, worker);
    return listed;
}

void DISCSimpleParticipantDiscoveryPlugin_remoteParticipantDiscovered(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix,
    const DISCBuiltinTopicParticipantParameterData *remote, REDAWorker *worker)
{
    const DISCBuiltinMulticastLocators &multicast = remote->metatraffic_multicast_locators;
    const PRESLocatorQosPolicy &unicast = remote->metatraffic_unicast_locators;
    /*
     * Each use of a destination is one participant's, given back once when it goes: a participant discovered again
     * with the locators it was counted with is not counted twice.
     */
    const bool counted =
        self->registration != nullptr && self->registration->base.manager->rediscoveringHeldParticipant != 0;
    if (self->acceptUnknownPeers && !counted && enterDestinations(&self->destinations, __func__, worker)) {
        /*
         * The participant's removal gives back a use of each of its locators that is listed: a locator that could
         * not be counted must not keep the others from being counted, or the removal would take a use that another
         * participant holds of them.
         */
        const QELBool anyAdded = countLocators(self, remote, QEL_FALSE, worker);
        if (anyAdded) {
            QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_ADDING_PEER_xxx, prefix->hostId, prefix->appId, prefix->instanceId);
            DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(self, __func__, worker);
        }
        leaveDestinations(&self->destinations, __func__, worker);
    }
    QELNtpTime now = {0, 0u};
    if (self->facade != nullptr) {
        DISCPluginManager_getTimeI(self->registration->base.manager, &now);
    }
    logReannouncing(self, __func__);
    QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_AT_TIME_xx, (unsigned)now.sec, (unsigned)now.frac);
    if (self->property.sendParticipantAnnouncementOnDiscovery) {
        const QELBool everywhere = self->property.broadcastParticipantAnnouncementOnDiscovery;
        resendAnnouncement(self, everywhere ? nullptr : &multicast, everywhere ? nullptr : &unicast, __func__, worker);
    }
}

void DISCSimpleParticipantDiscoveryPlugin_recountRemoteParticipantLocators(
    DISCSimpleParticipantDiscoveryPlugin *self, const MIGRtpsGuidPrefix *prefix,
    const DISCBuiltinTopicParticipantParameterData *remote, REDAWorker *worker)
{
    /*
     * A discovered participant holds a use of each of its locators until it goes, so one of them not listed is one
     * it could not count: it is counted now, once.
     */
    if (!self->acceptUnknownPeers || !enterDestinations(&self->destinations, __func__, worker)) {
        return;
    }
    if (countLocators(self, remote, QEL_TRUE, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_REMOTE, DISC_LOG_ADDING_PEER_xxx, prefix->hostId, prefix->appId, prefix->instanceId);
        DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(self, __func__, worker);
    }
    leaveDestinations(&self->destinations, __func__, worker);
}

void DISCSimpleParticipantDiscoveryPlugin_removeRemoteParticipantLocators(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                          const MIGRtpsGuidPrefix *prefix,
                                                                          const DISCBuiltinMulticastLocators *multicast,
                                                                          const PRESLocatorQosPolicy *unicast,
                                                                          REDAWorker *worker)
{
    (void)prefix;
    if (!self->acceptUnknownPeers || !enterDestinations(&self->destinations, __func__, worker)) {
        return;
    }
    QELBool anyRemoved = QEL_FALSE;
    QELBool ok = QEL_TRUE;
    if (self->announcer.preferMulticast && multicast != nullptr) {
        const int32_t count = multicast->count < DISC_BUILTIN_MULTICAST_LOCATOR_MAX
                                  ? multicast->count
                                  : DISC_BUILTIN_MULTICAST_LOCATOR_MAX;
        ok = QELNetioDestinationList_remove(&self->destinations, multicast->locator, count, QEL_FALSE, &anyRemoved,
                                            worker);
    }
    const DISCBuiltinMulticastLocators none = {0, {}};
    for (int32_t i = 0; ok && unicast != nullptr && i < unicast->count && i < PRES_LOCATOR_LIST_MAX; ++i) {
        if (coveredByMulticast(self, unicast->locator[i], multicast != nullptr ? *multicast : none)) {
            continue;
        }
        QELBool removed = QEL_FALSE;
        ok = QELNetioDestinationList_remove(&self->destinations, &unicast->locator[i], 1, QEL_FALSE, &removed, worker);
        anyRemoved = anyRemoved || removed;
    }
    if (ok && anyRemoved) {
        DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(self, __func__, worker);
    }
    leaveDestinations(&self->destinations, __func__, worker);
}

/* Hands the list to the announcer's writer for the call only; in the list's area. */
QELBool DISCSimpleParticipantDiscoveryPlugin_applyDestinationsI(DISCSimpleParticipantDiscoveryPlugin *self,
                                                                const char *method, REDAWorker *worker)
{
    PRESPsAnonWriterProperty &property = self->announcer.writerProperty;
    property.destinationList = &self->destinations;
    /* The service reads a writer's destinations from the writer property at the record's head. */
    property.writer.destinationList = &self->destinations;
    PRESLocalEndpoint *writer = self->announcer.writer;
    int32_t status = 0;
    const QELBool applied =
        writer != nullptr && DISCPlugin_setLocalEndpointPropertyI(writer, &status, &property, worker);
    property.destinationList = nullptr;
    property.writer.destinationList = nullptr;
    if (!applied) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_SET_WRITER_PROPERTY);
    }
    return applied;
}
