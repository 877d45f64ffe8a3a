#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "cdr/CdrLogCapture.h"
#include "cdr/TypeCodeBuilder.h"
#include "osapi/Heap.h"
#include "support/Watchdog.h"
#include "typeobject/TypeObjectAssignability.h"
#include "typeobject/TypeObjectBuilder.h"
#include "typeobject/TypeObjectFromTypeCode.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectSequence.h"

using namespace typeobject_test;

namespace {

QELCdrTypeObjectTypeLibraryElement *at(QELCdrTypeObjectTypeLibrary *library, int32_t i)
{
    return QELCdrTypeObjectTypeLibraryElementSeq_get_reference(&library->element, i);
}

/* A TypeObject of the TypeCode, which is deleted. */
QELCdrTypeObject *objectOf(QELCdrTypeCode *tc)
{
    QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, tc);
    EXPECT_NE(nullptr, object);
    QELCdrTypeCode_delete(tc);
    return object;
}

void release(QELCdrTypeObject *object)
{
    if (object == nullptr)
        return;
    QELCdrTypeObject_finalize(object, QEL_TRUE);
    QELOsapiHeap_freeStructure(object);
}

QELCdrTypeCode *structure(uint32_t extensibility, std::initializer_list<QELCdrTypeCode *> types,
                          std::initializer_list<const char *> names = {}, std::initializer_list<uint8_t> flags = {},
                          std::initializer_list<int32_t> ids = {})
{
    QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT | extensibility, "M::S");
    size_t i = 0;
    for (QELCdrTypeCode *type : types) {
        std::string name = i < names.size() ? names.begin()[i] : "m" + std::to_string(i);
        uint8_t flag = i < flags.size() ? flags.begin()[i] : QEL_CDR_TYPECODE_MEMBER_REQUIRED;
        int32_t id = i < ids.size() ? ids.begin()[i] : (int32_t)i;
        tcAddMember(s, name.c_str(), type, flag, id)->visibility = 0;
        ++i;
    }
    return s;
}

QELCdrTypeCode *longType()
{
    return tcPrimitive(DDS_TK_LONG);
}
QELCdrTypeCode *shortType()
{
    return tcPrimitive(DDS_TK_SHORT);
}

/* A nested structure needs a name of its own beside the top-level "M::S". */
QELCdrTypeCode *renamed(QELCdrTypeCode *tc, const char *name)
{
    QELOsapiHeap_freeString(tc->name);
    tc->name = tcString(name);
    return tc;
}

/* value M::S : M::Base { base members } { own members, ids following the base's } */
QELCdrTypeCode *derived(uint32_t extensibility, std::initializer_list<QELCdrTypeCode *> baseTypes,
                        std::initializer_list<QELCdrTypeCode *> ownTypes)
{
    QELCdrTypeCode *base = tcNew(DDS_TK_VALUE | extensibility, "M::Base");
    base->contentType = &QELCdrTypeCode_g_null;
    int32_t id = 0;
    for (QELCdrTypeCode *type : baseTypes) {
        tcAddMember(base, ("m" + std::to_string(id)).c_str(), type, QEL_CDR_TYPECODE_MEMBER_REQUIRED, id);
        ++id;
    }
    QELCdrTypeCode *s = tcNew(DDS_TK_VALUE | extensibility, "M::S");
    s->contentType = base;
    for (QELCdrTypeCode *type : ownTypes) {
        tcAddMember(s, ("m" + std::to_string(id)).c_str(), type, QEL_CDR_TYPECODE_MEMBER_REQUIRED, id);
        ++id;
    }
    return s;
}

/* A union on a short discriminator: the kind that a short last writer member may be misread as. */
QELCdrTypeCode *shortUnion()
{
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "M::U");
    u->contentType = tcPrimitive(DDS_TK_SHORT);
    tcSetLabels(tcAddMember(u, "a", tcPrimitive(DDS_TK_LONG), 0), {1});
    return u;
}

QELCdrTypeCode *enumeration(uint32_t extensibility, std::initializer_list<std::pair<const char *, int32_t>> constants)
{
    QELCdrTypeCode *e = tcNew(DDS_TK_ENUM | extensibility, "E");
    for (const auto &c : constants)
        tcAddMember(e, c.first, nullptr, 0)->ordinal = c.second;
    return e;
}

struct UnionCase {
    const char *name;
    int32_t id;
    std::initializer_list<int32_t> labels; /* empty: the default case */
    QELCdrTypeCode *(*type)() = nullptr;   /* null: a long */
};

QELCdrTypeCode *unionOf(uint32_t extensibility, std::initializer_list<UnionCase> cases)
{
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION | extensibility, "U");
    u->contentType = longType();
    int32_t i = 0;
    for (const UnionCase &c : cases) {
        QELCdrTypeCodeMember *m = tcAddMember(u, c.name, c.type != nullptr ? c.type() : longType(), 0, c.id);
        if (c.labels.size() == 0) {
            tcSetLabels(m, {QEL_CDR_TYPECODE_DEFAULT_LABEL});
            u->defaultIndex = i;
        } else {
            tcSetLabels(m, c.labels);
        }
        ++i;
    }
    return u;
}

QELCdrTypeCode *text()
{
    return tcBounded(DDS_TK_STRING, 8);
}

QELCdrTypeObjectAssignabilityProperty options(int ignoreNames = 0, int ignoreLiterals = 0, int ignoreSequences = 0,
                                              int ignoreStrings = 0, int preventWidening = 0,
                                              int appendableDelimited = 0)
{
    QELCdrTypeObjectAssignabilityProperty p = {ignoreNames,   ignoreLiterals,  ignoreSequences,
                                               ignoreStrings, preventWidening, appendableDelimited};
    return p;
}

