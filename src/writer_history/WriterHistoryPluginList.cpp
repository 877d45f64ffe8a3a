#include <string.h>

#include "osapi/Heap.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

namespace {

const REDAFastBufferPoolProperty kNodePoolProperty = {{4, -1, -1}, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE};

PRESPsWriterHistoryPluginNode *PluginList_nodeOf(REDAInlineListNode *node)
{
    return (PRESPsWriterHistoryPluginNode *)node; /* the list node is the record's first field */
}

} // namespace

QELBool PRESPsWriterHistoryPluginList_initialize(PRESPsWriterHistoryPluginList *self)
{
    memset(self, 0, sizeof(*self));
    self->nodePool = REDAFastBufferPool_new((int32_t)sizeof(PRESPsWriterHistoryPluginNode), 8, &kNodePoolProperty);
    if (self->nodePool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "nodePool");
        return QEL_FALSE;
    }
    REDAInlineList_init(&self->list);
    return QEL_TRUE;
}

QELBool PRESPsWriterHistoryPluginList_registerPlugin(PRESPsWriterHistoryPluginList *self, int32_t *result,
                                                     const char *name, HUVA_WriterHistory_Plugin *plugin,
                                                     const PRESPropertyQosPolicy *properties, const void *settings)
{
    int32_t code = PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_ERROR;
    PRESPsWriterHistoryPluginNode *node = nullptr;
    HUVA_WriterHistory_AttributeSeq attributes = {0, 0, nullptr};
    QELBool ok = QEL_FALSE;

    if (self == nullptr || name == nullptr || plugin == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        goto done;
    }
    for (REDAInlineListNode *it = REDAInlineList_getFirst(&self->list); it != nullptr;
         it = REDAInlineListNode_getNext(it)) {
        PRESPsWriterHistoryPluginNode *existing = PluginList_nodeOf(it);
        if (strcmp(existing->name, name) == 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SAME_NAME_REGISTERED);
            code = PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_ALREADY_REGISTERED;
            goto done;
        }
        if (existing->plugin == plugin) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SAME_PLUGIN_REGISTERED);
            code = PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_ALREADY_REGISTERED;
            goto done;
        }
    }
    node = (PRESPsWriterHistoryPluginNode *)REDAFastBufferPool_getBuffer(self->nodePool, -1);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_BUFFER_FOR_s, "writer history plugin node");
        goto done;
    }
    memset(node, 0, sizeof(*node));
    if (QELOsapiHeap_allocateString(&node->name, strlen(name)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "pluginName");
        goto done;
    }
    memcpy(node->name, name, strlen(name) + 1);
    if (!PRESSequenceProperty_to_writerHistoryAttributeSeq(&attributes, properties, nullptr, name)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "to_writerHistoryAttributeSeq");
        goto done;
    }
    if (plugin->initialize == nullptr || plugin->initialize(plugin, &attributes, settings) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "writer history plugin");
        goto done;
    }
    node->plugin = plugin;
    REDAInlineList_addNodeToFrontEA(&self->list, &node->node);
    node = nullptr;
    code = PRES_WRITER_HISTORY_PLUGIN_LIST_RETCODE_OK;
    ok = QEL_TRUE;

done:
    if (node != nullptr) {
        QELOsapiHeap_freeString(node->name);
        REDAFastBufferPool_returnBuffer(self->nodePool, node);
    }
    HUVA_WriterHistory_AttributeSeq_finalize(&attributes);
    if (result != nullptr) {
        *result = code;
    }
    return ok;
}

HUVA_WriterHistory_Plugin *PRESPsWriterHistoryPluginList_findPlugin(const PRESPsWriterHistoryPluginList *self,
                                                                    const char *name)
{
    if (self == nullptr || name == nullptr) {
        return nullptr;
    }
    for (REDAInlineListNode *it = REDAInlineList_getFirst(&self->list); it != nullptr;
         it = REDAInlineListNode_getNext(it)) {
        PRESPsWriterHistoryPluginNode *node = PluginList_nodeOf(it);
        if (strcmp(node->name, name) == 0) {
            return node->plugin;
        }
    }
    return nullptr;
}

QELBool PRESPsWriterHistoryPluginList_delete(PRESPsWriterHistoryPluginList *self)
{
    QELBool ok = QEL_TRUE;
    if (self == nullptr) {
        return QEL_TRUE;
    }
    REDAInlineListNode *it = REDAInlineList_getFirst(&self->list);
    while (it != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(it);
        PRESPsWriterHistoryPluginNode *node = PluginList_nodeOf(it);
        QELOsapiHeap_freeString(node->name);
        node->name = nullptr;
        if (node->plugin->destroy == nullptr || node->plugin->destroy(node->plugin) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_DELETED_s, "plugin");
            ok = QEL_FALSE;
        }
        REDAInlineList_removeNodeEA(it);
        REDAFastBufferPool_returnBuffer(self->nodePool, node);
        it = next;
    }
    if (self->nodePool != nullptr) {
        REDAFastBufferPool_delete(self->nodePool);
        self->nodePool = nullptr;
    }
    return ok;
}
