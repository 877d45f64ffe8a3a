#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "RandomTypes.h"
#include "TypeCodeTestSupport.h"
#include "XMLTypesFixture.h"
#include "support/CommandOutput.h"
#include "xml/Dtd.h"

/*
 * Seeded random type documents (modules, some reopened, with the settings
 * they hand down; structures with bases, keys, optional members, ids
 * chosen, sequential, hashed or from a hashid attribute; unions over
 * every discriminator kind, with default cases; enumerations with chosen
 * values; bitsets; typedefs; constants in bounds, dimensions and labels,
 * some defined after their use; strings and wide strings, sequences,
 * arrays of several dimensions; extensibilities and data representations)
 * are read, and each type is compared with a TypeCode built from the
 * generator's own description.
 * The document is printed, the print checked against the types grammar,
 * read again and compared once more, and printed again to the same text.
 * A member whose type is a typedef of anything but a sequence or an array
 * is printed as the type the typedef stands for, and a typedef of a typedef
 * of a primitive as that primitive: the second reading is compared with
 * the description so changed.
 */

namespace {

std::string roundTripDtd()
{
    std::string text;
    for (int i = 0; i < QELXMLDtd_TYPES_PIECE_COUNT; ++i) {
        text += QELXMLDtd_g_typesPieces[i];
    }
    return text;
}

DDS_TypeCode *arrayOf(const std::vector<uint32_t> &dimensions, DDS_TypeCode *element)
{
    DDS_TypeCode *tc = tcArray({1}, element);
    tc->dimensionCount = (uint32_t)dimensions.size();
    if (dimensions.size() == 1) {
        tc->length = dimensions[0];
    } else {
        QELOsapiHeap_allocateArray(&tc->dimensions, dimensions.size(), DDS_UnsignedLong);
        for (size_t i = 0; i < dimensions.size(); ++i)
            tc->dimensions[i] = dimensions[i];
    }
    return tc;
}

DDS_TCKind kindOf(const DDS_TypeCode *tc)
{
    DDS_TCError ex = 0;
    return DDS_TypeCode_kind(tc, &ex);
}

DDS_TypeCode *contentOf(const DDS_TypeCode *tc)
{
    DDS_TCError ex = 0;
    return DDS_TypeCode_content_type(tc, &ex);
}

const DDS_TypeCode *finalOf(const DDS_TypeCode *tc)
{
    while (kindOf(tc) == DDS_TK_ALIAS)
        tc = contentOf(tc);
    return tc;
}

bool isSequenceOrArray(DDS_TCKind kind)
{
    return kind == DDS_TK_SEQUENCE || kind == DDS_TK_ARRAY;
}

bool isPrimitive(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_ENUM:
    case DDS_TK_VALUE:
    case DDS_TK_ALIAS:
        return false;
    default:
        return true;
    }
}

/* A TypeCode in IDL-like text, for failure messages. */
std::string describeTypeCode(const DDS_TypeCode *tc, int depth = 0)
{
    DDS_TCError ex = 0;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &ex);
    if (ex != 0 || depth > 8)
        return "?";
    std::string s =
        "k" + std::to_string((int)kind) + "x" + std::to_string((int)DDS_TypeCode_extensibility_kind(tc, &ex));
    ex = 0;
    switch (kind) {
    case DDS_TK_STRING:
    case DDS_TK_WSTRING:
        return s + "<" + std::to_string(DDS_TypeCode_length(tc, &ex)) + ">";
    case DDS_TK_SEQUENCE:
        return s + "<" + describeTypeCode(contentOf(tc), depth + 1) + "," +
               std::to_string(DDS_TypeCode_length(tc, &ex)) + ">";
    case DDS_TK_ARRAY: {
        s += "<" + describeTypeCode(contentOf(tc), depth + 1) + ">";
        for (DDS_UnsignedLong d = 0; d < DDS_TypeCode_array_dimension_count(tc, &ex); ++d)
            s += "[" + std::to_string(DDS_TypeCode_array_dimension(tc, d, &ex)) + "]";
        return s;
    }
    case DDS_TK_ALIAS:
        return s + " " + DDS_TypeCode_name(tc, &ex) + "=" + describeTypeCode(contentOf(tc), depth + 1);
    case DDS_TK_ENUM:
    case DDS_TK_STRUCT:
    case DDS_TK_VALUE:
    case DDS_TK_UNION: {
        s += std::string(" ") + DDS_TypeCode_name(tc, &ex);
        if (kind == DDS_TK_VALUE) {
            DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(tc, &ex);
            s += ":" + (base != nullptr ? describeTypeCode(base, depth + 1) : std::string("-"));
            ex = 0;
        }
        if (kind == DDS_TK_UNION)
            s += " switch(" + describeTypeCode(DDS_TypeCode_discriminator_type(tc, &ex), depth + 1) + ") default " +
                 std::to_string(DDS_TypeCode_default_index(tc, &ex));
        s += "{";
        for (DDS_UnsignedLong i = 0; i < DDS_TypeCode_member_count(tc, &ex); ++i) {
            s += DDS_TypeCode_member_name(tc, i, &ex);
            if (kind == DDS_TK_ENUM) {
                s += "=" + std::to_string(DDS_TypeCode_member_ordinal(tc, i, &ex)) + ",";
                continue;
            }
            s += "@" + std::to_string(DDS_TypeCode_member_id(tc, i, &ex));
            if (kind == DDS_TK_UNION) {
                for (DDS_UnsignedLong l = 0; l < DDS_TypeCode_member_label_count(tc, i, &ex); ++l)
                    s += " case " + std::to_string(DDS_TypeCode_member_label(tc, i, l, &ex));
            } else {
                s += DDS_TypeCode_is_member_key(tc, i, &ex) ? " key" : "";
                s += DDS_TypeCode_is_member_required(tc, i, &ex) ? "" : " optional";
            }
            s += ":" + describeTypeCode(DDS_TypeCode_member_type(tc, i, &ex), depth + 1) + "; ";
        }
        return s + "}";
    }
    default:
        return s;
    }
}

