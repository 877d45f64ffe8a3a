#include "log/Log.h"

/* Every submodule on, errors only, until the logger configuration says otherwise. */
QELLogModuleMasks QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks QELClockLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks REDALog_g_masks = {0xFFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks ADVLOGLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks QELEventLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks QELCdrLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks HUVA_Transport_Log_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks QELNetioLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks MIGLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks COMMENDLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks DISCLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks PRESLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks DDSLog_g_masks = {0xFFFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks DLDRIVEROdbcLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks WriterHistoryLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks QELXMLLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks QELXMLUTILSLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks QELXCdrLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
QELLogModuleMasks ReservedApiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};

static void QELLog_setModuleMasks(QELLogModuleMasks *masks, uint32_t submoduleMask, uint32_t verbosityMask)
{
    masks->submoduleMask = submoduleMask;
    masks->verbosityMask = verbosityMask;
}

#define QEL_LOG_DEFINE_MASK_SETTER(SETTER, MASKS)                        \
    void SETTER(uint32_t submoduleMask, uint32_t verbosityMask)          \
    {                                                                    \
        QELLog_setModuleMasks(&(MASKS), submoduleMask, verbosityMask);   \
    }

QEL_LOG_DEFINE_MASK_SETTER(QELOsapiLog_setMasks, QELOsapiLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(QELClockLog_setMasks, QELClockLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(ADVLOGLog_setMasks, ADVLOGLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(COMMENDLog_setMasks, COMMENDLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(QELNetioLog_setMasks, QELNetioLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(HUVA_Transport_Log_setMasks, HUVA_Transport_Log_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(MIGLog_setMasks, MIGLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(QELCdrLog_setMasks, QELCdrLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(QELXCdrLog_setMasks, QELXCdrLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(REDALog_setMasks, REDALog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(QELEventLog_setMasks, QELEventLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(DISCLog_setMasks, DISCLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(PRESLog_setMasks, PRESLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(WriterHistoryLog_setMasks, WriterHistoryLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(DDSLog_setMasks, DDSLog_g_masks)
QEL_LOG_DEFINE_MASK_SETTER(ReservedApiLog_setMasks, ReservedApiLog_g_masks)
