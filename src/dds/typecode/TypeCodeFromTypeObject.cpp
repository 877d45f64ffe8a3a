#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeLog.h"
#include "typeobject/TypeObjectToTypeCode.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

DDS_TypeCode *DDS_TypeObject_convert_to_typecode(const QELCdrTypeObject *typeObject)
{
    if (typeObject == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    /* The tree's records are factory owned and its primitives static: the factory deletes it like its own. */
    QELCdrTypeCode *typeCode = nullptr;
    if (!QELCdrTypeObject_convertToTypeCode(typeObject, &typeCode)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TYPECODE_LOG_CREATE_FAILURE_s, "TypeCode");
        return nullptr;
    }
    return typeCode;
}
