#include "dds/factory/FactoryXmlPlugin.h"
#include "osapi/Heap.h"

void DDS_FactoryXmlPluginRecord_delete(DDS_FactoryXmlPluginRecord *record)
{
    if (record == nullptr) {
        return;
    }
    if (record->name != nullptr) {
        QELOsapiHeap_freeString(record->name);
        record->name = nullptr;
    }
    QELOsapiHeap_freeStructure(record);
}
