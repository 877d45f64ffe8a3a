#ifndef QEL_TESTS_DDS_SQLFILTER_FACTORYTYPES_H
#define QEL_TESTS_DDS_SQLFILTER_FACTORYTYPES_H

#include <initializer_list>
#include <vector>

#include "dds/typecode/TypeCodeFactory.h"

/* TypeCodes made by the factory, the way topics register them; deleted with the builder. */
class FactoryTypes {
public:
    struct Member {
        const char *name;
        DDS_TypeCode *type;
        bool key = false;
        bool optional = false;
        int32_t label = 0; /* unions */
    };

    ~FactoryTypes()
    {
        for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
            DDS_TypeCodeFactory_delete_tc(factory(), *it, nullptr);
        }
    }

    static DDS_TypeCodeFactory *factory() { return DDS_TypeCodeFactory_get_instance(); }

    DDS_TypeCode *structure(const char *name, std::initializer_list<Member> members)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        return fill(keep(DDS_TypeCodeFactory_create_struct_tc(factory(), name, &none, &ex)), members, false);
    }

    DDS_TypeCode *structure(const char *name, DDS_ExtensibilityKind extensibility,
                            std::initializer_list<Member> members)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        return fill(keep(DDS_TypeCodeFactory_create_struct_tc_ex(factory(), name, extensibility, &none, &ex)), members,
                    false);
    }

    DDS_TypeCode *value(const char *name, DDS_TypeCode *base, std::initializer_list<Member> members)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_ValueMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        return fill(
            keep(DDS_TypeCodeFactory_create_value_tc_ex(factory(), name, DDS_FINAL_EXTENSIBILITY, 0, base, &none, &ex)),
            members, false);
    }

    DDS_TypeCode *value(const char *name, DDS_ExtensibilityKind extensibility, DDS_TypeCode *base,
                        std::initializer_list<Member> members)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_ValueMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        return fill(keep(DDS_TypeCodeFactory_create_value_tc_ex(factory(), name, extensibility, 0, base, &none, &ex)),
                    members, false);
    }

    DDS_TypeCode *unionType(const char *name, DDS_TypeCode *discriminator, std::initializer_list<Member> members,
                            DDS_ExtensibilityKind extensibility = DDS_FINAL_EXTENSIBILITY)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_UnionMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        return fill(
            keep(DDS_TypeCodeFactory_create_union_tc_ex(factory(), name, extensibility, discriminator, -1, &none, &ex)),
            members, true);
    }

    /* pointer: members of the alias hold its value by reference. */
    DDS_TypeCode *alias(const char *name, DDS_TypeCode *original, bool pointer = false)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        return keep(DDS_TypeCodeFactory_create_alias_tc(factory(), name, original,
                                                        pointer ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, &ex));
    }

    DDS_TypeCode *enumeration(const char *name, std::initializer_list<const char *> names)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_EnumMemberSeq none = DDS_SEQUENCE_INITIALIZER;
        DDS_TypeCode *tc =
            keep(DDS_TypeCodeFactory_create_enum_tc(factory(), name, DDS_FINAL_EXTENSIBILITY, &none, &ex));
        DDS_Long ordinal = 0;
        for (const char *enumerator : names) {
            DDS_TypeCode_add_member_to_enum(tc, enumerator, ordinal++, &ex);
        }
        return tc;
    }

    DDS_TypeCode *array(DDS_TypeCode *element, std::vector<DDS_UnsignedLong> dimensions)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        DDS_UnsignedLongSeq sequence = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_loan_contiguous(&sequence, dimensions.data(), (DDS_Long)dimensions.size(),
                                            (DDS_Long)dimensions.size());
        DDS_TypeCode *tc = keep(DDS_TypeCodeFactory_create_array_tc(factory(), &sequence, element, &ex));
        DDS_UnsignedLongSeq_unloan(&sequence);
        return tc;
    }

    DDS_TypeCode *sequence(DDS_TypeCode *element, DDS_UnsignedLong bound)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        return keep(DDS_TypeCodeFactory_create_sequence_tc(factory(), bound, element, &ex));
    }

    DDS_TypeCode *string(DDS_UnsignedLong bound, bool wide = false)
    {
        DDS_TCError ex = DDS_TC_ERROR_NONE;
        return keep(wide ? DDS_TypeCodeFactory_create_wstring_tc(factory(), bound, &ex)
                         : DDS_TypeCodeFactory_create_string_tc(factory(), bound, &ex));
    }

private:
    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        if (tc != nullptr) {
            owned_.push_back(tc);
        }
        return tc;
    }

    DDS_TypeCode *fill(DDS_TypeCode *tc, std::initializer_list<Member> members, bool isUnion)
    {
        for (const Member &m : members) {
            DDS_TCError ex = DDS_TC_ERROR_NONE;
            DDS_Octet flags = m.optional || isUnion ? 0 : QEL_CDR_TYPECODE_MEMBER_REQUIRED;
            if (m.key) {
                flags |= QEL_CDR_TYPECODE_MEMBER_KEY;
            }
            DDS_TypeCode_add_member_ex(tc, m.name, isUnion ? m.label : DDS_TC_AUTO_MEMBER_ID, m.type, flags,
                                       DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, &ex);
        }
        return tc;
    }

    std::vector<DDS_TypeCode *> owned_;
};

#endif
