#include <string.h>

#include "dds/dynamicdata/DynamicData1FrontI.h"
#include "dds/dynamicdata/DynamicData1Log.h"
#include "dds/dynamicdata/DynamicDataBufferOptionalMemberTree.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const int32_t MAX_BUFFER_COUNT = 1073741824;
const int32_t MAX_INCREMENT = 268435456;

bool tcFailedIn(DDS_TCError ex, const char *question, const char *operation)
{
    if (ex == DDS_TC_ERROR_NONE) {
        return false;
    }
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, question);
    return true;
}

bool checkMembers(const DDS_TypeCode *type, const char *operation);

bool checkContent(const DDS_TypeCode *type, const char *operation, bool topLevel)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    const DDS_TypeCode *content = DDS_TypeCode_content_type(type, &ex);
    if (tcFailedIn(ex, "content_type", operation) || content == nullptr) {
        return false;
    }
    return topLevel ? DDS_DynamicData_check_top_level_typeI(content, operation) != 0 : checkMembers(content, operation);
}

bool checkMembers(const DDS_TypeCode *type, const char *operation)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(type, &ex);
    if (tcFailedIn(ex, "kind", operation)) {
        return false;
    }
    if (kind < DDS_TK_STRUCT || kind > DDS_TK_SPARSE) {
        return true;
    }
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE: {
        DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &ex);
        if (tcFailedIn(ex, "member_count", operation)) {
            return false;
        }
        uint32_t keys = 0;
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            if (kind != DDS_TK_UNION) {
                DDS_Boolean bitfield = DDS_TypeCode_is_member_bitfield(type, i, &ex);
                if (tcFailedIn(ex, "is_member_bitfield", operation)) {
                    return false;
                }
                if (bitfield) {
                    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA1_LOG_TYPE_NOT_SUPPORTED_s,
                                  "bitfield member");
                    return false;
                }
            }
            const DDS_TypeCode *memberType = DDS_TypeCode_member_type(type, i, &ex);
            if (tcFailedIn(ex, "member_type", operation)) {
                return false;
            }
            if (kind != DDS_TK_UNION) {
                DDS_Boolean key = DDS_TypeCode_is_member_key(type, i, &ex);
                if (tcFailedIn(ex, "is_member_key", operation)) {
                    return false;
                }
                if (key) {
                    ++keys;
                    DDS_TCKind memberKind = DDS_TypeCode_kind(memberType, &ex);
                    if (tcFailedIn(ex, "kind", operation)) {
                        return false;
                    }
                    if (memberKind == DDS_TK_SPARSE) {
                        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA1_LOG_KEY_NOT_SUPPORTED_s,
                                      "sparse member");
                        return false;
                    }
                }
            }
            if (!checkMembers(memberType, operation)) {
                return false;
            }
        }
        if (kind == DDS_TK_SPARSE && keys >= 2) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA1_LOG_TYPE_NOT_SUPPORTED_s,
                          "more than one key member in sparse type");
            return false;
        }
        return true;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS:
        return checkContent(type, operation, false);
    default:
        return true;
    }
}

bool checkProperty(const DDS_DynamicDataProperty *p, const char *operation)
{
    if (p->buffer_initial_size < 0 || p->buffer_initial_size > MAX_BUFFER_COUNT) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, operation, DDS_DYNAMICDATA1_LOG_PROPERTY_INVALID_s, "initial_count");
        return false;
    }
    if (!(p->buffer_max_size == -1 || (p->buffer_max_size >= 1 && p->buffer_max_size <= MAX_BUFFER_COUNT))) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, operation, DDS_DYNAMICDATA1_LOG_PROPERTY_INVALID_s, "max_count");
        return false;
    }
    if (p->buffer_max_size >= 0 && p->buffer_max_size < p->buffer_initial_size) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, operation, DDS_DYNAMICDATA1_LOG_PROPERTIES_INCONSISTENT_ss, "max_count",
                      "initial_count");
        return false;
    }
    if (p->buffer_max_size_increment == p->buffer_max_size ||
        !(p->buffer_max_size_increment == 0 ||
          (p->buffer_max_size_increment >= 1 && p->buffer_max_size_increment <= MAX_INCREMENT))) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, operation, DDS_DYNAMICDATA1_LOG_PROPERTY_INVALID_s, "incremental_count");
        return false;
    }
    return true;
}

void clearCache(DDS_DynamicDataCache *cache)
{
    cache->memberCount = -1;
    cache->walkerWord = 0;
    cache->positionCount = 0;
}

} // namespace

DDS_Boolean DDS_DynamicData_check_top_level_typeI(const DDS_TypeCode *type, const char *operation)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(type, &ex);
    if (tcFailedIn(ex, "kind", operation)) {
        return DDS_BOOLEAN_FALSE;
    }
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE:
    case DDS_TK_SPARSE:
        return checkMembers(type, operation) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
        return checkContent(type, operation, false) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    case DDS_TK_ALIAS:
        return checkContent(type, operation, true) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    default:
        if (DDS_TypeCode_is_type_raw(type)) {
            return DDS_BOOLEAN_TRUE;
        }
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA1_LOG_TYPE_NOT_SUPPORTED_s,
                      "primitive or string not allowed as a top-level type");
        return DDS_BOOLEAN_FALSE;
    }
}

