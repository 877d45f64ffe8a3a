#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/EntityNamePolicy.h"
#include "pres/common/PRESLog.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

namespace {

int PRESEntityName_compareText(const char *left, const char *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? 0 : (left == nullptr ? -1 : 1);
    }
    const int order = strncmp(left, right, DDS_ENTITY_NAME_MAX_LENGTH);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

/* What the setup allocated: a buffer of DDS_ENTITY_NAME_MAX_LENGTH characters, or null. */
QELBool PRESEntityName_copyText(char **destination, const char *source, const char *what)
{
    if (source == nullptr) {
        if (*destination != nullptr) {
            DDS_String_free(*destination);
            *destination = nullptr;
        }
        return QEL_TRUE;
    }
    const size_t length = strnlen(source, DDS_ENTITY_NAME_MAX_LENGTH);
    if (*destination == nullptr || length >= DDS_ENTITY_NAME_MAX_LENGTH) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_COPY_SEQUENCE_FOR_s, what);
        return QEL_FALSE;
    }
    memcpy(*destination, source, length + 1);
    return QEL_TRUE;
}

} // namespace

int PRESEntityNameQosPolicy_compare(const PRESEntityNameQosPolicy *left, const PRESEntityNameQosPolicy *right)
{
    const int byName = PRESEntityName_compareText(left->name, right->name);
    return byName != 0 ? byName : PRESEntityName_compareText(left->role_name, right->role_name);
}

QELBool PRESEntityNameQosPolicy_copy(PRESEntityNameQosPolicy *destination, const PRESEntityNameQosPolicy *source)
{
    if (!PRESEntityName_copyText(&destination->name, source->name, "Entity name")) {
        return QEL_FALSE;
    }
    return PRESEntityName_copyText(&destination->role_name, source->role_name, "Entity roleName");
}
