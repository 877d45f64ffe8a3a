#include "dds/infrastructure/Cookie.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/SequenceDefine.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_Boolean DDS_Cookie_t_initialize(DDS_Cookie_t *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_OctetSeq_initialize(&self->value);
}

DDS_Boolean DDS_Cookie_t_finalize(DDS_Cookie_t *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    /* A loaned value belongs to whoever lent it. */
    if (DDS_OctetSeq_has_ownership(&self->value) && !DDS_OctetSeq_finalize(&self->value)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "maximum to 0");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Cookie_t *DDS_Cookie_t_copy(DDS_Cookie_t *self, const DDS_Cookie_t *src)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "src");
        return nullptr;
    }
    if (DDS_OctetSeq_copy(&self->value, &src->value) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "value");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_Cookie_initialize_ex(DDS_Cookie_t *self, DDS_Boolean, DDS_Boolean)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "sample");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Cookie_t_initialize(self);
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_CookieSeq_prepareElement(DDS_Cookie_t *slot, const DDS_ElementAllocationParams_t *settings)
{
    return DDS_Cookie_initialize_ex(slot, settings->pointer_members, DDS_BOOLEAN_TRUE);
}

static DDS_Boolean DDS_CookieSeq_copyElement(DDS_Cookie_t *target, const DDS_Cookie_t *source)
{
    return DDS_Cookie_t_copy(target, source) != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static void DDS_CookieSeq_releaseElement(DDS_Cookie_t *slot, const DDS_ElementDeallocationParams_t *)
{
    DDS_Cookie_t_finalize(slot);
}

DDS_SEQUENCE_DEFINE(DDS_CookieSeq, DDS_Cookie_t, DDS_CookieSeq_prepareElement, DDS_CookieSeq_copyElement,
                    DDS_CookieSeq_releaseElement)