const uint32_t FINAL = QEL_CDR_TYPECODE_FLAG_FINAL;
const uint32_t MUTABLE = QEL_CDR_TYPECODE_FLAG_MUTABLE;
const uint8_t KEY = QEL_CDR_TYPECODE_MEMBER_KEY;
const uint8_t REQUIRED = QEL_CDR_TYPECODE_MEMBER_REQUIRED;
const uint8_t OPTIONAL = 0;

struct PairCase {
    const char *what;
    std::function<QELCdrTypeCode *()> reader;
    std::function<QELCdrTypeCode *()> writer;
    QELCdrTypeObjectAssignabilityProperty options;
    bool assignable;
    const char *reason; /* a line the refusal logs; null when assignable */
};

const PairCase kPairs[] = {
    {"string bounds", [] { return structure(0, {tcBounded(DDS_TK_STRING, 10)}); },
     [] { return structure(0, {tcBounded(DDS_TK_STRING, 20)}); }, options(), false,
     "collection bounds are not assignable: 10, 20\n"},
    {"string bounds ignored", [] { return structure(0, {tcBounded(DDS_TK_STRING, 10)}); },
     [] { return structure(0, {tcBounded(DDS_TK_STRING, 20)}); }, options(0, 0, 0, 1), true, nullptr},
    {"wider reader string", [] { return structure(0, {tcBounded(DDS_TK_STRING, 30)}); },
     [] { return structure(0, {tcBounded(DDS_TK_STRING, 20)}); }, options(), true, nullptr},
    {"narrow against wide string", [] { return structure(0, {tcBounded(DDS_TK_STRING, 30)}); },
     [] { return structure(0, {tcBounded(DDS_TK_WSTRING, 20)}); }, options(), false,
     "structures are not assignable: M::S, M::S\n"},
    {"sequence bounds", [] { return structure(0, {tcBounded(DDS_TK_SEQUENCE, 5, longType())}); },
     [] { return structure(0, {tcBounded(DDS_TK_SEQUENCE, 8, longType())}); }, options(), false,
     "collection bounds are not assignable: 5, 8\n"},
    {"sequence bounds ignored", [] { return structure(0, {tcBounded(DDS_TK_SEQUENCE, 5, longType())}); },
     [] { return structure(0, {tcBounded(DDS_TK_SEQUENCE, 8, longType())}); }, options(0, 0, 1), true, nullptr},
    {"array dimensions differ whatever the options",
     [] {
         return structure(0, {tcArray({2, 3}, longType())});
     },
     [] { return structure(0, {tcArray({6}, longType())}); }, options(1, 1, 1, 1), false,
     "types are not assignable: array bounds are not equal\n"},
    {"array dimensions in another order",
     [] {
         return structure(0, {tcArray({2, 3}, longType())});
     },
     [] {
         return structure(0, {tcArray({3, 2}, longType())});
     },
     options(), false, "types are not assignable: array bounds are not equal\n"},
    {"enumeration with an extra constant",
     [] {
         return enumeration(0, {{"A", 0}, {"B", 1}, {"C", 2}});
     },
     [] {
         return enumeration(0, {{"A", 0}, {"B", 1}});
     },
     options(), true, nullptr},
    {"final enumerations that differ",
     [] {
         return enumeration(FINAL, {{"A", 0}, {"B", 1}, {"C", 2}});
     },
     [] {
         return enumeration(FINAL, {{"A", 0}, {"B", 1}});
     },
     options(), false, "types are not assignable: types have final extensibility but are different\n"},
    {"constant of the same name, another value",
     [] {
         return enumeration(0, {{"A", 0}, {"B", 1}});
     },
     [] {
         return enumeration(0, {{"A", 0}, {"B", 2}});
     },
     options(), false, "types are not assignable: constants have same name but different values: B\n"},
    {"constant of the same value, another name",
     [] {
         return enumeration(0, {{"A", 0}, {"B", 1}});
     },
     [] {
         return enumeration(0, {{"A", 0}, {"Z", 1}});
     },
     options(), false, "types are not assignable: constants have same value but different names: B, Z\n"},
    {"literal names ignored",
     [] {
         return enumeration(0, {{"A", 0}, {"B", 1}});
     },
     [] {
         return enumeration(0, {{"A", 0}, {"Z", 1}});
     },
     options(0, 1), true, nullptr},
    {"enumerations of other extensibility",
     [] {
         return enumeration(0, {{"A", 0}});
     },
     [] {
         return enumeration(MUTABLE, {{"A", 0}, {"B", 1}});
     },
     options(), false, "types are not assignable: enumerations are not assignable: E, E\n"},
    {"final structure with a member more", [] { return structure(FINAL, {longType()}); },
     [] {
         return structure(FINAL, {longType(), longType()});
     },
     options(), false, "types are not assignable: final structures have different number of members\n"},
    {"final structures of other member types", [] { return structure(FINAL, {longType()}); },
     [] { return structure(FINAL, {shortType()}); }, options(), false,
     "types are not assignable: different primitive types\n"},
    {"extensible reader with a member more",
     [] {
         return structure(0, {longType(), longType()});
     },
     [] { return structure(0, {longType()}); }, options(), true, nullptr},
    {"extensible reader with a member more, widening prevented",
     [] {
         return structure(0, {longType(), longType()});
     },
     [] { return structure(0, {longType()}); }, options(0, 0, 0, 0, 1), false,
     "members are not assignable: prevent_type_widening is true and the destination has this non-optional member "
     "that is not in the source: m1 (ID=1)\n"},
    {"extensible reader with an optional member more, widening prevented",
     [] {
         return structure(0, {longType(), longType()}, {}, {REQUIRED, OPTIONAL});
     },
     [] { return structure(0, {longType()}); }, options(0, 0, 0, 0, 1), true, nullptr},
    {"extensible writer with a member more", [] { return structure(0, {longType()}); },
     [] {
         return structure(0, {longType(), longType()});
     },
     options(), true, nullptr},
    {"extensible members of other names", [] { return structure(0, {longType()}, {"a"}); },
     [] { return structure(0, {longType()}, {"b"}); }, options(), false,
     "types are not assignable: members have different name: a, b\n"},
    {"member names ignored", [] { return structure(0, {longType()}, {"a"}); },
     [] { return structure(0, {longType()}, {"b"}); }, options(1), true, nullptr},
    {"extensible members of the same name, other ids", [] { return structure(0, {longType()}, {"a"}, {}, {4}); },
     [] { return structure(0, {longType()}, {"a"}, {}, {5}); }, options(), false,
     "members are not assignable: member types have different ID: a (ID=4)\n"},
    {"one member optional", [] { return structure(0, {longType()}, {}, {OPTIONAL}); },
     [] { return structure(0, {longType()}); }, options(), false,
     "members are not assignable: one member is optional but the other one isn't: m0 (ID=0)\n"},
    {"different numbers of keys",
     [] {
         return structure(0, {longType(), longType()}, {}, {KEY, REQUIRED});
     },
     [] {
         return structure(0, {longType(), longType()});
     },
     options(), false, "types are not assignable: types have different number of key members\n"},
    {"different extensibility", [] { return structure(0, {longType()}); },
     [] { return structure(MUTABLE, {longType()}); }, options(), false,
     "types are not assignable: types have different extensibility kind\n"},
    {"mutable destination key missing in the source",
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"k", "v"}, {KEY, REQUIRED}, {1, 2});
     },
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"x", "v"}, {KEY, REQUIRED}, {3, 2});
     },
     options(), false,
     "members are not assignable: key member in destination type does not exist in source: k (ID=1)\n"},
    {"mutable member of the same name, other id",
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"a", "b"}, {}, {1, 5});
     },
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"a", "b"}, {}, {1, 6});
     },
     options(), false, "members are not assignable: member has same name but different ID: b (ID=6)\n"},
    {"mutable reader with a member the writer lacks",
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"a", "b"}, {}, {1, 2});
     },
     [] { return structure(MUTABLE, {longType()}, {"a"}, {}, {1}); }, options(), true, nullptr},
    {"mutable reader with a member the writer lacks, widening prevented",
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"a", "b"}, {}, {1, 2});
     },
     [] { return structure(MUTABLE, {longType()}, {"a"}, {}, {1}); }, options(0, 0, 0, 0, 1), false,
     "that is not in the source: b (ID=2)\n"},
    {"mutable structures with the same key",
     [] {
         return structure(MUTABLE, {longType(), longType(), shortType()}, {"k", "v", "w"}, {KEY, REQUIRED, REQUIRED},
                          {1, 2, 3});
     },
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"v", "k"}, {REQUIRED, KEY}, {2, 1});
     },
     options(), true, nullptr},
    {"mutable destination key that is a plain member of the source",
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"k", "v"}, {KEY, REQUIRED}, {1, 2});
     },
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"k", "v"}, {REQUIRED, KEY}, {1, 2});
     },
     options(), false,
     "members are not assignable: member is part of the key in the destination type but not in the source: k "
     "(ID=1)\n"},
    {"final structures whose member names are ignored", [] { return structure(FINAL, {longType()}, {"a"}); },
     [] { return structure(FINAL, {longType()}, {"b"}); }, options(1), true, nullptr},
    {"key structure without keys of its own keys on all its members",
     [] {
         return structure(0, {renamed(structure(MUTABLE, {longType(), longType()}), "M::K")}, {"k"}, {KEY});
     },
     [] { return structure(0, {renamed(structure(MUTABLE, {longType()}), "M::K")}, {"k"}, {KEY}); }, options(), false,
     "types are not assignable: types have different number of key members\n"},
    /* A key structure without keys of its own is keyed on all its members: one more member is one more key. */
    {"extensible key structure without keys against a longer one",
     [] {
         return structure(0, {renamed(structure(0, {longType(), longType()}), "M::K")}, {"k"}, {KEY});
     },
     [] {
         return structure(0, {renamed(structure(0, {longType(), longType(), longType()}), "M::K")}, {"k"}, {KEY});
     },
     options(0, 0, 0, 0, 0, 1), false, "types are not assignable: types have different number of key members\n"},
    {"extensible key structures without keys, member names ignored",
     [] {
         return structure(0, {renamed(structure(0, {longType(), longType()}, {"a", "b"}), "M::K")}, {"k"}, {KEY});
     },
     [] {
         return structure(0, {renamed(structure(0, {longType(), longType()}, {"a", "c"}), "M::K")}, {"k"}, {KEY});
     },
     options(1, 0, 0, 0, 0, 1), true, nullptr},
    {"extensible key structure without keys against one keyed on one member",
     [] {
         return structure(0, {renamed(structure(0, {longType(), longType()}), "M::K")}, {"k"}, {KEY});
     },
     [] {
         return structure(0, {renamed(structure(0, {longType(), longType()}, {}, {KEY, REQUIRED}), "M::K")}, {"k"},
                          {KEY});
     },
     options(0, 0, 0, 0, 0, 1), false, "types are not assignable: types have different number of key members\n"},
    {"plain structure member without keys may widen",
     [] {
         return structure(0, {renamed(structure(MUTABLE, {longType(), longType()}), "M::K")}, {"k"});
     },
     [] { return structure(0, {renamed(structure(MUTABLE, {longType()}), "M::K")}, {"k"}); }, options(), true, nullptr},
    {"nested extensible structure with a member more, not delimited",
     [] {
         return structure(0, {renamed(structure(0, {longType(), longType()}), "M::K")});
     },
     [] { return structure(0, {renamed(structure(0, {longType()}), "M::K")}); }, options(), false,
     "types are not assignable: different appendable types need to be delimited\n"},
    {"nested extensible structure with a member more, delimited",
     [] {
         return structure(0, {renamed(structure(0, {longType(), longType()}), "M::K")});
     },
     [] { return structure(0, {renamed(structure(0, {longType()}), "M::K")}); }, options(0, 0, 0, 0, 0, 1), true,
     nullptr},
    {"nested extensible structure of another member type, delimited",
     [] { return structure(0, {renamed(structure(0, {longType()}), "M::K")}); },
     [] { return structure(0, {renamed(structure(0, {shortType()}), "M::K")}); }, options(0, 0, 0, 0, 0, 1), false,
     "types are not assignable: delimited but not assignable\n"},
    {"nested extensible structure of a longer string, not delimited",
     [] { return structure(0, {renamed(structure(0, {tcBounded(DDS_TK_STRING, 30)}), "M::K")}); },
     [] { return structure(0, {renamed(structure(0, {tcBounded(DDS_TK_STRING, 20)}), "M::K")}); }, options(), true,
     nullptr},
    {"nested extensible structure of a shorter string, not delimited",
     [] { return structure(0, {renamed(structure(0, {tcBounded(DDS_TK_STRING, 10)}), "M::K")}); },
     [] { return structure(0, {renamed(structure(0, {tcBounded(DDS_TK_STRING, 20)}), "M::K")}); }, options(), false,
     "collection bounds are not assignable: 10, 20\n"},
    {"final value type against a final structure of its members, base first",
     [] { return derived(FINAL, {longType()}, {shortType()}); },
     [] {
         return structure(FINAL, {longType(), shortType()});
     },
     options(), true, nullptr},
    {"final value type against a final structure of its members in another order",
     [] { return derived(FINAL, {longType()}, {shortType()}); },
     [] {
         return structure(FINAL, {shortType(), longType()});
     },
     options(), false, "types are not assignable: different primitive types\n"},
    {"extensible value type reading its base's writer", [] { return derived(0, {longType()}, {shortType()}); },
     [] { return structure(0, {longType()}); }, options(), true, nullptr},
    {"extensible structure reading a value type's writer", [] { return structure(0, {longType()}); },
     [] { return derived(0, {longType()}, {shortType()}); }, options(), true, nullptr},
    {"union first extended member nested in a structure, after a short nested last member",
     [] {
         return structure(0, {renamed(structure(0, {shortType()}), "M::L"),
                              renamed(structure(0, {shortUnion(), longType()}), "M::F")});
     },
     [] { return structure(0, {renamed(structure(0, {shortType()}), "M::L")}); }, options(), false,
     "members are not assignable: first extended member in the DataReader: m1 (ID=1)\n"},
    {"union first extended member after a string last member",
     [] {
         return structure(0, {tcBounded(DDS_TK_STRING, 8), shortUnion()});
     },
     [] { return structure(0, {tcBounded(DDS_TK_STRING, 8)}); }, options(), false,
     "members are not assignable: last common member in both types: m0 (ID=0)\n"},
    {"union first extended member after a sequence last member",
     [] {
         return structure(0, {tcBounded(DDS_TK_SEQUENCE, 4, longType()), shortUnion()});
     },
     [] { return structure(0, {tcBounded(DDS_TK_SEQUENCE, 4, longType())}); }, options(), true, nullptr},
    {"mutable member of the same id, another type",
     [] {
         return structure(MUTABLE, {longType(), longType()}, {"a", "b"}, {}, {1, 2});
     },
     [] {
         return structure(MUTABLE, {longType(), text()}, {"a", "b"}, {}, {1, 2});
     },
     options(), false, "members are not assignable: member types are not assignable: b (ID=2)\n"},
    {"mutable structures without common members", [] { return structure(MUTABLE, {longType()}, {"a"}, {}, {1}); },
     [] { return structure(MUTABLE, {longType()}, {"b"}, {}, {2}); }, options(), false,
     "types are not assignable: types don't have any common members\n"},
    {"mutable members reordered",
     [] {
         return structure(MUTABLE, {longType(), shortType()}, {"a", "b"}, {}, {1, 2});
     },
     [] {
         return structure(MUTABLE, {shortType(), longType()}, {"b", "a"}, {}, {2, 1});
     },
     options(), true, nullptr},
    {"final union with a writer label the reader lacks",
     [] {
         return unionOf(FINAL, {{"a", 1, {1}}, {"b", 2, {2}}});
     },
     [] {
         return unionOf(FINAL, {{"a", 1, {1}}, {"b", 2, {2, 3}}});
     },
     options(), false,
     "types are not assignable: source member has a label that the destination union doesn't have, and the unions "
     "are final: b\n"},
    {"extensible union with a writer label the reader lacks",
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"b", 2, {2}}});
     },
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"b", 2, {2, 3}}});
     },
     options(), true, nullptr},
    {"unions sharing only the default case",
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"d", 2, {}}});
     },
     [] {
         return unionOf(0, {{"b", 3, {2}}, {"e", 4, {}}});
     },
     options(), false, "types are not assignable: unions without a common non-default label are not assignable\n"},
    {"union cases of the same id, other names",
     [] {
         return unionOf(0, {{"a", 1, {1}}});
     },
     [] {
         return unionOf(0, {{"z", 1, {1}}});
     },
     options(), false, "members are not assignable: member has same ID but different name: z (ID=1)\n"},
    {"union cases of a common label whose types are not assignable",
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"b", 2, {2}}});
     },
     [] {
         return unionOf(0, {{"a", 1, {1}, text}, {"b", 2, {2}}});
     },
     options(), false, "types are not assignable: members selected by non-default label are not assignable: a, a\n"},
    {"final unions, a reader label the writer lacks",
     [] {
         return unionOf(FINAL, {{"a", 1, {1}}, {"b", 2, {2, 3}}});
     },
     [] {
         return unionOf(FINAL, {{"a", 1, {1}}, {"b", 2, {2}}});
     },
     options(), false,
     "types are not assignable: destination member has a label that the source union doesn't have, and the unions "
     "are final: b\n"},
    {"extensible unions, a reader label the writer lacks",
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"b", 2, {2, 3}}});
     },
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"b", 2, {2}}});
     },
     options(), true, nullptr},
    {"reader label that selects the writer's default case of another type",
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"b", 2, {2}}});
     },
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"d", 3, {}, text}});
     },
     options(), false,
     "types are not assignable: destination member of label that selects default source member is not assignable "
     "from default source member: b, d\n"},
    {"reader label that selects the writer's default case of the same type",
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"b", 2, {2}}});
     },
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"d", 3, {}}});
     },
     options(), true, nullptr},
    {"default cases of types that are not assignable",
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"d", 2, {}}});
     },
     [] {
         return unionOf(0, {{"a", 1, {1}}, {"d", 2, {}, text}});
     },
     options(), false, "types are not assignable: members selected by default label are not assignable: d, d\n"},
    {"final unions of different case counts",
     [] {
         return unionOf(FINAL, {{"a", 1, {1}}});
     },
     [] {
         return unionOf(FINAL, {{"a", 1, {1}}, {"b", 2, {2}}});
     },
     options(), false, "types are not assignable: final structures have different number of members\n"},
};

