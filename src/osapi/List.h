#ifndef QEL_OSAPI_LIST_H
#define QEL_OSAPI_LIST_H

struct QELOsapiListNode {
    QELOsapiListNode *previous;
    QELOsapiListNode *next;
};

struct QELOsapiList {
    QELOsapiListNode *last;
    QELOsapiListNode *first;
};

/* Appends the node at the tail; returns the list. */
QELOsapiList *QELOsapiList_appendNode(QELOsapiList *list, QELOsapiListNode *node);

#endif
