#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../typecode/RandomTypes.h"
#include "DynamicData2TypePluginTestSupport.h"
#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "xcdr/XCdrLog.h"

/*
 * A seeded random run of member operations on a sample of a random type,
 * beside a plain value of the same type: sets and gets of every member kind
 * by name, by id and by both, clears of one member and of all, union members
 * switched by label and by name, optional members set and cleared, nested
 * members bound, changed through the bound object and unbound, sequences
 * grown element by element and set whole, copies there and back, and
 * requests the plug-ins must refuse. After every step each value, member
 * count, presence and sequence length read back equals the model's; at
 * checkpoints the serialized sample is the reference encoder's bytes for
 * the model and the sample received from them reads back the same.
 */

namespace {
/* Unity builds share anonymous namespaces: these helpers keep to their own. */
namespace apimodel {

namespace rt = randomtypes;

DDS_TCKind kindOf(const rt::Type &t)
{
    switch (t.kind) {
    case rt::Kind::Primitive:
        return t.primitive;
    case rt::Kind::Enum:
        return DDS_TK_ENUM;
    case rt::Kind::String:
        return DDS_TK_STRING;
    case rt::Kind::WString:
        return DDS_TK_WSTRING;
    case rt::Kind::Sequence:
        return DDS_TK_SEQUENCE;
    case rt::Kind::Array:
        return DDS_TK_ARRAY;
    case rt::Kind::Struct:
        return DDS_TK_STRUCT;
    case rt::Kind::Union:
        return DDS_TK_UNION;
    }
    return DDS_TK_NULL;
}

/* Set and read in one call: primitives, enumerations, texts and sequences of primitives or enumerations. */
bool isLeaf(const rt::Type &t)
{
    switch (t.kind) {
    case rt::Kind::Primitive:
    case rt::Kind::Enum:
    case rt::Kind::String:
    case rt::Kind::WString:
        return true;
    case rt::Kind::Sequence:
        return t.element->kind == rt::Kind::Primitive || t.element->kind == rt::Kind::Enum;
    default:
        return false;
    }
}

/* Primitives, enumerations and texts: no members of their own. */
bool isScalar(const rt::Type &t)
{
    return t.kind == rt::Kind::Primitive || t.kind == rt::Kind::Enum || t.kind == rt::Kind::String ||
           t.kind == rt::Kind::WString;
}

uint32_t leafSize(const rt::Type &t)
{
    return t.kind == rt::Kind::Enum ? 4u : rt::primitiveSize(t.primitive);
}

uint32_t elementTotal(const rt::Type &t)
{
    uint32_t total = 1;
    for (uint32_t d : t.dimensions)
        total *= d;
    return total;
}

/* The label a discriminator's bits stand for, read as the plug-ins read it: converted to a long. */
int32_t labelOf(const rt::Type &u, uint64_t bits)
{
    switch (u.primitive) {
    case DDS_TK_SHORT:
        return (int16_t)bits;
    case DDS_TK_USHORT:
        return (uint16_t)bits;
    case DDS_TK_OCTET:
    case DDS_TK_BOOLEAN:
        return (uint8_t)bits;
    case DDS_TK_CHAR:
        return (int8_t)bits;
    default:
        return (int32_t)(uint32_t)bits;
    }
}

bool hasLabel(const rt::Member &m, int32_t label)
{
    for (int32_t l : m.labels)
        if (l == label)
            return true;
    return false;
}

/* The case a label selects: one that lists it, else the default case (-1 without one). */
int caseOf(const rt::Type &u, int32_t label)
{
    for (size_t i = 0; i < u.members.size(); ++i)
        if (hasLabel(u.members[i], label))
            return (int)i;
    return u.defaultCase;
}

/* With a default case the first value from 0 up (the first enumerator in order) no case lists; else the least label. */
int32_t defaultDiscriminator(const rt::Type &u)
{
    if (u.defaultCase >= 0) {
        if (u.primitive == DDS_TK_ENUM) {
            for (auto &e : u.element->enumerators)
                if (caseOf(u, e.second) == u.defaultCase)
                    return e.second;
        } else {
            for (int32_t v = 0;; ++v)
                if (caseOf(u, v) == u.defaultCase)
                    return v;
        }
    }
    bool found = false;
    int32_t least = 0;
    for (const rt::Member &m : u.members)
        for (int32_t l : m.labels)
            if (!found || l < least) {
                least = l;
                found = true;
            }
    return least;
}

rt::Value defaultValue(const rt::Type &t)
{
    rt::Value v;
    switch (t.kind) {
    case rt::Kind::Enum:
        v.bits = (uint32_t)t.enumerators[0].second;
        break;
    case rt::Kind::Array:
        for (uint32_t i = 0; i < elementTotal(t); ++i)
            v.items.push_back(defaultValue(*t.element));
        break;
    case rt::Kind::Struct:
        for (const rt::Member &m : t.members) {
            v.present.push_back(!m.optional);
            v.items.push_back(m.optional ? rt::Value() : defaultValue(*m.type));
        }
        break;
    case rt::Kind::Union: {
        int32_t label = defaultDiscriminator(t);
        v.bits = rt::ValueGenerator::discriminatorBits(t, label);
        v.selected = caseOf(t, label);
        if (v.selected >= 0)
            v.items.push_back(defaultValue(*t.members[(size_t)v.selected].type));
        break;
    }
    default:
        break;
    }
    return v;
}

std::string narrow(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s)
        out.push_back((char)c);
    return out;
}

/* Reference encoder options of one checkpoint. */
struct Encoding {
    bool xcdr2;
    bool little;
};

const Encoding kEncodings[] = {{true, true}, {false, false}, {true, false}, {false, true}};

class DynamicData2ApiModel : public DynamicData2PluginFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void TearDown() override
    {
        dropCopy();
        releaseSample();
        DynamicData2PluginFixture::TearDown();
    }

    /* The copy holds the support's laid-out type: it goes before the support. */
    void dropCopy()
    {
        if (copy_ != nullptr) {
            DDS_DynamicData2_delete(copy_);
            forget(copy_);
            copy_ = nullptr;
        }
    }

    void releaseSample()
    {
        if (sample_ != nullptr) {
            DDS_DynamicData_finalize(sample_);
            QELOsapiHeap_freeStructure(sample_);
            sample_ = nullptr;
        }
    }

    void rebind(const DDS_TypeCode *type)
    {
        dropCopy();
        releaseSample();
        reattach(type);
        sample_ = DDS_DynamicData2PluginSupport_create_data(support, nullptr);
    }

    uint32_t below(uint32_t n) { return n == 0 ? 0 : (uint32_t)(random_() % n); }
    bool chance(uint32_t inN) { return below(inN) == 0; }

    /* An object for binding at each depth, made once. */
    DDS_DynamicData2 *child(int depth)
    {
        while ((int)children_.size() <= depth)
            children_.push_back(make(nullptr));
        return children_[(size_t)depth];
    }