struct Primitive {
    const char *text; /* as written: the printer writes the first name of the kind */
    DDS_TCKind kind;
    bool keyable;
};

const Primitive MEMBER_PRIMITIVES[] = {
    {"short", DDS_TK_SHORT, true},
    {"unsignedShort", DDS_TK_USHORT, true},
    {"long", DDS_TK_LONG, true},
    {"unsignedLong", DDS_TK_ULONG, true},
    {"longLong", DDS_TK_LONGLONG, true},
    {"unsignedLongLong", DDS_TK_ULONGLONG, true},
    {"float", DDS_TK_FLOAT, false},
    {"double", DDS_TK_DOUBLE, false},
    {"boolean", DDS_TK_BOOLEAN, true},
    {"char", DDS_TK_CHAR, true},
    {"octet", DDS_TK_OCTET, true},
    {"wchar", DDS_TK_WCHAR, false},
    {"longDouble", DDS_TK_LONGDOUBLE, false},
    {"int32", DDS_TK_LONG, true},
    {"uint64", DDS_TK_ULONGLONG, true},
    {"float64", DDS_TK_DOUBLE, false},
    {"byte", DDS_TK_OCTET, true},
    {"char8", DDS_TK_CHAR, true},
};

const Primitive DISCRIMINATOR_PRIMITIVES[] = {
    {"long", DDS_TK_LONG, true},
    {"short", DDS_TK_SHORT, true},
    {"unsignedShort", DDS_TK_USHORT, true},
    {"unsignedLong", DDS_TK_ULONG, true},
    {"longLong", DDS_TK_LONGLONG, true},
    {"unsignedLongLong", DDS_TK_ULONGLONG, true},
    {"char", DDS_TK_CHAR, true},
    {"boolean", DDS_TK_BOOLEAN, true},
    {"int8", DDS_TK_OCTET, true},
    {"uint8", DDS_TK_OCTET, true},
    {"int16", DDS_TK_SHORT, true},
    {"uint32", DDS_TK_ULONG, true},
};

bool discriminable(DDS_TCKind kind)
{
    for (const Primitive &p : DISCRIMINATOR_PRIMITIVES)
        if (p.kind == kind)
            return true;
    return kind == DDS_TK_ENUM;
}

/* A representation attribute and the mask it reads as. */
struct Representation {
    const char *text;
    DDS_UnsignedLong mask;
};
const Representation REPRESENTATIONS[] = {
    {"xcdr", 1}, {"xcdr2", 4}, {"xcdr|xcdr2", 5}, {"xml|xcdr2", 6}, {"xcdr|xml|xcdr2", 7}};

/* The settings a module hands down, and those it was given. */
struct Module {
    std::string path; /* empty at the top */
    int parent = -1;
    bool opened = false;
    std::string attributes;
    bool hash = false;
    DDS_UnsignedLong mask = 5;
    bool flat = false;
    bool shmem = false;
};

/* One type element and the TypeCodes it must read as, first from the generated text, then from its print. */
struct Element {
    enum Role { Struct, Union, Enum, Bitset, Typedef } role = Struct;
    std::string scoped;
    DDS_TypeCode *exact = nullptr;
    DDS_TypeCode *printed = nullptr;
    DDS_Long lastId = -1;        /* structures: the id the reader numbers a derived type's members after */
    bool representation = false; /* structures, unions, enumerations */
    DDS_UnsignedLong mask = 5;
    bool flat = false;
    bool shmem = false;
    DDS_TCKind discriminator = DDS_TK_NULL; /* the kind it gives a union it discriminates, if any */
    std::vector<std::pair<std::string, int32_t>> enumerators;
};

/* A member's (or a typedef's) type attributes and the TypeCodes they read as. */
struct TypeChoice {
    std::string attributes;
    DDS_TypeCode *exact = nullptr;
    DDS_TypeCode *printed = nullptr;
    bool keyable = false;
    const Element *plain = nullptr;     /* the element named, when neither a sequence nor an array wraps it */
    DDS_TCKind primitive = DDS_TK_NULL; /* a plain primitive's kind */
};

struct Constant {
    std::string name;
    int64_t value;
};

