#ifndef QEL_NETIO_NETIOLOG_H
#define QEL_NETIO_NETIOLOG_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in NetioLogMasks.cpp). */
extern QELLogModuleMasks QELNetioLog_g_masks;
void QELNetioLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodule bits of the network I/O module (0x209). */
#define QEL_NETIO_SUBMODULE_MASK_LOCATOR 0x01u
#define QEL_NETIO_SUBMODULE_MASK_CONFIGURATOR 0x10u
#define QEL_NETIO_SUBMODULE_MASK_SENDER 0x20u
#define QEL_NETIO_SUBMODULE_MASK_RECEIVER 0x40u

/*
 * Every record of the module, once: {name, code, format}. Add new ones at the
 * end with the next free code; a test keeps the codes unique.
 */
#define QEL_NETIO_LOG_MESSAGES(X)                                                                    \
    X(QEL_NETIO_LOG_WORKER_EA_FAILURE_s, 0x2090000u, "worker %s !EA\n")                              \
    X(QEL_NETIO_LOG_MALLOC_FAILURE_lu, 0x2090001u, "!malloc %lu bytes\n")                            \
    X(QEL_NETIO_LOG_CREATE_FAILURE_s, 0x2090002u, "!create %s\n")                                    \
    X(QEL_NETIO_LOG_ADD_FAILURE_s, 0x2090003u, "!add %s\n")                                          \
    X(QEL_NETIO_LOG_ALIAS_LIST_TOO_LONG_ss, 0x2090004u, "alias list \"%s\" appended by \"%s\" is too long\n") \
    X(QEL_NETIO_LOG_TEXT_s, 0x2090005u, "%s\n")

QEL_NETIO_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