std::string caseName(const ::testing::TestParamInfo<PairCase> &info)
{
    return std::to_string(info.index);
}

} // namespace

class TypeObjectAssignabilityPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(TypeObjectAssignabilityPairs, ResultAndReason)
{
    const PairCase &c = GetParam();
    SCOPED_TRACE(c.what);
    QELCdrTypeObject *reader = objectOf(c.reader());
    QELCdrTypeObject *writer = objectOf(c.writer());
    ASSERT_NE(nullptr, reader);
    ASSERT_NE(nullptr, writer);
    CdrLogCapture log;
    EXPECT_EQ(c.assignable, QELCdrTypeObject_is_assignable(reader, writer, &c.options) != 0) << log.output();
    if (c.reason != nullptr) {
        EXPECT_TRUE(log.contains(c.reason)) << log.output();
    }
    /* Assignable or not, the two differ, so they are never equal; each equals itself. */
    log.clear();
    EXPECT_FALSE(QELCdrTypeObject_equals(reader, writer, QEL_TRUE));
    EXPECT_TRUE(QELCdrTypeObject_equals(reader, reader, QEL_TRUE));
    release(reader);
    release(writer);
}

INSTANTIATE_TEST_SUITE_P(Pairs, TypeObjectAssignabilityPairs, ::testing::ValuesIn(kPairs), caseName);