class DocumentGenerator {
public:
    explicit DocumentGenerator(uint32_t seed) : random_(seed) {}
    ~DocumentGenerator() { clear(); }

    std::vector<Element> &elements() { return elements_; }
    /* Whether a member names a typedef of a typedef, printed the first time as the inner one, the next as its type. */
    bool restripped() const { return restripped_; }

    /* A new document: the types of the last one are forgotten. */
    std::string document()
    {
        clear();
        modules_.assign(4, Module());
        modules_[1].path = "M1";
        modules_[2].path = "M2";
        modules_[3].path = "M1::N1";
        modules_[3].parent = 1;
        for (int m = 1; m < 4; ++m)
            moduleSettings(modules_[m], modules_[m].parent >= 0 ? &modules_[(size_t)modules_[m].parent] : nullptr);
        std::string body, later;
        for (uint32_t i = 0, n = below(3); i < n; ++i) {
            std::string text = constant();
            (chance(4) ? later : body) += text;
        }
        if (chance(5))
            body += "<const name=\"TEXT" + std::to_string(++names_) +
                    "\" type=\"string\" value=\"a&amp;b &lt;&quot;q&quot;&gt;\"/>\n";
        for (uint32_t i = 0, n = 3 + below(6); i < n; ++i) {
            size_t m = below(4);
            std::string text;
            switch (below(elements_.empty() ? 3 : 10)) {
            case 0:
                text = enumeration(m);
                break;
            case 1:
                text = bitset(m);
                break;
            case 2:
            case 3:
                text = typedefElement(m);
                break;
            case 4:
            case 5:
            case 6:
                text = unionElement(m);
                break;
            default:
                text = structure(m);
                break;
            }
            body += wrap(m, text);
        }
        return "<types>\n" + body + later + "</types>\n";
    }

private:
    void clear()
    {
        for (Element &e : elements_) {
            tcDelete(e.exact);
            tcDelete(e.printed);
        }
        elements_.clear();
        constants_.clear();
        restripped_ = false;
    }

    uint32_t below(uint32_t n) { return n == 0 ? 0 : (uint32_t)(random_() % n); }
    bool chance(uint32_t inN) { return below(inN) == 0; }

    static std::string quoted(const char *name, const std::string &value)
    {
        return std::string(" ") + name + "=\"" + value + "\"";
    }

    std::string scopedName(size_t m, const std::string &name)
    {
        return modules_[m].path.empty() ? name : modules_[m].path + "::" + name;
    }

    void moduleSettings(Module &module, const Module *enclosing)
    {
        module.hash = enclosing != nullptr && enclosing->hash;
        module.flat = enclosing != nullptr && enclosing->flat;
        module.shmem = enclosing != nullptr && enclosing->shmem;
        if (chance(4)) {
            module.hash = true;
            module.attributes += quoted("autoid", "hash");
        }
        if (chance(5)) {
            module.shmem = true;
            module.attributes += quoted("transferMode", "shmem_ref");
        }
        if (chance(6)) {
            module.flat = true;
            module.attributes += quoted("languageBinding", "flat_data");
        }
        module.mask = module.flat ? 4 : (enclosing != nullptr ? enclosing->mask : 5);
        if (chance(3)) {
            const Representation &r = module.flat ? REPRESENTATIONS[1] : REPRESENTATIONS[below(5)];
            module.mask = r.mask;
            module.attributes += quoted("allowed_data_representation", r.text);
        }
    }

    /* The element inside its modules; a module's settings are written where it is first opened. */
    std::string wrap(size_t m, const std::string &text)
    {
        if (m == 0)
            return text;
        std::string open, close;
        for (int at = (int)m; at > 0; at = modules_[(size_t)at].parent) {
            Module &module = modules_[(size_t)at];
            std::string name =
                module.path.substr(module.path.rfind(':') == std::string::npos ? 0 : module.path.rfind(':') + 1);
            open = "<module name=\"" + name + "\"" + (module.opened ? "" : module.attributes) + ">\n" + open;
            close += "</module>\n";
            module.opened = true;
        }
        return open + text + close;
    }

    std::string expression(int64_t value)
    {
        if (constants_.empty() || chance(2))
            return std::to_string(value);
        const Constant &c = constants_[below((uint32_t)constants_.size())];
        if (c.value == value)
            return c.name;
        return c.value < value ? c.name + "+" + std::to_string(value - c.value)
                               : c.name + "-" + std::to_string(c.value - value);
    }

    std::string constant()
    {
        Constant c;
        c.name = "C" + std::to_string(++names_);
        std::string text;
        if (constants_.empty() || chance(2)) {
            c.value = 1 + below(3);
            text = std::to_string(c.value);
        } else {
            const Constant &other = constants_[below((uint32_t)constants_.size())];
            int64_t k = 1 + below(2);
            c.value = other.value * k;
            text = k == 1 ? other.name : std::to_string(k) + "*" + other.name;
        }
        static const char *types[] = {"long", "unsignedLong", "short", "longLong"};
        constants_.push_back(c);
        return "<const name=\"" + c.name + "\" type=\"" + types[below(4)] + "\" value=\"" + text + "\"/>\n";
    }

