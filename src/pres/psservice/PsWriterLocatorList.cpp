#include <string.h>

#include "pres/psservice/PsWriterI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_PS_SERVICE);

REDAInlineList *PRESPsWriter_getLocatorList(PRESLocalEndpoint *endpoint, const QELNetioLocator *locators, int32_t count,
                                            REDAWorker *worker)
{
    PRESPsService *service = (PRESPsService *)endpoint->service;
    REDAInlineList *list =
        (REDAInlineList *)REDAFastBufferPool_getBuffer(service->pools[PRES_PS_SERVICE_POOL_LOCATOR_LIST], -1);
    if (list == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "locator list");
        return nullptr;
    }
    REDAInlineList_init(list);
    for (int32_t i = 0; i < count; ++i) {
        PRESPsWriterLocatorNode *node =
            (PRESPsWriterLocatorNode *)REDAFastBufferPool_getBuffer(service->pools[PRES_PS_SERVICE_POOL_LOCATOR], -1);
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_PS_SERVICE_LOG_GET_s, "locator node");
            PRESPsWriter_returnLocatorList(endpoint, list, worker);
            return nullptr;
        }
        memset((void *)node, 0, sizeof(*node));
        node->locator = locators[i];
        REDAInlineList_addNodeToBackEA(list, &node->node);
    }
    return list;
}

void PRESPsWriter_returnLocatorList(PRESLocalEndpoint *endpoint, REDAInlineList *list, REDAWorker *)
{
    if (list == nullptr) {
        return;
    }
    PRESPsService *service = (PRESPsService *)endpoint->service;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr;
         node = REDAInlineList_getFirst(list)) {
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(service->pools[PRES_PS_SERVICE_POOL_LOCATOR], node);
    }
    REDAFastBufferPool_returnBuffer(service->pools[PRES_PS_SERVICE_POOL_LOCATOR_LIST], list);
}
