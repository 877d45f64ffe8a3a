#include "dds/dynamicdata/DynamicData1FrontI.h"
#include "dds/dynamicdata/DynamicData1Log.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

DDS_ReturnCode_t DDS_DynamicData1_copy(DDS_DynamicData *self, const DDS_DynamicData *source)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_hasBoundMember) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BOUND_TO_MEMBER_d, (int)self->_boundMemberId);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (source == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (source->_hasBoundMember) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_SOURCE_BOUND_sd, "src", (int)source->_boundMemberId);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    const DDS_DynamicDataBuffer *from = &source->_buffer;
    DDS_DynamicDataBuffer *to = &self->_buffer;
    const uint32_t length = from->sections[from->currentSection == 2 ? 1 : 0].endOffset;
    /* The stored form is aligned from the storage start: the copy keeps the source's phase. */
    to->originOffset = from->originOffset;
    const uint32_t room = to->capacity > (uint32_t)to->originOffset ? to->capacity - (uint32_t)to->originOffset : 0;
    if (to->owned && room < length && !DDS_DynamicDataBuffer_ensure_capacity(to, length)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_UNABLE_TO_GROW_BUFFER);
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    if ((to->capacity > (uint32_t)to->originOffset ? to->capacity - (uint32_t)to->originOffset : 0) < length) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_DESTINATION_TOO_SMALL);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_ownsType || source->_ownsType) {
        DDS_TypeCode *clone = nullptr;
        if (source->_type != nullptr) {
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            clone = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), source->_type, &ex);
            if (clone == nullptr || ex != DDS_TC_ERROR_NONE) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_CREATE_ERROR_s, "dynamic typecode");
                if (ex != DDS_TC_ERROR_NONE) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, "clone_tc");
                }
                return DDS_RETCODE_OUT_OF_RESOURCES;
            }
        }
        if (self->_ownsType && self->_type != nullptr) {
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->_type, &ex);
            if (ex != DDS_TC_ERROR_NONE) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, "delete_tc");
            }
        }
        self->_type = clone;
        self->_ownsType = clone != nullptr ? 1 : 0;
    } else {
        self->_type = source->_type;
    }
    if (!DDS_DynamicDataBuffer_copy(to, from)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_DESTINATION_TOO_SMALL);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    self->_cache.walkerWord = 0;
    self->_cache.positionCount = 0;
    if (source->_optionalMemberTree != nullptr) {
        if (self->_optionalMemberTree == nullptr) {
            const DDS_DynamicDataOptionalMemberTree *t = source->_optionalMemberTree;
            self->_optionalMemberTree = DDS_DynamicDataOptionalMemberTree_new(t->initialNodes, t->maximumNodes,
                                                                              t->nodeIncrement, t->recursiveRelease);
            if (self->_optionalMemberTree == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s, "optionalMemberTree");
                return DDS_RETCODE_ERROR;
            }
            self->_optionalMemberNode = self->_optionalMemberTree->root;
        }
        if (!DDS_DynamicDataOptionalMemberTree_copy(source->_optionalMemberNode, self->_optionalMemberTree,
                                                    self->_optionalMemberTree->root)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_OUT_OF_RESOURCES_s, "optionalMemberTree");
            return DDS_RETCODE_ERROR;
        }
    } else if (self->_optionalMemberTree != nullptr) {
        DDS_DynamicDataOptionalMemberTree_delete(self->_optionalMemberTree);
        self->_optionalMemberTree = nullptr;
        self->_optionalMemberNode = nullptr;
    }
    self->_cache.memberCount = source->_cache.memberCount;
    return DDS_RETCODE_OK;
}