TEST(TypeObjectAssignability, PrimitiveIdsOfDifferentKinds)
{
    QELCdrTypeObject object;
    memset(&object, 0, sizeof(object));
    ASSERT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    QELCdrTypeObjectTypeId int32 = primitiveId(5), int16 = primitiveId(3);
    QELCdrTypeObjectAssignabilityProperty p = options();
    CdrLogCapture log;
    EXPECT_FALSE(
        QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(&object, &int32, &object, &int16, QEL_FALSE, &p));
    EXPECT_TRUE(log.contains("types are not assignable: types have different kinds\n"));
    log.clear();
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_is_strongly_assignable_by_type_id(&object, &int32, &object, &int16,
                                                                                      QEL_FALSE, &p));
    EXPECT_TRUE(log.contains("types are not assignable: different primitive types\n"));
    EXPECT_TRUE(
        QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(&object, &int32, &object, &int32, QEL_FALSE, &p));
    QELCdrTypeObject_finalize(&object, QEL_TRUE);
}

TEST(TypeObjectAssignability, AliasEqualsTheTypeItNamesEitherWay)
{
    QELCdrTypeCode *point = structure(0, {longType()});
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "M::P");
    alias->contentType = point;
    QELCdrTypeCode *holder = tcNew(DDS_TK_STRUCT, "M::H");
    tcAddMember(holder, "p", alias)->visibility = 0;
    QELCdrTypeObject *object = objectOf(holder);
    ASSERT_NE(nullptr, object);
    const QELCdrTypeObjectTypeLibraryElement *aliasElement = nullptr, *pointElement = nullptr;
    const QELCdrTypeObjectTypeLibrary *m = at(object->library, 0)->value.mod.library;
    for (int32_t i = 0; i < QELCdrTypeObjectTypeLibraryElementSeq_get_length(&m->element); ++i) {
        const QELCdrTypeObjectTypeLibraryElement *e = at(const_cast<QELCdrTypeObjectTypeLibrary *>(m), i);
        if (e->kind == QEL_CDR_TYPE_OBJECT_ALIAS_TYPE)
            aliasElement = e;
        if (e->kind == QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE && strcmp(e->value.type.property.name, "S") == 0) {
            pointElement = e;
        }
    }
    ASSERT_NE(nullptr, aliasElement);
    ASSERT_NE(nullptr, pointElement);
    EXPECT_TRUE(
        QELCdrTypeObjectTypeLibraryElement_equals(object, aliasElement, object, pointElement, QEL_TRUE, nullptr));
    EXPECT_TRUE(
        QELCdrTypeObjectTypeLibraryElement_equals(object, pointElement, object, aliasElement, QEL_TRUE, nullptr));
    release(object);
}

