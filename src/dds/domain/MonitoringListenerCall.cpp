#include "dds/domain/DomainParticipantMonitoring.h"

void DDS_MonitoringListener_call_slotI(const void *listener, int slot, void *entity)
{
    const DDS_MonitoringListener *monitoring = static_cast<const DDS_MonitoringListener *>(listener);
    if (monitoring == nullptr || slot < 0 || slot >= DDS_MONITORING_LISTENER_CALLBACK_COUNT ||
        monitoring->callbacks[slot] == nullptr) {
        return;
    }
    monitoring->callbacks[slot](entity, monitoring->listener_data);
}
