#include <string.h>

#include "commend/SrWriterServiceI.h"
#include "netio/Configurator.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(COMMENDLog_g_masks, COMMEND_SUBMODULE_MASK_SR_WRITER);

using namespace commendsrw;

namespace {

/* IPv4 multicast in the last four octets (the first twelve zero, 1110 on top), or an IPv6 address beginning 0xFF. */
bool isMulticast(const QELNetioLocator *locator)
{
    static const unsigned char zeros[12] = {0};
    if (memcmp(locator->address, zeros, sizeof(zeros)) == 0 && (locator->address[12] & 0xF0u) == 0xE0u) {
        return true;
    }
    return locator->address[0] == 0xFFu;
}

const QELNetioLocator *locatorOf(const REDAInlineListNode *node)
{
    return &((const COMMENDSrWriterServiceLocatorNode *)node)->locator;
}

/* One kind of candidates being gathered: the arrays, their room and what was left out. */
struct Candidates {
    QELNetioLocator *locators;
    COMMENDSrWriterServicePluginInfo *pluginInfo;
    int32_t room;
    int32_t count;
    int32_t leftOut;
    const char *poolFailure;
};

QELBool take(Candidates *c, const QELNetioLocator *locator, REDAFastBufferPool *pool)
{
    if (c->count >= c->room) {
        ++c->leftOut;
        return QEL_TRUE;
    }
    c->locators[c->count] = *locator;
    COMMENDSrWriterServicePluginInfo *info = &c->pluginInfo[c->count];
    if (info->plugins == nullptr) {
        info->plugins = pool != nullptr ? (int32_t *)REDAFastBufferPool_getBuffer(pool, -1) : nullptr;
        if (info->plugins == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, COMMEND_LOG_GET_s, c->poolFailure);
            return QEL_FALSE;
        }
        info->pluginCount = 0;
        info->ownsPlugins = QEL_TRUE;
    }
    ++c->count;
    return QEL_TRUE;
}

} // namespace

QELBool COMMENDSrWriterService_getCandidateRemoteReaderLocatorsFromProperty(
    COMMENDSrWriterService *self, QELNetioLocator *multicastCandidates, int32_t *multicastCountOut,
    QELNetioLocator *unicastCandidates, int32_t *unicastCountOut, COMMENDSrWriterServicePluginInfo *multicastPluginInfo,
    COMMENDSrWriterServicePluginInfo *unicastPluginInfo, const COMMENDSrLocalWriterRO *writerRO,
    const COMMENDSrLocalWriterRW *, const COMMENDSrWriterServiceRemoteReaderProperty *property, REDAWorker *worker)
{
    Candidates multicast = {multicastCandidates,
                            multicastPluginInfo,
                            COMMEND_SR_WRITER_MULTICAST_LOCATORS_MAX,
                            0,
                            0,
                            "multicast transport plugin info"};
    Candidates unicast = {unicastCandidates,
                          unicastPluginInfo,
                          COMMEND_SR_WRITER_UNICAST_LOCATORS_MAX,
                          0,
                          0,
                          "unicast transport plugin info"};
    *multicastCountOut = 0;
    *unicastCountOut = 0;
    REDAFastBufferPool *pool = writerRO->base.transportPool;
    QELBool ok = QEL_TRUE;
    if (property->locatorOverrides != nullptr) {
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(property->locatorOverrides);
             ok && node != nullptr; node = REDAInlineListNode_getNext(node)) {
            if (isMulticast(locatorOf(node))) {
                ok = take(&multicast, locatorOf(node), pool);
            }
        }
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(property->locatorOverrides);
             ok && node != nullptr; node = REDAInlineListNode_getNext(node)) {
            if (!isMulticast(locatorOf(node))) {
                ok = take(&unicast, locatorOf(node), pool);
            }
        }
        /* The arrays hold what a reader record can: the rest is dropped, not written past them. */
        if (multicast.leftOut > 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SRW_OVERRIDES_LEFT_OUT_sd, "multicast", multicast.room);
        }
        if (unicast.leftOut > 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, COMMEND_LOG_SRW_OVERRIDES_LEFT_OUT_sd, "unicast", unicast.room);
        }
    }
    const bool overriddenUnicast = unicast.count > 0;
    if (ok && multicast.count == 0 && property->multicastLocators != nullptr) {
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(property->multicastLocators);
             ok && node != nullptr; node = REDAInlineListNode_getNext(node)) {
            if (isMulticast(locatorOf(node))) {
                ok = take(&multicast, locatorOf(node), pool);
            }
        }
    }
    if (ok && !overriddenUnicast && property->unicastLocators != nullptr) {
        QELNetioConfigurator *configurator = self->facade->configurator;
        bool prefer = false;
        if ((writerRO->sameHostPruning[0] != 0 || writerRO->sameHostPruning[1] != 0) &&
            !property->keepLocalUdpLocators && configurator != nullptr) {
            for (const REDAInlineListNode *node = REDAInlineList_getFirst(property->unicastLocators);
                 node != nullptr && !prefer; node = REDAInlineListNode_getNext(node)) {
                prefer = QELNetioConfigurator_isShmemClassId(configurator, locatorOf(node)->kind) != 0;
            }
        }
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(property->unicastLocators); ok && node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELNetioLocator *locator = locatorOf(node);
            if (prefer && (locator->kind == 1 || QELNetioConfigurator_isUdpv6ClassId(configurator, locator->kind)) &&
                QELNetioConfigurator_isLocalUdpLocator(configurator, locator, worker)) {
                continue;
            }
            ok = take(&unicast, locator, pool);
        }
    }
    if (!ok) {
        return QEL_FALSE;
    }
    if (unicast.count == 0) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, COMMEND_LOG_CREATE_s, "reachable destination");
    }
    *multicastCountOut = multicast.count;
    *unicastCountOut = unicast.count;
    return QEL_TRUE;
}
