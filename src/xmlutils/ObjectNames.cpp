#include <string.h>

#include <libxml/tree.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "xmlutils/ObjectI.h"
#include "xmlutils/XMLUTILSLogMessages.h"

QEL_LOG_SITE(QELXMLUTILSLog_g_masks, QEL_XMLUTILS_SUBMODULE_MASK_DOM);

static char *QELXMLUTILSObject_joinNames(const char *first, const char *second)
{
    size_t firstLength = strlen(first);
    size_t secondLength = strlen(second);
    char *joined = nullptr;
    if (QELOsapiHeap_allocateString(&joined, firstLength + secondLength) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "create string for fully qualified name");
        return nullptr;
    }
    memcpy(joined, first, firstLength);
    memcpy(joined + firstLength, second, secondLength + 1);
    return joined;
}

static QELBool QELXMLUTILSObject_isRootElement(const QELXMLUTILSObject *self)
{
    return self->node->doc != nullptr && xmlDocGetRootElement(self->node->doc) == self->node;
}

/*
 * Anonymous elements do not take part in scoped names: the root's name is
 * then empty, any other's is just the separator.
 */
char *QELXMLUTILSObject_buildFullyQualifiedName(QELXMLUTILSObject *self)
{
    QELBool anonymous = strstr(self->name, "anonymous") != nullptr;
    if (QELXMLUTILSObject_isRootElement(self)) {
        return QELXMLUTILSObject_joinNames(anonymous ? "" : self->name, "");
    }
    if (anonymous) {
        return QELXMLUTILSObject_joinNames("::", "");
    }
    QELXMLUTILSObject *parent = QELXMLUTILSObject_getParent(self);
    const char *parentName = "";
    if (parent != nullptr) {
        parentName = parent->fullyQualifiedName;
        if (parentName == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "parent entity fully qualified name");
            return nullptr;
        }
    }
    char *scope = QELXMLUTILSObject_joinNames(parentName, "::");
    if (scope == nullptr) {
        return nullptr;
    }
    char *name = QELXMLUTILSObject_joinNames(scope, self->name);
    QELOsapiHeap_freeString(scope);
    return name;
}