    /*
     * Binds value to member memberId of parent as the front's binding does: the value's values are the member
     * inside the parent's, in the parent's memory. An optional member that was absent is made for the binding,
     * with its default value, and goes again at the unbinding unless it was written.
     */
    bool bind(DDS_DynamicData2 *parent, DDS_Long memberId, DDS_DynamicData2 *value, bool *madeForIt)
    {
        DDS_DynamicData2MemberValue member;
        if (info(parent, &member, nullptr, memberId) != DDS_RETCODE_OK)
            return false;
        const bool temporary = !member.info.memberExists && member.info.optional;
        *madeForIt = temporary;
        if (!bindByHand(parent, memberId, value, temporary))
            return false;
        return !temporary || DDS_DynamicData2_initializeValues(value);
    }

    /* ---- Leaves: one set or get ---- */

    static DDS_ReturnCode_t setLeaf(DDS_DynamicData2 *dd, const char *name, DDS_Long id, const rt::Type &t,
                                    const rt::Value &v)
    {
        DDS_DynamicData2MemberValue value;
        DDS_ReturnCode_t rc = info(dd, &value, name, id);
        if (rc != DDS_RETCODE_OK)
            return rc;
        uint64_t bits = v.bits;
        std::string text;
        std::u16string wide;
        std::vector<unsigned char> elements;
        switch (t.kind) {
        case rt::Kind::Primitive:
        case rt::Kind::Enum:
            value.value = &bits;
            value.length = value.capacity = leafSize(t);
            break;
        case rt::Kind::String:
            text = narrow(v.text);
            value.value = const_cast<char *>(text.c_str());
            value.length = value.capacity = (uint32_t)text.size() + 1u;
            break;
        case rt::Kind::WString:
            wide = v.text;
            value.value = const_cast<char16_t *>(wide.c_str());
            value.length = value.capacity = 2u * ((uint32_t)wide.size() + 1u);
            break;
        default: {
            const uint32_t size = leafSize(*t.element);
            for (const rt::Value &e : v.items)
                for (uint32_t b = 0; b < size; ++b)
                    elements.push_back((unsigned char)(e.bits >> (8 * b)));
            elements.push_back(0); /* never an empty buffer */
            value.value = elements.data();
            value.capacity = (uint32_t)v.items.size();
            break;
        }
        }
        return dd->_plugin.setPrimitive(nullptr, dd, &value, "set");
    }

