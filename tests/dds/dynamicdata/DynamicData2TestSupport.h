#ifndef QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATA2TESTSUPPORT_H
#define QEL_TESTS_DDS_DYNAMICDATA_DYNAMICDATA2TESTSUPPORT_H

#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "../typecode/TypeCodeTestSupport.h"
#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2Member.h"
#include "dds/dynamicdata/DynamicDataLog.h"

/*
 * Objects driven through their plug-in slots, as the front drives them:
 * member information first, then a get or set with a member value record.
 */

using DynamicDataCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

inline DDS_DynamicDataProperty dd2Property(int32_t initial = 0, int32_t maximum = -1, int32_t increment = 0)
{
    DDS_DynamicDataProperty p{};
    p.buffer_initial_size = initial;
    p.buffer_max_size = maximum;
    p.buffer_max_size_increment = increment;
    return p;
}

/* Deletes the objects and TypeCodes a test made, then empties the factory's shared lists. */
class DynamicData2Fixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (DDS_DynamicData2 *dd : objects_)
            DDS_DynamicData2_delete(dd);
        for (DDS_TypeCode *tc : types_)
            tcDelete(tc);
        DDS_TypeCodeFactory_finalize_instance();
    }
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        types_.push_back(tc);
        return tc;
    }
    DDS_DynamicData2 *make(const DDS_TypeCode *tc)
    {
        DDS_DynamicDataProperty p = dd2Property();
        DDS_DynamicData2 *dd = DDS_DynamicData2_new(tc, &p);
        if (dd != nullptr)
            objects_.push_back(dd);
        return dd;
    }
    /* Forgets an object the test deleted itself. */
    void forget(DDS_DynamicData2 *dd)
    {
        for (DDS_DynamicData2 *&o : objects_) {
            if (o == dd)
                o = nullptr;
        }
    }

    /* The member record of name/id, length set to the in-memory size of a primitive member. */
    static DDS_ReturnCode_t info(DDS_DynamicData2 *dd, DDS_DynamicData2MemberValue *value, const char *name,
                                 DDS_Long id)
    {
        memset(value, 0, sizeof(*value));
        DDS_ReturnCode_t rc = dd->_plugin.getMemberInfo(dd, &value->info, name, id, nullptr);
        if (rc == DDS_RETCODE_OK) {
            DDS_TCKind kind = value->info.memberKind;
            value->length = kind == DDS_TK_ENUM ? 4u : DDS_TypeCodeSupport2_getKindSize(kind);
        }
        return rc;
    }

    /*
     * Binds value to member memberId of parent as the front's binding does: the value's values are the member inside
     * the parent's, in the parent's memory; temporary marks a member made for the binding. False on any failure.
     */
    static bool bindByHand(DDS_DynamicData2 *parent, DDS_Long memberId, DDS_DynamicData2 *value, bool temporary)
    {
        DDS_DynamicData2MemberValue member;
        if (info(parent, &member, nullptr, memberId) != DDS_RETCODE_OK)
            return false;
        member.length = DDS_TypeCodeSupport2_getValueSize(member.info.memberType);
        DDS_DynamicData2MemberLocation location{};
        if (parent->_plugin.locateMember(nullptr, parent, &location, &member, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK ||
            location.value == nullptr)
            return false;
        DDS_TypeCodeFactoryTypeCodeProgramsData *programs = nullptr;
        DDS_TypeCodeFactoryTypeCodeData *entry =
            DDS_DynamicData2_assert_typecode(&programs, member.info.memberType, DDS_BOOLEAN_TRUE, 2);
        if (entry == nullptr)
            return false;
        DDS_DynamicData2_finalize_ex(value, DDS_BOOLEAN_FALSE);
        DDS_DynamicData2TypeEntry_fromListEntry(&value->_optimizedType, entry);
        value->_userType = value->_optimizedType;
        value->_programs = programs;
        if (!DDS_DynamicData2_initialize_plugin(value, entry->typeCode))
            return false;
        value->_memoryManager = parent->_memoryManager;
        value->_values = location.value;
        value->_parent = parent;
        value->_flags = DDS_DYNAMIC_DATA2_FLAG_BOUND |
                        (temporary ? DDS_DYNAMIC_DATA2_FLAG_TEMPORARY_MEMBER : DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID);
        parent->_flags |= DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER;
        parent->_boundMemberId = memberId;
        return true;
    }

    template <typename T>
    static DDS_ReturnCode_t setValue(DDS_DynamicData2 *dd, const char *name, DDS_Long id, T v)
    {
        DDS_DynamicData2MemberValue value;
        DDS_ReturnCode_t rc = info(dd, &value, name, id);
        if (rc != DDS_RETCODE_OK)
            return rc;
        value.value = &v;
        value.capacity = sizeof(T);
        value.length = sizeof(T);
        return dd->_plugin.setPrimitive(nullptr, dd, &value, "set");
    }

    template <typename T>
    static DDS_ReturnCode_t getValue(DDS_DynamicData2 *dd, const char *name, DDS_Long id, DDS_TCKind kind, T *out)
    {
        DDS_DynamicData2MemberValue value;
        DDS_ReturnCode_t rc = info(dd, &value, name, id);
        if (rc != DDS_RETCODE_OK)
            return rc;
        value.value = out;
        value.capacity = sizeof(T);
        value.length = sizeof(T);
        return dd->_plugin.getPrimitive(nullptr, dd, &value, kind, DDS_BOOLEAN_FALSE, "get");
    }

    static DDS_ReturnCode_t setString(DDS_DynamicData2 *dd, const char *name, DDS_Long id, const char *text)
    {
        DDS_DynamicData2MemberValue value;
        DDS_ReturnCode_t rc = info(dd, &value, name, id);
        if (rc != DDS_RETCODE_OK)
            return rc;
        value.value = const_cast<char *>(text);
        value.length = (uint32_t)strlen(text) + 1u;
        value.capacity = value.length;
        return dd->_plugin.setPrimitive(nullptr, dd, &value, "set");
    }

    static DDS_ReturnCode_t getString(DDS_DynamicData2 *dd, const char *name, DDS_Long id, char *buffer,
                                      uint32_t capacity)
    {
        DDS_DynamicData2MemberValue value;
        DDS_ReturnCode_t rc = info(dd, &value, name, id);
        if (rc != DDS_RETCODE_OK)
            return rc;
        value.value = buffer;
        value.capacity = capacity;
        return dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_STRING, DDS_BOOLEAN_FALSE, "get");
    }

    std::vector<DDS_DynamicData2 *> objects_;
    std::vector<DDS_TypeCode *> types_;
};

#endif
