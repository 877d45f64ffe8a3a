#include <string.h>

#include <initializer_list>

#include "dds/dynamicdata/DynamicDataLog.h"
#include "dds/dynamicdata/TypeCodeSupport2.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

/* How a source value becomes the destination's: bits kept, sign-extended or zero-extended. */
enum Conversion { kRefused, kLow, kSigned, kUnsigned, kCopy, kWiden };

template <typename T>
T load(const void *p)
{
    T v;
    memcpy(&v, p, sizeof(v));
    return v;
}

/* The source as a 64-bit pattern: sign-extended for signed kinds, zero-extended otherwise. */
uint64_t sourceBits(const void *source, DDS_TCKind kind, bool signExtend)
{
    switch (kind) {
    case DDS_TK_SHORT:
        return signExtend ? (uint64_t)(int64_t)load<int16_t>(source) : load<uint16_t>(source);
    case DDS_TK_USHORT:
    case DDS_TK_WCHAR:
        return load<uint16_t>(source);
    case DDS_TK_LONG:
        return signExtend ? (uint64_t)(int64_t)load<int32_t>(source) : load<uint32_t>(source);
    case DDS_TK_ULONG:
        return load<uint32_t>(source);
    case DDS_TK_CHAR:
        return signExtend ? (uint64_t)(int64_t)load<int8_t>(source) : load<uint8_t>(source);
    case DDS_TK_OCTET:
    case DDS_TK_BOOLEAN:
        return load<uint8_t>(source);
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        return load<uint64_t>(source);
    default:
        return 0;
    }
}

bool accepts(DDS_TCKind destination, DDS_TCKind source)
{
    auto in = [source](std::initializer_list<DDS_TCKind> kinds) {
        for (DDS_TCKind k : kinds) {
            if (k == source)
                return true;
        }
        return false;
    };
    switch (destination) {
    case DDS_TK_SHORT:
        return in({DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_LONG, DDS_TK_WCHAR, DDS_TK_CHAR, DDS_TK_OCTET});
    case DDS_TK_LONG:
        return in({DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_SHORT, DDS_TK_CHAR, DDS_TK_USHORT, DDS_TK_WCHAR, DDS_TK_BOOLEAN,
                   DDS_TK_OCTET, DDS_TK_LONGLONG, DDS_TK_ULONGLONG});
    case DDS_TK_USHORT:
        return in({DDS_TK_USHORT, DDS_TK_LONG, DDS_TK_WCHAR, DDS_TK_CHAR, DDS_TK_OCTET});
    case DDS_TK_ULONG:
        return in({DDS_TK_LONG, DDS_TK_ULONG, DDS_TK_SHORT, DDS_TK_CHAR, DDS_TK_USHORT, DDS_TK_WCHAR, DDS_TK_OCTET});
    case DDS_TK_DOUBLE:
        return in({DDS_TK_FLOAT, DDS_TK_DOUBLE});
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        return source == DDS_TK_LONG;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
        return in({DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_SHORT, DDS_TK_LONG, DDS_TK_CHAR, DDS_TK_USHORT,
                   DDS_TK_ULONG, DDS_TK_WCHAR, DDS_TK_OCTET}) &&
               !(destination == DDS_TK_ULONGLONG && source == DDS_TK_LONGLONG);
    case DDS_TK_LONGDOUBLE:
        return source == DDS_TK_LONGDOUBLE;
    case DDS_TK_WCHAR:
        return in({DDS_TK_LONG, DDS_TK_WCHAR, DDS_TK_CHAR});
    default:
        return false;
    }
}

} // namespace

DDS_Boolean DDS_TypeCodeSupport2_copyPrimitive(void *destination, const void *source, DDS_TCKind destinationKind,
                                               DDS_TCKind sourceKind)
{
    if (destinationKind == DDS_TK_ENUM)
        destinationKind = DDS_TK_LONG;
    if (sourceKind == DDS_TK_ENUM)
        sourceKind = DDS_TK_LONG;
    if (!accepts(destinationKind, sourceKind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_CAST_NOT_ALLOWED_ss,
                DDS_TypeCodeSupport2_kindToString(sourceKind), DDS_TypeCodeSupport2_kindToString(destinationKind));
        return DDS_BOOLEAN_FALSE;
    }
    switch (destinationKind) {
    case DDS_TK_DOUBLE: {
        double v = sourceKind == DDS_TK_FLOAT ? (double)load<float>(source) : load<double>(source);
        memcpy(destination, &v, sizeof(v));
        return DDS_BOOLEAN_TRUE;
    }
    case DDS_TK_LONGDOUBLE:
        memcpy(destination, source, 16);
        return DDS_BOOLEAN_TRUE;
    default:
        break;
    }
    /* Only char sign-extends into 16-bit and 32-bit unsigned destinations; the signed sources everywhere else. */
    bool signExtend = sourceKind == DDS_TK_SHORT || sourceKind == DDS_TK_LONG || sourceKind == DDS_TK_CHAR;
    uint64_t bits = sourceBits(source, sourceKind, signExtend);
    switch (DDS_TypeCodeSupport2_getKindSize(destinationKind)) {
    case 1: {
        uint8_t v = (uint8_t)bits;
        memcpy(destination, &v, 1);
        break;
    }
    case 2: {
        uint16_t v = (uint16_t)bits;
        memcpy(destination, &v, 2);
        break;
    }
    case 4: {
        uint32_t v = (uint32_t)bits;
        memcpy(destination, &v, 4);
        break;
    }
    default:
        memcpy(destination, &bits, 8);
        break;
    }
    return DDS_BOOLEAN_TRUE;
}