    /* The leaf read back, "" when it equals the model, else what differs. */
    static std::string checkLeaf(DDS_DynamicData2 *dd, const char *name, DDS_Long id, const rt::Type &t,
                                 const rt::Value &v)
    {
        DDS_DynamicData2MemberValue value;
        DDS_ReturnCode_t rc = info(dd, &value, name, id);
        if (rc != DDS_RETCODE_OK)
            return "info " + std::to_string(rc);
        switch (t.kind) {
        case rt::Kind::Primitive:
        case rt::Kind::Enum: {
            uint64_t bits = 0;
            value.value = &bits;
            value.length = value.capacity = leafSize(t);
            rc = dd->_plugin.getPrimitive(nullptr, dd, &value, kindOf(t), DDS_BOOLEAN_FALSE, "get");
            if (rc != DDS_RETCODE_OK)
                return "get " + std::to_string(rc);
            return bits == v.bits ? "" : "value " + std::to_string(bits) + " model " + std::to_string(v.bits);
        }
        case rt::Kind::String: {
            char buffer[64];
            memset(buffer, 'z', sizeof(buffer));
            value.value = buffer;
            value.capacity = sizeof(buffer);
            rc = dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_STRING, DDS_BOOLEAN_FALSE, "get");
            if (rc != DDS_RETCODE_OK)
                return "get " + std::to_string(rc);
            std::string expected = narrow(v.text);
            if (value.length != expected.size() + 1u)
                return "length " + std::to_string(value.length) + " model " + std::to_string(expected.size() + 1);
            return std::string(buffer) == expected ? "" : "text '" + std::string(buffer) + "' model '" + expected + "'";
        }
        case rt::Kind::WString: {
            char16_t buffer[64];
            for (char16_t &c : buffer)
                c = u'z';
            value.value = buffer;
            value.capacity = 64;
            rc = dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_WSTRING, DDS_BOOLEAN_FALSE, "get");
            if (rc != DDS_RETCODE_OK)
                return "get " + std::to_string(rc);
            if (value.length != v.text.size() + 1u)
                return "wide length " + std::to_string(value.length) + " model " + std::to_string(v.text.size() + 1);
            return std::u16string(buffer) == v.text ? "" : "wide text '" + narrow(buffer) + "'";
        }
        default: {
            if (value.info.elementCount != v.items.size())
                return "element count " + std::to_string(value.info.elementCount) + " model " +
                       std::to_string(v.items.size());
            const uint32_t size = leafSize(*t.element);
            std::vector<unsigned char> elements(size * v.items.size() + 1u, 0xEE);
            value.value = elements.data();
            value.capacity = (uint32_t)v.items.size();
            rc = dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_SEQUENCE, DDS_BOOLEAN_FALSE, "get");
            if (rc != DDS_RETCODE_OK)
                return "get " + std::to_string(rc);
            if (value.length != v.items.size())
                return "sequence length " + std::to_string(value.length);
            for (size_t k = 0; k < v.items.size(); ++k) {
                uint64_t bits = 0;
                memcpy(&bits, &elements[k * size], size);
                if (bits != v.items[k].bits)
                    return "element " + std::to_string(k) + " " + std::to_string(bits) + " model " +
                           std::to_string(v.items[k].bits);
            }
            return "";
        }
        }
    }

    /* ---- Observation: everything the sample shows against the model ---- */

    void observe(DDS_DynamicData2 *dd, const rt::Type &t, const rt::Value &v, const std::string &where, int depth)
    {
        uint32_t count = 0;
        ASSERT_EQ(DDS_RETCODE_OK, dd->_plugin.getMemberCount(dd, &count)) << where;
        switch (t.kind) {
        case rt::Kind::Struct: {
            ASSERT_EQ(t.members.size(), count) << where;
            for (size_t i = 0; i < t.members.size(); ++i) {
                const rt::Member &m = t.members[i];
                /* By name, by id, or by both, in turn. */
                const int way = (int)((i + (size_t)depth + (size_t)step_) % 3);
                const char *name = way == 1 ? nullptr : m.name.c_str();
                const DDS_Long id = way == 0 ? 0 : (DDS_Long)i + 1;
                DDS_DynamicData2MemberInfo mi{};
                ASSERT_EQ(DDS_RETCODE_OK, dd->_plugin.getMemberInfo(dd, &mi, name, id, nullptr)) << where << m.name;
                EXPECT_EQ((DDS_Long)i + 1, mi.memberId) << where << m.name;
                EXPECT_EQ(kindOf(*m.type), mi.memberKind) << where << m.name;
                EXPECT_EQ(m.optional, mi.optional != 0) << where << m.name;
                ASSERT_EQ((bool)v.present[i], mi.memberExists != 0) << where << m.name << " presence";
                if (v.present[i]) {
                    member(dd, name, id, *m.type, v.items[i], where + "." + m.name, depth);
                } else if (isLeaf(*m.type)) {
                    EXPECT_EQ("get " + std::to_string(DDS_RETCODE_NO_DATA),
                              checkLeaf(dd, name, id, *m.type, v.items[i]))
                        << where << m.name << " absent";
                }
            }
            break;
        }
        case rt::Kind::Union: {
            ASSERT_EQ(1u, count) << where;
            DDS_DynamicData2MemberInfo mi{};
            const uint32_t first = 0;
            ASSERT_EQ(DDS_RETCODE_OK, dd->_plugin.getMemberInfo(dd, &mi, nullptr, 0, &first)) << where;
            const int32_t label = labelOf(t, v.bits);
            ASSERT_EQ(label, mi.memberId) << where << " discriminator";
            ASSERT_EQ(v.selected, (int)mi.memberIndex) << where << " selected";
            if (v.selected < 0)
                break;
            const rt::Member &m = t.members[(size_t)v.selected];
            member(dd, nullptr, label, *m.type, v.items[0], where + "." + m.name, depth);
            /* Any other case is not there to be read. */
            for (size_t i = 0; i < t.members.size(); ++i) {
                if ((int)i == v.selected || !isScalar(*t.members[i].type) || t.members[i].labels.empty())
                    continue;
                EXPECT_EQ("get " + std::to_string(DDS_RETCODE_NO_DATA),
                          checkLeaf(dd, nullptr, t.members[i].labels[0], *t.members[i].type, rt::Value()))
                    << where << " unselected " << t.members[i].name;
                break;
            }
            break;
        }
        case rt::Kind::Sequence:
        case rt::Kind::Array: {
            ASSERT_EQ(v.items.size(), count) << where;
            for (size_t k = 0; k < v.items.size(); ++k)
                member(dd, nullptr, (DDS_Long)k + 1, *t.element, v.items[k], where + "[" + std::to_string(k) + "]",
                       depth);
            if (t.kind == rt::Kind::Sequence && isScalar(*t.element) && (t.bound == 0 || v.items.size() < t.bound)) {
                DDS_DynamicData2MemberInfo mi{};
                ASSERT_EQ(DDS_RETCODE_OK,
                          dd->_plugin.getMemberInfo(dd, &mi, nullptr, (DDS_Long)v.items.size() + 1, nullptr))
                    << where;
                EXPECT_FALSE(mi.memberExists) << where << " past the length";
                EXPECT_EQ("get " + std::to_string(DDS_RETCODE_NO_DATA),
                          checkLeaf(dd, nullptr, (DDS_Long)v.items.size() + 1, *t.element, rt::Value()))
                    << where << " past the length";
            }
            break;
        }
        default:
            break;
        }
    }

    /* One present member: read directly, or bound and observed inside. */
    void member(DDS_DynamicData2 *dd, const char *name, DDS_Long id, const rt::Type &t, const rt::Value &v,
                const std::string &where, int depth)
    {
        if (isLeaf(t)) {
            EXPECT_EQ("", checkLeaf(dd, name, id, t, v)) << where;
            if (t.kind != rt::Kind::Sequence)
                return;
        }
        if (isScalar(t))
            return;
        DDS_DynamicData2MemberValue mv;
        ASSERT_EQ(DDS_RETCODE_OK, info(dd, &mv, name, id)) << where;
        DDS_DynamicData2 *inner = child(depth);
        bool temporary = false;
        ASSERT_TRUE(bind(dd, mv.info.memberId, inner, &temporary)) << where;
        EXPECT_FALSE(temporary) << where;
        observe(inner, t, v, where, depth + 1);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, inner)) << where;
    }

    /* ---- Mutation: one operation somewhere below a container, applied to the sample and the model ---- */

    /* name/id of struct member i in one of the three ways. */
    void address(const rt::Member &m, size_t i, const char **name, DDS_Long *id)
    {
        const uint32_t way = below(3);
        *name = way == 1 ? nullptr : m.name.c_str();
        *id = way == 0 ? 0 : (DDS_Long)i + 1;
    }

    void mutate(DDS_DynamicData2 *dd, const rt::Type &t, rt::Value &v, int depth)
    {
        switch (t.kind) {
        case rt::Kind::Struct:
            mutateStruct(dd, t, v, depth);
            break;
        case rt::Kind::Union:
            mutateUnion(dd, t, v, depth);
            break;
        default:
            mutateCollection(dd, t, v, depth);
            break;
        }
    }

    /* The member at name/id of dd: set, cleared, or bound and changed inside. */
    void changeMember(DDS_DynamicData2 *dd, const char *name, DDS_Long id, const rt::Type &t, rt::Value &v,
                      bool &present, bool optional, int depth, const std::string &what)
    {
        const uint32_t pick = below(10);
        if (pick < 2) {
            note(what + " clear");
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_memberI(dd, id, name, nullptr)) << trail_;
            if (present) {
                if (optional) {
                    present = false;
                    v = rt::Value();
                } else {
                    v = defaultValue(t);
                }
            }
            return;
        }
        if (isLeaf(t) && (pick < 7 || t.kind != rt::Kind::Sequence)) {
            rt::Value next = values_->make(t);
            note(what + " set");
            ASSERT_EQ(DDS_RETCODE_OK, setLeaf(dd, name, id, t, next)) << trail_;
            v = next;
            present = true;
            return;
        }
        if (depth >= 6)
            return;
        DDS_DynamicData2MemberValue mv;
        ASSERT_EQ(DDS_RETCODE_OK, info(dd, &mv, name, id)) << trail_;
        DDS_DynamicData2 *inner = child(depth);
        note(what + " bind");
        bool temporary = false;
        ASSERT_TRUE(bind(dd, mv.info.memberId, inner, &temporary)) << trail_;
        rt::Value inside = present ? v : defaultValue(t);
        const int changes = 1 + (int)below(3);
        bool written = false;
        for (int c = 0; c < changes && !HasFailure(); ++c) {
            written = mutateInside(inner, t, inside, depth + 1) || written;
        }
        if (!HasFailure() && chance(4))
            written = copyThroughBinding(inner, t, inside, depth, what) || written;
        if (HasFailure())
            return;
        note(what + " unbind");
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, inner)) << trail_;
        /* An optional member made for the binding stays only when something was written into it. */
        if (present || written || !temporary) {
            v = inside;
            present = true;
        }
    }

    /*
     * Copies with a bound object, member by member: out of it into an object of its own, which reads back as
     * the member, and then (or from a changed object of the member's type) back into it.
     */
    bool copyThroughBinding(DDS_DynamicData2 *inner, const rt::Type &t, rt::Value &inside, int depth,
                            const std::string &what)
    {
        DDS_DynamicDataProperty property = dd2Property();
        DDS_DynamicData2 *own = DDS_DynamicData2_new(nullptr, &property);
        EXPECT_NE(nullptr, own) << trail_;
        if (own == nullptr)
            return false;
        note(what + " copy out of the binding");
        EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(own, inner)) << trail_;
        if (!HasFailure())
            observe(own, t, inside, trail_ + "\ncopied out", depth + 1);
        rt::Value changed = inside;
        if (!HasFailure() && chance(2) && depth < 5) {
            for (int c = 0; c < 2 && !HasFailure(); ++c)
                mutate(own, t, changed, depth + 1);
        }
        bool written = false;
        if (!HasFailure()) {
            note(what + " copy into the binding");
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(inner, own)) << trail_;
            inside = changed;
            written = true;
        }
        DDS_DynamicData2_delete(own);
        return written;
    }

    /* One change inside a bound object; true when it wrote a value. */
    bool mutateInside(DDS_DynamicData2 *inner, const rt::Type &t, rt::Value &inside, int depth)
    {
        const bool wasValid = (inner->_flags & DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID) != 0;
        mutate(inner, t, inside, depth);
        return !wasValid && (inner->_flags & DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID) != 0;
    }

    void mutateStruct(DDS_DynamicData2 *dd, const rt::Type &t, rt::Value &v, int depth)
    {
        const uint32_t pick = below(12);
        if (pick == 0) {
            refused(dd, t);
            return;
        }
        const size_t i = below((uint32_t)t.members.size());
        const rt::Member &m = t.members[i];
        const char *name;
        DDS_Long id;
        address(m, i, &name, &id);
        bool present = v.present[i];
        changeMember(dd, name, id, *m.type, v.items[i], present, m.optional, depth, m.name);
        v.present[i] = present;
    }

    void mutateUnion(DDS_DynamicData2 *dd, const rt::Type &t, rt::Value &v, int depth)
    {
        const uint32_t pick = below(4);
        if (pick == 0) {
            /* Another case (or the same) through a leaf, which switches the discriminator. */
            rt::Value next = values_->make(t);
            if (next.selected < 0 || !isLeaf(*t.members[(size_t)next.selected].type))
                return;
            const rt::Member &m = t.members[(size_t)next.selected];
            int32_t label = labelOf(t, next.bits);
            const char *name = nullptr;
            if (chance(2)) {
                /* By name alone the label is the current one when it selects the case (one of no case for the
                 * default case), else the default discriminator or the case's first label. */
                name = m.name.c_str();
                const int32_t current = labelOf(t, v.bits);
                if (caseOf(t, current) == next.selected)
                    label = current;
                else if (next.selected == t.defaultCase)
                    label = defaultDiscriminator(t);
                else
                    label = m.labels[0];
            }
            note(std::string("switch to ") + m.name + " label " + std::to_string(label));
            ASSERT_EQ(DDS_RETCODE_OK, setLeaf(dd, name, name != nullptr ? 0 : label, *m.type, next.items[0])) << trail_;
            v.bits = rt::ValueGenerator::discriminatorBits(t, label);
            v.selected = next.selected;
            v.items = next.items;
            return;
        }
        if (pick == 1) {
            refusedUnion(dd, t, v);
            return;
        }
        const rt::Member &m = t.members[(size_t)v.selected];
        const int32_t label = labelOf(t, v.bits);
        bool present = true;
        /* With label 0 a name is the name alone, which picks a label of its own. */
        const char *name = label != 0 && chance(2) ? m.name.c_str() : nullptr;
        changeMember(dd, name, label, *m.type, v.items[0], present, false, depth, m.name);
    }

    void mutateCollection(DDS_DynamicData2 *dd, const rt::Type &t, rt::Value &v, int depth)
    {
        const bool sequence = t.kind == rt::Kind::Sequence;
        const uint32_t pick = below(10);
        if (pick == 0) {
            refusedCollection(dd, t, v);
            return;
        }
        if (sequence && pick == 1 && isScalar(*t.element)) {
            /* An element set past the end: those between come into being with their initial values. */
            uint32_t room = t.bound == 0 ? 8u : t.bound;
            uint32_t length = (uint32_t)v.items.size();
            if (length + 1u >= room)
                return;
            const uint32_t k = length + 1u + below(room - length - 1u < 3u ? room - length - 1u : 3u);
            rt::Value next = values_->make(*t.element);
            note("[" + std::to_string(k) + "] set past the end");
            ASSERT_EQ(DDS_RETCODE_OK, setLeaf(dd, nullptr, (DDS_Long)k + 1, *t.element, next)) << trail_;
            while (v.items.size() < k)
                v.items.push_back(defaultValue(*t.element));
            v.items.push_back(next);
            return;
        }
        uint32_t limit = (uint32_t)v.items.size();
        /* A sequence grows by an element at its end. */
        if (sequence && (t.bound == 0 || limit < t.bound) && limit < 6)
            limit += 1;
        if (limit == 0)
            return;
        const uint32_t k = below(limit);
        const bool grows = k == v.items.size();
        rt::Value element = grows ? defaultValue(*t.element) : v.items[k];
        bool present = !grows;
        changeMember(dd, nullptr, (DDS_Long)k + 1, *t.element, element, present, false, depth,
                     "[" + std::to_string(k) + "]");
        if (grows && present)
            v.items.push_back(element);
        else if (!grows)
            v.items[k] = element;
    }

    /* ---- Requests the plug-ins refuse; nothing changes ---- */

    void refused(DDS_DynamicData2 *dd, const rt::Type &t)
    {
        DDS_DynamicData2MemberInfo mi{};
        const DDS_Long beyond = (DDS_Long)t.members.size() + 1 + (DDS_Long)below(3);
        note("refused: id beyond the members, unknown name, mismatch, no name nor id");
        EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.getMemberInfo(dd, &mi, nullptr, beyond, nullptr)) << trail_;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.getMemberInfo(dd, &mi, "no_such_member", 0, nullptr)) << trail_;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.getMemberInfo(dd, &mi, nullptr, 0, nullptr)) << trail_;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_clear_memberI(dd, beyond, nullptr, nullptr)) << trail_;
        if (t.members.size() > 1)
            EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.getMemberInfo(dd, &mi, t.members[0].name.c_str(), 2, nullptr))
                << trail_;
        const size_t i = below((uint32_t)t.members.size());
        const rt::Type &mt = *t.members[i].type;
        DDS_DynamicData2MemberValue value;
        ASSERT_EQ(DDS_RETCODE_OK, info(dd, &value, nullptr, (DDS_Long)i + 1)) << trail_;
        uint64_t bits = 0x0102030405060708ull;
        char text[2] = {0, 0};
        if (mt.kind == rt::Kind::Primitive || mt.kind == rt::Kind::Enum) {
            /* A value of another size. */
            note("refused: set " + t.members[i].name + " with a value of the wrong size");
            value.value = &bits;
            value.length = value.capacity = leafSize(mt) == 8 ? 4u : 8u;
            EXPECT_EQ(DDS_RETCODE_ERROR, dd->_plugin.setPrimitive(nullptr, dd, &value, "set")) << trail_;
            ASSERT_EQ(DDS_RETCODE_OK, info(dd, &value, nullptr, (DDS_Long)i + 1)) << trail_;
            value.value = &bits;
            value.length = value.capacity = leafSize(mt) + 1u;
            if (value.info.memberExists)
                EXPECT_EQ(DDS_RETCODE_ERROR,
                          dd->_plugin.getPrimitive(nullptr, dd, &value, kindOf(mt), DDS_BOOLEAN_FALSE, "get"))
                    << trail_;
        } else if (mt.kind == rt::Kind::Sequence && mt.bound != 0 && isLeaf(mt)) {
            /* One element more than the bound. */
            note("refused: set " + t.members[i].name + " longer than its bound");
            rt::Value longer;
            longer.items.resize(mt.bound + 1u);
            EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, setLeaf(dd, nullptr, (DDS_Long)i + 1, mt, longer)) << trail_;
        } else if ((mt.kind == rt::Kind::String || mt.kind == rt::Kind::WString) && mt.bound != 0 && chance(2)) {
            /* One character more than the bound. */
            note("refused: set " + t.members[i].name + " longer than its bound");
            rt::Value longer;
            longer.text.assign(mt.bound + 1u, u'k');
            EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, setLeaf(dd, nullptr, (DDS_Long)i + 1, mt, longer)) << trail_;
        } else if (mt.kind == rt::Kind::String && value.info.memberExists) {
            /* A buffer too small for the text and its terminator. */
            note("refused: get " + t.members[i].name + " into a buffer too small");
            value.value = text;
            value.capacity = 0;
            EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET,
                      dd->_plugin.getPrimitive(nullptr, dd, &value, DDS_TK_STRING, DDS_BOOLEAN_FALSE, "get"))
                << trail_;
        }
    }

    void refusedUnion(DDS_DynamicData2 *dd, const rt::Type &t, const rt::Value &v)
    {
        DDS_DynamicData2MemberInfo mi{};
        const uint32_t second = 1;
        note("refused: union index 1, unknown name, name and label of two cases, clear of an unselected case");
        EXPECT_EQ(DDS_RETCODE_ERROR, dd->_plugin.getMemberInfo(dd, &mi, nullptr, 0, &second)) << trail_;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.getMemberInfo(dd, &mi, "no_such_case", 0, nullptr)) << trail_;
        for (size_t i = 0; i < t.members.size(); ++i) {
            /* Label 0 with a name is the name alone. */
            if ((int)i == v.selected || t.members[i].labels.empty() || t.members[i].labels[0] == 0)
                continue;
            const rt::Member &other = t.members[i];
            const rt::Member &mine = t.members[(size_t)v.selected];
            EXPECT_EQ(DDS_RETCODE_NO_DATA,
                      dd->_plugin.getMemberInfo(dd, &mi, mine.name.c_str(), other.labels[0], nullptr))
                << trail_;
            /* A case that is not selected has no value to put back: the selected one stays. */
            EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_memberI(dd, other.labels[0], nullptr, nullptr)) << trail_;
            break;
        }
    }

    void refusedCollection(DDS_DynamicData2 *dd, const rt::Type &t, const rt::Value &v)
    {
        DDS_DynamicData2MemberInfo mi{};
        note("refused: element by name, id 0, index out of range");
        EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.getMemberInfo(dd, &mi, "e", 1, nullptr)) << trail_;
        EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.getMemberInfo(dd, &mi, nullptr, 0, nullptr)) << trail_;
        const uint32_t limit = t.kind == rt::Kind::Array ? elementTotal(t) : t.bound;
        if (limit != 0) {
            EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.getMemberInfo(dd, &mi, nullptr, (DDS_Long)limit + 1, nullptr))
                << trail_;
            EXPECT_EQ(DDS_RETCODE_NO_DATA, DDS_DynamicData2_clear_memberI(dd, (DDS_Long)limit + 1, nullptr, nullptr))
                << trail_;
        }
        if (t.kind == rt::Kind::Sequence && t.bound != 0 &&
            (t.element->kind == rt::Kind::Primitive || t.element->kind == rt::Kind::Enum)) {
            /* An element past the bound: the sequence keeps its length. */
            DDS_DynamicData2MemberValue value;
            memset(&value, 0, sizeof(value));
            value.info.memberId = (DDS_Long)t.bound + 1;
            value.info.memberIndex = t.bound;
            value.info.memberKind = kindOf(*t.element);
            DDS_TCError error = 0;
            value.info.container = DDS_DynamicData2_getLaidOutType(dd);
            value.info.memberType = DDS_TypeCode_content_type(value.info.container, &error);
            uint64_t bits = 0;
            value.value = &bits;
            value.length = value.capacity = leafSize(*t.element);
            EXPECT_EQ(DDS_RETCODE_NO_DATA, dd->_plugin.setPrimitive(nullptr, dd, &value, "set")) << trail_;
        }
        (void)v;
    }

    /* ---- Whole-sample operations ---- */

    void checkpoint(const rt::Type &t, const rt::Value &v, const std::string &where)
    {
        const Encoding &e = kEncodings[checkpoints_++ % 4];
        const bool extended = !e.xcdr2 && data.interpreter.maxSerializedSampleSize > 0xFFFFu;
        std::vector<unsigned char> expected = rt::Encoder(e.xcdr2, e.little, extended).sample(t, v);
        const QELCdrEncapsulationId id = rt::Encoder::encapsulationId(t, e.xcdr2, e.little);
        std::vector<unsigned char> buffer = serialize(sample_, id, QEL_TRUE, 1 << 16);
        ASSERT_FALSE(buffer.empty()) << where;
        ASSERT_EQ(rt::hex(expected), rt::hex(buffer)) << where << "\nas " << id;
        DDS_DynamicData *received = receive(buffer);
        ASSERT_NE(nullptr, received) << where;
        observe(received->_dynamicData2, t, v, where + "\nreceived", 0);
        giveBack(received);
    }

    /* A copy made, observed, and copied back over the sample. */
    void copyThereAndBack(const rt::Type &t, const rt::Value &v)
    {
        DDS_DynamicData2 *dd = sample_->_dynamicData2;
        if (copy_ == nullptr)
            copy_ = make(nullptr);
        note("copy there");
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(copy_, dd)) << trail_;
        observe(copy_, t, v, trail_ + "\ncopy", 0);
        if (chance(2)) {
            /* The copy owns its values: clearing it leaves the sample alone. */
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_all_members(copy_)) << trail_;
            observe(copy_, t, defaultValue(t), trail_ + "\ncleared copy", 0);
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(copy_, dd)) << trail_;
        }
        note("copy back");
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(dd, copy_)) << trail_;
    }

    /* Refused while a member is bound: clearing, copying into the parent, unbinding what is not bound. */
    void refusedWhileBound(const rt::Type &t)
    {
        DDS_DynamicData2 *dd = sample_->_dynamicData2;
        for (size_t i = 0; i < t.members.size(); ++i) {
            const rt::Type &mt = *t.members[i].type;
            if (mt.kind != rt::Kind::Struct && mt.kind != rt::Kind::Union && mt.kind != rt::Kind::Array)
                continue;
            if (t.members[i].optional)
                continue;
            DDS_DynamicData2 *inner = child(0);
            DDS_DynamicData2 *other = child(1);
            note("refused while " + t.members[i].name + " is bound");
            bool temporary = false;
            ASSERT_TRUE(bind(dd, (DDS_Long)i + 1, inner, &temporary)) << trail_;
            EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_clear_all_members(dd)) << trail_;
            if (copy_ != nullptr)
                EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_copy(dd, copy_)) << trail_;
            EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_unbind_complex_member(dd, other)) << trail_;
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, inner)) << trail_;
            EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_DynamicData2_unbind_complex_member(dd, inner)) << trail_;
            return;
        }
    }

    void note(const std::string &what) { trail_ += "\n  " + std::to_string(step_) + ": " + what; }

    DDS_DynamicData *sample_ = nullptr;
    DDS_DynamicData2 *copy_ = nullptr;
    std::vector<DDS_DynamicData2 *> children_;
    std::mt19937 random_;
    rt::ValueGenerator *values_ = nullptr;
    std::string trail_;
    int step_ = 0;
    int checkpoints_ = 0;
};

