#include <math.h>
#include <string.h>

#include "dds/sqlfilter/SqlFilter.h"
#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterGrammarI.h"
#include "osapi/Heap.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

/*
 * The program interpreter. Operands are read inline from the code; members
 * reached through an access path may be absent, which leaves the comparison
 * without a value: such a comparison never passes on its own.
 */
namespace {

const char *const EVALUATE = "DDS_SqlFilter_evaluate";

enum KindClass {
    CLASS_NULL,
    CLASS_SIGNED,
    CLASS_UNSIGNED,
    CLASS_FLOAT,
    CLASS_DOUBLE,
    CLASS_BOOLEAN,
    CLASS_TEXT,
    CLASS_LONGLONG,
    CLASS_ULONGLONG,
    CLASS_OCTETS,
    CLASS_OTHER
};

KindClass classOf(uint32_t kind)
{
    switch (kind) {
    case DDS_TK_NULL:
        return CLASS_NULL;
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
        return CLASS_SIGNED;
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_OCTET:
    case DDS_TK_ENUM:
        return CLASS_UNSIGNED;
    case DDS_TK_FLOAT:
        return CLASS_FLOAT;
    case DDS_TK_DOUBLE:
        return CLASS_DOUBLE;
    case DDS_TK_BOOLEAN:
        return CLASS_BOOLEAN;
    case DDS_TK_CHAR:
    case DDS_TK_STRING:
    case DDS_TK_WCHAR:
    case DDS_TK_WSTRING:
        return CLASS_TEXT;
    case DDS_TK_LONGLONG:
        return CLASS_LONGLONG;
    case DDS_TK_ULONGLONG:
        return CLASS_ULONGLONG;
    case DDS_SQLFILTER_KIND_OCTET_BLOCK:
        return CLASS_OCTETS;
    default:
        return CLASS_OTHER;
    }
}

struct Operand {
    bool hasValue;
    uint32_t kind;
    int64_t integer; /* integer kinds, widened */
    double real;
    float single;
    const void *text; /* text kinds: the characters */
    int width;        /* 1 or 2 bytes per character */
    char16_t character[2];
    char narrowCharacter[2];
    const unsigned char *octets;
    uint32_t length;
};

struct Machine {
    const unsigned char *block;
    const DDS_SqlFilterProgram *program;
    const void *pair[2];
    uint32_t position; /* byte offset of the next word */
};

uint32_t readWord(Machine &m)
{
    uint32_t value = 0;
    memcpy(&value, m.block + m.position, 4);
    m.position += 4;
    return value;
}

template <typename T>
T load(const void *address)
{
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

/* A member of the sample itself: its pointer in the pair, followed once, then the member's offset. */
inline bool isPlainMember(const DDS_SqlFilterPath *path)
{
    const DDS_SqlFilterPathStep *steps = path->steps;
    return load<int32_t>(&path->count) == 2 && steps[0].code == (DDS_SQLFILTER_STEP_ADD << 12) &&
           steps[1].code == ((DDS_SQLFILTER_STEP_DEREFERENCE << 12) | 1u) &&
           steps[2].code == (DDS_SQLFILTER_STEP_ADD << 12);
}

inline const void *plainMemberAddress(const Machine &m, const DDS_SqlFilterPath *path)
{
    const unsigned char *pair = reinterpret_cast<const unsigned char *>(m.pair);
    const unsigned char *data = load<const unsigned char *>(pair + path->steps[0].value);
    return data != nullptr ? data + path->steps[2].value : nullptr;
}

/* The address of the operand's value, null when the path reaches nothing. */
const void *DDS_SqlFilter_resolvePath(const Machine &m, const DDS_SqlFilterPath *path)
{
    const unsigned char *address = reinterpret_cast<const unsigned char *>(m.pair);
    int32_t count = load<int32_t>(&path->count);
    /*
     * Most operands are a member of the sample itself: its pointer in the
     * pair, followed once, then the member's offset. That shape needs no loop.
     */
    if (isPlainMember(path)) {
        return plainMemberAddress(m, path);
    }
    for (int32_t i = 0; i <= count; ++i) {
        const DDS_SqlFilterPathStep &step = path->steps[i];
        switch (DDS_SqlFilterPathStep_kind(&step)) {
        case DDS_SQLFILTER_STEP_DEREFERENCE:
            for (uint32_t n = DDS_SqlFilterPathStep_count(&step); n > 0; --n) {
                if (address == nullptr) {
                    return nullptr;
                }
                address = load<const unsigned char *>(address);
            }
            break;
        case DDS_SQLFILTER_STEP_LOAD:
            if (address == nullptr) {
                return nullptr;
            }
            address = load<const unsigned char *>(address + step.shortOffset);
            break;
        case DDS_SQLFILTER_STEP_ADD:
            if (address == nullptr) {
                return nullptr;
            }
            address += step.value;
            break;
        case DDS_SQLFILTER_STEP_UNION_CHECK: {
            DDS_Long discriminator = 0;
            if (address == nullptr || !DDS_SqlTypeSupport_readDiscriminator(
                                          (DDS_TCKind)step.value, address - step.shortOffset, &discriminator)) {
                return nullptr;
            }
            DDS_Long index = DDS_SqlTypeSupport_findUnionLabel(step.labelTable, discriminator);
            if (index != step.index && !(index == -1 && step.flag)) {
                return nullptr;
            }
            break;
        }
        case DDS_SQLFILTER_STEP_SEQUENCE_CHECK: {
            if (address == nullptr) {
                return nullptr;
            }
            DDS_UnsignedLong length = load<DDS_UnsignedLong>(address + offsetof(DDS_OctetSeq, length));
            if (step.index >= 0 && length <= (DDS_UnsignedLong)step.index) {
                return nullptr;
            }
            break;
        }
        default:
            break;
        }
    }
    return address;
}

/*
 * Readers by value class: each takes the operand's location (in the code
 * for immediate values, where every narrow kind takes a whole word) and
 * widens the value into the operand.
 */
void DDS_SqlFilter_readSigned(Operand &o, const void *address, bool inCode)
{
    if (o.kind == DDS_TK_SHORT && !inCode) {
        o.integer = load<int16_t>(address);
    } else if (o.kind == DDS_TK_CHAR) {
        o.narrowCharacter[0] = inCode ? (char)load<int32_t>(address) : load<char>(address);
        o.narrowCharacter[1] = '\0';
        o.text = o.narrowCharacter;
        o.width = 1;
    } else {
        o.integer = load<int32_t>(address);
    }
}

void DDS_SqlFilter_readUnsigned(Operand &o, const void *address, bool inCode)
{
    switch (o.kind) {
    case DDS_TK_USHORT:
        o.integer = inCode ? load<uint32_t>(address) : load<uint16_t>(address);
        break;
    case DDS_TK_OCTET:
    case DDS_TK_BOOLEAN:
        o.integer = inCode ? load<uint32_t>(address) : load<uint8_t>(address);
        break;
    case DDS_TK_WCHAR:
        o.character[0] = inCode ? (char16_t)load<uint32_t>(address) : load<char16_t>(address);
        o.character[1] = 0;
        o.text = o.character;
        o.width = 2;
        break;
    case DDS_TK_ENUM:
        o.integer = load<int32_t>(address);
        break;
    default:
        o.integer = load<uint32_t>(address);
        break;
    }
}

void DDS_SqlFilter_readDouble(Operand &o, const void *address)
{
    o.real = load<double>(address);
    o.single = (float)o.real;
}

void DDS_SqlFilter_readFloat(Operand &o, const void *address, bool inCode)
{
    if (inCode) {
        DDS_SqlFilter_readDouble(o, address);
        return;
    }
    o.single = load<float>(address);
    o.real = o.single;
}

void DDS_SqlFilter_readLongLong(Operand &o, const void *address)
{
    o.integer = load<int64_t>(address);
}

void DDS_SqlFilter_readULongLong(Operand &o, const void *address)
{
    o.integer = (int64_t)load<uint64_t>(address);
}

/* A text in the pool is the characters themselves; in a sample, a reference to them (none when null). */
void DDS_SqlFilter_readString(Operand &o, const void *address, bool inPool)
{
    o.width = 1;
    o.text = inPool ? address : load<const void *>(address);
    o.hasValue = o.text != nullptr;
}

void DDS_SqlFilter_readWString(Operand &o, const void *address, bool inPool)
{
    o.width = 2;
    o.text = inPool ? address : load<const void *>(address);
    o.hasValue = o.text != nullptr;
}

void DDS_SqlFilter_readOctets(Operand &o, const void *address)
{
    o.octets = static_cast<const unsigned char *>(address);
}

void readValue(Operand &o, const void *address, bool inCode, bool inPool)
{
    switch (o.kind) {
    case DDS_TK_SHORT:
    case DDS_TK_LONG:
    case DDS_TK_CHAR:
        DDS_SqlFilter_readSigned(o, address, inCode);
        break;
    case DDS_TK_FLOAT:
        DDS_SqlFilter_readFloat(o, address, inCode);
        break;
    case DDS_TK_DOUBLE:
        DDS_SqlFilter_readDouble(o, address);
        break;
    case DDS_TK_LONGLONG:
        DDS_SqlFilter_readLongLong(o, address);
        break;
    case DDS_TK_ULONGLONG:
        DDS_SqlFilter_readULongLong(o, address);
        break;
    case DDS_TK_STRING:
        DDS_SqlFilter_readString(o, address, inPool);
        break;
    case DDS_TK_WSTRING:
        DDS_SqlFilter_readWString(o, address, inPool);
        break;
    case DDS_SQLFILTER_KIND_OCTET_BLOCK:
        DDS_SqlFilter_readOctets(o, address);
        break;
    case DDS_TK_USHORT:
    case DDS_TK_ULONG:
    case DDS_TK_OCTET:
    case DDS_TK_ENUM:
    case DDS_TK_BOOLEAN:
    case DDS_TK_WCHAR:
        DDS_SqlFilter_readUnsigned(o, address, inCode);
        break;
    default:
        /* A struct, union or sequence is only ever compared with NULL: its presence is all that counts. */
        break;
    }
}

/* Fetches one operand and advances past it; false for a form the interpreter does not know. */
bool fetch(Machine &m, uint32_t kind, uint32_t form, Operand &o)
{
    memset(&o, 0, sizeof(o));
    o.kind = kind;
    o.hasValue = true;
    const void *address = nullptr;
    bool inCode = false;
    bool inPool = false;
    switch (form) {
    case DDS_SQLFILTER_FORM_IMMEDIATE:
        inCode = true;
        if (kind == DDS_TK_FLOAT || kind == DDS_TK_DOUBLE) {
            if (m.position % 8u != 0) {
                m.position += 4;
            }
            address = m.block + m.position;
            m.position += 8;
        } else if (kind == DDS_TK_LONGLONG || kind == DDS_TK_ULONGLONG) {
            address = m.block + m.position;
            m.position += 8;
        } else {
            address = m.block + m.position;
            m.position += 4;
        }
        break;
    case DDS_SQLFILTER_FORM_OFFSET:
        address = reinterpret_cast<const unsigned char *>(m.pair) + readWord(m);
        break;
    case DDS_SQLFILTER_FORM_ADDRESS:
        address = m.block + readWord(m);
        break;
    case DDS_SQLFILTER_FORM_POOL:
        address = m.block + readWord(m);
        inPool = true;
        break;
    case DDS_SQLFILTER_FORM_PATH: {
        uint32_t pathOffset = readWord(m);
        address = DDS_SqlFilter_resolvePath(
            m, reinterpret_cast<const DDS_SqlFilterPath *>(m.block + m.program->paths + pathOffset));
        o.hasValue = address != nullptr;
        break;
    }
    default:
        return false;
    }
    if (kind == DDS_SQLFILTER_KIND_OCTET_BLOCK && form != DDS_SQLFILTER_FORM_IMMEDIATE) {
        o.length = readWord(m);
    }
    if (!o.hasValue || kind == DDS_TK_NULL) {
        return true;
    }
    readValue(o, address, inCode, inPool);
    return true;
}

/* UTF-8 form of a text, for the pattern matcher; null when out of memory. */
char *toUtf8(const Operand &o)
{
    if (o.width == 1) {
        return nullptr;
    }
    const char16_t *text = static_cast<const char16_t *>(o.text);
    size_t length = 0;
    while (load<char16_t>(text + length) != 0) {
        ++length;
    }
    char *result = nullptr;
    if (QELOsapiHeap_allocateString(&result, (uint32_t)(length * 3u + 1u)) == nullptr) {
        return nullptr;
    }
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = load<char16_t>(text + i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
            uint32_t low = load<char16_t>(text + i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                uint32_t code = 0x10000u + ((c - 0xD800u) << 10) + (low - 0xDC00u);
                result[used++] = (char)(0xF0 | (code >> 18));
                result[used++] = (char)(0x80 | ((code >> 12) & 0x3F));
                result[used++] = (char)(0x80 | ((code >> 6) & 0x3F));
                result[used++] = (char)(0x80 | (code & 0x3F));
                ++i;
                continue;
            }
        }
        if (c < 0x80) {
            result[used++] = (char)c;
        } else if (c < 0x800) {
            result[used++] = (char)(0xC0 | (c >> 6));
            result[used++] = (char)(0x80 | (c & 0x3F));
        } else {
            result[used++] = (char)(0xE0 | (c >> 12));
            result[used++] = (char)(0x80 | ((c >> 6) & 0x3F));
            result[used++] = (char)(0x80 | (c & 0x3F));
        }
    }
    result[used] = '\0';
    return result;
}

/*
 * 0 when some element of the right list matches some element of the left
 * list, else 1. A text with neither separator nor quote is a list of itself
 * alone, so two such texts are matched as they stand, without copying their
 * elements out.
 */
int32_t matchNarrowTexts(const char *left, const char *right)
{
    /* Texts are UTF-8 (wide ones are matched in that form): "?" takes a character, not one of its bytes. */
    REDAStringPatternFlags flags = {REDA_STRING_FNMATCH_NOESCAPE | REDA_STRING_FNMATCH_PATHNAME |
                                    REDA_STRING_FNMATCH_UTF8};
    if (strpbrk(left, ",'") == nullptr && strpbrk(right, ",'") == nullptr) {
        return REDAString_compareWithPatternAndFlags(left, right, &flags) == 0 ? 0 : 1;
    }
    return REDAString_hasMatchingElementInternal(left, right, ',', REDAString_compareWithPatternAndFlags, &flags) ? 0
                                                                                                                  : 1;
}

/* 0 when some element of the right list matches some element of the left list, else 1; -1 on failure. */
int32_t matchPattern(const Operand &left, const Operand &right)
{
    char *leftWide = toUtf8(left);
    char *rightWide = toUtf8(right);
    const char *leftText = left.width == 1 ? static_cast<const char *>(left.text) : leftWide;
    const char *rightText = right.width == 1 ? static_cast<const char *>(right.text) : rightWide;
    int32_t result = -1;
    if (leftText != nullptr && rightText != nullptr) {
        result = matchNarrowTexts(leftText, rightText);
    }
    if (leftWide != nullptr) {
        QELOsapiHeap_freeString(leftWide);
    }
    if (rightWide != nullptr) {
        QELOsapiHeap_freeString(rightWide);
    }
    return result;
}

/* The comparison's result; false when the pair of kinds has no rule (evaluation then fails). */
bool compare(const Operand &l, const Operand &r, bool pattern, int32_t *result)
{
    KindClass left = classOf(l.kind);
    KindClass right = classOf(r.kind);
    uint64_t lu = (uint64_t)l.integer;
    uint64_t ru = (uint64_t)r.integer;
    switch (left) {
    case CLASS_SIGNED:
        switch (right) {
        case CLASS_SIGNED:
        case CLASS_LONGLONG:
            *result = DDS_SqlFilter_compareLongLong(l.integer, r.integer);
            return true;
        case CLASS_UNSIGNED:
            *result = DDS_SqlFilter_compareULongLong((uint32_t)lu, (uint32_t)ru);
            return true;
        case CLASS_FLOAT:
            *result = DDS_SqlFilter_compareFloat((float)l.integer, r.single);
            return true;
        case CLASS_DOUBLE:
            *result = DDS_SqlFilter_compareDouble((double)l.integer, r.real);
            return true;
        case CLASS_ULONGLONG:
            *result = DDS_SqlFilter_compareULongLong(lu, ru);
            return true;
        default:
            return false;
        }
    case CLASS_UNSIGNED:
        if (right == CLASS_UNSIGNED || right == CLASS_SIGNED) {
            *result = DDS_SqlFilter_compareULongLong((uint32_t)lu, (uint32_t)ru);
            return true;
        }
        if (right == CLASS_LONGLONG || right == CLASS_ULONGLONG) {
            *result = DDS_SqlFilter_compareULongLong((uint32_t)lu, ru);
            return true;
        }
        return false;
    case CLASS_FLOAT:
        if (right == CLASS_SIGNED) {
            *result = DDS_SqlFilter_compareFloat(l.single, (float)r.integer);
            return true;
        }
        if (right == CLASS_FLOAT || right == CLASS_DOUBLE) {
            *result = DDS_SqlFilter_compareFloat(l.single, r.single);
            return true;
        }
        return false;
    case CLASS_DOUBLE:
        if (right == CLASS_SIGNED) {
            *result = DDS_SqlFilter_compareDouble(l.real, (double)r.integer);
            return true;
        }
        if (right == CLASS_DOUBLE) {
            *result = DDS_SqlFilter_compareDouble(l.real, r.real);
            return true;
        }
        if (right == CLASS_FLOAT) {
            *result = DDS_SqlFilter_compareFloat((float)l.real, r.single);
            return true;
        }
        return false;
    case CLASS_BOOLEAN:
        if (right != CLASS_BOOLEAN) {
            return false;
        }
        *result = ((l.integer != 0) == (r.integer != 0)) ? 0 : 1;
        return true;
    case CLASS_TEXT:
        if (right != CLASS_TEXT) {
            return false;
        }
        if (pattern) {
            *result = matchPattern(l, r);
            return *result >= 0;
        }
        *result = DDS_SqlFilter_compareStrings(l.text, l.width, r.text, r.width);
        return true;
    case CLASS_LONGLONG:
        if (right == CLASS_SIGNED || right == CLASS_LONGLONG) {
            *result = DDS_SqlFilter_compareLongLong(l.integer, r.integer);
            return true;
        }
        if (right == CLASS_UNSIGNED) {
            *result = DDS_SqlFilter_compareULongLong(lu, (uint32_t)ru);
            return true;
        }
        if (right == CLASS_ULONGLONG) {
            *result = DDS_SqlFilter_compareULongLong(lu, ru);
            return true;
        }
        return false;
    case CLASS_ULONGLONG:
        if (right == CLASS_SIGNED || right == CLASS_UNSIGNED || right == CLASS_LONGLONG || right == CLASS_ULONGLONG) {
            *result = DDS_SqlFilter_compareULongLong(lu, right == CLASS_UNSIGNED ? (uint32_t)ru : ru);
            return true;
        }
        return false;
    case CLASS_OCTETS:
        if (right != CLASS_OCTETS) {
            return false;
        }
        *result = DDS_SqlFilter_compareOctets(l.octets, l.length, r.octets, r.length);
        return true;
    default:
        return false;
    }
}

bool isTextKind(uint32_t kind)
{
    return classOf(kind) == CLASS_TEXT;
}

} // namespace