    /* Extensibility attribute and kind. */
    DDS_ExtensibilityKind extensibility(std::string &attributes, bool allowMutable)
    {
        switch (below(allowMutable ? 5 : 4)) {
        case 0:
            return DDS_EXTENSIBLE_EXTENSIBILITY;
        case 1:
            attributes += quoted("extensibility", "final");
            return DDS_FINAL_EXTENSIBILITY;
        case 2:
            attributes += quoted("extensibility", "appendable");
            return DDS_EXTENSIBLE_EXTENSIBILITY;
        case 3:
            attributes += quoted("extensibility", "extensible");
            return DDS_EXTENSIBLE_EXTENSIBILITY;
        default:
            attributes += quoted("extensibility", "mutable");
            return DDS_MUTABLE_EXTENSIBILITY;
        }
    }

    /* What a structure (binding true), a union or an enumeration takes from its attributes and module. */
    void representation(Element &e, size_t m, std::string &attributes, bool binding, bool transfer)
    {
        const Module &module = modules_[m];
        e.representation = true;
        e.flat = binding && module.flat;
        e.shmem = transfer && module.shmem;
        if (binding && chance(8)) {
            e.flat = !e.flat;
            attributes += quoted("languageBinding", e.flat ? "flat_data" : "plain");
        }
        if (transfer && chance(8)) {
            e.shmem = !e.shmem;
            attributes += quoted("transferMode", e.shmem ? "shmem_ref" : "inband");
        }
        e.mask = e.flat ? 4 : (m == 0 ? 5 : module.mask);
        if (chance(4)) {
            const Representation &r = e.flat ? REPRESENTATIONS[1] : REPRESENTATIONS[below(5)];
            e.mask = r.mask;
            attributes += quoted("allowed_data_representation", r.text);
        }
    }

    /* What a type a typedef stands for reads back as, printed in its place: a named one by its name. */
    DDS_TypeCode *printedOf(const DDS_TypeCode *exact)
    {
        DDS_TCError ex = 0;
        DDS_TCKind kind = kindOf(exact);
        if (kind == DDS_TK_ALIAS || kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_ENUM ||
            kind == DDS_TK_VALUE) {
            const char *name = DDS_TypeCode_name(exact, &ex);
            for (const Element &e : elements_)
                if (e.scoped == name)
                    return tcClone(e.printed);
        }
        return tcClone(exact);
    }

    TypeChoice memberType(bool allowNamed)
    {
        TypeChoice t;
        uint32_t pick = below(10);
        if (pick >= 6 && allowNamed && !elements_.empty()) {
            const Element &e = elements_[below((uint32_t)elements_.size())];
            t.attributes = quoted("type", "nonBasic") + quoted("nonBasicTypeName", e.scoped);
            t.exact = tcClone(e.exact);
            bool stripped = (e.role == Element::Typedef || e.role == Element::Bitset) &&
                            !isSequenceOrArray(kindOf(contentOf(e.exact)));
            t.printed = stripped ? printedOf(contentOf(e.exact)) : tcClone(e.printed);
            if (stripped && kindOf(t.printed) == DDS_TK_ALIAS && !isSequenceOrArray(kindOf(contentOf(t.printed))))
                restripped_ = true;
            t.keyable = e.role == Element::Enum;
            t.plain = &e;
        } else if (pick >= 4 && pick < 6) {
            bool wide = chance(3);
            uint32_t bound = QEL_CDR_TYPECODE_UNBOUNDED;
            t.attributes = quoted("type", wide ? "wstring" : "string");
            if (chance(8)) {
                /* Read as it stands, not as the default a later constant of 0 would give. */
                bound = 0;
                t.attributes += quoted("stringMaxLength", "0");
            } else if (chance(2)) {
                bound = 1 + below(8);
                t.attributes += quoted("stringMaxLength", expression(bound));
            } else if (chance(4)) {
                t.attributes += quoted("stringMaxLength", "-1");
            }
            t.exact = tcString(bound, wide ? DDS_TK_WSTRING : DDS_TK_STRING);
            t.printed = tcString(bound, wide ? DDS_TK_WSTRING : DDS_TK_STRING);
            t.keyable = !wide;
        } else {
            const Primitive &p = MEMBER_PRIMITIVES[below(sizeof(MEMBER_PRIMITIVES) / sizeof(MEMBER_PRIMITIVES[0]))];
            t.attributes = quoted("type", p.text);
            t.exact = tcClone(randomtypes::primitiveTypeCode(p.kind));
            t.printed = tcClone(randomtypes::primitiveTypeCode(p.kind));
            t.keyable = p.keyable;
            t.primitive = p.kind;
        }
        if (chance(4)) {
            uint32_t bound = 1 + below(4);
            if (chance(5)) {
                bound = QEL_CDR_TYPECODE_UNBOUNDED;
                t.attributes += quoted("sequenceMaxLength", "-1");
            } else if (chance(6)) {
                bound = 0;
                t.attributes += quoted("sequenceMaxLength", "0");
            } else {
                t.attributes += quoted("sequenceMaxLength", expression(bound));
            }
            t.exact = tcSequence(t.exact, bound);
            t.printed = tcSequence(t.printed, bound);
            t.keyable = false;
            t.plain = nullptr;
            t.primitive = DDS_TK_NULL;
        }
        if (chance(5)) {
            std::vector<uint32_t> dimensions;
            std::string text;
            for (uint32_t d = 0, n = 1 + below(3); d < n; ++d) {
                dimensions.push_back(1 + below(3));
                text += (d == 0 ? "" : (chance(2) ? ", " : ",")) + expression(dimensions.back());
            }
            t.attributes += quoted("arrayDimensions", text);
            t.exact = arrayOf(dimensions, t.exact);
            t.printed = arrayOf(dimensions, t.printed);
            t.keyable = false;
            t.plain = nullptr;
            t.primitive = DDS_TK_NULL;
        }
        return t;
    }

