#include <string.h>

#include "dds/qos/DataRepresentation.h"
#include "log/Log.h"
#include "pres/participant/ParticipantI.h"
#include "pres/participant/RemoteParticipant.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PARTICIPANT);

/*
 * Where an endpoint receives: its own locators, or its participant's
 * (metatraffic ones for builtin endpoints, default ones for user endpoints),
 * each with the default encapsulations of the endpoint's representation.
 */

namespace {

bool isBuiltinObjectId(uint32_t objectId)
{
    return (objectId & 0x80u) != 0;
}

bool fillEncapsulations(QELNetioLocator *locators, int32_t count, const PRESDataRepresentationQosPolicy *representation)
{
    if (count > 0 && !PRESCommon_fillLocatorDefaultEncapsulations(locators, count, representation)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_TEXT_s, "!fill locator encapsulations");
        return false;
    }
    return true;
}

/* The local participant's fallback: unicast all of a list, multicast at most one locator. */
bool fillFromLocalParticipant(PRESParticipant *self, int32_t *count, QELNetioLocator *locators, uint32_t objectId,
                              bool multicast, REDAWorker *worker)
{
    PRESParticipantProperty property;
    PRESParticipantProperty_getDefault(&property);
    if (!PRESParticipant_getProperty(self, &property, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "property");
        return false;
    }
    const bool builtin = isBuiltinObjectId(objectId);
    const PRESLocatorQosPolicy *source = nullptr;
    int32_t taken = 0;
    if (!multicast) {
        source = builtin ? &property.metatrafficUnicastLocators : &property.defaultUnicastLocators;
        taken = source->count;
    } else if (builtin) {
        source = property.metatrafficMulticastLocators.count > 0 ? &property.metatrafficMulticastLocators
                                                                 : &property.defaultMulticastLocators;
        taken = source->count > 0 ? 1 : 0;
    }
    taken = taken < 0 ? 0 : (taken > PRES_LOCATOR_LIST_MAX ? PRES_LOCATOR_LIST_MAX : taken);
    if (taken > 0) {
        memcpy(locators, source->locator, sizeof(QELNetioLocator) * (size_t)taken);
    }
    *count = taken;
    return true;
}

/* The remote participant's list of the endpoint's kind, whole; false when the participant is unknown. */
bool readRemoteParticipantList(PRESParticipant *self, PRESLocatorQosPolicy *list, const MIGRtpsGuid *guid,
                               bool multicast, REDAWorker *worker)
{
    PRESRemoteParticipantProperty property;
    PRESRemoteParticipantProperty_initialize(&property);
    if (!PRESParticipant_getRemoteParticipantProperty(self, &property, &guid->prefix, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PARTICIPANT_LOG_GET_s, "property");
        return false;
    }
    const bool builtin = isBuiltinObjectId(guid->objectId);
    if (!multicast) {
        *list = builtin ? property.metatrafficUnicastLocators : property.defaultUnicastLocators;
        return true;
    }
    const DISCBuiltinMulticastLocators &source =
        builtin ? property.metatrafficMulticastLocators : property.defaultMulticastLocators;
    memset(list, 0, sizeof(*list));
    list->count =
        source.count < 0
            ? 0
            : (source.count > DISC_BUILTIN_MULTICAST_LOCATOR_MAX ? DISC_BUILTIN_MULTICAST_LOCATOR_MAX : source.count);
    memcpy(list->locator, source.locator, sizeof(QELNetioLocator) * (size_t)list->count);
    return true;
}

bool isLocalPrefix(const PRESParticipant *self, const MIGRtpsGuid *guid)
{
    return memcmp(&self->guid.prefix, &guid->prefix, sizeof(guid->prefix)) == 0;
}

} // namespace

QELBool PRESParticipant_fillLocalEndpointLocator(PRESParticipant *self, int32_t *count, QELNetioLocator *locators,
                                                 const PRESLocatorQosPolicy *endpointLocators,
                                                 const PRESDataRepresentationQosPolicy *representation,
                                                 uint32_t objectId, int32_t multicast, REDAWorker *worker)
{
    if (multicast != 0 && multicast != 1) {
        return QEL_FALSE;
    }
    if (endpointLocators->count > 0) {
        const bool inPlace = locators == endpointLocators->locator;
        if (!inPlace) {
            const int32_t taken = multicast
                                      ? 1
                                      : (endpointLocators->count > PRES_LOCATOR_LIST_MAX ? PRES_LOCATOR_LIST_MAX
                                                                                         : endpointLocators->count);
            memcpy(locators, endpointLocators->locator, sizeof(QELNetioLocator) * (size_t)taken);
            *count = taken;
        }
    } else if (!fillFromLocalParticipant(self, count, locators, objectId, multicast != 0, worker)) {
        return QEL_FALSE;
    }
    return fillEncapsulations(locators, *count, representation) ? QEL_TRUE : QEL_FALSE;
}

QELBool PRESParticipant_fillRemoteEndpointUnicastLocatorQos(PRESParticipant *self, PRESEndpointLocatorQos *resolved,
                                                            const PRESLocatorQosPolicy *endpointLocators,
                                                            const PRESDataRepresentationQosPolicy *representation,
                                                            const MIGRtpsGuid *guid, REDAWorker *worker)
{
    if (endpointLocators->count > 0) {
        resolved->locators = *endpointLocators;
        resolved->fromParticipant = 0;
    } else if (isLocalPrefix(self, guid)) {
        resolved->fromParticipant = 1;
        if (!fillFromLocalParticipant(self, &resolved->locators.count, resolved->locators.locator, guid->objectId,
                                      false, worker)) {
            return QEL_FALSE;
        }
    } else {
        resolved->fromParticipant = 1;
        if (!readRemoteParticipantList(self, &resolved->locators, guid, false, worker)) {
            return QEL_FALSE;
        }
    }
    return fillEncapsulations(resolved->locators.locator, resolved->locators.count, representation) ? QEL_TRUE
                                                                                                    : QEL_FALSE;
}

QELBool PRESParticipant_fillRemoteEndpointMulticastLocatorQos(PRESParticipant *self, PRESEndpointLocatorQos *resolved,
                                                              const PRESLocatorQosPolicy *endpointLocators,
                                                              const PRESDataRepresentationQosPolicy *representation,
                                                              const MIGRtpsGuid *guid, REDAWorker *worker)
{
    if (endpointLocators->count == -1) {
        /* the endpoint receives by unicast only: nothing from its participant either */
        resolved->locators.count = 0;
        resolved->fromParticipant = 0;
        return QEL_TRUE;
    }
    if (endpointLocators->count > 0) {
        PRESLocatorQosPolicy_copy(&resolved->locators, endpointLocators);
        resolved->fromParticipant = 0;
    } else if (isLocalPrefix(self, guid)) {
        resolved->fromParticipant = 1;
        if (!fillFromLocalParticipant(self, &resolved->locators.count, resolved->locators.locator, guid->objectId, true,
                                      worker)) {
            return QEL_FALSE;
        }
    } else {
        resolved->fromParticipant = 1;
        if (!readRemoteParticipantList(self, &resolved->locators, guid, true, worker)) {
            return QEL_FALSE;
        }
    }
    return fillEncapsulations(resolved->locators.locator, resolved->locators.count, representation) ? QEL_TRUE
                                                                                                    : QEL_FALSE;
}
