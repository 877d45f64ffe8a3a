#include "dds/qos/ParticipantSystemProperties.h"

#include "dds/qos/EntityQosCommon.h"
#include "osapi/Host.h"
#include "osapi/Process.h"
#include "osapi/Utility.h"

/* One system fact: fills buffer and gives true, or false when the system cannot tell. */
typedef QELBool (*DDS_SystemPropertyValueFunction)(char *buffer, size_t size);

static QELBool DDS_SystemProperty_hostName(char *buffer, size_t size)
{
    return QELOsapiHost_getHostName(buffer, size) == 0 ? QEL_TRUE : QEL_FALSE;
}

static QELBool DDS_SystemProperty_processId(char *buffer, size_t size)
{
    int length = QELOsapiUtility_snprintf(buffer, size, "%llu", (unsigned long long)QELOsapiProcess_getId());
    return length >= 1 && length <= 99 ? QEL_TRUE : QEL_FALSE;
}

struct DDS_SystemProperty {
    const char *name;
    DDS_SystemPropertyValueFunction value;
    size_t room; /* characters of the value, terminator included */
};

/* In the order they are added. */
static const DDS_SystemProperty DDS_SystemProperty_g_table[] = {
    {"dds.sys_info.hostname", DDS_SystemProperty_hostName, 1025},
    {"dds.sys_info.process_id", DDS_SystemProperty_processId, 100},
    {"dds.sys_info.username", QELOsapiUtility_getUserName, 1025},
    {"dds.sys_info.executable_filepath", QELOsapiUtility_getExecutablePath, 4097},
    {"dds.sys_info.target", QELOsapiUtility_getArchitecture, 1025},
    {"dds.sys_info.creation_timestamp", QELOsapiUtility_getExecutableCreationTime, 1025},
    {"dds.sys_info.execution_timestamp", QELOsapiUtility_getExecutableAccessTime, 1025},
};

void DDS_DomainParticipantQos_add_system_propertiesI(DDS_PropertyQosPolicy *property)
{
    char buffer[4097];
    for (const DDS_SystemProperty &row : DDS_SystemProperty_g_table) {
        buffer[0] = '\0';
        if (!row.value(buffer, row.room)) {
            continue;
        }
        if (DDS_PropertyQosPolicyHelper_add_property(property, row.name, buffer, DDS_BOOLEAN_TRUE) !=
            DDS_RETCODE_OK) {
            DDSEntityQos_log(DDS_SUBMODULE_MASK_DOMAIN, QEL_LOG_LEVEL_WARNING, QEL_LOG_ADD_FAILURE_s, row.name);
        }
    }
}