TEST_P(DynamicData2ApiModel, EveryStepReadsBackAsTheModel)
{
    const uint32_t seed = GetParam();
    rt::Generator generator(seed);
    random_.seed(seed * 104729u + 17u);
    std::mt19937 valueRandom(seed * 7919u + 3u);
    rt::ValueGenerator values(valueRandom);
    values_ = &values;
    DynamicDataCapture capture;
    ModuleLogCapture<&QELXCdrLog_g_masks, QELXCdrLog_setMasks, false> interpreterCapture;
    for (int round = 0; round < 16; ++round) {
        rt::TypePtr type = generator.topLevel();
        DDS_TypeCode *tc = keep(rt::buildTypeCode(*type));
        ASSERT_NE(nullptr, tc);
        rebind(tc);
        ASSERT_NE(nullptr, sample_) << capture.output();
        DDS_DynamicData2 *dd = sample_->_dynamicData2;
        const std::string typeText =
            "seed " + std::to_string(seed) + " round " + std::to_string(round) + "\n" + rt::describe(*type);
        rt::Value model = defaultValue(*type);
        trail_.clear();
        step_ = 0;
        observe(dd, *type, model, typeText + "\ninitial", 0);
        checkpoint(*type, model, typeText + "\ninitial");
        if (HasFailure())
            return;
        for (step_ = 1; step_ <= 50; ++step_) {
            capture.text().clear();
            interpreterCapture.text().clear();
            const uint32_t pick = below(20);
            if (pick == 0) {
                note("clear all");
                ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_all_members(dd)) << typeText << trail_;
                model = defaultValue(*type);
            } else if (pick == 1) {
                copyThereAndBack(*type, model);
            } else if (pick == 2) {
                refusedWhileBound(*type);
            } else {
                mutate(dd, *type, model, 0);
            }
            if (!HasFailure())
                observe(dd, *type, model, typeText + trail_, 0);
            if (!HasFailure() && (step_ % 8 == 0 || pick == 1))
                checkpoint(*type, model, typeText + trail_);
            if (HasFailure()) {
                ADD_FAILURE() << typeText << trail_ << "\n" << capture.output() << interpreterCapture.output();
                return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DynamicData2ApiModel, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

/* ---- What the model found, one small type each ---- */

class DynamicData2ApiModelFound : public DynamicData2ApiModel {};

TEST_F(DynamicData2ApiModelFound, ClearingAnUnselectedCaseLeavesTheSelectedOne)
{
    /* final struct T { U u; }, final union U switch (long) { case 1: string<8> s; case 2: long l; } */
    DDS_TypeCode *u = tcUnion("U", &DDS_g_tc_long);
    DDS_TypeCode_set_extensibility_kind(u, DDS_FINAL_EXTENSIBILITY, nullptr);
    DDS_TypeCode *text = tcString(8);
    tcAddCase(u, "s", text, {1});
    tcDelete(text);
    tcAddCase(u, "l", &DDS_g_tc_long, {2});
    DDS_TypeCode *t = keep(tcStruct("T", DDS_FINAL_EXTENSIBILITY));
    tcAdd(t, "u", u);
    tcDelete(u);
    rebind(t);
    DDS_DynamicData2 *dd = sample_->_dynamicData2;
    DDS_DynamicData2 *body = child(0);
    bool temporary = false;
    ASSERT_TRUE(bind(dd, 1, body, &temporary));
    ASSERT_EQ(DDS_RETCODE_OK, setString(body, "s", 0, "abc"));
    /* l has no value while s is selected: there is nothing to put back. */
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_memberI(body, 2, nullptr, nullptr));
    char back[16] = {0};
    EXPECT_EQ(DDS_RETCODE_OK, getString(body, "s", 0, back, sizeof(back)));
    EXPECT_STREQ("abc", back);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, body));
}

