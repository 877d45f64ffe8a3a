#include "commend/Commend.h"
#include "netio/Configurator.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsServiceI.h"
#include "transport/Transport.h"
#include "transport/Udp.h"

void PRESPsService_getLoopbackIgnoreFlags(PRESPsService *self, REDAWorker *worker, int32_t *ipv4, int32_t *ipv6)
{
    *ipv4 = 0;
    *ipv6 = 0;
    QELNetioConfigurator *configurator = self->facade != nullptr ? self->facade->configurator : nullptr;
    /* Loopback is only worth ignoring when shared memory already carries the traffic inside the host. */
    if (configurator == nullptr ||
        QELNetioConfigurator_getTransportPluginByClass(configurator, HUVA_TRANSPORT_CLASSID_SHMEM, worker) == nullptr) {
        return;
    }
    HUVA_Transport_Plugin *udp =
        QELNetioConfigurator_getTransportPluginByClass(configurator, HUVA_TRANSPORT_CLASSID_UDPv4, worker);
    if (udp != nullptr && HUVA_Transport_Plugin_getPropertyField(udp) == -1) {
        *ipv4 = 1;
    }
    udp = QELNetioConfigurator_getTransportPluginByClass(configurator, HUVA_TRANSPORT_CLASSID_UDPv6, worker);
    if (udp != nullptr && HUVA_Transport_Plugin_getPropertyField(udp) == -1) {
        *ipv6 = 1;
    }
}

QELEventJobDispatcherTokenBucket *PRESFlowController_getTokenBucket(const PRESFlowController *controller)
{
    return controller != nullptr ? controller->tokenBucket : nullptr;
}

void PRESPsService_releaseNodeArray(PRESPsServiceMatchNode *nodes, int32_t count)
{
    if (nodes == nullptr) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        PRESPsServiceMatchNode &entry = nodes[i];
        entry.word = nullptr;
        REDAInlineList *list = entry.node.list;
        if (list == nullptr) {
            continue;
        }
        /* A walk of the list in progress resumes after the node, and ends when nothing follows. */
        if (list->userData == &entry.node) {
            list->userData = entry.node.next;
        }
        if (list->userData == (void *)list) {
            list->userData = nullptr;
        }
        REDAInlineList_removeNodeEA(&entry.node);
    }
    if (count > 2) {
        QELOsapiHeap_freeArray(nodes);
    }
}
