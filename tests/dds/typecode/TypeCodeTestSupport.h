#ifndef QEL_TESTS_DDS_TYPECODE_TYPECODETESTSUPPORT_H
#define QEL_TESTS_DDS_TYPECODE_TYPECODETESTSUPPORT_H

#include <string.h>

#include <initializer_list>
#include <vector>

#include "../../support/ModuleLogCapture.h"
#include "cdr/TypeCode.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeLog.h"
#include "osapi/Heap.h"

/*
 * TypeCodes built by hand through the record constructor and the member
 * helpers, as the creation operations will build them; deleted with
 * tcDelete. Member types given to the helpers are cloned unless static, so
 * a helper's caller keeps (and deletes) what it passed.
 */

using TypeCodeLogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

/* Any non-null factory: the operations only check it. */
inline DDS_TypeCodeFactory *tcFactory()
{
    static char storage[8];
    return reinterpret_cast<DDS_TypeCodeFactory *>(storage);
}

inline void tcDelete(DDS_TypeCode *tc)
{
    if (tc != nullptr) {
        DDS_TCError ex = 0;
        DDS_TypeCodeFactory_delete_tc(tcFactory(), tc, &ex);
    }
}

inline DDS_TypeCode *tcClone(const DDS_TypeCode *tc)
{
    DDS_TCError ex = 0;
    return DDS_TypeCodeFactory_clone_tc(tcFactory(), tc, &ex);
}

inline DDS_TypeCode *tcMake(DDS_TCKind kind, const char *name = nullptr, bool indexed = false)
{
    DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(indexed ? 1 : 0, kind);
    if (name != nullptr) {
        QELOsapiHeap_allocateString(&tc->name, strlen(name));
        memcpy(tc->name, name, strlen(name) + 1);
    }
    return tc;
}

inline DDS_TypeCode *tcStruct(const char *name, DDS_ExtensibilityKind extensibility = DDS_EXTENSIBLE_EXTENSIBILITY,
                              bool indexed = false, DDS_TCKind kind = DDS_TK_STRUCT)
{
    DDS_TypeCode *tc = tcMake(kind, name, indexed);
    DDS_TypeCode_set_extensibility_kind(tc, extensibility, nullptr);
    if (kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE) {
        tc->contentType = DDS_TypeCode_null();
    }
    return tc;
}

inline DDS_TypeCode *tcUnion(const char *name, const DDS_TypeCode *discriminator, bool indexed = false)
{
    DDS_TypeCode *tc = tcMake(DDS_TK_UNION, name, indexed);
    tc->contentType = const_cast<DDS_TypeCode *>(discriminator);
    return tc;
}

inline DDS_Long tcAdd(DDS_TypeCode *tc, const char *name, const DDS_TypeCode *type, DDS_Long id = DDS_TC_AUTO_MEMBER_ID,
                      DDS_Octet flags = DDS_TYPECODE_REQUIRED_MEMBER, DDS_TCError *ex = nullptr)
{
    DDS_TCError local = 0;
    return DDS_TypeCode_add_member_ex(tc, name, id, type, flags, DDS_PUBLIC_MEMBER, 0, -1, ex != nullptr ? ex : &local);
}

/* A union member with labels; the helper adds the first, the rest go into a label array. */
inline DDS_Long tcAddCase(DDS_TypeCode *tc, const char *name, const DDS_TypeCode *type,
                          std::initializer_list<int32_t> labels)
{
    DDS_TCError ex = 0;
    DDS_Long i = DDS_TypeCode_add_member_ex(tc, name, *labels.begin(), type, 0, DDS_PUBLIC_MEMBER, 0, -1, &ex);
    if (i < 0 || labels.size() < 2) {
        return i;
    }
    DDS_TypeCode_Member *m = &tc->members[i];
    m->labelCount = (uint32_t)labels.size();
    QELOsapiHeap_allocateArray(&m->labels, labels.size(), int32_t);
    size_t k = 0;
    for (int32_t label : labels)
        m->labels[k++] = label;
    m->label = 0;
    return i;
}

inline DDS_TypeCode *tcEnum(const char *name, std::initializer_list<std::pair<const char *, int32_t>> items,
                            bool indexed = false)
{
    DDS_TypeCode *tc = tcMake(DDS_TK_ENUM, name, indexed);
    for (auto &item : items) {
        DDS_TCError ex = 0;
        DDS_TypeCode_add_member_to_enum(tc, item.first, item.second, &ex);
    }
    return tc;
}

/* Strings, sequences and aliases take ownership of their content. */
inline DDS_TypeCode *tcString(uint32_t bound, DDS_TCKind kind = DDS_TK_STRING)
{
    DDS_TypeCode *tc = tcMake(kind);
    tc->length = bound;
    return tc;
}

inline DDS_TypeCode *tcSequence(DDS_TypeCode *element, uint32_t bound)
{
    DDS_TypeCode *tc = tcMake(DDS_TK_SEQUENCE);
    tc->length = bound;
    tc->contentType = element;
    return tc;
}

inline DDS_TypeCode *tcAlias(const char *name, DDS_TypeCode *content)
{
    DDS_TypeCode *tc = tcMake(DDS_TK_ALIAS, name);
    tc->contentType = content;
    return tc;
}

inline DDS_TypeCode *tcArray(std::initializer_list<uint32_t> dimensions, DDS_TypeCode *element)
{
    DDS_TypeCode *tc = tcMake(DDS_TK_ARRAY);
    tc->contentType = element;
    tc->dimensionCount = (uint32_t)dimensions.size();
    if (dimensions.size() == 1) {
        tc->length = *dimensions.begin();
    } else {
        QELOsapiHeap_allocateArray(&tc->dimensions, dimensions.size(), DDS_UnsignedLong);
        size_t i = 0;
        for (uint32_t d : dimensions)
            tc->dimensions[i++] = d;
    }
    return tc;
}

/* A TypeCode in serialized form, in the byte order asked for (1 little-endian), kept 8-aligned. */
struct SerializedTC {
    SerializedTC(const DDS_TypeCode *tc, uint8_t little)
    {
        std::vector<char> buffer(70000, 0);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, little);
        uint32_t maximum = 0xFFFFFFFFu;
        ok = QELCdrTypeCode_serialize(nullptr, tc, &stream, 0, 0, 0, &maximum) != 0;
        size = ok ? (size_t)(stream.currentPosition - stream.bufferStart) : 0;
        storage.assign(size / 8 + 2, 0);
        memcpy(storage.data(), buffer.data(), size);
    }
    DDS_TypeCode *get() { return reinterpret_cast<DDS_TypeCode *>(storage.data()); }
    bool ok = false;
    size_t size = 0;
    std::vector<uint64_t> storage;
};

#endif
