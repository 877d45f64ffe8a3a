#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_new(void)
{
    DDS_ProxyTypeSupport *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct DDS_ProxyTypeSupport) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TYPECODE_LOG_HEAP_STRUCTURE_d, (int)sizeof(DDS_ProxyTypeSupport));
        return nullptr;
    }
    self->registerType = nullptr;
    self->release = nullptr;
    self->data = nullptr;
    return self;
}

void DDS_ProxyTypeSupport_delete(DDS_ProxyTypeSupport *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->release != nullptr) {
        self->release(self->data);
    }
    self->registerType = nullptr;
    self->release = nullptr;
    self->data = nullptr;
    QELOsapiHeap_freeStructure(self);
}
