#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "RandomTypes.h"
#include "typeobject/TypeObjectAssignability.h"
#include "typeobject/TypeObjectFromTypeCode.h"

/*
 * Assignability of a random type against a copy changed by one edit whose
 * effect the matching rules fix: a trailing member added to an appendable
 * structure, a mutable member added, removed, moved or given another id, a
 * member renamed, made optional or key, a bound raised or lowered, a
 * primitive widened or narrowed, the extensibility changed, an enumerator
 * added, renamed or given another value, a union case added or renamed, a
 * discriminator type changed. Each edit is made at the top level or in a
 * nested structure, reached directly, through sequence and array elements,
 * through a union case or through an alias, at times inside a key. The
 * expected answer comes from the edit and the options alone (the tables in
 * leafVerdict, lifted through the nesting by expected), for the edited type
 * as reader and as writer; at the top level the same answer must hold when
 * either type declares its members over a chain of base structures.
 * Beside it: every type is assignable from itself and from its round trip
 * through a TypeCode, under every option, also past the shortcut for
 * identical type ids.
 */

namespace {

namespace rt = randomtypes;

struct Settings {
    bool names;     /* ignore member names */
    bool sequences; /* ignore sequence bounds */
    bool strings;   /* ignore string bounds */
    bool widening;  /* prevent type widening */
    bool delimited; /* appendable types count as delimited */
    bool literals;  /* ignore enumerator names */
};

const int kSettingCount = 64;

Settings settingsOf(int bits)
{
    return Settings{(bits & 1) != 0, (bits & 2) != 0,  (bits & 4) != 0,
                    (bits & 8) != 0, (bits & 16) != 0, (bits & 32) != 0};
}

QELCdrTypeObjectAssignabilityProperty propertyOf(const Settings &s)
{
    QELCdrTypeObjectAssignabilityProperty p = {s.names, s.literals, s.sequences, s.strings, s.widening, s.delimited};
    return p;
}

std::string describeSettings(const Settings &s)
{
    return std::string("ignore_member_names=") + (s.names ? "1" : "0") +
           " ignore_sequence_bounds=" + (s.sequences ? "1" : "0") + " ignore_string_bounds=" + (s.strings ? "1" : "0") +
           " prevent_type_widening=" + (s.widening ? "1" : "0") + " appendable_delimited=" + (s.delimited ? "1" : "0") +
           " ignore_enum_literal_names=" + (s.literals ? "1" : "0");
}

rt::TypePtr deepCopy(const rt::TypePtr &t)
{
    if (!t)
        return t;
    rt::TypePtr c = std::make_shared<rt::Type>(*t);
    c->element = deepCopy(t->element);
    for (rt::Member &m : c->members)
        m.type = deepCopy(m.type);
    return c;
}

/* Data of this type carries its own length when read by a type of another shape. */
bool delimited(const rt::Type &t, const Settings &s)
{
    switch (t.kind) {
    case rt::Kind::Sequence:
    case rt::Kind::Array:
        return delimited(*t.element, s);
    case rt::Kind::Struct:
    case rt::Kind::Union:
        return t.extensibility == 2 || (t.extensibility == 1 && s.delimited);
    default:
        return true;
    }
}

/* A reader of this type takes a writer's differing type by assignability, not only by equality. */
bool readsByAssignability(const rt::Type &t, bool enumFinal)
{
    switch (t.kind) {
    case rt::Kind::Sequence:
    case rt::Kind::String:
    case rt::Kind::WString:
        return true;
    case rt::Kind::Enum:
        return !enumFinal;
    case rt::Kind::Struct:
    case rt::Kind::Union:
        return t.extensibility == 2;
    default:
        return false;
    }
}

/* Direction 0: the edited type reads the original; direction 1: the original reads the edited type. */
struct Verdict {
    bool assign[2];
    bool equal[2];
};

Verdict both(bool assign, bool equal = false)
{
    return Verdict{{assign, assign}, {equal, equal}};
}

enum class Edit {
    AppendMember,
    RemoveMutableMember,
    ReorderMutable,
    Rename,
    ChangeId,
    Extensibility,
    MakeOptional,
    MakeKey,
    Bound,
    Primitive,
    Enumerator,
    UnionCase,
    Discriminator,
    RenameCase,
    RenameEnumerator,
    RevalueEnumerator,
};
const int kEditCount = 16;

const char *editName(Edit e)
{
    static const char *names[] = {
        "append member",        "remove mutable member", "reorder mutable members", "rename member",
        "change member id",     "change extensibility",  "make optional",           "make key",
        "change bound",         "change primitive",      "add enumerator",          "add union case",
        "change discriminator", "rename union case",     "rename enumerator",       "revalue enumerator"};
    return names[(int)e];
}

/* One hop from a structure to the structure an edit is made in: a member, then element types or a union case. */
struct Hop {
    size_t member;
    int elements;
    bool alias;    /* the member's type named through an alias, in both types */
    int unionCase; /* the member is a union, the structure one of its cases; -1 otherwise */
};

bool hasKeys(const rt::Type &s)
{
    for (const rt::Member &m : s.members)
        if (m.key)
            return true;
    return false;
}

struct Change {
    Edit edit;
    std::vector<Hop> path;
    size_t member = 0;          /* the member edited, in the original's order */
    bool addedOptional = false; /* added or removed member */
    bool issue = false;         /* an added member a reader may misread after the writer's last one */
    bool keyContext = false;    /* the edited structure lies in a key: without keys of its own, all its members are */
    bool memberAlias = false;   /* the edited member's type named through an alias, in both types */
};

bool editsMemberType(Edit e)
{
    return e == Edit::Bound || e == Edit::Primitive || e == Edit::Enumerator || e == Edit::UnionCase ||
           e == Edit::Discriminator || e == Edit::RenameCase || e == Edit::RenameEnumerator ||
           e == Edit::RevalueEnumerator;
}

bool smallKind(DDS_TCKind k)
{
    return k == DDS_TK_BOOLEAN || k == DDS_TK_OCTET || k == DDS_TK_SHORT || k == DDS_TK_USHORT || k == DDS_TK_CHAR;
}

/* The writer's last member, nested structures entered, may leave bytes an added union member misreads. */
bool lastMemberMayBeMisread(const rt::Type &s)
{
    const rt::Type *t = &s;
    while (t->kind == rt::Kind::Struct) {
        if (t->members.empty())
            return false;
        t = t->members.back().type.get();
    }
    switch (t->kind) {
    case rt::Kind::String:
    case rt::Kind::WString:
    case rt::Kind::Union:
        return true;
    case rt::Kind::Primitive:
        return smallKind(t->primitive);
    default:
        return false;
    }
}

/* The reader's first added member, nested structures entered, is a union on a small discriminator. */
bool firstMemberMayMisread(const rt::Type &added)
{
    const rt::Type *t = &added;
    while (t->kind == rt::Kind::Struct && !t->members.empty())
        t = t->members.front().type.get();
    return t->kind == rt::Kind::Union && smallKind(t->primitive);
}

uint32_t boundOf(const rt::Type &t)
{
    return t.bound == 0 ? QEL_CDR_TYPECODE_UNBOUNDED : t.bound;
}

/*
 * A verdict on two types as a sequence or array element, or as a member of a final or appendable structure, sees
 * them: a reader of another shape takes them by assignability only where the data is delimited or the reader
 * reads by assignability anyway; otherwise they must be equal.
 */
Verdict strongly(const Verdict &inner, const rt::Type &a, const rt::Type &b, const Settings &s, bool enumFinal)
{
    Verdict v = inner;
    for (int d = 0; d < 2; ++d) {
        const rt::Type &reader = d == 0 ? b : a;
        const rt::Type &writer = d == 0 ? a : b;
        v.assign[d] =
            readsByAssignability(reader, enumFinal) || delimited(writer, s) ? inner.assign[d] : inner.equal[d];
    }
    return v;
}

/* The effect of the edit on the structure it was made in (a is the original, b the edited one). */
Verdict leafVerdict(const Change &c, const rt::Type &a, const rt::Type &b, const Settings &s, bool enumFinal)
{
    const int ext = a.extensibility;
    switch (c.edit) {
    case Edit::AppendMember: {
        if (ext == 0 || (c.keyContext && !hasKeys(a)))
            return both(false);
        bool widened = !(s.widening && !c.addedOptional);
        Verdict v = both(true);
        v.assign[0] = widened && !(ext == 1 && c.issue);
        return v;
    }
    case Edit::RemoveMutableMember: {
        if (c.keyContext && !hasKeys(a))
            return both(false);
        Verdict v = both(true);
        v.assign[1] = !(s.widening && !c.addedOptional);
        return v;
    }
    case Edit::ReorderMutable:
        return both(true);
    case Edit::Rename:
        return both(s.names);
    case Edit::ChangeId:
    case Edit::Extensibility:
    case Edit::MakeKey:
        return both(false);
    case Edit::MakeOptional:
        return both(ext == 2);
    default:
        break;
    }
    /* A member's type changed: the structure reads it as that member's type does. */
    const rt::Type &ta = *a.members[c.member].type;
    const rt::Type &tb = *b.members[c.member].type;
    Verdict t = both(false);
    switch (c.edit) {
    case Edit::Bound: {
        bool ignored = ta.kind == rt::Kind::Sequence ? s.sequences : s.strings;
        t.assign[0] = t.equal[0] = ignored || boundOf(tb) >= boundOf(ta);
        t.assign[1] = t.equal[1] = ignored || boundOf(ta) >= boundOf(tb);
        break;
    }
    case Edit::Enumerator:
        t = both(!enumFinal);
        break;
    case Edit::RenameEnumerator:
        t = both(!enumFinal && s.literals);
        break;
    case Edit::UnionCase:
        t = both(ta.extensibility != 0);
        break;
    case Edit::RenameCase:
        t = both(s.names);
        break;
    default: /* primitive, discriminator */
        break;
    }
    return ext != 2 ? strongly(t, ta, tb, s, enumFinal) : t;
}

Verdict expected(const Change &c, const rt::Type &a, const rt::Type &b, const Settings &s, bool enumFinal,
                 size_t hop = 0)
{
    if (hop == c.path.size())
        return leafVerdict(c, a, b, s, enumFinal);
    const Hop &h = c.path[hop];
    std::vector<const rt::Type *> as = {a.members[h.member].type.get()}, bs = {b.members[h.member].type.get()};
    for (int i = 0; i < h.elements; ++i) {
        as.push_back(as.back()->element.get());
        bs.push_back(bs.back()->element.get());
    }
    if (h.unionCase >= 0) {
        /* A union reads each case plainly; its labelled cases and discriminator are unchanged. */
        const rt::Type &ua = *as[0], &ub = *bs[0];
        Verdict v = expected(c, *ua.members[(size_t)h.unionCase].type, *ub.members[(size_t)h.unionCase].type, s,
                             enumFinal, hop + 1);
        return a.extensibility != 2 ? strongly(v, ua, ub, s, enumFinal) : v;
    }
    Verdict v = expected(c, *as.back(), *bs.back(), s, enumFinal, hop + 1);
    for (int i = h.elements; i > 0; --i)
        v = strongly(v, *as[(size_t)i], *bs[(size_t)i], s, enumFinal);
    /* A mutable structure reads its members plainly, the others strongly. */
    if (a.extensibility != 2)
        v = strongly(v, *as[0], *bs[0], s, enumFinal);
    return v;
}

/* ---- Making the edits ---- */

class Editor {
public:
    explicit Editor(uint32_t seed) : random_(seed) {}

