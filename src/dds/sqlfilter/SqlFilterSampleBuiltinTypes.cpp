#include "dds/sqlfilter/SqlFilterInterpreterI.h"
#include "dds/sqlfilter/SqlFilterSampleI.h"
#include "dds/typecode/TypeCodeSizes.h"

/*
 * Plain copies of the primitive TypeCodes, made once, with the interpreter's
 * access info of their size: the process-wide records, which other filters
 * and types share, are never written.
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
        /* Each copy carries the shared access info of its size; none is ever replaced or freed. */
        DDS_UnsignedLong size = 0;
        copies.byKind[kind].sampleAccessInfo = DDS_TCKind_get_primitive_size(kind, &size) == 0
                                                   ? DDS_SqlTypeInterpreter_getPrimitiveAccessInfo(size)
                                                   : nullptr;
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