    /* A default, minimum and maximum for a member of a numeric kind, in order; small and many-digit numbers. */
    std::string range(DDS_TCKind kind)
    {
        std::string text;
        int64_t low = 0, middle = 0, high = 0;
        bool floating = kind == DDS_TK_FLOAT || kind == DDS_TK_DOUBLE;
        bool isSigned = kind == DDS_TK_SHORT || kind == DDS_TK_LONG || kind == DDS_TK_LONGLONG || floating;
        switch (kind) {
        case DDS_TK_SHORT:
        case DDS_TK_USHORT:
        case DDS_TK_LONG:
        case DDS_TK_ULONG:
        case DDS_TK_LONGLONG:
        case DDS_TK_ULONGLONG:
        case DDS_TK_OCTET:
        case DDS_TK_FLOAT:
        case DDS_TK_DOUBLE:
            break;
        default:
            return text;
        }
        low = (int64_t)below(100) - (isSigned ? 50 : 0);
        middle = low + (int64_t)below(100);
        high = middle + (int64_t)below(100);
        if (kind == DDS_TK_OCTET)
            high = std::min<int64_t>(high, 255), middle = std::min(middle, high);
        if (!floating)
            return quoted("default", std::to_string(middle)) + quoted("min", std::to_string(low)) +
                   quoted("max", std::to_string(high));
        /* A number of up to nine decimals: 0.000001234 as well as 12.5. */
        const auto decimal = [this](int64_t whole) {
            std::string fraction;
            for (uint32_t places = below(10), i = 0; i < places; ++i)
                fraction += (char)('0' + (i + 1 == places || chance(3) ? below(10) : 0));
            return (whole < 0 ? "-" : "") + std::to_string(whole < 0 ? -whole : whole) +
                   (fraction.empty() ? "" : "." + fraction);
        };
        if (chance(2))
            return quoted("default", decimal(middle));
        return quoted("default", decimal(middle)) + quoted("min", decimal(low - 1)) + quoted("max", decimal(high + 1));
    }

    std::string enumeration(size_t m)
    {
        Element e;
        e.role = Element::Enum;
        std::string name = "E" + std::to_string(++names_);
        e.scoped = scopedName(m, name);
        std::string attributes;
        DDS_ExtensibilityKind ext = extensibility(attributes, false);
        representation(e, m, attributes, false, false);
        std::string text = "<enum name=\"" + name + "\"" + attributes + ">\n";
        e.exact = tcMake(DDS_TK_ENUM, e.scoped.c_str());
        DDS_TypeCode_set_extensibility_kind(e.exact, ext, nullptr);
        int32_t next = 0;
        for (uint32_t i = 0, n = 1 + below(4); i < n; ++i) {
            std::string item = name + "_" + std::to_string(i);
            text += "  <enumerator name=\"" + item + "\"";
            if (chance(2)) {
                next = i == 0 && chance(3) ? -(int32_t)below(5) - 1 : next + (int32_t)below(4);
                text += quoted("value", std::to_string(next));
            }
            text += "/>\n";
            DDS_TCError ex = 0;
            DDS_TypeCode_add_member_to_enum(e.exact, item.c_str(), next, &ex);
            e.enumerators.push_back({item, next});
            ++next;
        }
        e.printed = tcClone(e.exact);
        e.discriminator = DDS_TK_ENUM;
        elements_.push_back(e);
        return text + "</enum>\n";
    }

    std::string bitset(size_t m)
    {
        Element e;
        e.role = Element::Bitset;
        std::string name = "B" + std::to_string(++names_);
        e.scoped = scopedName(m, name);
        uint32_t bound = 32;
        std::string text = "<bitset name=\"" + name + "\"";
        if (!chance(4)) {
            bound = 1 + below(64);
            text += quoted("bitBound", std::to_string(bound));
        }
        text += ">\n";
        for (uint32_t i = 0, n = 1 + below(3), value = below(3); i < n; ++i, value += 1 + below(3))
            text += "  <flag name=\"F" + std::to_string(names_) + "_" + std::to_string(i) + "\" value=\"" +
                    std::to_string(value) + "\"/>\n";
        DDS_TCKind content = bound <= 8    ? DDS_TK_OCTET
                             : bound <= 16 ? DDS_TK_USHORT
                             : bound <= 32 ? DDS_TK_ULONG
                                           : DDS_TK_ULONGLONG;
        e.exact = tcAlias(e.scoped.c_str(), tcClone(randomtypes::primitiveTypeCode(content)));
        e.printed = tcClone(e.exact);
        elements_.push_back(e);
        return text + "</bitset>\n";
    }

