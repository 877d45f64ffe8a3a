#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2SequenceMember.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/infrastructure/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

DDS_ReturnCode_t DDS_DynamicData2_releaseCachedMember(DDS_DynamicData2 *self, DDS_Boolean unbindFirst,
                                                      DDS_Boolean freeName, const char *operation)
{
    DDS_DynamicData2 *cached = self->_cachedMember;
    if (cached == nullptr)
        return DDS_RETCODE_OK;
    /* A cached member already handed back is not bound any more: there is nothing to unbind. */
    if (unbindFirst && (cached->_flags & DDS_DYNAMIC_DATA2_FLAG_BOUND)) {
        DDS_ReturnCode_t result = DDS_DynamicData2_unbind_complex_member(self, cached);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_UNBIND_CACHED_FAILURE);
            return result;
        }
    }
    DDS_DynamicData2_delete(cached);
    if (freeName)
        DDS_String_free(self->_cachedMemberName);
    self->_cachedMember = nullptr;
    self->_cachedMemberName = nullptr;
    self->_cachedMemberWord = 0;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_unbind_complex_member(DDS_DynamicData2 *self, DDS_DynamicData2 *value)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "value");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DynamicData2_releaseCachedMember(value, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE,
                                             "DDS_DynamicData2_unbind_complex_member") != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_UNBIND_CACHED_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    /* The value may be bound to a member of one of self's cached members, at any depth. */
    DDS_DynamicData2 *parent = self;
    for (DDS_DynamicData2 *c = self->_cachedMember; c != nullptr; c = c->_cachedMember) {
        if (c == value->_parent) {
            parent = c;
            break;
        }
    }
    if (!(parent->_flags & DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self has no bound member");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (!(value->_flags & DDS_DYNAMIC_DATA2_FLAG_BOUND)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "value (is not bound to a member)");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (value->_parent != parent) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "value is not bound to self");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (value->_flags & DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "value has a bound member");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const bool valuesValid = (value->_flags & DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID) != 0;
    if (valuesValid && parent->_plugin.kind == DDS_TK_SEQUENCE && parent->_values != nullptr &&
        parent->_boundMemberId > 0) {
        DDS_DynamicData2SequenceMember *sequence = static_cast<DDS_DynamicData2SequenceMember *>(parent->_values);
        /* Element ids are index + 1; the element was made within the maximum when it was bound. */
        if (DDS_DynamicData2SequenceMember_getLength(sequence) < (uint32_t)parent->_boundMemberId &&
            (uint32_t)parent->_boundMemberId <= DDS_DynamicData2SequenceMember_getMaximum(sequence)) {
            sequence->length = (uint32_t)parent->_boundMemberId;
        }
    }
    if ((value->_flags & DDS_DYNAMIC_DATA2_FLAG_TEMPORARY_MEMBER) && !valuesValid) {
        DDS_ReturnCode_t result = DDS_DynamicData2_clear_memberI(parent, parent->_boundMemberId, nullptr, nullptr);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "return temporary optional member");
            return result;
        }
    }
    DDS_DynamicData2_unbindType(value);
    value->_memoryManager = nullptr;
    /* The values belong to the parent's sample: none are left to the value. */
    value->_values = nullptr;
    if (valuesValid)
        parent->_flags |= DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID;
    parent->_flags &= ~DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER;
    parent->_boundMemberId = 0;
    value->_flags &=
        ~(DDS_DYNAMIC_DATA2_FLAG_BOUND | DDS_DYNAMIC_DATA2_FLAG_TEMPORARY_MEMBER | DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID);
    value->_parent = nullptr;
    return DDS_RETCODE_OK;
}
