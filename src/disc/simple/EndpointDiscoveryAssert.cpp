#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "disc/simple/EndpointDiscoveryPlugin.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/PresentationStandIns.h"
#include "mig/Rtps.h"
#include "pres/psservice/PsServiceI.h"
#include "pres/psservice/PsServiceRemoteEndpoint.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

/* Both samples begin with the participant's GUID and the endpoint's. */
static_assert(offsetof(DISCBuiltinTopicPublicationData, key) == offsetof(DISCBuiltinTopicSubscriptionData, key),
              "endpoint samples share their head");

const uint32_t kPresRetcodeIgnored = 0x20d1013;

void setEndpointReason(int32_t *reason, int32_t value)
{
    if (reason != nullptr) {
        *reason = value;
    }
}

QELBool isSecureBuiltinEndpoint(uint32_t objectId)
{
    return (objectId & 0x80u) != 0 && (objectId >> 24) == 0xFFu;
}

/* True when the announcement may go on: the topic's discovery is not protected or it came the secure way. */
QELBool passesDiscoveryProtection(DISCPluginManager *manager, int32_t kind, const void *data,
                                  const DISCSampleOrigin *origin, const char *method)
{
    if (!manager->receivedDiscoveryProtection || isSecureBuiltinEndpoint(origin->writerGuid.objectId)) {
        return QEL_TRUE;
    }
    const MIGRtpsGuid &guid = ((const DISCBuiltinTopicPublicationData *)data)->key;
    const char *topicName = nullptr;
    if (kind == DISC_REMOTE_ENDPOINT_KIND_WRITER) {
        topicName = ((const DISCBuiltinTopicPublicationData *)data)->parameters->topic_name;
    } else if (kind == DISC_REMOTE_ENDPOINT_KIND_READER) {
        topicName = ((const DISCBuiltinTopicSubscriptionData *)data)->parameters->topic_name;
    } else {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_FAILURE_s, "unexpected entity kind");
        return QEL_FALSE;
    }
    PRESTopicSecurityAttributes attributes;
    if (!PRESParticipant_getTopicSecAttributes(manager->participant, &attributes, &guid, topicName)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_GET_FAILURE_s, "endpoint security attributes");
        return QEL_FALSE;
    }
    if (attributes.isDiscoveryProtected) {
        const MIGRtpsGuidPrefix &local = manager->property.guidPrefix;
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, DISC_LOG_UNEXPECTED_NON_SECURE_DISCOVERY_xxxxxxxs, local.hostId,
                      local.appId, local.instanceId, guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId,
                      guid.objectId, topicName != nullptr ? topicName : "");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Asserts through the worker's cursor of the kind's table, which this takes and finishes. */
QELBool assertWithTableLocked(DISCEdpRegistration *registration, int32_t *reason, int32_t kind, const void *data,
                              const void *property, const DISCSampleOrigin *origin, const DISCCookieHandle *cookie,
                              const char *method, REDAWorker *worker)
{
    setEndpointReason(reason, 1);
    if (cookie != nullptr && cookie->_plugin != &registration->base) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_BAD_PARAMETER_s, "cookieHandle->_plugin");
        return QEL_FALSE;
    }
    const int32_t slot = kind == DISC_REMOTE_ENDPOINT_KIND_WRITER ? DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS
                                                                  : DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS;
    REDACursor *cursor = DISCPluginManager_startCursorI(registration->base.manager, slot, QEL_TRUE, method, worker);
    if (cursor == nullptr) {
        return QEL_FALSE;
    }
    const QELBool ok = DISCEndpointDiscoveryPlugin_assertRemoteEndpoint(registration, reason, kind, cursor, data,
                                                                        property, origin, cookie, worker);
    if (!ok) {
        DISC_LOG_GUID_NAMED(method, QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_ENDPOINT_s,
                            &((const DISCBuiltinTopicPublicationData *)data)->key);
    }
    REDACursor_finish(cursor);
    return ok;
}

} // namespace