TEST(TypeObjectAssignability, ReaderUnionAfterWriterSmallLastMemberMayNotDeserialize)
{
    const DDS_TCKind lastKinds[] = {DDS_TK_BOOLEAN, DDS_TK_OCTET, DDS_TK_SHORT, DDS_TK_USHORT, DDS_TK_CHAR};
    for (DDS_TCKind kind : lastKinds) {
        SCOPED_TRACE(kind);
        QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "M::U");
        u->contentType = tcPrimitive(DDS_TK_SHORT);
        tcSetLabels(tcAddMember(u, "a", longType(), 0), {1});
        QELCdrTypeObject *reader = objectOf(structure(0, {tcPrimitive(kind), u}));
        QELCdrTypeObject *writer = objectOf(structure(0, {tcPrimitive(kind)}));
        QELCdrTypeObjectAssignabilityProperty p = options();
        CdrLogCapture log;
        EXPECT_FALSE(QELCdrTypeObject_is_assignable(reader, writer, &p));
        EXPECT_TRUE(log.contains("the types of the last common member and the first extended memberin the DataReader "
                                 "may present a data de-serialization issue\n"));
        EXPECT_TRUE(log.contains("members are not assignable: last common member in both types: m0 (ID=0)\n"));
        EXPECT_TRUE(log.contains("members are not assignable: first extended member in the DataReader: m1 (ID=1)\n"));
        release(reader);
        release(writer);
    }
    /* A long last member leaves no such doubt. */
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "M::U");
    u->contentType = tcPrimitive(DDS_TK_SHORT);
    tcSetLabels(tcAddMember(u, "a", longType(), 0), {1});
    QELCdrTypeObject *reader = objectOf(structure(0, {longType(), u}));
    QELCdrTypeObject *writer = objectOf(structure(0, {longType()}));
    QELCdrTypeObjectAssignabilityProperty p = options();
    EXPECT_TRUE(QELCdrTypeObject_is_assignable(reader, writer, &p));
    release(reader);
    release(writer);
}