TEST_F(DynamicData2ApiModelFound, ClearingAStructureLeavesWhatFollowsItsOptionalSequence)
{
    /* final struct T { W w; long y; }, final struct W { long a; @optional sequence<E> q; }, final struct E { long x; } */
    DDS_TypeCode *e = tcStruct("E", DDS_FINAL_EXTENSIBILITY);
    tcAdd(e, "x", &DDS_g_tc_long);
    DDS_TypeCode *q = tcSequence(e, QEL_CDR_TYPECODE_UNBOUNDED);
    DDS_TypeCode *w = tcStruct("W", DDS_FINAL_EXTENSIBILITY);
    tcAdd(w, "a", &DDS_g_tc_long);
    tcAdd(w, "q", q, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcDelete(q);
    DDS_TypeCode *t = keep(tcStruct("T", DDS_FINAL_EXTENSIBILITY));
    tcAdd(t, "w", w);
    tcDelete(w);
    tcAdd(t, "y", &DDS_g_tc_long);
    rebind(t);
    DDS_DynamicData2 *dd = sample_->_dynamicData2;
    ASSERT_EQ(DDS_RETCODE_OK, setValue<int32_t>(dd, "y", 0, 77));
    /* One element written in q through bound objects, as a front does. */
    DDS_DynamicData2 *wView = child(0);
    DDS_DynamicData2 *qView = child(1);
    DDS_DynamicData2 *eView = child(2);
    bool temporary = false;
    ASSERT_TRUE(bind(dd, 1, wView, &temporary));
    ASSERT_TRUE(bind(wView, 2, qView, &temporary));
    EXPECT_TRUE(temporary);
    ASSERT_TRUE(bind(qView, 1, eView, &temporary));
    ASSERT_EQ(DDS_RETCODE_OK, setValue<int32_t>(eView, "x", 0, 5));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(qView, eView));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(wView, qView));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, wView));
    /* Finalizing w releases q through its reference, not as a record at the reference. */
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_memberI(dd, 1, nullptr, nullptr));
    int32_t y = 0;
    EXPECT_EQ(DDS_RETCODE_OK, getValue<int32_t>(dd, "y", 0, DDS_TK_LONG, &y));
    EXPECT_EQ(77, y);
    DDS_DynamicData2MemberInfo mi{};
    ASSERT_TRUE(bind(dd, 1, wView, &temporary));
    ASSERT_EQ(DDS_RETCODE_OK, wView->_plugin.getMemberInfo(wView, &mi, "q", 0, nullptr));
    EXPECT_FALSE(mi.memberExists);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, wView));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_all_members(dd));
}