    uint32_t below(uint32_t n) { return n == 0 ? 0 : (uint32_t)(random_() % n); }

    /* An edit of a copy of a (a may first get a structure member made a key on the way down); false when the
     * drawn edit does not apply to the drawn place. */
    bool make(const rt::TypePtr &a, rt::TypePtr *b, Change *c)
    {
        c->path.clear();
        c->keyContext = false;
        rt::Type *site = a.get();
        /* Walk down to a nested structure now and then, at times through a structure member made a key. */
        while (below(2) == 0) {
            std::vector<Hop> hops;
            for (size_t i = 0; i < site->members.size(); ++i) {
                const rt::Type *t = site->members[i].type.get();
                int elements = 0;
                while (t->kind == rt::Kind::Sequence || t->kind == rt::Kind::Array) {
                    t = t->element.get();
                    ++elements;
                }
                if (t->kind == rt::Kind::Struct)
                    hops.push_back(Hop{i, elements, below(3) == 0, -1});
                if (t->kind == rt::Kind::Union && elements == 0) {
                    for (size_t k = 0; k < t->members.size(); ++k)
                        if (t->members[k].type->kind == rt::Kind::Struct)
                            hops.push_back(Hop{i, 0, below(3) == 0, (int)k});
                }
            }
            if (hops.empty())
                break;
            Hop h = hops[below((uint32_t)hops.size())];
            c->path.push_back(h);
            rt::Member &m = site->members[h.member];
            if (h.elements == 0 && h.unionCase < 0 && !m.optional && below(2) == 0)
                m.key = true;
            /* Union cases are compared outside any key. */
            c->keyContext = h.unionCase < 0 && ((c->keyContext && !hasKeys(*site)) || m.key);
            site = follow(site, h);
        }
        *b = deepCopy(a);
        site = b->get();
        for (const Hop &h : c->path)
            site = follow(site, h);
        c->edit = (Edit)below(kEditCount);
        c->memberAlias = editsMemberType(c->edit) && below(3) == 0;
        return apply(site, c);
    }

private:
    static rt::Type *follow(rt::Type *s, const Hop &h)
    {
        rt::Type *t = s->members[h.member].type.get();
        for (int i = 0; i < h.elements; ++i)
            t = t->element.get();
        return h.unionCase >= 0 ? t->members[(size_t)h.unionCase].type.get() : t;
    }