    std::string typedefElement(size_t m)
    {
        Element e;
        e.role = Element::Typedef;
        std::string name = "T" + std::to_string(++names_);
        e.scoped = scopedName(m, name);
        TypeChoice t = memberType(true);
        e.exact = tcAlias(e.scoped.c_str(), t.exact);
        DDS_TypeCode *content = t.printed;
        if (t.plain != nullptr && t.plain->role != Element::Struct && t.plain->role != Element::Union &&
            t.plain->role != Element::Enum) {
            /* A typedef of a typedef: of a primitive, that primitive; else the other typedef by name. */
            tcDelete(content);
            const DDS_TypeCode *final = finalOf(t.plain->printed);
            content = tcClone(isPrimitive(kindOf(final)) ? final : t.plain->printed);
        }
        e.printed = tcAlias(e.scoped.c_str(), content);
        if (t.primitive != DDS_TK_NULL && discriminable(t.primitive))
            e.discriminator = t.primitive;
        else if (t.plain != nullptr)
            e.discriminator = t.plain->role == Element::Bitset ? DDS_TK_NULL : t.plain->discriminator;
        if (e.discriminator == DDS_TK_ENUM)
            e.enumerators = t.plain->enumerators;
        elements_.push_back(e);
        return "<typedef name=\"" + name + "\"" + t.attributes + "/>\n";
    }

    DDS_Long memberId(std::string &attributes, const std::string &name, bool hash, bool chosen, DDS_Long &last)
    {
        DDS_Long id;
        if (chosen) {
            id = last + 1 + (DDS_Long)below(5);
            attributes += quoted("id", std::to_string(id));
        } else if (chance(6)) {
            /* A hashid attribute, empty for the member's name: the next member follows the one before it. */
            std::string text = chance(2) ? "" : "k" + name;
            attributes += quoted("hashid", text);
            return DDS_XMLTypeCode_get_member_hash_id((text.empty() ? name : text).c_str());
        } else {
            id = hash ? DDS_XMLTypeCode_get_member_hash_id(name.c_str()) : last + 1;
        }
        last = id;
        return id;
    }

    bool autoid(std::string &attributes, size_t m)
    {
        bool hash = modules_[m].hash;
        if (chance(6)) {
            hash = !hash;
            attributes += quoted("autoid", hash ? "hash" : "sequential");
        }
        return hash;
    }

    std::string structure(size_t m)
    {
        Element e;
        e.role = Element::Struct;
        std::string name = "S" + std::to_string(++names_);
        e.scoped = scopedName(m, name);
        std::string attributes;
        const Element *base = nullptr;
        std::vector<const Element *> structures;
        for (const Element &other : elements_)
            if (other.role == Element::Struct)
                structures.push_back(&other);
        /* A value type, or a structure with a base, reads as a value-type TypeCode. */
        const bool valuetype = chance(5);
        if (!structures.empty() && chance(3)) {
            base = structures[below((uint32_t)structures.size())];
            attributes += quoted(valuetype ? "baseClass" : "baseType", base->scoped);
        }
        DDS_ExtensibilityKind ext = extensibility(attributes, true);
        bool hash = autoid(attributes, m);
        representation(e, m, attributes, true, true);
        if (base != nullptr || valuetype) {
            e.exact = tcStruct(e.scoped.c_str(), ext, false, DDS_TK_VALUE);
            e.printed = tcStruct(e.scoped.c_str(), ext, false, DDS_TK_VALUE);
            if (base != nullptr) {
                e.exact->contentType = tcClone(base->exact);
                e.printed->contentType = tcClone(base->printed);
            }
        } else {
            e.exact = tcStruct(e.scoped.c_str(), ext);
            e.printed = tcStruct(e.scoped.c_str(), ext);
        }
        const char *tag = valuetype ? "valuetype" : "struct";
        std::string text = std::string("<") + tag + " name=\"" + name + "\"" + attributes + ">\n";
        DDS_Long last = base != nullptr ? base->lastId : -1;
        for (uint32_t i = 0, n = 1 + below(4); i < n; ++i) {
            std::string member = "m" + std::to_string(names_) + "_" + std::to_string(i);
            TypeChoice t = memberType(true);
            std::string extra;
            DDS_Long id = memberId(extra, member, hash, chance(ext == DDS_MUTABLE_EXTENSIBILITY ? 2 : 8), last);
            DDS_Octet flags = DDS_TYPECODE_REQUIRED_MEMBER;
            if (t.keyable && chance(3)) {
                flags = DDS_TYPECODE_KEY_MEMBER;
                extra += quoted("key", "true");
            } else if (chance(4)) {
                flags = DDS_TYPECODE_OPTIONAL_MEMBER;
                extra += chance(2) ? quoted("optional", "true") : quoted("required", "false");
            }
            if (flags != DDS_TYPECODE_OPTIONAL_MEMBER && chance(5))
                extra += range(t.primitive);
            DDS_Short visibility = DDS_PUBLIC_MEMBER;
            if (valuetype && chance(4)) {
                visibility = 0;
                extra += quoted("visibility", "private");
            }
            text += "  <member name=\"" + member + "\"" + t.attributes + extra + "/>\n";
            for (DDS_TypeCode *tc : {e.exact, e.printed}) {
                DDS_TCError ex = 0;
                DDS_TypeCode_add_member_ex(tc, member.c_str(), id, tc == e.exact ? t.exact : t.printed, flags,
                                           visibility, 0, -1, &ex);
            }
            tcDelete(t.exact);
            tcDelete(t.printed);
        }
        e.lastId = last;
        elements_.push_back(e);
        return text + "</" + tag + ">\n";
    }