TEST_F(DynamicData2ApiModelFound, ElementsBetweenTheEndAndANewElementStartFromTheirInitialValues)
{
    /* final struct T { sequence<E, 4> q; }, enum E { A = 2, B = 6 } */
    DDS_TypeCode *q = tcSequence(tcEnum("E", {{"A", 2}, {"B", 6}}), 4);
    DDS_TypeCode *t = keep(tcStruct("T", DDS_FINAL_EXTENSIBILITY));
    tcAdd(t, "q", q);
    tcDelete(q);
    rebind(t);
    DDS_DynamicData2 *dd = sample_->_dynamicData2;
    rt::Type es;
    es.kind = rt::Kind::Sequence;
    es.element = std::make_shared<rt::Type>();
    es.element->kind = rt::Kind::Enum;
    rt::Value bs;
    bs.items.resize(3);
    for (rt::Value &e : bs.items)
        e.bits = 6;
    ASSERT_EQ(DDS_RETCODE_OK, setLeaf(dd, "q", 0, es, bs));
    /* Shorter: the buffer stays. */
    ASSERT_EQ(DDS_RETCODE_OK, setLeaf(dd, "q", 0, es, rt::Value()));
    DDS_DynamicData2 *view = child(0);
    bool temporary = false;
    ASSERT_TRUE(bind(dd, 1, view, &temporary));
    ASSERT_EQ(DDS_RETCODE_OK, setValue<int32_t>(view, nullptr, 3, 6));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, view));
    rt::Value expected;
    expected.items.resize(3);
    expected.items[0].bits = 2;
    expected.items[1].bits = 2;
    expected.items[2].bits = 6;
    EXPECT_EQ("", checkLeaf(dd, "q", 0, es, expected));
}

