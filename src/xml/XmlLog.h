#ifndef QEL_XML_XMLLOG_H
#define QEL_XML_XMLLOG_H

#include "log/CommonMessages.h"
#include "log/Log.h"

/* This module's mask pair (defined and registered in XmlLogMasks.cpp). */
extern QELLogModuleMasks QELXMLLog_g_masks;
void QELXMLLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* The XML framework logs everything under one submodule bit. */
#define QEL_XML_SUBMODULE_MASK_PARSER 0x1000u

/* Whether the debug-print lines of the module are wanted, at a verbosity level. */
#define QELXMLLog_isEnabled(LEVEL)                                    \
    ((QELLogModuleMasks_getVerbosity(QELXMLLog_g_masks) & (LEVEL)) && \
     (QELLogModuleMasks_getSubmodules(QELXMLLog_g_masks) & QEL_XML_SUBMODULE_MASK_PARSER))

/* Records of the XML module (0x21b). Add new ones at the end with the next free code. */
static const QELLogMessage QEL_XML_LOG_BASE_OBJECT_NOT_FOUND_s = {0x21b0000u, "Base object '%s' not found\n"};
static const QELLogMessage QEL_XML_LOG_UNDEFINED_ENVIRONMENT_VARIABLE_s = {
    0x21b0001u, "Undefined environment variable %s\n"};
static const QELLogMessage QEL_XML_LOG_PARSE_ERROR_ds = {0x21b0002u, "Parse error at line %d: %s\n"};
static const QELLogMessage QEL_XML_LOG_PARSE_ERROR_IN_FILE_s = {0x21b0003u, "Parse error in file '%s'\n"};
static const QELLogMessage QEL_XML_LOG_ERROR_PROCESSING_TAG_ds = {
    0x21b0004u, "Parse error at line %d: Error processing tag '%s'\n"};
static const QELLogMessage QEL_XML_LOG_INTERNAL_ERROR_ds = {0x21b0005u, "Internal error while parsing line %d: %s\n"};
static const QELLogMessage QEL_XML_LOG_UNEXPECTED_TAG_ds = {0x21b0006u, "Parse error at line %d: Unexpected tag '%s'\n"};
static const QELLogMessage QEL_XML_LOG_UNEXPECTED_ATTRIBUTE_ds = {
    0x21b0007u, "Parse error at line %d: Unexpected attribute '%s'\n"};
static const QELLogMessage QEL_XML_LOG_REQUIRED_ATTRIBUTE_ds = {
    0x21b0008u, "Parse error at line %d: Attribute '%s' is required\n"};
static const QELLogMessage QEL_XML_LOG_TEXT_NOT_ALLOWED_ds = {
    0x21b0009u, "Parse error at line %d: The element %s cannot contain text\n"};
static const QELLogMessage QEL_XML_LOG_ENDLESS_EXPANSION_s = {
    0x21b000au, "Environment variable %s keeps expanding to further references\n"};
static const QELLogMessage QEL_XML_LOG_DTD_NOT_A_REGULAR_FILE_s = {
    0x21b000bu, "'%s' is not a regular file: only regular files are read as DTDs\n"};

#endif