    std::string unionElement(size_t m)
    {
        Element e;
        e.role = Element::Union;
        std::string name = "U" + std::to_string(++names_);
        e.scoped = scopedName(m, name);
        std::string attributes;
        DDS_ExtensibilityKind ext = extensibility(attributes, true);
        bool hash = autoid(attributes, m);
        representation(e, m, attributes, false, true);
        e.flat = modules_[m].flat;
        if (e.flat && e.mask != 4) {
            /* A flat-data union asks for XCDR2 alone. */
            e.mask = 4;
            size_t at = attributes.find(" allowed_data_representation=");
            if (at != std::string::npos)
                attributes.erase(at);
            attributes += quoted("allowed_data_representation", "xcdr2");
        }

        std::vector<const Element *> named;
        for (const Element &other : elements_)
            if (other.discriminator != DDS_TK_NULL)
                named.push_back(&other);
        std::string discriminator;
        DDS_TCKind kind;
        const Element *by = nullptr;
        if (!named.empty() && chance(3)) {
            by = named[below((uint32_t)named.size())];
            kind = by->discriminator;
            discriminator = quoted("type", "nonBasic") + quoted("nonBasicTypeName", by->scoped);
        } else {
            const Primitive &p =
                DISCRIMINATOR_PRIMITIVES[below(sizeof(DISCRIMINATOR_PRIMITIVES) / sizeof(DISCRIMINATOR_PRIMITIVES[0]))];
            kind = p.kind;
            discriminator = quoted("type", p.text);
        }
        std::vector<std::pair<std::string, int32_t>> candidates; /* label text, value */
        if (kind == DDS_TK_ENUM) {
            for (auto &item : by->enumerators)
                candidates.push_back({chance(3) ? "X::" + item.first : item.first, item.second});
        } else if (kind == DDS_TK_BOOLEAN) {
            candidates = {{"0", 0}, {"1", 1}};
        } else {
            int64_t low = 0, span = 60;
            if (kind == DDS_TK_CHAR)
                low = 'A';
            else if (kind == DDS_TK_SHORT || kind == DDS_TK_LONG || kind == DDS_TK_LONGLONG)
                low = -30;
            else if (kind == DDS_TK_ULONG)
                low = chance(3) ? 4000000000LL : 0;
            for (int i = 0; i < 6; ++i) {
                int64_t value = low + below((uint32_t)span);
                bool taken = false;
                for (auto &c : candidates)
                    taken = taken || c.second == (int32_t)value;
                if (!taken)
                    candidates.push_back(
                        {kind == DDS_TK_CHAR ? std::to_string(value) : expression(value), (int32_t)value});
            }
        }
        std::shuffle(candidates.begin(), candidates.end(), random_);

        const DDS_TypeCode *discriminatorExact = by != nullptr ? by->exact : randomtypes::primitiveTypeCode(kind);
        const DDS_TypeCode *discriminatorPrinted = by != nullptr ? by->printed : randomtypes::primitiveTypeCode(kind);
        e.exact = tcUnion(e.scoped.c_str(), tcClone(discriminatorExact));
        e.printed = tcUnion(e.scoped.c_str(), tcClone(discriminatorPrinted));
        DDS_TypeCode_set_extensibility_kind(e.exact, ext, nullptr);
        DDS_TypeCode_set_extensibility_kind(e.printed, ext, nullptr);

        std::string text = "<union name=\"" + name + "\"" + attributes + ">\n  <discriminator" + discriminator + "/>\n";
        size_t next = 0;
        bool defaulted = false;
        DDS_Long last = 0;
        for (uint32_t i = 0, n = 1 + below(4); i < n && (next < candidates.size() || !defaulted); ++i) {
            std::vector<int32_t> labels;
            text += "  <case>\n";
            for (uint32_t l = 0, count = 1 + below(2); l < count && next < candidates.size(); ++l) {
                text += "    <caseDiscriminator value=\"" + candidates[next].first + "\"/>\n";
                labels.push_back(candidates[next++].second);
            }
            if (!defaulted && (labels.empty() || chance(5))) {
                defaulted = true;
                text += "    <caseDiscriminator value=\"default\"/>\n";
                labels.push_back((int32_t)QEL_CDR_TYPECODE_DEFAULT_LABEL);
            }
            std::string member = "c" + std::to_string(i);
            TypeChoice t = memberType(true);
            std::string extra;
            DDS_Long id = memberId(extra, member, hash, chance(6), last);
            text += "    <member name=\"" + member + "\"" + t.attributes + extra + "/>\n  </case>\n";
            for (DDS_TypeCode *tc : {e.exact, e.printed}) {
                DDS_Long index = tcAddCase(tc, member.c_str(), tc == e.exact ? t.exact : t.printed, {labels[0]});
                DDS_TypeCode_Member *added = &tc->members[index];
                if (labels.size() > 1) {
                    added->labelCount = (uint32_t)labels.size();
                    QELOsapiHeap_allocateArray(&added->labels, labels.size(), int32_t);
                    for (size_t k = 0; k < labels.size(); ++k)
                        added->labels[k] = labels[k];
                    added->label = 0;
                }
                added->id = id;
                for (int32_t label : labels)
                    if (label == (int32_t)QEL_CDR_TYPECODE_DEFAULT_LABEL)
                        tc->defaultIndex = index;
            }
            tcDelete(t.exact);
            tcDelete(t.printed);
        }
        elements_.push_back(e);
        return text + "</union>\n";
    }

