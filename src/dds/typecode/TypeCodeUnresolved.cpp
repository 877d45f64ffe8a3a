#include <string.h>

#include "dds/typecode/TypeCodeI.h"
#include "dds/typecode/TypeCodeLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_TYPECODE);

namespace {

/* 1 unresolved, 0 resolved, -1 a read failed (logged with the step). */
int unresolved(const DDS_TypeCode *tc, int depth)
{
    DDS_TCError error = DDS_TC_ERROR_NONE;
    if (depth > QEL_CDR_TYPECODE_MAX_DEPTH) {
        return 0;
    }
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &error);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "kind");
        return -1;
    }
    if (kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY || kind == DDS_TK_ALIAS) {
        DDS_TypeCode *content = DDS_TypeCode_content_type(tc, &error);
        if (error != DDS_TC_ERROR_NONE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "content_type");
            return -1;
        }
        return unresolved(content, depth + 1);
    }
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE) {
        return 0;
    }
    const char *name = DDS_TypeCode_name(tc, &error);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "name");
        return -1;
    }
    if (strcmp(name, DDS_TYPECODE_UNRESOLVED_TYPE_NAME) == 0) {
        return 1;
    }
    if (kind == DDS_TK_VALUE) {
        DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &error);
        if (error != DDS_TC_ERROR_NONE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "concrete_base_type");
            return -1;
        }
        if (base != nullptr) {
            int result = unresolved(base, depth + 1);
            if (result != 0) {
                return result;
            }
        }
    }
    DDS_UnsignedLong count = DDS_TypeCode_member_count(tc, &error);
    if (error != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "member_count");
        return -1;
    }
    for (DDS_UnsignedLong i = 0; i < count; ++i) {
        DDS_TypeCode *type = DDS_TypeCode_member_type(tc, i, &error);
        if (error != DDS_TC_ERROR_NONE || type == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "member_type");
            return -1;
        }
        int result = unresolved(type, depth + 1);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

} // namespace

DDS_Boolean DDS_TypeCode_has_unresolved_symbols(const DDS_TypeCode *tc)
{
    return unresolved(tc, 0) == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