    std::string fresh(const char *prefix) { return std::string(prefix) + std::to_string(++names_); }

    int32_t freshId(const rt::Type &s)
    {
        int32_t top = 0;
        for (const rt::Member &m : s.members)
            top = std::max(top, m.id);
        return top + 1 + (int32_t)below(3);
    }

    /* Members of s that pass the test. */
    std::vector<size_t> pick(const rt::Type &s, const std::function<bool(const rt::Member &)> &test)
    {
        std::vector<size_t> r;
        for (size_t i = 0; i < s.members.size(); ++i)
            if (test(s.members[i]))
                r.push_back(i);
        return r;
    }

    rt::TypePtr addedType()
    {
        rt::TypePtr t = std::make_shared<rt::Type>();
        switch (below(4)) {
        case 0: {
            static const DDS_TCKind kinds[] = {DDS_TK_LONG, DDS_TK_SHORT, DDS_TK_OCTET, DDS_TK_DOUBLE, DDS_TK_CHAR};
            t->primitive = kinds[below(5)];
            break;
        }
        case 1:
            t->kind = rt::Kind::String;
            t->bound = below(6);
            break;
        default: {
            static const DDS_TCKind kinds[] = {DDS_TK_LONG,    DDS_TK_SHORT, DDS_TK_OCTET,
                                               DDS_TK_BOOLEAN, DDS_TK_CHAR,  DDS_TK_USHORT};
            t->kind = rt::Kind::Union;
            t->name = fresh("Added");
            t->extensibility = (int)below(3);
            t->primitive = kinds[below(6)];
            rt::Member m;
            m.name = "only";
            m.type = std::make_shared<rt::Type>();
            m.id = 1;
            m.labels.push_back(t->primitive == DDS_TK_CHAR ? 'A' : 1);
            t->members.push_back(m);
            break;
        }
        case 3: {
            /* A structure that starts with another added type, and may go on with a long. */
            t->kind = rt::Kind::Struct;
            t->name = fresh("Added");
            t->extensibility = (int)below(3);
            for (uint32_t i = 0, n = 1 + below(2); i < n; ++i) {
                rt::Member m;
                m.name = "f" + std::to_string(i);
                m.type = i == 0 ? addedType() : std::make_shared<rt::Type>();
                m.id = (int32_t)i;
                t->members.push_back(m);
            }
            break;
        }
        }
        return t;
    }