    std::mt19937 random_;
    std::vector<Module> modules_;
    std::vector<Element> elements_;
    std::vector<Constant> constants_;
    int names_ = 0;
    bool restripped_ = false;
};

class XMLTypesRoundTripProperty : public XMLTypeCodeParserTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    std::string grammarCheck(const std::string &text)
    {
        if (dtd_.empty())
            dtd_ = roundTripDtd();
        std::string path = write("printed.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE types [\n" + dtd_ + "]>\n" + text);
        /* The grammar does not name uint8, the one type name a discriminator reads octet by. */
        const bool octet = text.find("<discriminator type=\"uint8\"") != std::string::npos;
        const CommandResult result =
            runCommand("xmllint --noout " + std::string(octet ? "" : "--valid ") + "'" + path + "' 2>&1; echo rc=$?");
        return result.started ? result.output : "popen failed";
    }

    /* Every element's type as read, against what it must read as. */
    void compare(const std::vector<Element> &elements, bool printed, const std::string &where)
    {
        for (const Element &e : elements) {
            DDS_TypeCode *tc = typeOf(e.scoped.c_str());
            ASSERT_NE(tc, nullptr) << where << e.scoped;
            DDS_TCError ex = 0;
            const DDS_TypeCode *expected = printed ? e.printed : e.exact;
            EXPECT_TRUE(DDS_TypeCode_equal(expected, tc, &ex))
                << where << e.scoped << "\nexpected " << describeTypeCode(expected) << "\nread     "
                << describeTypeCode(tc);
            EXPECT_EQ(ex, 0) << where << e.scoped;
            if (e.representation) {
                EXPECT_EQ(e.mask, DDS_TypeCode_get_allowed_data_representation(tc, &ex)) << where << e.scoped;
                EXPECT_EQ(e.flat, DDS_TypeCode_is_flat_data_language_binding(tc, &ex) != 0) << where << e.scoped;
                EXPECT_EQ(e.shmem, DDS_TypeCode_is_shmem_ref_transfer_mode(tc, &ex) != 0) << where << e.scoped;
            }
        }
    }

    std::string dtd_;
};

TEST_P(XMLTypesRoundTripProperty, PrintedTypesReadBackEqualAndPrintTheSame)
{
    const uint32_t seed = GetParam();
    DocumentGenerator generator(seed);
    for (int round = 0; round < 16; ++round) {
        const std::string source = generator.document();
        std::vector<Element> &elements = generator.elements();
        const std::string where = "seed " + std::to_string(seed) + " round " + std::to_string(round) + "\n" + source;
        ASSERT_NE(parseDocument(source, "source.xml"), nullptr) << where;
        compare(elements, false, where + "read from the source: ");
        const std::string first = save(root_);
        EXPECT_EQ(grammarCheck(first), "rc=0\n") << where << first;
        ASSERT_NE(parseDocument(first, "first.xml"), nullptr) << where << first;
        /* A union takes a flat-data binding from its module alone, and the printed module has no attributes. */
        for (Element &e : generator.elements())
            if (e.role == Element::Union)
                e.flat = false;
        compare(elements, true, where + first + "read from the print: ");
        std::string second = save(root_);
        if (generator.restripped()) {
            /* Each reading takes one more typedef away, down to a type no typedef names: then the print stays. */
            std::string previous = first;
            for (int again = 0; again < 4 && second != previous; ++again) {
                ASSERT_NE(parseDocument(second, "again.xml"), nullptr) << where << second;
                previous = second;
                second = save(root_);
            }
            EXPECT_EQ(second, previous) << where;
        } else {
            EXPECT_EQ(second, first) << where;
        }
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, XMLTypesRoundTripProperty, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

} // namespace
