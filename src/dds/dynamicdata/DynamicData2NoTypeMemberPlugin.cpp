#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "dds/dynamicdata/DynamicDataLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

DDS_ReturnCode_t noTypeGetPrimitive(const int32_t *, DDS_DynamicData2 *, DDS_DynamicData2MemberValue *, DDS_TCKind,
                                    DDS_Boolean, const char *operation)
{
    return DDS_DynamicData2_noTypeResult(operation);
}

DDS_ReturnCode_t noTypeSetPrimitive(const int32_t *, DDS_DynamicData2 *, DDS_DynamicData2MemberValue *,
                                    const char *operation)
{
    return DDS_DynamicData2_noTypeResult(operation);
}

DDS_ReturnCode_t noTypeGetMemberInfo(DDS_DynamicData2 *, DDS_DynamicData2MemberInfo *, const char *, DDS_Long,
                                     const uint32_t *)
{
    return DDS_DynamicData2_noTypeResult("DDS_DynamicData2NoTypePlugin_getMemberInfo");
}

DDS_ReturnCode_t noTypeLocateMember(const int32_t *, DDS_DynamicData2 *, DDS_DynamicData2MemberLocation *,
                                    DDS_DynamicData2MemberValue *, DDS_Boolean)
{
    return DDS_DynamicData2_noTypeResult("DDS_DynamicData2NoTypePlugin_locateMember");
}

DDS_ReturnCode_t noTypeIsMemberKey(DDS_DynamicData2 *, DDS_Boolean *, const char *, DDS_Long)
{
    return DDS_DynamicData2_noTypeResult("DDS_DynamicData2NoTypePlugin_isMemberKey");
}

DDS_ReturnCode_t noTypeFindMemberInType(DDS_DynamicData2 *, DDS_DynamicData2MemberInfo *, const char *, DDS_Long)
{
    return DDS_DynamicData2_noTypeResult("DDS_DynamicData2NoTypePlugin_findMemberInType");
}

DDS_ReturnCode_t noTypeGetMemberType(DDS_TypeCode **, const DDS_TypeCode *, const DDS_DynamicData2MemberInfo *)
{
    return DDS_DynamicData2_noTypeResult("DDS_DynamicData2NoTypePlugin_getMemberType");
}

DDS_ReturnCode_t noTypeGetMemberCount(DDS_DynamicData2 *, uint32_t *)
{
    return DDS_DynamicData2_noTypeResult("DDS_DynamicData2NoTypePlugin_getMemberCount");
}

} // namespace

DDS_ReturnCode_t DDS_DynamicData2_noTypeResult(const char *operation)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_NO_TYPE);
    return DDS_RETCODE_PRECONDITION_NOT_MET;
}

void DDS_DynamicData2NoTypePlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind)
{
    plugin->kind = kind;
    plugin->getPrimitive = noTypeGetPrimitive;
    plugin->setPrimitive = noTypeSetPrimitive;
    plugin->getMemberInfo = noTypeGetMemberInfo;
    plugin->locateMember = noTypeLocateMember;
    plugin->isMemberKey = noTypeIsMemberKey;
    plugin->findMemberInType = noTypeFindMemberInType;
    plugin->getMemberType = noTypeGetMemberType;
    plugin->getMemberCount = noTypeGetMemberCount;
}
