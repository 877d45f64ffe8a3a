#include "dds/sqlfilter/SqlFilterSample.h"

/*
 * Plain copies of the primitive TypeCodes, made once. The interpreter hangs
 * its access infos on these instead of on the process-wide records, which
 * other filters and types share.
 */
namespace {

struct BuiltinCopies {
    DDS_TypeCode byKind[DDS_TK_WCHAR + 1];
    bool present[DDS_TK_WCHAR + 1];
};

BuiltinCopies makeCopies()
{
    BuiltinCopies copies{};
    const DDS_TypeCode *sources[] = {&DDS_g_tc_short, &DDS_g_tc_long,     &DDS_g_tc_ushort,    &DDS_g_tc_ulong,
                                     &DDS_g_tc_float, &DDS_g_tc_double,   &DDS_g_tc_boolean,   &DDS_g_tc_char,
                                     &DDS_g_tc_octet, &DDS_g_tc_longlong, &DDS_g_tc_ulonglong, &DDS_g_tc_longdouble,
                                     &DDS_g_tc_wchar};
    for (const DDS_TypeCode *source : sources) {
        DDS_TCKind kind = DDS_TypeCode_kind(source, nullptr);
        if (kind < 0 || kind > DDS_TK_WCHAR) {
            continue;
        }
        copies.byKind[kind] = *source;
        copies.byKind[kind].sampleAccessInfo = nullptr;
        copies.byKind[kind].typePlugin = nullptr;
        copies.present[kind] = true;
    }
    return copies;
}

} // namespace

DDS_TypeCode *DDS_SqlTypeInterpreter_getBuiltinTypeCode(DDS_TCKind kind)
{
    static BuiltinCopies copies = makeCopies();
    if (kind < 0 || kind > DDS_TK_WCHAR || !copies.present[kind]) {
        return nullptr;
    }
    return &copies.byKind[kind];
}