    bool apply(rt::Type *s, Change *c)
    {
        std::vector<size_t> candidates;
        auto choose = [&](const std::function<bool(const rt::Member &)> &test) {
            candidates = pick(*s, test);
            if (candidates.empty())
                return false;
            c->member = candidates[below((uint32_t)candidates.size())];
            return true;
        };
        auto typeIs = [](rt::Kind k) { return [k](const rt::Member &m) { return m.type->kind == k; }; };
        switch (c->edit) {
        case Edit::AppendMember: {
            if (s->extensibility == 0 && below(2) == 0)
                return false; /* final structures refuse every count: drawn less often */
            rt::Member m;
            m.name = fresh("added");
            m.type = addedType();
            m.id = s->extensibility == 2 ? freshId(*s) : (int32_t)s->members.size();
            m.optional = below(2) == 0;
            c->addedOptional = m.optional;
            c->issue = firstMemberMayMisread(*m.type) && lastMemberMayBeMisread(*s);
            if (s->extensibility == 2 && !s->members.empty()) {
                /* Mutable members match by id wherever they stand. */
                size_t at = below((uint32_t)s->members.size() + 1);
                s->members.insert(s->members.begin() + (long)at, m);
            } else {
                s->members.push_back(m);
            }
            return true;
        }
        case Edit::RemoveMutableMember:
            if (s->extensibility != 2 || s->members.size() < 2 || !choose([](const rt::Member &m) { return !m.key; }))
                return false;
            c->addedOptional = s->members[c->member].optional;
            s->members.erase(s->members.begin() + (long)c->member);
            return true;
        case Edit::ReorderMutable: {
            if (s->extensibility != 2 || s->members.size() < 2)
                return false;
            size_t i = below((uint32_t)s->members.size());
            size_t j = (i + 1 + below((uint32_t)s->members.size() - 1)) % s->members.size();
            std::swap(s->members[i], s->members[j]);
            return true;
        }
        case Edit::Rename:
            if (!choose([](const rt::Member &) { return true; }))
                return false;
            s->members[c->member].name = fresh("renamed");
            return true;
        case Edit::ChangeId:
            if (s->extensibility != 2 || !choose([](const rt::Member &) { return true; }))
                return false;
            s->members[c->member].id = freshId(*s);
            return true;
        case Edit::Extensibility:
            s->extensibility = (s->extensibility + 1 + (int)below(2)) % 3;
            for (size_t i = 0; i < s->members.size(); ++i)
                s->members[i].id = s->extensibility == 2 ? s->members[i].id : (int32_t)i;
            return true;
        case Edit::MakeOptional:
            if (!choose([](const rt::Member &m) { return !m.key && !m.optional; }))
                return false;
            s->members[c->member].optional = true;
            return true;
        case Edit::MakeKey:
            if (!choose([](const rt::Member &m) {
                    rt::Kind k = m.type->kind;
                    return !m.key && !m.optional &&
                           (k == rt::Kind::Primitive || k == rt::Kind::Enum || k == rt::Kind::String);
                }))
                return false;
            s->members[c->member].key = true;
            return true;
        case Edit::Bound: {
            if (!choose([](const rt::Member &m) {
                    rt::Kind k = m.type->kind;
                    return k == rt::Kind::String || k == rt::Kind::WString || k == rt::Kind::Sequence;
                }))
                return false;
            rt::Type &t = *s->members[c->member].type;
            uint32_t bound = below(8);
            if (bound == t.bound)
                bound = bound == 0 ? 3 : 0;
            t.bound = bound;
            return true;
        }
        case Edit::Primitive: {
            if (!choose(typeIs(rt::Kind::Primitive)))
                return false;
            static const DDS_TCKind kinds[] = {DDS_TK_SHORT,    DDS_TK_USHORT,    DDS_TK_LONG,  DDS_TK_ULONG,
                                               DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_FLOAT, DDS_TK_DOUBLE,
                                               DDS_TK_BOOLEAN,  DDS_TK_CHAR,      DDS_TK_OCTET};
            rt::Type &t = *s->members[c->member].type;
            DDS_TCKind kind = t.primitive;
            while (kind == t.primitive)
                kind = kinds[below(11)];
            t.primitive = kind;
            return true;
        }
        case Edit::Enumerator: {
            if (!choose(typeIs(rt::Kind::Enum)))
                return false;
            rt::Type &t = *s->members[c->member].type;
            int32_t top = 0;
            for (auto &e : t.enumerators)
                top = std::max(top, e.second);
            t.enumerators.push_back({t.name + "_added", top + 1 + (int32_t)below(3)});
            return true;
        }
        case Edit::UnionCase:
            return addCase(s, c);
        case Edit::RenameCase: {
            if (!choose(typeIs(rt::Kind::Union)))
                return false;
            rt::Type &u = *s->members[c->member].type;
            u.members[below((uint32_t)u.members.size())].name = fresh("case");
            return true;
        }
        case Edit::RenameEnumerator:
        case Edit::RevalueEnumerator: {
            if (!choose(typeIs(rt::Kind::Enum)))
                return false;
            rt::Type &t = *s->members[c->member].type;
            auto &e = t.enumerators[below((uint32_t)t.enumerators.size())];
            if (c->edit == Edit::RenameEnumerator) {
                e.first = t.name + "_" + fresh("renamed");
                return true;
            }
            int32_t top = 0;
            for (auto &x : t.enumerators)
                top = std::max(top, x.second);
            e.second = top + 1 + (int32_t)below(3);
            return true;
        }
        case Edit::Discriminator: {
            if (!choose([](const rt::Member &m) {
                    DDS_TCKind k = m.type->primitive;
                    return m.type->kind == rt::Kind::Union &&
                           (k == DDS_TK_LONG || k == DDS_TK_SHORT || k == DDS_TK_USHORT || k == DDS_TK_ULONG ||
                            k == DDS_TK_OCTET);
                }))
                return false;
            /* The labels drawn for these kinds lie within a short's and a long's range. */
            rt::Type &t = *s->members[c->member].type;
            t.primitive = t.primitive != DDS_TK_LONG ? DDS_TK_LONG : DDS_TK_SHORT;
            return true;
        }
        }
        return false;
    }