TEST_F(DynamicData2ApiModelFound, ASequenceLongerThanItsBoundIsRefused)
{
    /* final struct T { sequence<long, 3> q; } */
    DDS_TypeCode *q = tcSequence(tcClone(&DDS_g_tc_long), 3);
    DDS_TypeCode *t = keep(tcStruct("T", DDS_FINAL_EXTENSIBILITY));
    tcAdd(t, "q", q);
    tcDelete(q);
    rebind(t);
    DDS_DynamicData2 *dd = sample_->_dynamicData2;
    rt::Type longs;
    longs.kind = rt::Kind::Sequence;
    longs.element = std::make_shared<rt::Type>();
    rt::Value three;
    three.items.resize(3);
    three.items[1].bits = 4;
    ASSERT_EQ(DDS_RETCODE_OK, setLeaf(dd, "q", 0, longs, three));
    rt::Value four;
    four.items.resize(4);
    {
        DynamicDataCapture capture;
        EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, setLeaf(dd, "q", 0, longs, four));
        EXPECT_TRUE(capture.contains(" is out-of-bounds [0, 2].\n")) << capture.output();
    }
    EXPECT_EQ("", checkLeaf(dd, "q", 0, longs, three));
    EXPECT_FALSE(serialize(sample_, QEL_CDR_ENCAPSULATION_ID_CDR2_LE).empty());
}

TEST_F(DynamicData2ApiModelFound, AStringLongerThanItsBoundIsRefused)
{
    /* final struct T { string<3> s; wstring<3> w; } */
    DDS_TypeCode *t = keep(tcStruct("T", DDS_FINAL_EXTENSIBILITY));
    DDS_TypeCode *s = tcString(3);
    tcAdd(t, "s", s);
    tcDelete(s);
    DDS_TypeCode *w = tcString(3, DDS_TK_WSTRING);
    tcAdd(t, "w", w);
    tcDelete(w);
    rebind(t);
    DDS_DynamicData2 *dd = sample_->_dynamicData2;
    for (rt::Kind kind : {rt::Kind::String, rt::Kind::WString}) {
        const char *name = kind == rt::Kind::String ? "s" : "w";
        SCOPED_TRACE(name);
        rt::Type text;
        text.kind = kind;
        text.bound = 3;
        rt::Value three, four;
        three.text = u"abc";
        four.text = u"abcd";
        ASSERT_EQ(DDS_RETCODE_OK, setLeaf(dd, name, 0, text, three));
        {
            DynamicDataCapture capture;
            EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, setLeaf(dd, name, 0, text, four));
            EXPECT_TRUE(capture.contains(" is out-of-bounds [0, 2].\n")) << capture.output();
        }
        EXPECT_EQ("", checkLeaf(dd, name, 0, text, three));
    }
    /* Only the text up to the caller's terminator is stored: a larger buffer holding a short text is taken. */
    char padded[8] = {'x', 'y', 0, 'p', 'q', 'r', 's', 0};
    DDS_DynamicData2MemberValue value;
    ASSERT_EQ(DDS_RETCODE_OK, info(dd, &value, "s", 0));
    value.value = padded;
    value.length = value.capacity = sizeof(padded);
    EXPECT_EQ(DDS_RETCODE_OK, dd->_plugin.setPrimitive(nullptr, dd, &value, "set"));
    EXPECT_FALSE(serialize(sample_, QEL_CDR_ENCAPSULATION_ID_CDR2_LE).empty());
}

/*
 * A copy with a bound object runs member by member after a byte copy of the whole value: a member held through a
 * reference slot (an optional member) must not keep the source's reference, which names a block of the source's
 * memory, in the destination's.
 */
TEST_F(DynamicData2ApiModelFound, CopyOutOfABindingCarriesAnOptionalSequence)
{
    /* final struct T { X x; }, final struct X { short a; @optional sequence<long> q; long z; } */
    DDS_TypeCode *q = tcSequence(tcClone(&DDS_g_tc_long), QEL_CDR_TYPECODE_UNBOUNDED);
    DDS_TypeCode *x = tcStruct("X", DDS_FINAL_EXTENSIBILITY);
    tcAdd(x, "a", &DDS_g_tc_short);
    tcAdd(x, "q", q, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    tcDelete(q);
    tcAdd(x, "z", &DDS_g_tc_long);
    DDS_TypeCode *t = keep(tcStruct("T", DDS_FINAL_EXTENSIBILITY));
    tcAdd(t, "x", x);
    tcDelete(x);
    rebind(t);
    DDS_DynamicData2 *dd = sample_->_dynamicData2;
    DDS_DynamicData2 *xView = child(0);
    bool temporary = false;
    ASSERT_TRUE(bind(dd, 1, xView, &temporary));
    rt::Type longs;
    longs.kind = rt::Kind::Sequence;
    longs.element = std::make_shared<rt::Type>();
    rt::Value three;
    three.items.resize(3);
    three.items[2].bits = 9;
    ASSERT_EQ(DDS_RETCODE_OK, setLeaf(xView, "q", 0, longs, three));
    DDS_DynamicData2 *own = make(nullptr);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(own, xView));
    EXPECT_EQ("", checkLeaf(own, "q", 0, longs, three));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, xView));
    DDS_DynamicData2_delete(own);
    forget(own);
}