namespace {

void mapElement(QELCdrTypeObject *object, uint64_t id, uint32_t bound)
{
    QELCdrTypeObjectTypeLibraryElement *e = addElement(object->library, QEL_CDR_TYPE_OBJECT_MAP_TYPE);
    e->value.type.property.type_id = constructedId(QEL_CDR_TYPE_OBJECT_MAP_TYPE, id);
    strcpy(e->value.type.property.name, "map");
    e->value.map_type.bound = bound;
    e->value.map_type.key_element_type = primitiveId(5);
    e->value.map_type.parent.element_type = primitiveId(10);
}

struct LibraryObject {
    QELCdrTypeObject object;
    LibraryObject()
    {
        memset(&object, 0, sizeof(object));
        EXPECT_TRUE(QELCdrTypeObject_initialize(&object, QEL_TRUE, QEL_TRUE));
    }
    ~LibraryObject() { QELCdrTypeObject_finalize(&object, QEL_TRUE); }
};

} // namespace

TEST(TypeObjectAssignability, MapsDifferingInBoundAreNeverEqual)
{
    LibraryObject o;
    mapElement(&o.object, 1, 5);
    mapElement(&o.object, 2, 10);
    QELCdrTypeObjectMapType *small = &at(o.object.library, 0)->value.map_type;
    QELCdrTypeObjectMapType *large = &at(o.object.library, 1)->value.map_type;
    CdrLogCapture log;
    EXPECT_FALSE(QELCdrTypeObjectMapType_equals(&o.object, small, &o.object, large, QEL_TRUE));
    EXPECT_TRUE(log.contains("types are not equal: different map bounds\n"));
    QELCdrTypeObjectAssignabilityProperty relaxed = options(0, 0, 1);
    QELCdrTypeObjectTypeLibraryElement *e1 = at(o.object.library, 0), *e2 = at(o.object.library, 1);
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_equals(&o.object, e1, &o.object, e2, QEL_TRUE, &relaxed));
    log.clear();
    QELCdrTypeObjectAssignabilityProperty strict = options();
    EXPECT_FALSE(QELCdrTypeObjectMapType_isAssignable(&o.object, small, &o.object, large, QEL_FALSE, &strict));
    EXPECT_TRUE(log.contains("collection bounds are not assignable: 5, 10\n"));
    EXPECT_TRUE(QELCdrTypeObjectMapType_isAssignable(&o.object, small, &o.object, large, QEL_FALSE, &relaxed));
    EXPECT_TRUE(QELCdrTypeObjectMapType_isAssignable(&o.object, large, &o.object, small, QEL_FALSE, &strict));
}

TEST(TypeObjectAssignability, BitSetsAndAnnotations)
{
    LibraryObject o;
    const char *names[2][2] = {{"a", "b"}, {"a", "c"}};
    for (int k = 0; k < 2; ++k) {
        QELCdrTypeObjectTypeLibraryElement *e = addElement(o.object.library, QEL_CDR_TYPE_OBJECT_BITSET_TYPE);
        e->value.type.property.type_id = constructedId(QEL_CDR_TYPE_OBJECT_BITSET_TYPE, 10 + (uint64_t)k);
        strcpy(e->value.type.property.name, k == 0 ? "B1" : "B2");
        e->value.bitset_type.bit_bound = 8;
        ASSERT_TRUE(QELCdrTypeObjectBitSeq_set_maximum(&e->value.bitset_type.bit, 2));
        ASSERT_TRUE(QELCdrTypeObjectBitSeq_set_length(&e->value.bitset_type.bit, 2));
        for (int i = 0; i < 2; ++i) {
            QELCdrTypeObjectBit *bit = QELCdrTypeObjectBitSeq_get_reference(&e->value.bitset_type.bit, i);
            bit->index = i;
            strcpy(bit->name, names[k][i]);
        }
    }
    QELCdrTypeObjectTypeLibraryElement *b1 = at(o.object.library, 0), *b2 = at(o.object.library, 1);
    QELCdrTypeObjectAssignabilityProperty p = options();
    CdrLogCapture log;
    EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElement_equals(&o.object, b1, &o.object, b1, QEL_TRUE, nullptr));
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_equals(&o.object, b1, &o.object, b2, QEL_TRUE, nullptr));
    EXPECT_TRUE(log.contains("types are not equal: B1, B2\n"));
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_is_assignable(&o.object, b1, &o.object, b2, QEL_FALSE, &p));

    QELCdrTypeObjectTypeLibraryElement *a = addElement(o.object.library, QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE);
    a->value.type.property.type_id = constructedId(QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE, 20);
    log.clear();
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_is_assignable(&o.object, a, &o.object, a, QEL_FALSE, &p));
    EXPECT_EQ("", log.output());
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_equals(&o.object, a, &o.object, a, QEL_TRUE, nullptr));
    EXPECT_TRUE(log.contains("!Incorrect type kind\n"));
}