DDS_Boolean DDS_DynamicData1_initialize_ex(DDS_DynamicData *self, const DDS_TypeCode *type,
                                           const DDS_DynamicDataProperty *property, DDS_Boolean cloneType)
{
    static const char *const OPERATION = "DDS_DynamicData_initialize_ex";
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, OPERATION, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (property == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, OPERATION, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "properties");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicDataBuffer_initialize(&self->_buffer, property);
    memset(&self->_cache, 0, sizeof self->_cache);
    self->_optionalMemberTree = nullptr;
    self->_optionalMemberNode = nullptr;
    self->_type = nullptr;
    self->_ownsType = 0;
    if (type != nullptr) {
        DDS_DynamicDataBuffer_set_format_default(&self->_buffer, type);
        if (cloneType) {
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            self->_type = DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), type, &ex);
            if (self->_type == nullptr || ex != DDS_TC_ERROR_NONE) {
                self->_type = nullptr;
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, OPERATION, DDS_DYNAMICDATA1_LOG_FAILURE_s, "clone type");
                return DDS_BOOLEAN_FALSE;
            }
            self->_ownsType = 1;
        } else {
            self->_type = const_cast<DDS_TypeCode *>(type);
        }
    }
    self->_hasBoundMember = 0;
    self->_boundMemberId = 0;
    self->_boundTo = nullptr;
    if ((type != nullptr && !DDS_DynamicData_check_top_level_typeI(type, OPERATION)) ||
        !checkProperty(property, OPERATION)) {
        if (self->_ownsType && self->_type != nullptr) {
            /* The clone made for this object would otherwise be lost. */
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->_type, &ex);
            self->_ownsType = 0;
        }
        self->_type = nullptr;
        self->_buffer.typeProperty.data.buffer_initial_size = -1;
        self->_buffer.typeProperty.data.buffer_max_size = -1;
        return DDS_BOOLEAN_FALSE;
    }
    if (type == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_DynamicDataCache_ensure_length(&self->_cache, self->_type)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, OPERATION, DDS_DYNAMICDATA1_LOG_OUT_OF_RESOURCES_s, "position cache");
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    if (DDS_TypeCode_has_optional_members(self->_type, &ex) && ex == DDS_TC_ERROR_NONE) {
        if (!DDS_DynamicData_create_optional_member_tree(self)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, OPERATION, DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s, "optionalMemberTree");
            return DDS_BOOLEAN_FALSE;
        }
        self->_optionalMemberNode = self->_optionalMemberTree->root;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData_create_optional_member_tree(DDS_DynamicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_DynamicDataProperty &p = self->_buffer.typeProperty.data;
    int32_t maximum = p.buffer_max_size == -1 ? -1 : p.buffer_max_size / 16;
    int32_t increment = p.buffer_max_size_increment == 0 ? -1 : p.buffer_max_size_increment / 16;
    self->_optionalMemberTree = DDS_DynamicDataOptionalMemberTree_new(64, maximum, increment, 1);
    if (self->_optionalMemberTree == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_CREATE_FAILURE_s, "optionalMemberTree");
        return DDS_BOOLEAN_FALSE;
    }
    /* A received sample gets its tree here: copy and clear read the sample's members from this node. */
    self->_optionalMemberNode = self->_optionalMemberTree->root;
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicData1_finalize(DDS_DynamicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (self->_hasBoundMember) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BOUND_TO_MEMBER_d, (int)self->_boundMemberId);
        return;
    }
    if (self->_boundTo != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_DESTRUCTING_BOUND);
        DDS_DynamicData_unbind_complex_member(self->_boundTo, self);
    }
    if (self->_ownsType && self->_type != nullptr) {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->_type, &ex);
        if (ex != DDS_TC_ERROR_NONE) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, "delete_tc");
        }
        self->_type = nullptr;
        self->_ownsType = 0;
    }
    if (self->_cache.positions != nullptr) {
        QELOsapiHeap_freeArray(self->_cache.positions);
        self->_cache.positions = nullptr;
        self->_cache.capacity = 0;
    }
    DDS_DynamicDataBuffer_free_storage(&self->_buffer);
    if (self->_optionalMemberTree != nullptr) {
        DDS_DynamicDataOptionalMemberTree_delete(self->_optionalMemberTree);
    }
    self->_optionalMemberTree = nullptr;
    self->_optionalMemberNode = nullptr;
}

DDS_ReturnCode_t DDS_DynamicData1_clear_all_members(DDS_DynamicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_hasBoundMember) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BOUND_TO_MEMBER_d, (int)self->_boundMemberId);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DynamicDataBuffer_reset(&self->_buffer);
    clearCache(&self->_cache);
    if (self->_type != nullptr) {
        DDS_DynamicDataBuffer_set_format_default(&self->_buffer, self->_type);
    }
    if (self->_optionalMemberTree != nullptr && self->_optionalMemberNode != nullptr) {
        DDS_DynamicDataOptionalMemberTree_clear_children(self->_optionalMemberTree, self->_optionalMemberNode);
    }
    return DDS_RETCODE_OK;
}

DDS_TCKind DDS_DynamicData1_get_type_kind(const DDS_DynamicData *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_BAD_PARAMETER_s, "self");
        return DDS_TK_NULL;
    }
    if (self->_type == nullptr || DDS_TypeCode_is_type_raw(self->_type)) {
        return DDS_TK_NULL;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(self->_type, &ex);
    if (ex != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA1_LOG_TYPECODE_ERROR_ds, (int)ex, "kind");
        return DDS_TK_NULL;
    }
    return kind;
}
