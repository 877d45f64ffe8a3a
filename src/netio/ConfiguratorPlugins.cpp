#include <string.h>

#include "netio/ConfiguratorI.h"
#include "transport/Shmem.h"
#include "transport/Udp.h"

QEL_LOG_SITE(QELNetioLog_g_masks, QEL_NETIO_SUBMODULE_MASK_CONFIGURATOR);

/* Installed plug-ins: installing, finding them by class, alias, handle or plug-in, and what they can carry. */

#define QEL_NETIO_PLUGINS QEL_NETIO_CONFIGURATOR_INSTALLED_PLUGINS_TABLE_NAME

static HUVA_Transport_Plugin *QELNetioConfigurator_pluginOf(REDACursor *cursor)
{
    HUVA_Transport_Plugin **key = (HUVA_Transport_Plugin **)REDACursor_getKey(cursor);
    return key != nullptr ? *key : nullptr;
}

static const QELNetioConfiguratorInstalledPluginRO *QELNetioConfigurator_roOf(REDACursor *cursor)
{
    return (const QELNetioConfiguratorInstalledPluginRO *)REDACursor_getReadOnlyArea(cursor);
}

/* The class name first, then the given aliases, within 128 characters. */
static void QELNetioConfigurator_prependAutomaticAlias(QELNetioAliasList *list, HUVA_Transport_Plugin *plugin)
{
    QELNetioAliasList given = *list;
    memset(list, 0, sizeof(*list));
    const char *name = plugin->get_class_name != nullptr ? plugin->get_class_name(plugin) : nullptr;
    if (name != nullptr) snprintf(list->text, sizeof(list->text), "%s", name);
    if (given.text[0] != '\0' && !QELNetioAliasList_append(list, given.text)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_ALIAS_LIST_APPENDED_TOO_LONG_ss, name != nullptr ? name : "",
                given.text);
    }
    /* The area compares as bytes: nothing may follow the terminator. */
    size_t length = strlen(list->text);
    memset(list->text + length, 0, sizeof(list->text) - length);
}

QELBool QELNetioConfigurator_installTransportPlugin(QELNetioConfigurator *self, REDAWeakReference *handleOut,
                                                    HUVA_Transport_Plugin *plugin, const QELNetioAliasList *aliasList,
                                                    const uint8_t *networkAddress, REDAWorker *worker)
{
    if (plugin == nullptr || plugin->property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    static const uint8_t zero[16] = {0};
    if (networkAddress == nullptr) networkAddress = zero;
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        HUVA_Transport_Plugin *other = QELNetioConfigurator_pluginOf(cursor);
        const QELNetioConfiguratorInstalledPluginRO *ro = QELNetioConfigurator_roOf(cursor);
        if (other != nullptr && other->property != nullptr && ro != nullptr &&
            other->property->classid == plugin->property->classid && memcmp(ro->networkAddress, networkAddress, 16) == 0) {
            char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
            HUVA_Transport_Address_to_string(networkAddress, text, sizeof(text));
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_NETWORK_ADDRESS_USED_ss, text, ro->aliasList.text);
        }
    }
    QELNetioConfiguratorInstalledPluginRO ro;
    memset(&ro, 0, sizeof(ro));
    if (aliasList != nullptr) {
        snprintf(ro.aliasList.text, sizeof(ro.aliasList.text), "%s", aliasList->text);
    }
    QELNetioConfigurator_prependAutomaticAlias(&ro.aliasList, plugin);
    memcpy(ro.networkAddress, networkAddress, 16);
    REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
    QELNetioConfiguratorPluginKey key = QELNetioConfigurator_pluginKey(plugin);
    QELBool ok = REDACursor_assertRecord(cursor, nullptr, nullptr, &handle, &key, &ro);
    if (!ok)
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_ASSERT_s, QEL_NETIO_PLUGINS);
    if (handleOut != nullptr) *handleOut = handle;
    REDACursor_finish(cursor);
    return ok;
}

QELBool QELNetioConfigurator_uninstallTransportPlugin(QELNetioConfigurator *self, const REDAWeakReference *handle,
                                                      REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    QELBool ok = QEL_TRUE;
    if (REDACursor_gotoWeakReference(cursor, nullptr, handle) && !REDACursor_removeRecord(cursor, nullptr, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_REMOVE_s, QEL_NETIO_PLUGINS);
        ok = QEL_FALSE;
    }
    REDACursor_finish(cursor);
    return ok;
}

QELBool QELNetioConfigurator_getInstalledTransportPluginCount(QELNetioConfigurator *self, int32_t *countOut,
                                                              REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    *countOut = REDACursor_getTableRecordCount(cursor);
    REDACursor_finish(cursor);
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_getInstalledTransportPlugins(QELNetioConfigurator *self, HUVA_Transport_Plugin **plugins,
                                                          const int32_t *arrayLength, REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    int32_t count = 0;
    QELBool ok = QEL_TRUE;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        if (count >= *arrayLength) {
            ok = QEL_FALSE;
            break;
        }
        plugins[count++] = QELNetioConfigurator_pluginOf(cursor);
    }
    REDACursor_finish(cursor);
    return ok;
}

