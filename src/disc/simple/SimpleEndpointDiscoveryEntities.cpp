#include "disc/DISCLog.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"

QEL_LOG_SITE(DISCLog_g_masks, DISC_SUBMODULE_MASK_ENDPOINT);

namespace {

/* Secure subscriptions, secure publications, subscriptions, publications. */
const int32_t kTeardownOrder[] = {DISC_SEDP_SECURE_SUBSCRIPTIONS, DISC_SEDP_SECURE_PUBLICATIONS,
                                  DISC_SEDP_SUBSCRIPTIONS, DISC_SEDP_PUBLICATIONS};

void destroyEndpoints(DISCSimpleEndpointDiscoveryPlugin *self, PRESGroup *group, PRESLocalEndpoint **endpoints,
                      const char *method, REDAWorker *worker)
{
    if (self->participant == nullptr || group == nullptr) {
        return;
    }
    for (int32_t index : kTeardownOrder) {
        if (endpoints[index] == nullptr) {
            continue;
        }
        int32_t status = 0;
        if (PRESParticipant_destroyLocalEndpoint(self->participant, &status, group, endpoints[index], worker)) {
            endpoints[index] = nullptr;
        } else {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DISC_LOG_DESTROY_LOCAL_ENDPOINT);
        }
    }
}

void destroyGroup(DISCSimpleEndpointDiscoveryPlugin *self, PRESGroup **group, const char *name, REDAWorker *worker)
{
    if (*group == nullptr) {
        return;
    }
    int32_t status = 0;
    if (PRESParticipant_destroyGroup(self->participant, &status, *group, worker)) {
        *group = nullptr;
    } else {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DISCSimpleEndpointDiscoveryPlugin_finalizeEntities",
                      DISC_LOG_DESTROY_GROUP_s, name);
    }
}

} // namespace

void DISCSimpleEndpointDiscoveryPlugin_deleteDetectors(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker)
{
    destroyEndpoints(self, self->readerGroup, self->detectors, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPlugin_deleteAnnouncers(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker)
{
    destroyEndpoints(self, self->writerGroup, self->announcers, __func__, worker);
}

void DISCSimpleEndpointDiscoveryPlugin_finalizeEntities(DISCSimpleEndpointDiscoveryPlugin *self, REDAWorker *worker)
{
    if (self->participant == nullptr) {
        return;
    }
    DISCSimpleEndpointDiscoveryPlugin_deleteAnnouncers(self, worker);
    DISCSimpleEndpointDiscoveryPlugin_deleteDetectors(self, worker);
    destroyGroup(self, &self->readerGroup, "readerGroup", worker);
    destroyGroup(self, &self->writerGroup, "writerGroup", worker);
    /* "DISCPublication", "DISCSubscription", then the secure twins */
    static const int32_t kTopicOrder[] = {DISC_SEDP_PUBLICATIONS, DISC_SEDP_SUBSCRIPTIONS,
                                          DISC_SEDP_SECURE_PUBLICATIONS, DISC_SEDP_SECURE_SUBSCRIPTIONS};
    for (int32_t index : kTopicOrder) {
        if (self->topics[index] == nullptr) {
            continue;
        }
        int32_t status = 0;
        if (PRESParticipant_destroyTopic(self->participant, &status, self->topics[index], worker)) {
            self->topics[index] = nullptr;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DISC_LOG_DESTROY_TOPIC);
        }
    }
}
