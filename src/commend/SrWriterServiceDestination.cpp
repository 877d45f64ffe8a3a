#include <string.h>

#include "commend/SrWriterServiceDestinationI.h"
#include "netio/Sender.h"
#include "osapi/Heap.h"
#include "reda/Worker.h"
#include "transport/Transport.h"

bool COMMENDSrWriterService_addCandidateDestination(COMMENDSrWriterService *self,
                                                    const COMMENDSrLocalWriterRO *writerRO,
                                                    const COMMENDSrLocalWriterRW *writerRW, REDAWorker *worker,
                                                    REDAWeakReference *destinationOut, const QELNetioLocator *candidate,
                                                    COMMENDSrWriterServicePluginInfo *info,
                                                    QELNetioSenderDestinationGroup *group)
{
    const COMMENDLocalWriterRO *local = &writerRO->base;
    const int32_t capacity = local->transportEncapsulationCount > 0 ? local->transportEncapsulationCount : 1;
    HUVA_Transport_Plugin *plugins[16];
    HUVA_Transport_Plugin **array = plugins;
    if (capacity > 16) {
        QELOsapiHeap_allocateArray(&array, capacity, HUVA_Transport_Plugin *);
        if (array == nullptr) {
            return false;
        }
    }
    QELNetioLocatorInfo locatorInfo;
    memset(&locatorInfo, 0, sizeof(locatorInfo));
    locatorInfo.locator.kind = candidate->kind;
    memcpy(locatorInfo.locator.address, candidate->address, sizeof(locatorInfo.locator.address));
    locatorInfo.locator.port = candidate->port;
    locatorInfo.transport_priority = writerRW->transportPriority;
    locatorInfo.aliasList = local->transportAliases;
    int32_t count = 0;
    QELBool excess = QEL_FALSE;
    *destinationOut = commendsrw::kEmptyReference;
    const bool reached = QELNetioSender_addDestination(self->facade->sender, &excess, &count, array, capacity,
                                                       destinationOut, group, &locatorInfo, worker) &&
                         REDAWeakReference_compare(destinationOut, &commendsrw::kEmptyReference) != 0;
    if (reached && info != nullptr && info->plugins != nullptr) {
        const int32_t n = count < capacity ? count : capacity;
        for (int32_t i = 0; i < n; ++i) {
            info->plugins[i] = array[i]->property != nullptr ? array[i]->property->classid : candidate->kind;
        }
        info->pluginCount = n;
    }
    if (array != plugins) {
        QELOsapiHeap_freeArray(array);
    }
    return reached;
}
