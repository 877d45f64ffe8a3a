#include "log/Log.h"

/*
 * The registry is plain zero-initialized storage: modules register from their
 * static initializers, which may run before any initializer of this file.
 */
struct QELLogModuleSlot {
    QELLogModuleMasks *masks;
    bool hasSetting;
    uint32_t submoduleMask;
    uint32_t verbosityMask;
};

static QELLogModuleSlot QELLog_g_moduleSlots[QEL_LOG_MODULE_ID_COUNT];

static QELLogModuleSlot *QELLog_findSlot(uint32_t moduleId)
{
    if (moduleId < QEL_LOG_MODULE_ID_FIRST || moduleId - QEL_LOG_MODULE_ID_FIRST >= QEL_LOG_MODULE_ID_COUNT) {
        return nullptr;
    }
    return &QELLog_g_moduleSlots[moduleId - QEL_LOG_MODULE_ID_FIRST];
}

bool QELLog_registerModuleMasks(uint32_t moduleId, QELLogModuleMasks *masks)
{
    QELLogModuleSlot *slot = QELLog_findSlot(moduleId);
    if (slot == nullptr || masks == nullptr) {
        return false;
    }
    slot->masks = masks;
    if (slot->hasSetting) {
        QELLogModuleMasks_set(masks, slot->submoduleMask, slot->verbosityMask);
    }
    return true;
}

bool QELLog_setModuleMasks(uint32_t moduleId, uint32_t submoduleMask, uint32_t verbosityMask)
{
    QELLogModuleSlot *slot = QELLog_findSlot(moduleId);
    if (slot == nullptr) {
        return false;
    }
    slot->hasSetting = true;
    slot->submoduleMask = submoduleMask;
    slot->verbosityMask = verbosityMask;
    if (slot->masks != nullptr) {
        QELLogModuleMasks_set(slot->masks, submoduleMask, verbosityMask);
    }
    return true;
}

QELLogModuleMasks *QELLog_getModuleMasks(uint32_t moduleId)
{
    QELLogModuleSlot *slot = QELLog_findSlot(moduleId);
    return slot != nullptr ? slot->masks : nullptr;
}

/* Every submodule on, errors only, until the logger configuration says otherwise. */
QELLogModuleMasks ReservedApiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};

void ReservedApiLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask)
{
    QELLogModuleMasks_set(&ReservedApiLog_g_masks, submoduleMask, verbosityMask);
}
