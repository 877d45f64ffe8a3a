#ifndef QEL_WRITER_HISTORY_ODBC_DRIVERODBCLOG_H
#define QEL_WRITER_HISTORY_ODBC_DRIVERODBCLOG_H

#include "log/Log.h"

/* The database driver module's mask pair (0x215), defined in DriverOdbcLogMasks.cpp. */
extern QELLogModuleMasks DLDRIVERLog_g_masks;
void DLDRIVERLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

#define DLDRIVER_SUBMODULE_MASK_ODBC 0x1u

/* Every record of the module, once: {name, code, format}; new ones at the end with the next free code. */
#define DLDRIVER_LOG_MESSAGES(X)                                                       \
    X(DLDRIVER_LOG_LOAD_DRIVER_FAILURE_s, 0x2150000u, "Error loading %s driver\n")     \
    X(DLDRIVER_LOG_LOAD_SYMBOL_FAILURE_s, 0x2150001u, "Error loading symbol %s\n")     \
    X(DLDRIVER_LOG_UNLOAD_DRIVER_FAILURE_s, 0x2150002u, "Error unloading %s driver\n") \
    X(DLDRIVER_LOG_DRIVER_LOADED_ss, 0x2150003u, "%s driver loaded from %s\n")

DLDRIVER_LOG_MESSAGES(QEL_LOG_MESSAGE_DECLARE)

#endif
