/*
 * A monitoring library as a participant loads it by property: its create
 * function makes a class that records, one line each, what reaches it. The
 * test reads the record through QELMockMonitor_events after loading the same
 * file, and may make the next create leave its result at 1. A notification
 * made for another instance than the one attach returned says so.
 */
#include <stdio.h>

#include <mutex>
#include <string>

#include "cdr/Guid.h"
#include "dds/domain/DomainParticipantMonitoring.h"

namespace {

std::mutex g_mutex;
std::string g_events;
std::string g_snapshot;
DDS_Long g_createResult = DDS_MONITORING_RESULT_OK;
int g_instances = 0;

void record(const std::string &line)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events += line + "\n";
}

void *attach(DDS_Long *result, DDS_MonitoringClass *, DDS_DomainParticipant *participant)
{
    record(participant != nullptr ? "attach" : "attach without participant");
    *result = DDS_MONITORING_RESULT_OK;
    return &g_instances;
}

DDS_Long detach(void *instance)
{
    record(instance == &g_instances ? "detach" : "detach of a stranger");
    return DDS_MONITORING_RESULT_OK;
}

/*
 * The entity as "@" and its address, and a matched pair's other endpoint as "@" and its GUID; the test turns each
 * into a name it gave (or drops it).
 */
DDS_Long notify(void *instance, DDS_Long eventCode, void *entity, void *value)
{
    char line[160];
    char where[32] = " without entity";
    if (entity != nullptr) {
        snprintf(where, sizeof(where), " @%p", entity);
    }
    char other[64] = "";
    if ((eventCode == 0x700 || eventCode == 0x730) && value != nullptr) {
        const MIGRtpsGuid *guid = static_cast<const MIGRtpsGuid *>(value);
        snprintf(other, sizeof(other), " @%x.%x.%x.%x", guid->prefix.hostId, guid->prefix.appId,
                 guid->prefix.instanceId, guid->objectId);
    }
    snprintf(line, sizeof(line), "notify 0x%03x%s%s%s%s", (unsigned)eventCode, where,
             value != nullptr ? " with value" : "", other, instance == &g_instances ? "" : " to a stranger");
    record(line);
    return 0;
}

void deleteClass(DDS_MonitoringClass *self)
{
    record("delete");
    delete self;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) const char *QELMockMonitor_events(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_snapshot = g_events;
    return g_snapshot.c_str();
}

__attribute__((visibility("default"))) void QELMockMonitor_clear(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.clear();
}

__attribute__((visibility("default"))) void QELMockMonitor_setCreateResult(DDS_Long result)
{
    g_createResult = result;
}

__attribute__((visibility("default"))) DDS_MonitoringClass *
QELMockMonitor_create(DDS_Long *result, DDS_DomainParticipantFactory *, DDS_UnsignedLong)
{
    record(*result == 1 ? "create" : "create with a result not 1");
    DDS_MonitoringClass *monitoringClass = new DDS_MonitoringClass();
    monitoringClass->delete_class = deleteClass;
    monitoringClass->attach = attach;
    monitoringClass->detach = detach;
    monitoringClass->notify = notify;
    *result = g_createResult;
    return monitoringClass;
}

} // extern "C"