int32_t DDS_SqlFilter_compareLongLong(int64_t left, int64_t right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

int32_t DDS_SqlFilter_compareULongLong(uint64_t left, uint64_t right)
{
    return left < right ? -1 : (left > right ? 1 : 0);
}

/* Compared directly rather than through their difference, so that equal infinities stay equal while a NaN
 * stays unordered. */
int32_t DDS_SqlFilter_compareDouble(double left, double right)
{
    if (isnan(left) || isnan(right)) {
        return DDS_SQLFILTER_COMPARE_UNORDERED;
    }
    return left < right ? -1 : (left > right ? 1 : 0);
}

int32_t DDS_SqlFilter_compareFloat(float left, float right)
{
    if (isnan(left) || isnan(right)) {
        return DDS_SQLFILTER_COMPARE_UNORDERED;
    }
    return left < right ? -1 : (left > right ? 1 : 0);
}

namespace {

/* The next character of a text of the given width as a code point: UTF-8 for 8-bit text, UTF-16 for wide text. */
int32_t nextCodePoint(const unsigned char **text, int width)
{
    int32_t code = 0;
    if (width == 1) {
        *text += REDAString_utf8Character(reinterpret_cast<const char *>(*text), &code);
        return code;
    }
    code = load<char16_t>(*text);
    *text += 2;
    if (code >= 0xD800 && code <= 0xDBFF) {
        int32_t low = load<char16_t>(*text);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            *text += 2;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return code;
}

} // namespace

/*
 * 8-bit characters are taken unsigned, as strcmp and SQL take them: UTF-8
 * text then orders by code point, and a character above 0x7F comes after the
 * ASCII ones instead of before "A". When a side is wide both are read as
 * characters (the 8-bit side as UTF-8, as the expression is written), so
 * that a wide text equals its UTF-8 form, as LIKE already took it.
 */
int32_t DDS_SqlFilter_compareStrings(const void *left, int leftWidth, const void *right, int rightWidth)
{
    const unsigned char *l = static_cast<const unsigned char *>(left);
    const unsigned char *r = static_cast<const unsigned char *>(right);
    for (;;) {
        int32_t a;
        int32_t b;
        if (leftWidth == 1 && rightWidth == 1) {
            a = *l++;
            b = *r++;
        } else {
            a = nextCodePoint(&l, leftWidth);
            b = nextCodePoint(&r, rightWidth);
        }
        if (a == 0 || b == 0) {
            return a == b ? 0 : (a == 0 ? -1 : 1);
        }
        if (a != b) {
            return a - b;
        }
    }
}

int32_t DDS_SqlFilter_compareOctets(const unsigned char *left, uint32_t leftLength, const unsigned char *right,
                                    uint32_t rightLength)
{
    if (leftLength != rightLength) {
        return leftLength < rightLength ? -1 : 1;
    }
    for (uint32_t i = 0; i < leftLength; ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return 0;
}

namespace {

/* Kinds a member compared with a constant is read as directly, and how. */
enum DirectClass { DIRECT_NONE, DIRECT_INTEGER, DIRECT_DOUBLE, DIRECT_TEXT };

inline DirectClass directClassOf(uint32_t kind)
{
    switch (kind) {
    case DDS_TK_LONG:
    case DDS_TK_LONGLONG:
        return DIRECT_INTEGER;
    case DDS_TK_DOUBLE:
        return DIRECT_DOUBLE;
    case DDS_TK_STRING:
        return DIRECT_TEXT;
    default:
        return DIRECT_NONE;
    }
}

inline int64_t loadInteger(uint32_t kind, const void *address)
{
    return kind == DDS_TK_LONGLONG ? load<int64_t>(address) : (int64_t)load<int32_t>(address);
}

/*
 * The usual comparison, a plain member of the sample against a constant of
 * the program, read straight from both places without the general operand
 * records: the same rules as the general comparison for the kinds it takes
 * (signed integers, doubles, narrow texts, and a narrow text against a
 * pattern). False, with nothing consumed, for any other shape.
 */
inline bool compareMemberWithConstant(Machine &m, uint32_t word, bool pattern, bool *hasValue, int32_t *result)
{
    uint32_t leftKind = (word >> 17) & 0x7FFu;
    uint32_t rightKind = (word >> 6) & 0x7FFu;
    uint32_t rightForm = word & 7u;
    if (((word >> 3) & 7u) != DDS_SQLFILTER_FORM_PATH) {
        return false;
    }
    DirectClass left = directClassOf(leftKind);
    DirectClass right = directClassOf(rightKind);
    bool numbers = (left == DIRECT_INTEGER && right == DIRECT_INTEGER) ||
                   (left == DIRECT_DOUBLE && (rightKind == DDS_TK_LONG || rightKind == DDS_TK_DOUBLE)) ||
                   (leftKind == DDS_TK_LONG && right == DIRECT_DOUBLE);
    bool texts = left == DIRECT_TEXT && right == DIRECT_TEXT && rightForm == DDS_SQLFILTER_FORM_POOL;
    if (!(numbers && !pattern && rightForm == DDS_SQLFILTER_FORM_IMMEDIATE) && !texts) {
        return false;
    }
    const DDS_SqlFilterPath *path =
        reinterpret_cast<const DDS_SqlFilterPath *>(m.block + m.program->paths + load<uint32_t>(m.block + m.position));
    if (!isPlainMember(path)) {
        return false;
    }
    m.position += 4;
    const void *member = plainMemberAddress(m, path);
    const unsigned char *constant = nullptr;
    if (texts) {
        constant = m.block + readWord(m);
    } else {
        if (rightKind == DDS_TK_DOUBLE && m.position % 8u != 0) {
            m.position += 4;
        }
        constant = m.block + m.position;
        m.position += rightKind == DDS_TK_LONG ? 4 : 8;
    }
    if (member == nullptr) {
        *hasValue = false;
        return true;
    }
    if (texts) {
        const void *text = load<const void *>(member);
        *hasValue = text != nullptr;
        if (text != nullptr) {
            *result = pattern
                          ? matchNarrowTexts(static_cast<const char *>(text), reinterpret_cast<const char *>(constant))
                          : DDS_SqlFilter_compareStrings(text, 1, constant, 1);
        }
        return true;
    }
    *hasValue = true;
    if (left == DIRECT_INTEGER && right == DIRECT_INTEGER) {
        *result = DDS_SqlFilter_compareLongLong(loadInteger(leftKind, member), loadInteger(rightKind, constant));
    } else {
        double l = left == DIRECT_DOUBLE ? load<double>(member) : (double)load<int32_t>(member);
        double r = right == DIRECT_DOUBLE ? load<double>(constant) : (double)loadInteger(rightKind, constant);
        *result = DDS_SqlFilter_compareDouble(l, r);
    }
    return true;
}

} // namespace

static bool conditionHolds(int32_t condition, int32_t result)
{
    switch (condition) {
    case 0:
        return true;
    case DDS_SQLFILTER_OPERATOR_NOT_EQUAL:
        return result != 0;
    case DDS_SQLFILTER_OPERATOR_LESS_OR_EQUAL:
        return result <= 0;
    case DDS_SQLFILTER_OPERATOR_LESS:
        return result < 0;
    case DDS_SQLFILTER_OPERATOR_GREATER_OR_EQUAL:
        return result >= 0;
    case DDS_SQLFILTER_OPERATOR_GREATER:
        return result > 0;
    default:
        return result == 0;
    }
}

DDS_Boolean DDS_SqlFilter_evaluate(void *, void *compileData, const void *sample,
                                   const DDS_FilterSampleInfo *sampleInfo)
{
    const DDS_SqlFilterProgram *program = static_cast<const DDS_SqlFilterProgram *>(compileData);
    if (program == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    Machine m = {reinterpret_cast<const unsigned char *>(program), program, {sample, sampleInfo}, program->code};
    bool hasValue = false;
    int32_t result = 0;
    for (;;) {
        if (m.position + 4u > program->blockSize) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, EVALUATE, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s, "unrecognized opcode");
            return DDS_BOOLEAN_FALSE;
        }
        uint32_t word = readWord(m);
        uint32_t opClass = word >> 28;
        switch (opClass) {
        case DDS_SQLFILTER_OP_RETURN:
            return (word & 0x0FFFFFFFu) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        case DDS_SQLFILTER_OP_BRANCH:
        case DDS_SQLFILTER_OP_BRANCH_NO_VALUE: {
            int32_t condition = (int32_t)((word >> 25) & 7u);
            bool taken = false;
            if (hasValue) {
                if (condition == 7) {
                    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, EVALUATE, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s,
                                  "unknown compare relationship");
                    return DDS_BOOLEAN_FALSE;
                }
                taken = conditionHolds(condition, result);
                if (result == DDS_SQLFILTER_COMPARE_UNORDERED && condition != 0) {
                    /* Only "<>" holds. A class-5 branch leaves an AND when its comparison fails, so it carries
                     * the comparison's complement: it is taken unless that comparison is "<>". */
                    taken = opClass == DDS_SQLFILTER_OP_BRANCH_NO_VALUE ? condition != DDS_SQLFILTER_OPERATOR_EQUAL
                                                                        : condition == DDS_SQLFILTER_OPERATOR_NOT_EQUAL;
                }
            } else {
                taken = opClass == DDS_SQLFILTER_OP_BRANCH_NO_VALUE || condition == 0;
            }
            if (taken) {
                uint32_t distance = word & 0x01FFFFFFu;
                if (distance == 0) {
                    return DDS_BOOLEAN_FALSE;
                }
                m.position += (distance - 1u) * 4u;
            }
            break;
        }
        case DDS_SQLFILTER_OP_COMPARE:
        case DDS_SQLFILTER_OP_PATTERN: {
            uint32_t leftKind = (word >> 17) & 0x7FFu;
            uint32_t rightKind = (word >> 6) & 0x7FFu;
            if (opClass == DDS_SQLFILTER_OP_PATTERN && !isTextKind(leftKind)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, EVALUATE, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s,
                              "special compare on non-string operand");
                return DDS_BOOLEAN_FALSE;
            }
            if (compareMemberWithConstant(m, word, opClass == DDS_SQLFILTER_OP_PATTERN, &hasValue, &result)) {
                break;
            }
            Operand left;
            Operand right;
            if (!fetch(m, leftKind, (word >> 3) & 7u, left) || !fetch(m, rightKind, word & 7u, right)) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, EVALUATE, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s, "unrecognized opcode");
                return DDS_BOOLEAN_FALSE;
            }
            if (rightKind == DDS_TK_NULL) {
                result = left.hasValue ? (classOf(leftKind) == CLASS_OTHER ? 1 : -1) : 0;
                hasValue = true;
            } else if (leftKind == DDS_TK_NULL) {
                /* NULL on the left mirrors NULL on the right. */
                result = right.hasValue ? 1 : 0;
                hasValue = true;
            } else if (!left.hasValue || !right.hasValue) {
                hasValue = false;
            } else if (compare(left, right, opClass == DDS_SQLFILTER_OP_PATTERN, &result)) {
                hasValue = true;
            } else {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, EVALUATE, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s,
                              "unrecognized right operand");
                return DDS_BOOLEAN_FALSE;
            }
            break;
        }
        default:
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, EVALUATE, DDS_SQLFILTER_COMPILE_LOG_PLAIN_s, "unrecognized opcode");
            return DDS_BOOLEAN_FALSE;
        }
    }
}