    /* A case with a label no case takes, of the default case's type so that either default may stand for it. */
    bool addCase(rt::Type *s, Change *c)
    {
        std::vector<size_t> unions = pick(*s, [](const rt::Member &m) {
            DDS_TCKind k = m.type->primitive;
            return m.type->kind == rt::Kind::Union && k != DDS_TK_ENUM && k != DDS_TK_BOOLEAN;
        });
        if (unions.empty())
            return false;
        c->member = unions[below((uint32_t)unions.size())];
        rt::Type &u = *s->members[c->member].type;
        int32_t base = u.primitive == DDS_TK_CHAR ? 'A' : 0;
        std::vector<int32_t> free;
        for (int32_t v = base; v < base + 60; ++v) {
            bool used = false;
            for (const rt::Member &m : u.members)
                used = used || std::find(m.labels.begin(), m.labels.end(), v) != m.labels.end();
            if (!used)
                free.push_back(v);
        }
        rt::Member m;
        m.name = fresh("case");
        m.type = u.defaultCase >= 0 ? deepCopy(u.members[(size_t)u.defaultCase].type) : std::make_shared<rt::Type>();
        m.labels.push_back(free[below((uint32_t)free.size())]);
        m.id = (int32_t)u.members.size() + 1;
        u.members.push_back(m);
        return true;
    }

