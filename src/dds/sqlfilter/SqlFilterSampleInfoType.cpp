#include <string.h>

#include <initializer_list>
#include <utility>

#include "dds/sqlfilter/SqlFilter.h"
#include "dds/typecode/TypeCodeFactory.h"

/*
 * The TypeCodes of the sample information a filter expression names with
 * "@". They are made once by the factory and live as long as the process:
 * a filter sample takes its own copy of them, like of any user type.
 */
namespace {

struct SampleInfoTypes {
    DDS_TypeCode *sampleIdentity;
    DDS_TypeCode *sampleInfo;
};

DDS_TypeCode *structure(DDS_TypeCodeFactory *factory, const char *name,
                        std::initializer_list<std::pair<const char *, DDS_TypeCode *>> members)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(factory, name, DDS_FINAL_EXTENSIBILITY, &none, &ex);
    if (tc == nullptr) {
        return nullptr;
    }
    for (const auto &member : members) {
        if (member.second == nullptr || DDS_TypeCode_add_member_ex(tc, member.first, DDS_TC_AUTO_MEMBER_ID,
                                                                   member.second, QEL_CDR_TYPECODE_MEMBER_REQUIRED,
                                                                   DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex) < 0) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
            return nullptr;
        }
    }
    return tc;
}

SampleInfoTypes build()
{
    SampleInfoTypes types = {nullptr, nullptr};
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr) {
        return types;
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_UnsignedLong dimension = 16;
    DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *guidValue = nullptr;
    if (DDS_UnsignedLongSeq_loan_contiguous(&dimensions, &dimension, 1, 1)) {
        guidValue = DDS_TypeCodeFactory_create_array_tc(factory, &dimensions, &DDS_g_tc_octet, &ex);
        DDS_UnsignedLongSeq_unloan(&dimensions);
    }
    DDS_TypeCode *guid = structure(factory, "DDS_GUID", {{"value", guidValue}});
    DDS_TypeCode *sequenceNumber =
        structure(factory, "DDS_SequenceNumber", {{"high", &DDS_g_tc_long}, {"low", &DDS_g_tc_ulong}});
    types.sampleIdentity =
        structure(factory, "DDS_SampleIdentity", {{"writer_guid", guid}, {"sequence_number", sequenceNumber}});
    types.sampleInfo = structure(factory, "DDS_FilterSampleInfo",
                                 {{"related_sample_identity", types.sampleIdentity},
                                  {"related_source_guid", guid},
                                  {"related_reader_guid", guid}});
    DDS_TypeCode *parts[] = {guidValue, guid, sequenceNumber};
    for (DDS_TypeCode *part : parts) {
        if (part != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, part, nullptr);
        }
    }
    return types;
}

const SampleInfoTypes &types()
{
    static const SampleInfoTypes instance = build();
    return instance;
}

} // namespace

DDS_TypeCode *DDS_FilterSampleInfo_get_typecode(void)
{
    return types().sampleInfo;
}

DDS_TypeCode *DDS_SampleIdentity_get_typecode(void)
{
    return types().sampleIdentity;
}