TEST(TypeObjectAssignability, BaseThatIsNotAStructureIsRefused)
{
    QELCdrTypeObject *reader = objectOf(structure(0, {longType(), tcBounded(DDS_TK_SEQUENCE, 3, longType())}));
    QELCdrTypeObject *writer = objectOf(structure(0, {longType()}));
    QELCdrTypeObjectTypeLibraryElement *s =
        QELCdrTypeObjectTypeLibrary_findElementByTypeId(reader->library, &reader->the_type);
    ASSERT_NE(nullptr, s);
    /* The base names the sequence element. */
    s->value.structure_type.base_type =
        QELCdrTypeObjectMemberSeq_get_reference(&s->value.structure_type.member, 1)->property.type_id;
    QELCdrTypeObjectAssignabilityProperty p = options();
    CdrLogCapture log;
    EXPECT_FALSE(QELCdrTypeObject_is_assignable(reader, writer, &p));
    EXPECT_TRUE(log.contains("!Struct base type is not a struct\n"));
    EXPECT_TRUE(log.contains("!get destination struct members\n"));
    release(reader);
    release(writer);
}

TEST(TypeObjectAssignability, BaseMembersComeFirst)
{
    QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "Base");
    base->contentType = &QELCdrTypeCode_g_null;
    tcAddMember(base, "b", longType());
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "Derived");
    derived->contentType = base;
    tcAddMember(derived, "d", shortType(), KEY, 7);
    QELCdrTypeObject *object = objectOf(derived);
    QELCdrTypeObjectTypeLibraryElement *e =
        QELCdrTypeObjectTypeLibrary_findElementByTypeId(object->library, &object->the_type);
    ASSERT_NE(nullptr, e);
    QELCdrTypeObjectMemberCollection c;
    const QELCdrTypeObjectSequence *buffer[1];
    /* A buffer too small for the two levels makes the collection allocate its own. */
    ASSERT_TRUE(QELCdrTypeObjectStructureType_getAllMembersAlloc(&e->value.structure_type, &c, object, buffer, 1));
    EXPECT_TRUE(c.ownsArray);
    EXPECT_EQ(2, QELCdrTypeObjectMemberCollection_getCount(&c));
    EXPECT_EQ(1, QELCdrTypeObjectMemberCollection_getKeyCount(&c));
    QELCdrTypeObjectMemberIterator it;
    QELCdrTypeObjectMemberCollection_iterateMembers(&c, &it);
    EXPECT_STREQ("b", QELCdrTypeObjectMemberIterator_next(&it)->property.name);
    EXPECT_STREQ("d", QELCdrTypeObjectMemberIterator_next(&it)->property.name);
    EXPECT_EQ(nullptr, QELCdrTypeObjectMemberIterator_next(&it));
    QELCdrTypeObjectMemberCollection_iterateKeyMembers(&c, &it);
    EXPECT_STREQ("d", QELCdrTypeObjectMemberIterator_next(&it)->property.name);
    EXPECT_EQ(nullptr, QELCdrTypeObjectMemberIterator_next(&it));
    EXPECT_STREQ("d", QELCdrTypeObjectMemberCollection_findById(&c, 7)->property.name);
    EXPECT_EQ(nullptr, QELCdrTypeObjectMemberCollection_findByName(&c, "x"));
    /* Refilled, the collection counts its members once. */
    ASSERT_TRUE(QELCdrTypeObjectStructureType_getAllMembers(&e->value.structure_type, &c, object));
    EXPECT_EQ(2, QELCdrTypeObjectMemberCollection_getCount(&c));
    QELCdrTypeObjectMemberCollection_finalize(&c);
    release(object);
}

TEST(TypeObjectAssignability, TypesThatContainThemselvesTerminate)
{
    /* struct Node { sequence<Node> children; } twice under different ids, so nothing short-cuts the walk. */
    LibraryObject reader, writer;
    for (LibraryObject *o : {&reader, &writer}) {
        uint64_t base = o == &reader ? 100 : 200;
        QELCdrTypeObjectTypeLibraryElement *node = addElement(o->object.library, QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE);
        setTypeHeader(&node->value.type, "Node", 0, base, QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE, true);
        node->value.structure_type.base_type = primitiveId(QEL_CDR_TYPE_OBJECT_NO_TYPE);
        ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_maximum(&node->value.structure_type.member, 1));
        ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_length(&node->value.structure_type.member, 1));
        QELCdrTypeObjectMember *m = QELCdrTypeObjectMemberSeq_get_reference(&node->value.structure_type.member, 0);
        strcpy(m->property.name, "children");
        m->property.type_id = constructedId(QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE, base + 1);
        QELCdrTypeObjectTypeLibraryElement *seq = addElement(o->object.library, QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE);
        setTypeHeader(&seq->value.type, "sequence_Node", 0, base + 1, QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE, true);
        seq->value.sequence_type.bound = 10;
        seq->value.sequence_type.parent.element_type = constructedId(QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE, base);
        o->object.the_type = constructedId(QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE, base);
    }
    QELCdrTypeObjectAssignabilityProperty p = options();
    CdrLogCapture log;
    EXPECT_FALSE(QELCdrTypeObject_is_assignable(&reader.object, &writer.object, &p));
    EXPECT_TRUE(log.contains("!type nesting too deep\n")) << log.output();
    log.clear();
    EXPECT_FALSE(QELCdrTypeObject_equals(&reader.object, &writer.object, QEL_FALSE));
    EXPECT_TRUE(log.contains("!type nesting too deep\n"));
}