    std::mt19937 random_;
    int names_ = 0;
};

/* The member's type, in a TypeCode built from a description, replaced by an alias of it. */
DDS_TypeCode *aliasMember(DDS_TypeCode *structure, size_t member, const std::string &name)
{
    DDS_TypeCode_Member *m = &structure->members[member];
    m->type = tcAlias(name.c_str(), m->type);
    return m->type->contentType;
}

DDS_TypeCode *withAliases(DDS_TypeCode *top, const Change &c)
{
    DDS_TypeCode *t = top;
    for (size_t i = 0; i < c.path.size(); ++i) {
        const Hop &h = c.path[i];
        t = h.alias ? aliasMember(t, h.member, "Hop" + std::to_string(i)) : t->members[h.member].type;
        for (int e = 0; e < h.elements; ++e)
            t = t->contentType;
        if (h.unionCase >= 0)
            t = t->members[h.unionCase].type;
    }
    if (c.memberAlias)
        aliasMember(t, c.member, "Edited");
    return top;
}

/*
 * The structure's members spread over a chain of value types, base first, in their order; middle layers may hold
 * none, the last holds at least one. Where a member is declared does not change what reads it.
 */
DDS_TypeCode *layered(const DDS_TypeCode *flat, uint32_t layers, std::mt19937 &random)
{
    DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(flat, nullptr);
    std::vector<uint32_t> ends; /* the member count up to each layer */
    for (uint32_t i = 0; i + 1 < layers; ++i)
        ends.push_back((uint32_t)(random() % flat->memberCount));
    std::sort(ends.begin(), ends.end());
    ends.push_back(flat->memberCount);
    DDS_TypeCode *base = nullptr;
    uint32_t next = 0;
    for (uint32_t layer = 0; layer < layers; ++layer) {
        std::string name =
            layer + 1 == layers ? std::string(flat->name) : flat->name + std::string("_L") + std::to_string(layer);
        DDS_TypeCode *tc = tcStruct(name.c_str(), extensibility, false, DDS_TK_VALUE);
        if (base != nullptr)
            tc->contentType = base;
        for (; next < ends[layer]; ++next) {
            const DDS_TypeCode_Member &m = flat->members[next];
            tcAdd(tc, m.name, m.type, m.id, m.flags);
        }
        base = tc;
    }
    return base;
}

std::string aliasNote(const Change &c)
{
    std::string s;
    for (size_t i = 0; i < c.path.size(); ++i)
        if (c.path[i].alias)
            s += " alias Hop" + std::to_string(i) + " at member " + std::to_string(c.path[i].member);
    for (size_t i = 0; i < c.path.size(); ++i)
        if (c.path[i].unionCase >= 0)
            s += " hop " + std::to_string(i) + " through case " + std::to_string(c.path[i].unionCase);
    return c.memberAlias ? s + " alias Edited at member " + std::to_string(c.member) : s;
}

/* ---- The code under test ---- */

struct Built {
    DDS_TypeCode *typeCode = nullptr;
    QELCdrTypeObject *object = nullptr;
    QELCdrTypeObjectTypeLibraryElement *element = nullptr;

