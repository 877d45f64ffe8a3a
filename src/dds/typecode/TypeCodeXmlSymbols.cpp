#include <string.h>

#include "dds/typecode/TypeCodeLog.h"
#include "dds/typecode/TypeCodeXmlSymbols.h"
#include "osapi/Heap.h"
#include "xml/Context.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

DDS_XMLSymbol *DDS_XMLSymbol_new(int32_t kind, DDS_XMLObject *owner, const char *name,
                                 DDS_XMLSymbol_CheckFunction check, DDS_XMLSymbol_NotFoundFunction notFound,
                                 QELXMLContext *context)
{
    DDS_XMLSymbol *self = nullptr;
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "name");
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLSymbol);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TYPECODE_LOG_HEAP_STRUCTURE_d, (int)sizeof(DDS_XMLSymbol));
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    memset(self, 0, sizeof(*self));
    size_t length = strlen(name);
    QELOsapiHeap_allocateString(&self->name, length);
    if (self->name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TYPECODE_LOG_HEAP_STRING_d, (int)length);
        QELOsapiHeap_freeStructure(self);
        if (context != nullptr) {
            context->error = 1;
        }
        return nullptr;
    }
    memcpy(self->name, name, length + 1);
    self->kind = kind;
    self->owner = owner;
    self->line = context != nullptr ? QELXMLContext_getCurrentLineNumber(context) : 0;
    self->notFound = notFound;
    self->check = check;
    self->found = nullptr;
    self->memberIndex = -1;
    self->dimensionIndex = -1;
    self->labelIndex = -1;
    self->boundKind = 0;
    return self;
}

void DDS_XMLSymbol_delete(DDS_XMLSymbol *symbol)
{
    if (symbol == nullptr) {
        return;
    }
    if (symbol->name != nullptr) {
        QELOsapiHeap_freeString(symbol->name);
    }
    QELOsapiHeap_freeStructure(symbol);
}