namespace {

void addMember(QELCdrTypeObjectStructureType *s, int32_t i, const char *name, QELCdrTypeObjectTypeId type)
{
    QELCdrTypeObjectMember *m = QELCdrTypeObjectMemberSeq_get_reference(&s->member, i);
    strcpy(m->property.name, name);
    m->property.flag = 0;
    m->property.member_id = (uint32_t)i;
    m->property.type_id = type;
}

/*
 * struct L0 { long x; [long y;] } and struct Lk { Lk-1 a; Lk-1 b; } up to levels: every level names the one below
 * twice, so the paths down to L0 double with each level while the distinct types only grow by one.
 */
void sharedLevels(QELCdrTypeObject *object, uint64_t base, int32_t levels, int32_t leafMembers,
                  QELCdrTypeObjectTypeKind leafKind)
{
    const int32_t kStruct = QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE;
    for (int32_t level = 0; level <= levels; ++level) {
        QELCdrTypeObjectStructureType *s = &addElement(object->library, kStruct)->value.structure_type;
        setTypeHeader(&s->parent, "L", 0, base + (uint64_t)level, kStruct, true);
        s->base_type = primitiveId(QEL_CDR_TYPE_OBJECT_NO_TYPE);
        int32_t count = level == 0 ? leafMembers : 2;
        ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_maximum(&s->member, count));
        ASSERT_TRUE(QELCdrTypeObjectMemberSeq_set_length(&s->member, count));
        for (int32_t i = 0; i < count; ++i) {
            addMember(s, i, i == 0 ? "a" : "b",
                      level == 0 ? primitiveId(leafKind) : constructedId(kStruct, base + (uint64_t)level - 1));
        }
    }
    object->the_type = constructedId(kStruct, base + (uint64_t)levels);
}

} // namespace

TEST(TypeObjectAssignability, NestedTypesNamedOverAndOverAreComparedInTime)
{
    /* 2^60 paths: walked path by path, neither comparison would end. */
    const int32_t kLevels = 60;
    LibraryObject reader, writer, twin, narrower;
    sharedLevels(&reader.object, 1000, kLevels, 2, QEL_CDR_TYPE_OBJECT_INT_32_TYPE);
    sharedLevels(&writer.object, 2000, kLevels, 1, QEL_CDR_TYPE_OBJECT_INT_32_TYPE);
    sharedLevels(&twin.object, 3000, kLevels, 2, QEL_CDR_TYPE_OBJECT_INT_32_TYPE);
    sharedLevels(&narrower.object, 4000, kLevels, 1, QEL_CDR_TYPE_OBJECT_INT_16_TYPE);
    QELCdrTypeObjectAssignabilityProperty delimited = options(0, 0, 0, 0, 0, 1);
    Watchdog watchdog(120, "comparing types that name one nested type at every level twice");
    CdrLogCapture log;
    EXPECT_TRUE(QELCdrTypeObject_is_assignable(&reader.object, &writer.object, &delimited)) << log.output();
    EXPECT_TRUE(QELCdrTypeObject_equals(&reader.object, &twin.object, QEL_TRUE)) << log.output();
    /* What is refused deep down is still refused at the top. */
    EXPECT_FALSE(QELCdrTypeObject_is_assignable(&reader.object, &narrower.object, &delimited));
    EXPECT_TRUE(log.contains("types are not assignable: different primitive types\n")) << log.output();
    EXPECT_FALSE(QELCdrTypeObject_equals(&reader.object, &writer.object, QEL_FALSE));
}

TEST(TypeObjectEquality, ReasonsOfInequality)
{
    QELCdrTypeObject *five = objectOf(structure(0, {tcBounded(DDS_TK_SEQUENCE, 5, longType())}));
    QELCdrTypeObject *eight = objectOf(structure(0, {tcBounded(DDS_TK_SEQUENCE, 8, longType())}));
    QELCdrTypeObject *two = objectOf(structure(0, {longType(), longType()}));
    CdrLogCapture log;
    EXPECT_FALSE(QELCdrTypeObject_equals(five, eight, QEL_TRUE));
    EXPECT_TRUE(log.contains("types are not equal: different sequence bound\n"));
    EXPECT_TRUE(log.contains("members are not equal: member types are not equal: m0 (ID=0)\n"));
    log.clear();
    EXPECT_FALSE(QELCdrTypeObject_equals(five, eight, QEL_FALSE));
    EXPECT_EQ("", log.output());
    EXPECT_FALSE(QELCdrTypeObject_equals(five, two, QEL_TRUE));
    EXPECT_TRUE(log.contains("types are not equal: different number of members\n"));
    /* With options a longer first bound is equal enough; a shorter one says why not. */
    QELCdrTypeObjectTypeLibraryElement *e5 =
        QELCdrTypeObjectTypeLibrary_findElementByTypeId(five->library, &five->the_type);
    QELCdrTypeObjectTypeLibraryElement *e8 =
        QELCdrTypeObjectTypeLibrary_findElementByTypeId(eight->library, &eight->the_type);
    QELCdrTypeObjectAssignabilityProperty p = options();
    EXPECT_TRUE(QELCdrTypeObjectTypeLibraryElement_equals(eight, e8, five, e5, QEL_TRUE, &p));
    log.clear();
    EXPECT_FALSE(QELCdrTypeObjectTypeLibraryElement_equals(five, e5, eight, e8, QEL_TRUE, &p));
    EXPECT_TRUE(log.contains("collection bounds are not assignable: 5, 8\n"));
    /* A the_type the library does not hold. */
    five->the_type = constructedId(22, 0xDEAD);
    log.clear();
    EXPECT_FALSE(QELCdrTypeObject_equals(five, eight, QEL_TRUE));
    EXPECT_TRUE(log.contains("!find TypeObject library element\n"));
    log.clear();
    EXPECT_FALSE(QELCdrTypeObject_is_assignable(five, eight, &p));
    EXPECT_TRUE(log.contains("!type ID does not exist\n"));
    EXPECT_TRUE(log.contains("!resolve type\n"));
    release(five);
    release(eight);
    release(two);
}