QELBool DISCEndpointDiscoveryPlugin_assertRemoteEndpoint(DISCEdpRegistration *registration, int32_t *reason,
                                                         int32_t kind, REDACursor *cursor, const void *data,
                                                         const void *property, const DISCSampleOrigin *origin,
                                                         const DISCCookieHandle *cookie, REDAWorker *worker)
{
    DISCPluginManager *manager = registration->base.manager;
    const DISCBuiltinTopicPublicationData *head = (const DISCBuiltinTopicPublicationData *)data;
    QELNtpTime now;
    DISCPluginManager_getTimeI(manager, &now);
    if (MIGRtpsGuidPrefix_equals(&head->participant_key.prefix, &manager->property.guidPrefix)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_WARNING, DISC_LOG_OWN_ENTITY_s, &head->key);
        setEndpointReason(reason, DISC_ENDPOINT_REASON_OWN_ENTITY);
        return QEL_FALSE;
    }
    /*
     * The presentation layer reads the property by the kind its key names: a publication keyed as a reader, or a
     * subscription keyed as a writer, would have the other kind's record read from it.
     */
    const int32_t keyKind = PRESPsService_getEndpointKindI(head->key.objectId);
    if (keyKind != (kind == DISC_REMOTE_ENDPOINT_KIND_WRITER ? PRES_PS_SERVICE_GROUP_KIND_WRITER
                                                             : PRES_PS_SERVICE_GROUP_KIND_READER)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_WARNING, DISC_LOG_BAD_PARAMETER_s, &head->key);
        return QEL_TRUE;
    }
    if (!DISCPresentation_g_standIns.getRemoteParticipantProperty(manager->participant, nullptr, &head->participant_key,
                                                                  worker)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_REMOTE, DISC_LOG_PARTICIPANT_NOT_ASSERTED_s, &head->participant_key);
        return QEL_TRUE;
    }
    if (!passesDiscoveryProtection(manager, kind, data, origin, __func__)) {
        return QEL_TRUE;
    }
    DISC_LOG_GUID_AT(QEL_LOG_LEVEL_REMOTE, DISC_LOG_DISCOVERED_REMOTE_ENDPOINT_s, &head->key, &now);
    int32_t status = 0;
    if (!PRESParticipant_assertRemoteEndpoint(manager->participant, &status, registration->serviceClassId, &head->key,
                                              property, worker)) {
        if ((uint32_t)status == kPresRetcodeIgnored) {
            DISC_LOG_GUID(QEL_LOG_LEVEL_REMOTE, DISC_LOG_IGNORED_BY_USER_s, &head->key);
            return QEL_TRUE;
        }
        if (status == PRES_PS_SERVICE_RETCODE_OUT_OF_RESOURCES) {
            setEndpointReason(reason, DISC_ENDPOINT_REASON_NO_ROOM);
        }
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_ASSERT_REMOTE_ENDPOINT_s, &head->key);
        return QEL_FALSE;
    }
    DISCRemoteEndpointRO readOnly;
    memset(&readOnly, 0, sizeof(readOnly));
    readOnly.serviceClassId = registration->serviceClassId;
    const REDAWeakReference empty = REDA_WEAK_REFERENCE_INITIALIZER;
    readOnly.reference = empty;
    QELBool existed = QEL_FALSE;
    REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
    DISCRemoteEndpointRW *area = (DISCRemoteEndpointRW *)REDACursor_assertAndModifyReadWriteArea(
        cursor, nullptr, &existed, &record, &head->key, &readOnly, manager->exclusiveArea);
    if (area == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_MODIFY_s, "remote endpoints");
        return QEL_FALSE;
    }
    const int32_t index = registration->base.index;
    /*
     * Filed under the cookie when this plug-in first asserts it: a peer announces an endpoint again at every change
     * and resend, and a node per announcement would pile up under the cookie until the cookie goes.
     */
    const bool firstByPlugin = !existed || !area->asserted[index];
    if (existed) {
        area->serial = DISCPluginManager_nextSerialI(area->serial);
        if (!area->asserted[index]) {
            area->asserted[index] = 1;
            ++area->assertedCount;
        }
    } else {
        manager->serialCounter = DISCPluginManager_nextSerialI(manager->serialCounter);
        area->serial = manager->serialCounter;
        memset(area->asserted, 0, sizeof(area->asserted));
        area->asserted[index] = 1;
        area->assertedCount = 1;
    }
    REDACursor_finishReadWriteArea(cursor);
    if (cookie == nullptr || !firstByPlugin) {
        return QEL_TRUE;
    }
    REDACursor *cookieCursor =
        REDACursorPerWorker_assertCursor(manager->cursors[DISC_PLUGIN_MANAGER_CURSOR_COOKIES_EDP], worker);
    if (cookieCursor == nullptr || !DISCPluginManager_addToCookie(manager, nullptr, nullptr, cookieCursor,
                                                                  &registration->base, cookie, kind, &record, worker)) {
        DISC_LOG_GUID(QEL_LOG_LEVEL_ERROR, DISC_LOG_COOKIE_ASSERT_FAILURE_s, &head->key);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DISCEndpointDiscoveryPlugin_assertRemoteWriter(DISCEdpRegistration *registration, int32_t *reason,
                                                       const DISCBuiltinTopicPublicationData *data,
                                                       const DISCSampleOrigin *origin, const DISCCookieHandle *cookie,
                                                       REDAWorker *worker)
{
    PRESPsRemoteWriterProperty property;
    memset(&property, 0, sizeof(property));
    property.parameters = *data->parameters;
    const int32_t filters = data->parameters->locator_filter.count;
    /* The value word is unsigned and the peer's: a sum past the signed range stays at its largest value. */
    const int64_t channels = (int64_t)(filters > 0 ? filters : 1) + (int64_t)data->parameters->vendor_option.value;
    property.channelCount = channels < INT32_MAX ? (int32_t)channels : INT32_MAX;
    return assertWithTableLocked(registration, reason, DISC_REMOTE_ENDPOINT_KIND_WRITER, data, &property, origin,
                                 cookie, __func__, worker);
}

QELBool DISCEndpointDiscoveryPlugin_assertRemoteReader(DISCEdpRegistration *registration, int32_t *reason,
                                                       const DISCBuiltinTopicSubscriptionData *data,
                                                       const DISCSampleOrigin *origin, const DISCCookieHandle *cookie,
                                                       REDAWorker *worker)
{
    PRESPsRemoteReaderProperty property;
    memset(&property, 0, sizeof(property));
    property.parameters = *data->parameters;
    return assertWithTableLocked(registration, reason, DISC_REMOTE_ENDPOINT_KIND_READER, data, &property, origin,
                                 cookie, __func__, worker);
}

QELBool DISCEndpointDiscoveryPlugin_isSecurityEnabled(const DISCEdpRegistration *registration)
{
    return PRESParticipant_isSecurityEnabled(registration->base.manager->participant);
}
