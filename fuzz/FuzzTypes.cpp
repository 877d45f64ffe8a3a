#include "FuzzTypes.h"

#include <string.h>

#include <initializer_list>

#include "dds/typecode/TypeCodeFactory.h"
#include "osapi/Heap.h"

namespace {

DDS_TypeCode *make(DDS_TCKind kind, const char *name = nullptr, DDS_ExtensibilityKind extensibility = 0)
{
    DDS_TypeCode *tc = DDS_TypeCode_create_typecodeI(1, kind);
    if (name != nullptr) {
        QELOsapiHeap_allocateString(&tc->name, strlen(name));
        memcpy(tc->name, name, strlen(name) + 1);
    }
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_UNION)
        DDS_TypeCode_set_extensibility_kind(tc, extensibility, nullptr);
    return tc;
}

/* The member type is copied: the caller keeps what it passed. */
void add(DDS_TypeCode *tc, const char *name, DDS_TypeCode *type, DDS_Long idOrLabel, DDS_Octet flags)
{
    DDS_TCError ex = 0;
    DDS_TypeCode_add_member_ex(tc, name, idOrLabel, type, flags, DDS_PUBLIC_MEMBER, 0, -1, &ex);
}

DDS_TypeCode *bounded(DDS_TCKind kind, uint32_t bound, DDS_TypeCode *content)
{
    DDS_TypeCode *tc = make(kind);
    tc->length = bound;
    tc->contentType = content;
    if (kind == DDS_TK_ARRAY)
        tc->dimensionCount = 1;
    return tc;
}

void drop(DDS_TypeCode *tc)
{
    DDS_TCError ex = 0;
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), tc, &ex);
}

DDS_TypeCode *zooOf(DDS_ExtensibilityKind extensibility, bool keyed)
{
    const DDS_Octet required = DDS_TYPECODE_REQUIRED_MEMBER;
    const DDS_Octet optional = DDS_TYPECODE_OPTIONAL_MEMBER;
    DDS_TypeCode *longType = make(DDS_TK_LONG);
    DDS_TypeCode *shortType = make(DDS_TK_SHORT);
    DDS_TypeCode *doubleType = make(DDS_TK_DOUBLE);

    DDS_TypeCode *color = make(DDS_TK_ENUM, "Color");
    DDS_TCError ex = 0;
    DDS_TypeCode_add_member_to_enum(color, "RED", 0, &ex);
    DDS_TypeCode_add_member_to_enum(color, "GREEN", 1, &ex);

    DDS_TypeCode *inner = make(DDS_TK_STRUCT, "Inner", extensibility);
    add(inner, "x", longType, 1, required);
    add(inner, "y", shortType, 2, optional);

    DDS_TypeCode *text = bounded(DDS_TK_STRING, 16, nullptr);
    DDS_TypeCode *choice = make(DDS_TK_UNION, "Choice", DDS_MUTABLE_EXTENSIBILITY);
    choice->contentType = make(DDS_TK_LONG);
    add(choice, "l", longType, 1, 0);
    add(choice, "t", text, 2, 0);
    add(choice, "in", inner, 3, 0);

    DDS_TypeCode *flat = make(DDS_TK_UNION, "Flat", DDS_FINAL_EXTENSIBILITY);
    flat->contentType = make(DDS_TK_SHORT);
    add(flat, "d", doubleType, 1, 0);
    add(flat, "c", color, 2, 0);

    DDS_TypeCode *zoo = make(DDS_TK_STRUCT, "Zoo", extensibility);
    add(zoo, "a", longType, 1, optional);
    add(zoo, "s", text, 2, keyed ? DDS_TYPECODE_KEY_MEMBER : required);
    DDS_TypeCode *wide = bounded(DDS_TK_WSTRING, 8, nullptr);
    add(zoo, "w", wide, 3, optional);
    add(zoo, "u", choice, 4, required);
    add(zoo, "f", flat, 5, required);
    DDS_TypeCode *shorts = bounded(DDS_TK_SEQUENCE, 8, make(DDS_TK_SHORT));
    add(zoo, "q", shorts, 6, required);
    DDS_TypeCode *inners =
        bounded(DDS_TK_SEQUENCE, 4, DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), inner, &ex));
    add(zoo, "n", inners, 7, required);
    DDS_TypeCode *colors =
        bounded(DDS_TK_ARRAY, 3, DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory_get_instance(), color, &ex));
    add(zoo, "e", colors, 8, required);
    add(zoo, "b", doubleType, 9, optional);
    for (DDS_TypeCode *tc :
         {longType, shortType, doubleType, color, inner, text, choice, flat, wide, shorts, inners, colors})
        drop(tc);
    return zoo;
}

} // namespace

DDS_TypeCode *FuzzTypes_zoo(DDS_ExtensibilityKind extensibility, bool keyed)
{
    return zooOf(extensibility, keyed);
}

void FuzzTypes_delete(DDS_TypeCode *type)
{
    drop(type);
}
