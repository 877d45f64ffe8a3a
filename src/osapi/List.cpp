#include "osapi/List.h"

QELOsapiList *QELOsapiList_appendNode(QELOsapiList *list, QELOsapiListNode *node)
{
    if (list == nullptr || node == nullptr) {
        return list;
    }
    node->next = nullptr;
    if (list->last == nullptr) {
        node->previous = nullptr;
        list->first = node;
    } else {
        node->previous = list->last;
        list->last->next = node;
    }
    list->last = node;
    return list;
}