    Built() = default;
    Built(const Built &) = delete;
    Built &operator=(const Built &) = delete;
    ~Built()
    {
        if (object != nullptr) {
            QELCdrTypeObject_finalize(object, QEL_TRUE);
            QELOsapiHeap_freeStructure(object);
        }
        tcDelete(typeCode);
    }

    bool fromTypeCode(DDS_TypeCode *tc)
    {
        typeCode = tc;
        object = tc != nullptr ? QELCdrTypeObject_createFromTypeCode(nullptr, tc) : nullptr;
        QELCdrTypeObjectTypeId resolved;
        return object != nullptr &&
               QELCdrTypeObject_find_type_resolving_alias(object, &object->the_type, &resolved, &element) &&
               element != nullptr;
    }
};

bool assignable(const Built &reader, const Built &writer, const Settings &s)
{
    QELCdrTypeObjectAssignabilityProperty p = propertyOf(s);
    return QELCdrTypeObject_is_assignable(reader.object, writer.object, &p) != 0;
}

/* The structure rules themselves, past the shortcut for identical type ids. */
bool elementsAssignable(const Built &reader, const Built &writer, const Settings &s)
{
    QELCdrTypeObjectAssignabilityProperty p = propertyOf(s);
    return QELCdrTypeObjectTypeLibraryElement_is_assignable(reader.object, reader.element, writer.object,
                                                            writer.element, QEL_FALSE, &p) != 0;
}

class TypeObjectAssignabilityProperty : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        rt::Type e;
        e.kind = rt::Kind::Enum;
        e.name = "Probe";
        e.enumerators.push_back({"Probe_0", 0});
        DDS_TypeCode *tc = rt::buildTypeCode(e);
        enumFinal_ = DDS_TypeCode_extensibility_kind(tc, nullptr) == DDS_FINAL_EXTENSIBILITY;
        tcDelete(tc);
    }
    void TearDown() override { DDS_TypeCodeFactory_finalize_instance(); }

    bool enumFinal_ = false;
};

TEST_P(TypeObjectAssignabilityProperty, EveryTypeReadsItselfAndItsRoundTrip)
{
    const uint32_t seed = GetParam();
    rt::Generator generator(seed);
    for (int round = 0; round < 30; ++round) {
        rt::TypePtr type = generator.topLevel();
        const std::string where =
            "seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " + rt::describe(*type);
        Built original, again, back;
        ASSERT_TRUE(original.fromTypeCode(rt::buildTypeCode(*type))) << where;
        ASSERT_TRUE(again.fromTypeCode(rt::buildTypeCode(*type))) << where;
        ASSERT_TRUE(back.fromTypeCode(DDS_TypeObject_convert_to_typecode(original.object))) << where;
        for (int bits = 0; bits < kSettingCount; ++bits) {
            Settings s = settingsOf(bits);
            const std::string with = where + "\n" + describeSettings(s);
            EXPECT_TRUE(assignable(original, original, s)) << with;
            EXPECT_TRUE(assignable(original, back, s)) << with;
            EXPECT_TRUE(assignable(back, original, s)) << with;
            EXPECT_TRUE(elementsAssignable(original, original, s)) << with;
            EXPECT_TRUE(elementsAssignable(original, again, s)) << with;
            EXPECT_TRUE(elementsAssignable(back, original, s)) << with;
            EXPECT_TRUE(elementsAssignable(original, back, s)) << with;
            if (HasFailure())
                return;
        }
    }
}