HUVA_Transport_Plugin *QELNetioConfigurator_getTransportPluginByClass(QELNetioConfigurator *self, int32_t classid,
                                                                     REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return nullptr;
    HUVA_Transport_Plugin *found = nullptr;
    REDACursor_gotoTop(cursor);
    while (found == nullptr && REDACursor_gotoNext(cursor)) {
        HUVA_Transport_Plugin *plugin = QELNetioConfigurator_pluginOf(cursor);
        if (plugin != nullptr && plugin->property != nullptr && plugin->property->classid == classid) found = plugin;
    }
    REDACursor_finish(cursor);
    return found;
}

HUVA_Transport_Plugin *QELNetioConfigurator_getTransportPlugin(QELNetioConfigurator *, QELNetioAliasList *aliasListOut,
                                                               uint8_t *networkAddressOut,
                                                               const REDAWeakReference *handle,
                                                               REDACursor *pluginCursor)
{
    if (!REDACursor_gotoWeakReference(pluginCursor, nullptr, handle)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GOTO_WR_s, "invalid pluginHandleIn");
        return nullptr;
    }
    const QELNetioConfiguratorInstalledPluginRO *ro = QELNetioConfigurator_roOf(pluginCursor);
    if (ro != nullptr) {
        if (aliasListOut != nullptr) *aliasListOut = ro->aliasList;
        if (networkAddressOut != nullptr) memcpy(networkAddressOut, ro->networkAddress, 16);
    }
    return QELNetioConfigurator_pluginOf(pluginCursor);
}

QELBool QELNetioConfigurator_queryTransportPlugin(QELNetioConfigurator *self, QELNetioAliasList *aliasListOut,
                                                  uint8_t *networkAddressOut, REDAWeakReference *handleOut,
                                                  HUVA_Transport_Plugin *plugin, REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, false, worker);
    if (cursor == nullptr) return QEL_FALSE;
    QELBool ok = QEL_FALSE;
    QELNetioConfiguratorPluginKey key = QELNetioConfigurator_pluginKey(plugin);
    if (!REDACursor_gotoKeyEqual(cursor, nullptr, &key)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GET_s, QEL_NETIO_PLUGINS);
    } else if (handleOut != nullptr && !REDACursor_getExistingWeakReference(cursor, nullptr, handleOut)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_NETIO_LOG_GET_s, "plugin WR");
    } else {
        const QELNetioConfiguratorInstalledPluginRO *ro = QELNetioConfigurator_roOf(cursor);
        if (aliasListOut != nullptr) *aliasListOut = ro->aliasList;
        if (networkAddressOut != nullptr) memcpy(networkAddressOut, ro->networkAddress, 16);
        ok = QEL_TRUE;
    }
    REDACursor_finish(cursor);
    return ok;
}

HUVA_Transport_Plugin *QELNetioConfigurator_getTransportPluginFromAlias(QELNetioConfigurator *self,
                                                                       uint8_t *networkAddressOut, const char *alias,
                                                                       REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, false, worker);
    if (cursor == nullptr) return nullptr;
    HUVA_Transport_Plugin *found = nullptr;
    REDACursor_gotoTop(cursor);
    while (found == nullptr && REDACursor_gotoNext(cursor)) {
        const QELNetioConfiguratorInstalledPluginRO *ro = QELNetioConfigurator_roOf(cursor);
        if (ro != nullptr && QELNetioConfigurator_aliasMatches(ro->aliasList.text, alias)) {
            found = QELNetioConfigurator_pluginOf(cursor);
            if (networkAddressOut != nullptr) memcpy(networkAddressOut, ro->networkAddress, 16);
        }
    }
    REDACursor_finish(cursor);
    return found;
}

int32_t QELNetioConfigurator_getClassIdFromAlias(QELNetioConfigurator *self, const char *alias, REDAWorker *worker)
{
    HUVA_Transport_Plugin *plugin = QELNetioConfigurator_getTransportPluginFromAlias(self, nullptr, alias, worker);
    return plugin != nullptr && plugin->property != nullptr ? plugin->property->classid : -1;
}

