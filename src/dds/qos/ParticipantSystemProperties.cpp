#include "dds/qos/ParticipantSystemProperties.h"

#include "dds/qos/EntityQosCommon.h"
#include "osapi/ProcessFacts.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* One system fact: the text, or NULL when the system cannot tell. buffer is room for a fact made on the spot. */
typedef const char *(*DDS_SystemPropertyValueFunction)(const QELOsapiProcessFacts *facts, char *buffer,
                                                       size_t size);

static const char *DDS_SystemProperty_hostName(const QELOsapiProcessFacts *facts, char *, size_t)
{
    return facts->hostName;
}

static const char *DDS_SystemProperty_processId(const QELOsapiProcessFacts *facts, char *buffer, size_t size)
{
    int length = QELOsapiUtility_snprintf(buffer, size, "%llu", (unsigned long long)facts->processId);
    return length >= 1 && length <= 99 ? buffer : nullptr;
}

static const char *DDS_SystemProperty_userName(const QELOsapiProcessFacts *facts, char *, size_t)
{
    return facts->userName;
}

static const char *DDS_SystemProperty_executablePath(const QELOsapiProcessFacts *facts, char *, size_t)
{
    return facts->executablePath;
}

static const char *DDS_SystemProperty_target(const QELOsapiProcessFacts *facts, char *, size_t)
{
    return facts->architecture;
}

static const char *DDS_SystemProperty_creationTime(const QELOsapiProcessFacts *facts, char *, size_t)
{
    return facts->executableCreationTime;
}

/* The last access of the executable is no fixed fact: asked each time. */
static const char *DDS_SystemProperty_executionTime(const QELOsapiProcessFacts *, char *buffer, size_t size)
{
    return QELOsapiUtility_getExecutableAccessTime(buffer, size) ? buffer : nullptr;
}

struct DDS_SystemProperty {
    const char *name;
    DDS_SystemPropertyValueFunction value;
};

/* In the order they are added. */
static const DDS_SystemProperty DDS_SystemProperty_g_table[] = {
    {"dds.sys_info.hostname", DDS_SystemProperty_hostName},
    {"dds.sys_info.process_id", DDS_SystemProperty_processId},
    {"dds.sys_info.username", DDS_SystemProperty_userName},
    {"dds.sys_info.executable_filepath", DDS_SystemProperty_executablePath},
    {"dds.sys_info.target", DDS_SystemProperty_target},
    {"dds.sys_info.creation_timestamp", DDS_SystemProperty_creationTime},
    {"dds.sys_info.execution_timestamp", DDS_SystemProperty_executionTime},
};

void DDS_DomainParticipantQos_add_system_propertiesI(DDS_PropertyQosPolicy *property)
{
    const QELOsapiProcessFacts *facts = QELOsapiProcessFacts_get();
    char buffer[1025];
    for (const DDS_SystemProperty &row : DDS_SystemProperty_g_table) {
        buffer[0] = '\0';
        const char *value = row.value(facts, buffer, sizeof(buffer));
        if (value == nullptr) {
            continue;
        }
        if (DDS_PropertyQosPolicyHelper_add_property(property, row.name, value, DDS_BOOLEAN_TRUE) !=
            DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ADD_FAILURE_s, row.name);
        }
    }
}
