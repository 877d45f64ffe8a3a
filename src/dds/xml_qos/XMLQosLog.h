#ifndef QEL_DDS_XML_QOS_XMLQOSLOG_H
#define QEL_DDS_XML_QOS_XMLQOSLOG_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"
#include "osapi/Heap.h"

/* Records only the QoS profile engine uses: the code block 0x20f4400 of the DDS module. */
static const QELLogMessage DDS_XMLQOS_LOG_INVALID_VALUE_ds = {
    0x20f4400u, "Parse error at line %d: The value associated to the tag '%s' is not valid\n"};
static const QELLogMessage DDS_XMLQOS_LOG_TAG_ALREADY_DEFINED_dsd = {
    0x20f4401u, "Parse error at line %d: tag '%s' already defined on line %d\n"};
static const QELLogMessage DDS_XMLQOS_LOG_BASE_NOT_FOUND_ds = {
    0x20f4402u, "Parsing failure at line %d: '%s' base_name could not be found\n"};
static const QELLogMessage DDS_XMLQOS_LOG_BASE_NOT_VALID_ds = {
    0x20f4403u, "Parsing failure at line %d: '%s' isn't a valid base_name type for inheritance\n"};
static const QELLogMessage DDS_XMLQOS_LOG_COPY_CHANGES_FAILURE_ss = {0x20f4404u, "!copy changes from %s to %s\n"};
static const QELLogMessage DDS_XMLQOS_LOG_POPULATE_ANCESTORS_FAILURE_s = {
    0x20f4405u, "!populate ancestors for tag=<%s>\n"};
static const QELLogMessage DDS_XMLQOS_LOG_RESOLVE_INHERITANCE_FAILURE_s = {
    0x20f4406u, "!resolve multiple inheritance for tag=<%s>\n"};
static const QELLogMessage DDS_XMLQOS_LOG_ADD_CHILD_FAILURE_s = {0x20f4407u, "!add child XML object with tag=<%s>\n"};
static const QELLogMessage DDS_XMLQOS_LOG_ELEMENT_WITH_TEXT_ds = {
    0x20f4408u, "Parse error at line %d: The element %s cannot contain text\n"};
static const QELLogMessage DDS_XMLQOS_LOG_UNSUPPORTED_TAG_ds = {
    0x20f4409u, "Parse warning at line %d: tag '%s' is not supported in QEL Bruvane DDS Pro\n"};
static const QELLogMessage DDS_XMLQOS_LOG_ASSERT_PROPERTY_FAILURE_s = {
    0x20f440au, "Internal error asserting the property: %s\n"};
static const QELLogMessage DDS_XMLQOS_LOG_FIELD_OUTSIDE_VALUE_uus = {
    0x20f440bu, "field of %u bytes at position %u lies outside the %s value\n"};
static const QELLogMessage DDS_XMLQOS_LOG_INHERITANCE_TOO_DEEP_s = {
    0x20f440cu, "inheritance of tag=<%s> is cyclic or too deep\n"};
static const QELLogMessage DDS_XMLQOS_LOG_BASE_CYCLE_ds = {
    0x20f440du, "Parsing failure at line %d: base_name closes a cycle of inheritance: %s\n"};

#endif
