#ifndef QEL_DDS_XML_DDSXMLLOG_H
#define QEL_DDS_XML_DDSXMLLOG_H

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/CommonMessages.h"
#include "log/Log.h"
#include "osapi/Heap.h"

/* Lines printed through the debug path carry no code; they are tested here first. */
#define DDS_XMLLog_isWarningEnabled()                                            \
    ((QELLogModuleMasks_getVerbosity(DDSLog_g_masks) & QEL_LOG_LEVEL_WARNING) && \
     (QELLogModuleMasks_getSubmodules(DDSLog_g_masks) & DDS_SUBMODULE_MASK_XML))

/*
 * Records only the DDS XML objects use. They take the code block 0x20f2000
 * of the DDS module so that the shared records can grow without meeting them.
 */
static const QELLogMessage DDS_XML_LOG_TAG_ALREADY_DEFINED_ds = {
    0x20f2000u, "Parse error at line %d: tag '%s' already previously defined\n"};
static const QELLogMessage DDS_XML_LOG_LOADING_s = {0x20f2001u, "Loading : %s\n"};
static const QELLogMessage DDS_XML_LOG_VERSION_MISMATCH_ss = {
    0x20f2002u,
    "ATTENTION: The version declared in this file (\"%s\") is different from the version of QEL Data "
    "Distribution Service (\"%s\"). If these versions are not compatible, that incompatibility could be the "
    "cause of this error\n"};
static const QELLogMessage DDS_XML_LOG_REGISTER_EXTENSION_FAILURE_s = {0x20f2003u,
                                                                       "Error registering the extension %s\n"};
static const QELLogMessage DDS_XML_LOG_NOT_A_REGULAR_FILE_s = {
    0x20f2004u, "'%s' is not a regular file: only regular files are read as XML documents\n"};

#endif
