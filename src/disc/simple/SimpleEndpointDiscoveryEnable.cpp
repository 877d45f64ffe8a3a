#include "disc/DISCLog.h"
#include "disc/simple/PluginManagerI.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

const char *const kSedpTopicNames[DISC_SEDP_KIND_COUNT] = {"DISCPublication", "DISCSubscription",
                                                           "DISCPublicationsSecure", "DISCSubscriptionSecure"};

QELBool enableSedpGroup(PRESGroup *group, const char *name, REDAWorker *worker)
{
    int32_t status = 0;
    if (group != nullptr && !DISCPlugin_enableGroupI(group, &status, worker)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR,
                      "DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled",
                      DISC_LOG_ENABLE_GROUP_s, name);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* Publications, subscriptions, then the secure twins when present. */
QELBool enableSedpEndpoints(PRESLocalEndpoint *const *endpoints, REDAWorker *worker)
{
    for (int32_t kind = 0; kind < DISC_SEDP_KIND_COUNT; ++kind) {
        PRESLocalEndpoint *endpoint = endpoints[kind];
        int32_t status = 0;
        if (endpoint != nullptr && !DISCPlugin_enableLocalEndpointI(endpoint, &status, worker)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR,
                          "DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled",
                          DISC_LOG_ENABLE_ENDPOINT);
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

} // namespace

void DISCSimpleEndpointDiscoveryPluginPDFListener_onAfterLocalParticipantEnabled(const DISCEdpListener *listener,
                                                                                 DISCEdpRegistration *,
                                                                                 const DISCLocalParticipantInfo *,
                                                                                 const void *, REDAWorker *worker)
{
    DISCSimpleEndpointDiscoveryPlugin *self = ((const DISCSimpleEndpointDiscoveryPluginListener *)listener)->plugin;
    for (int32_t kind = 0; kind < DISC_SEDP_KIND_COUNT; ++kind) {
        int32_t status = 0;
        if (self->topics[kind] != nullptr && !PRESTopic_enable(self->topics[kind], &status, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_ENABLE_TOPIC_s, kSedpTopicNames[kind]);
            return;
        }
    }
    if (!enableSedpGroup(self->readerGroup, "readerGroup", worker) ||
        !enableSedpGroup(self->writerGroup, "writerGroup", worker) || !enableSedpEndpoints(self->detectors, worker) ||
        !enableSedpEndpoints(self->announcers, worker)) {
        return;
    }
    self->enabled = 1;
}
