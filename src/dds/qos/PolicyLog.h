#ifndef QEL_DDS_QOS_POLICYLOG_H
#define QEL_DDS_QOS_POLICYLOG_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"

/* Records of these policies alone. */
static const QELLogMessage DDS_LOG_ALIAS_LIST_CAPACITY_ds = {
    0x20f0200u, "exceeded internal alias list capacity of %d characters; using \"%s\" ignoring the rest\n"};
static const QELLogMessage DDS_LOG_UNICAST_LOCATORS_FAILURE_ss = {
    0x20f0201u, "!determine unicast transport locators, transports = \"%s\", enabled_transports = \"%s\"\n"};
static const QELLogMessage DDS_LOG_TOO_MANY_UNICAST_LOCATORS_dss = {
    0x20f0202u,
    "too many (> %d) unicast transport locators, ignoring some; transports = \"%s\", enabled_transports = \"%s\"\n"};
static const QELLogMessage DDS_LOG_NO_UNICAST_LOCATORS_ss = {
    0x20f0203u, "no unicast locators for: transports = \"%s\", enabled_transports = \"%s\"\n"};
static const QELLogMessage DDS_LOG_MULTICAST_LOCATORS_FAILURE_sss = {
    0x20f0204u, "!determine multicast transport locators, multicast address = \"%s\", transports = \"%s\", "
                "enabled_transports = \"%s\"\n"};
static const QELLogMessage DDS_LOG_TOO_MANY_MULTICAST_LOCATORS_dsss = {
    0x20f0205u, "too many (> %d) multicast transport locators, ignoring some; multicast address = \"%s\", "
                "transports = \"%s\", enabled_transports = \"%s\"\n"};
static const QELLogMessage DDS_LOG_NO_MULTICAST_LOCATORS_sss = {
    0x20f0206u, "no multicast locators for: multicast address = \"%s\", transports = \"%s\", "
                "enabled_transports = \"%s\"\n"};
static const QELLogMessage DDS_LOG_PRECONDITION_NOT_MET = {0x20f0207u, "INTERNAL ERROR: precondition not met\n"};
static const QELLogMessage DDS_LOG_ENCAPSULATION_CAPACITY_d = {
    0x20f0208u, "exceeded internal encapsulation sequence capacity of %d encapsulation; ignoring extra encapsulations\n"};
static const QELLogMessage DDS_LOG_INCONSISTENT_POLICIES_sss = {0x20f0209u,
                                                                "inconsistent QoS policies: %s and %s%s\n"};
static const QELLogMessage DDS_LOG_INCONSISTENT_POLICIES_EXPLAINED_sss = {
    0x20f020au, "inconsistent QoS policies: %s and %s. %s\n"};
static const QELLogMessage DDS_LOG_SNPRINTF_FAILURE_ddd = {
    0x20f020bu, "snprintf(max size %d, int value %d) failed with return value %d\n"};
static const QELLogMessage DDS_LOG_FLOW_CONTROLLER_NOT_FOUND_ss = {0x20f020cu,
                                                                   "%s: flow controller name '%s' not found\n"};
static const QELLogMessage DDS_LOG_DEFAULT_FLOW_CONTROLLER_NOT_FOUND_s = {0x20f020du,
                                                                          "%s: default flow controller not found\n"};

#endif