QELBool QELNetioConfigurator_getMinMaxMessageSize(QELNetioConfigurator *self, const QELNetioAliasList *aliasList,
                                                  int32_t *sizeOut, REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    int32_t size = 0;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const QELNetioConfiguratorInstalledPluginRO *ro = QELNetioConfigurator_roOf(cursor);
        HUVA_Transport_Plugin *plugin = QELNetioConfigurator_pluginOf(cursor);
        if (ro == nullptr || plugin == nullptr || plugin->property == nullptr ||
            !QELNetioConfigurator_aliasMatches(ro->aliasList.text, aliasList != nullptr ? aliasList->text : nullptr)) {
            continue;
        }
        int32_t candidate = plugin->property->message_size_max;
        if (size == 0 || candidate < size) size = candidate;
    }
    REDACursor_finish(cursor);
    *sizeOut = size;
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_getMaxMaxMessageSize(QELNetioConfigurator *self, int32_t *sizeOut, REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    int32_t size = 0;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        HUVA_Transport_Plugin *plugin = QELNetioConfigurator_pluginOf(cursor);
        if (plugin != nullptr && plugin->property != nullptr && plugin->property->message_size_max > size) {
            size = plugin->property->message_size_max;
        }
    }
    REDACursor_finish(cursor);
    *sizeOut = size;
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_getTransportInfo(QELNetioConfigurator *self, QELNetioTransportInfo *infos,
                                              int32_t *countOut, int32_t arrayLength, REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, true, worker);
    if (cursor == nullptr) return QEL_FALSE;
    int32_t count = 0;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        if (count >= arrayLength) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_NETIO_LOG_TRANSPORT_INFO_d, count);
            break;
        }
        HUVA_Transport_Plugin *plugin = QELNetioConfigurator_pluginOf(cursor);
        infos[count].classid = plugin->property->classid;
        infos[count].message_size_max = plugin->property->message_size_max;
        ++count;
    }
    REDACursor_finish(cursor);
    *countOut = count;
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_getProperty(QELNetioConfigurator *self, QELNetioConfiguratorProperty *propertyOut,
                                         REDAWorker *)
{
    *propertyOut = self->property;
    return QEL_TRUE;
}

QELBool QELNetioConfigurator_setProperty(QELNetioConfigurator *self, const QELNetioConfiguratorProperty *property,
                                         REDAWorker *)
{
    self->property.use510CompatibleLocatorKinds = property->use510CompatibleLocatorKinds;
    return QEL_TRUE;
}

int32_t QELNetioConfigurator_getShmemClassId(const QELNetioConfigurator *self)
{
    return self->property.use510CompatibleLocatorKinds ? HUVA_TRANSPORT_CLASSID_SHMEM_510 : HUVA_TRANSPORT_CLASSID_SHMEM;
}

QELBool QELNetioConfigurator_isShmemClassId(const QELNetioConfigurator *self, int32_t classid)
{
    return classid == QELNetioConfigurator_getShmemClassId(self);
}

int32_t QELNetioConfigurator_getUdpv6ClassId(const QELNetioConfigurator *self)
{
    return self->property.use510CompatibleLocatorKinds ? HUVA_TRANSPORT_CLASSID_UDPv6_510 : HUVA_TRANSPORT_CLASSID_UDPv6;
}

QELBool QELNetioConfigurator_isUdpv6ClassId(const QELNetioConfigurator *self, int32_t classid)
{
    return classid == QELNetioConfigurator_getUdpv6ClassId(self);
}

QELBool QELNetioConfigurator_isLocalUdpLocator(QELNetioConfigurator *self, const QELNetioLocator *locator,
                                               REDAWorker *worker)
{
    HUVA_Transport_Plugin *plugin = QELNetioConfigurator_getTransportPluginByClass(self, locator->kind, worker);
    if (plugin == nullptr ||
        (locator->kind != HUVA_TRANSPORT_CLASSID_UDPv4 && !QELNetioConfigurator_isUdpv6ClassId(self, locator->kind))) {
        return QEL_FALSE;
    }
    return HUVA_Transport_UDP_isLocalAddress(plugin, locator->address);
}

QELBool QELNetioConfiguratorUtil_isShmemPluginValid(QELNetioConfigurator *self, HUVA_Transport_Plugin **pluginOut,
                                                    REDAWorker *worker)
{
    REDACursor *cursor = QELNetioConfigurator_startCursor(self->installedPluginsCursor, QEL_NETIO_PLUGINS, false, worker);
    if (cursor == nullptr) return QEL_FALSE;
    QELBool valid = QEL_TRUE;
    REDACursor_gotoTop(cursor);
    while (valid && REDACursor_gotoNext(cursor)) {
        HUVA_Transport_Plugin *plugin = QELNetioConfigurator_pluginOf(cursor);
        if (plugin != nullptr && plugin->property != nullptr &&
            plugin->property->classid == HUVA_TRANSPORT_CLASSID_SHMEM && !HUVA_Transport_Shmem_isValid(plugin)) {
            if (pluginOut != nullptr) *pluginOut = plugin;
            valid = QEL_FALSE;
        }
    }
    REDACursor_finish(cursor);
    return valid;
}