TEST_P(TypeObjectAssignabilityProperty, OneEditDecidesBothDirections)
{
    const uint32_t seed = GetParam();
    rt::Generator generator(seed);
    Editor editor(seed * 7919u + 1u);
    int checked[kEditCount] = {0};
    for (int round = 0; round < 180; ++round) {
        rt::TypePtr a = generator.topLevel();
        rt::TypePtr b;
        Change change;
        if (!editor.make(a, &b, &change))
            continue;
        std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " +
                            editName(change.edit) + " at depth " + std::to_string(change.path.size()) +
                            (change.keyContext ? " in a key" : "") + aliasNote(change) +
                            "\noriginal: " + rt::describe(*a) + "\nedited:   " + rt::describe(*b);
        Built original, edited;
        ASSERT_TRUE(original.fromTypeCode(withAliases(rt::buildTypeCode(*a), change))) << where;
        ASSERT_TRUE(edited.fromTypeCode(withAliases(rt::buildTypeCode(*b), change))) << where;
        ++checked[(int)change.edit];
        for (int bits = 0; bits < kSettingCount; ++bits) {
            Settings s = settingsOf(bits);
            Verdict v = expected(change, *a, *b, s, enumFinal_);
            const std::string with = where + "\n" + describeSettings(s);
            EXPECT_EQ(v.assign[0], assignable(edited, original, s)) << "edited reads original; " << with;
            EXPECT_EQ(v.assign[1], assignable(original, edited, s)) << "original reads edited; " << with;
            if (HasFailure())
                return;
        }
        if (!change.path.empty() || b->members.empty())
            continue;
        /* The same verdicts with the members of either type declared over a chain of bases. */
        std::mt19937 &random = generator.engine();
        Built originalLayers, editedLayers;
        uint32_t aLayers = 1 + random() % 12, bLayers = 1 + random() % 12;
        ASSERT_TRUE(originalLayers.fromTypeCode(layered(original.typeCode, aLayers, random))) << where;
        ASSERT_TRUE(editedLayers.fromTypeCode(layered(edited.typeCode, bLayers, random))) << where;
        where += "\nlayers: original " + std::to_string(aLayers) + ", edited " + std::to_string(bLayers);
        for (int k = 0; k < 6; ++k) {
            Settings s = settingsOf((int)(random() % kSettingCount));
            Verdict v = expected(change, *a, *b, s, enumFinal_);
            const std::string with = where + "\n" + describeSettings(s);
            EXPECT_EQ(v.assign[0], assignable(editedLayers, original, s)) << "layered edited reads original; " << with;
            EXPECT_EQ(v.assign[0], assignable(edited, originalLayers, s)) << "edited reads layered original; " << with;
            EXPECT_EQ(v.assign[0], assignable(editedLayers, originalLayers, s)) << "layered both; " << with;
            EXPECT_EQ(v.assign[1], assignable(originalLayers, edited, s)) << "layered original reads edited; " << with;
            EXPECT_EQ(v.assign[1], assignable(original, editedLayers, s)) << "original reads layered edited; " << with;
            EXPECT_TRUE(assignable(originalLayers, original, s)) << "layered original reads original; " << with;
            EXPECT_TRUE(assignable(original, originalLayers, s)) << "original reads layered original; " << with;
            if (HasFailure())
                return;
        }
    }
    /* The editor draws edits that do not fit the drawn place; enough must fit. */
    int total = 0;
    for (int e = 0; e < kEditCount; ++e)
        total += checked[e];
    EXPECT_GT(total, 50);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TypeObjectAssignabilityProperty, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

} // namespace