/*
 * Each kind of member a value holds through a reference slot, copied out of a binding and back into it: the
 * destination holds values of its own (the source cleared, the copy reads the same), and copies into the binding
 * over and over take no more of the parent's memory than the first.
 */
class DynamicData2ApiModelHeldCopy : public DynamicData2ApiModel {
protected:
    enum Held { kLong, kText, kStructure, kTexts };

    /* E { long x; string<8> s; } */
    DDS_TypeCode *element()
    {
        DDS_TypeCode *e = tcStruct("E", DDS_FINAL_EXTENSIBILITY);
        tcAdd(e, "x", &DDS_g_tc_long);
        DDS_TypeCode *text = tcString(8);
        tcAdd(e, "s", text);
        tcDelete(text);
        return e;
    }

    /* final struct T { X x; }, final struct X { short a; @optional M m; long z; } */
    DDS_TypeCode *outer(Held held)
    {
        DDS_TypeCode *m = held == kLong        ? tcClone(&DDS_g_tc_long)
                          : held == kText      ? tcString(8)
                          : held == kStructure ? element()
                                               : tcSequence(tcString(8), QEL_CDR_TYPECODE_UNBOUNDED);
        DDS_TypeCode *x = tcStruct("X", DDS_FINAL_EXTENSIBILITY);
        tcAdd(x, "a", &DDS_g_tc_short);
        tcAdd(x, "m", m, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
        tcDelete(m);
        tcAdd(x, "z", &DDS_g_tc_long);
        DDS_TypeCode *t = keep(tcStruct("T", DDS_FINAL_EXTENSIBILITY));
        tcAdd(t, "x", x);
        tcDelete(x);
        return t;
    }

    static std::string textOf(DDS_DynamicData2 *dd, const char *name, DDS_Long id)
    {
        char buffer[16] = {0};
        DDS_ReturnCode_t rc = getString(dd, name, id, buffer, sizeof(buffer));
        return rc == DDS_RETCODE_OK ? std::string(buffer) : "<" + std::to_string(rc) + ">";
    }

    static std::string longOf(DDS_DynamicData2 *dd, const char *name, DDS_Long id)
    {
        int32_t v = 0;
        DDS_ReturnCode_t rc = getValue<int32_t>(dd, name, id, DDS_TK_LONG, &v);
        return rc == DDS_RETCODE_OK ? std::to_string(v) : "<" + std::to_string(rc) + ">";
    }

    /* m written with values that tell round apart. */
    void write(DDS_DynamicData2 *x, Held held, int round)
    {
        const std::string text = round == 1 ? "abc" : "wxyz";
        if (held == kLong) {
            ASSERT_EQ(DDS_RETCODE_OK, setValue<int32_t>(x, "m", 0, 40 + round));
        } else if (held == kText) {
            ASSERT_EQ(DDS_RETCODE_OK, setString(x, "m", 0, text.c_str()));
        } else {
            DDS_DynamicData2 *m = child(1);
            bool temporary = false;
            ASSERT_TRUE(bind(x, 2, m, &temporary));
            if (held == kStructure) {
                ASSERT_EQ(DDS_RETCODE_OK, setValue<int32_t>(m, "x", 0, 40 + round));
                ASSERT_EQ(DDS_RETCODE_OK, setString(m, "s", 0, text.c_str()));
            } else {
                for (DDS_Long id = 1; id <= round + 1; ++id)
                    ASSERT_EQ(DDS_RETCODE_OK, setString(m, nullptr, id, (text + std::to_string(id)).c_str()));
            }
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(x, m));
        }
    }

    /* Every value of x in one line. */
    std::string render(DDS_DynamicData2 *x, Held held)
    {
        std::string out = longOf(x, "z", 0) + " ";
        if (held == kLong)
            return out + longOf(x, "m", 0);
        if (held == kText)
            return out + textOf(x, "m", 0);
        DDS_DynamicData2 *m = child(1);
        bool temporary = false;
        if (!bind(x, 2, m, &temporary))
            return out + "<bind>";
        if (held == kStructure) {
            out += longOf(m, "x", 0) + " " + textOf(m, "s", 0);
        } else {
            uint32_t count = 0;
            m->_plugin.getMemberCount(m, &count);
            for (DDS_Long id = 1; id <= (DDS_Long)count; ++id)
                out += textOf(m, nullptr, id) + ",";
        }
        if (DDS_DynamicData2_unbind_complex_member(x, m) != DDS_RETCODE_OK)
            out += "<unbind>";
        return out;
    }
};

TEST_F(DynamicData2ApiModelHeldCopy, CopiesThroughABindingOwnTheirHeldMembers)
{
    for (Held held : {kLong, kText, kStructure, kTexts}) {
        SCOPED_TRACE("held kind " + std::to_string((int)held));
        rebind(outer(held));
        DDS_DynamicData2 *dd = sample_->_dynamicData2;
        DDS_DynamicData2 *x = child(0);
        bool temporary = false;
        ASSERT_TRUE(bind(dd, 1, x, &temporary));
        ASSERT_EQ(DDS_RETCODE_OK, setValue<int32_t>(x, "z", 0, 77));
        write(x, held, 1);
        const std::string first = render(x, held);
        DDS_DynamicData2 *own = make(nullptr);
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(own, x));
        EXPECT_EQ(first, render(own, held));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, x));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_clear_all_members(dd));
        EXPECT_EQ(first, render(own, held)) << "the copy shares the source's members";

        write(own, held, 2);
        const std::string second = render(own, held);
        ASSERT_TRUE(bind(dd, 1, x, &temporary));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(x, own));
        const int32_t size = REDAInlineMemory_getTotalSize(dd->_memoryManager);
        for (int k = 0; k < 40; ++k)
            ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_copy(x, own));
        EXPECT_EQ(size, REDAInlineMemory_getTotalSize(dd->_memoryManager)) << "copies leave blocks behind";
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, x));
        DDS_DynamicData2_delete(own);
        forget(own);
        ASSERT_TRUE(bind(dd, 1, x, &temporary));
        EXPECT_EQ(second, render(x, held));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DynamicData2_unbind_complex_member(dd, x));
        EXPECT_FALSE(serialize(sample_, QEL_CDR_ENCAPSULATION_ID_CDR2_LE).empty());
        if (HasFailure())
            return;
    }
}

} // namespace apimodel
} // namespace
