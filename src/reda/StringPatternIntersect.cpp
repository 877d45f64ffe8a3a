#include "reda/String.h"

#include <ctype.h>

/*
 * Decides whether two patterns may match a common text, walking both from
 * the start. The answer may be "may match" when they cannot; it is never
 * "cannot" when they can.
 */
enum REDAStringPatternTokenKind {
    REDA_PATTERN_TOKEN_END,
    REDA_PATTERN_TOKEN_LITERAL,
    REDA_PATTERN_TOKEN_ANY,
    REDA_PATTERN_TOKEN_STAR,
    REDA_PATTERN_TOKEN_BRACKET,
    REDA_PATTERN_TOKEN_SEPARATOR
};

struct REDAStringPatternToken {
    REDAStringPatternTokenKind kind;
    char literal;
    const char *bracket; /* just after the '[' */
    const char *next;    /* just after the token */
};

static char REDAString_separatorForFlags(int32_t flags)
{
    if ((flags & REDA_STRING_FNMATCH_PATHNAME) && !(flags & REDA_STRING_FNMATCH_PERIOD) &&
        (flags & REDA_STRING_FNMATCH_DOTSEPARATOR)) {
        return '.';
    }
    return '/';
}

static char REDAString_foldCase(char c, int32_t flags)
{
    return (flags & REDA_STRING_FNMATCH_CASEFOLD) ? (char)tolower((unsigned char)c) : c;
}

static void REDAString_readPatternToken(REDAStringPatternToken *token, const char *p, int32_t flags)
{
    token->bracket = nullptr;
    token->literal = *p;
    token->next = p + 1;
    switch (*p) {
    case '\0':
        token->kind = REDA_PATTERN_TOKEN_END;
        token->next = p;
        return;
    case '*':
        token->kind = REDA_PATTERN_TOKEN_STAR;
        return;
    case '?':
        token->kind = REDA_PATTERN_TOKEN_ANY;
        return;
    case '[': {
        const char *after = nullptr;
        /* Scanning without the path rule only finds where the bracket ends. */
        if (REDAString_fnmatchRange(p + 1, 'a', flags & ~REDA_STRING_FNMATCH_PATHNAME, &after) !=
            REDA_STRING_RANGE_ERROR) {
            token->kind = REDA_PATTERN_TOKEN_BRACKET;
            token->bracket = p + 1;
            token->next = after;
            return;
        }
        token->kind = REDA_PATTERN_TOKEN_LITERAL;
        return;
    }
    case '\\':
        if (!(flags & REDA_STRING_FNMATCH_NOESCAPE) && p[1] != '\0') {
            token->literal = p[1];
            token->next = p + 2;
        }
        break;
    default:
        break;
    }
    /* An escaped separator still stands for the text's separator, which no wildcard crosses. */
    if ((flags & REDA_STRING_FNMATCH_PATHNAME) && token->literal == REDAString_separatorForFlags(flags)) {
        token->kind = REDA_PATTERN_TOKEN_SEPARATOR;
        return;
    }
    token->kind = REDA_PATTERN_TOKEN_LITERAL;
}

/* The end of the segment that starts at p: its next separator or the end of the pattern. */
static const char *REDAString_segmentEnd(const char *p, int32_t flags)
{
    REDAStringPatternToken token;
    for (;;) {
        REDAString_readPatternToken(&token, p, flags);
        if (token.kind == REDA_PATTERN_TOKEN_END || token.kind == REDA_PATTERN_TOKEN_SEPARATOR) {
            return p;
        }
        p = token.next;
    }
}

struct REDAStringBracketItem {
    signed char low;
    signed char high;
};

#define REDA_STRING_BRACKET_MAX_ITEMS 256

/* The members of a bracket as ranges (a single character is a range of one); -1 when malformed. */
static int REDAString_bracketItems(REDAStringBracketItem *items, const char *bracket, int32_t flags)
{
    const QELBool escapes = !(flags & REDA_STRING_FNMATCH_NOESCAPE);
    const char *p = bracket;
    if (*p == '!' || *p == '^') {
        ++p;
    }
    int count = 0;
    char c = *p++;
    do {
        if (c == '\\' && escapes) {
            c = *p++;
        }
        if (c == '\0' || count == REDA_STRING_BRACKET_MAX_ITEMS) {
            return -1;
        }
        char high = c;
        if (*p == '-' && p[1] != '\0' && p[1] != ']') {
            high = p[1];
            p += 2;
            if (high == '\\' && escapes) {
                high = *p++;
            }
            if (high == '\0') {
                return -1;
            }
        }
        items[count].low = (signed char)REDAString_foldCase(c, flags);
        items[count].high = (signed char)REDAString_foldCase(high, flags);
        ++count;
    } while ((c = *p++) != ']');
    return count;
}

/* Asks both brackets about every character: for those that are not a plain union of listed ranges. */
static QELBool REDAString_bracketsShareACharacter(const char *left, const char *right, int32_t flags)
{
    for (int c = 1; c <= 0xFF; ++c) {
        if (REDAString_fnmatchRange(left, (char)c, flags, nullptr) == REDA_STRING_RANGE_MATCH &&
            REDAString_fnmatchRange(right, (char)c, flags, nullptr) == REDA_STRING_RANGE_MATCH) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

static QELBool REDAString_bracketIsNegated(const char *bracket)
{
    return *bracket == '!' || *bracket == '^';
}

QELBool REDAString_bracketsIntersect(const char *left, const char *right, int32_t flags)
{
    if (REDAString_bracketIsNegated(left) || REDAString_bracketIsNegated(right)) {
        return REDAString_bracketsShareACharacter(left, right, flags);
    }
    REDAStringBracketItem leftItems[REDA_STRING_BRACKET_MAX_ITEMS];
    REDAStringBracketItem rightItems[REDA_STRING_BRACKET_MAX_ITEMS];
    int leftCount = REDAString_bracketItems(leftItems, left, flags);
    int rightCount = REDAString_bracketItems(rightItems, right, flags);
    if (leftCount < 0 || rightCount < 0) {
        /* Too many members to list; a malformed bracket matches no character there either. */
        return REDAString_bracketsShareACharacter(left, right, flags);
    }
    for (int i = 0; i < leftCount; ++i) {
        for (int j = 0; j < rightCount; ++j) {
            const REDAStringBracketItem &a = leftItems[i];
            const REDAStringBracketItem &b = rightItems[j];
            if (a.low > a.high || b.low > b.high) {
                continue; /* an inverted range holds nothing */
            }
            if (a.low <= b.high && b.low <= a.high) {
                return QEL_TRUE;
            }
        }
    }
    return QEL_FALSE;
}

static QELBool REDAString_tokensCompatible(const REDAStringPatternToken *a, const REDAStringPatternToken *b,
                                           int32_t flags)
{
    if (a->kind == REDA_PATTERN_TOKEN_ANY || b->kind == REDA_PATTERN_TOKEN_ANY) {
        return QEL_TRUE;
    }
    if (a->kind == REDA_PATTERN_TOKEN_BRACKET && b->kind == REDA_PATTERN_TOKEN_BRACKET) {
        return REDAString_bracketsIntersect(a->bracket, b->bracket, flags);
    }
    if (a->kind == REDA_PATTERN_TOKEN_BRACKET) {
        return REDAString_fnmatchRange(a->bracket, b->literal, flags, nullptr) == REDA_STRING_RANGE_MATCH;
    }
    if (b->kind == REDA_PATTERN_TOKEN_BRACKET) {
        return REDAString_fnmatchRange(b->bracket, a->literal, flags, nullptr) == REDA_STRING_RANGE_MATCH;
    }
    return REDAString_foldCase(a->literal, flags) == REDAString_foldCase(b->literal, flags);
}

int REDAString_matchPatternTails(const char *p, const char *pEnd, const char *q, const char *qEnd, int32_t flags)
{
    const QELBool escapes = !(flags & REDA_STRING_FNMATCH_NOESCAPE);
    const char *i = pEnd;
    const char *j = qEnd;
    while (i > p || j > q) {
        if ((i > p && i[-1] == '*') || (j > q && j[-1] == '*')) {
            return 0;
        }
        if (i == p || j == q) {
            /* One side is used up without a star while the other still needs characters. */
            return 1;
        }
        char ci = i[-1];
        char cj = j[-1];
        /* Brackets and escapes are not read backward: assume the rest may match. */
        if (ci == ']' || cj == ']' || (escapes && ((i - 1 > p && i[-2] == '\\') || (j - 1 > q && j[-2] == '\\')))) {
            return 0;
        }
        if (ci != '?' && cj != '?' && REDAString_foldCase(ci, flags) != REDAString_foldCase(cj, flags)) {
            return 1;
        }
        --i;
        --j;
    }
    return 0;
}

/* A run of stars is one star. */
static QELBool REDAString_isSingleWildcard(const char *rest)
{
    if (rest[0] == '?') {
        return rest[1] == '\0';
    }
    if (rest[0] != '*') {
        return QEL_FALSE;
    }
    while (*rest == '*') {
        ++rest;
    }
    return *rest == '\0';
}

int REDAString_patternsIntersect(const char *p, const char *q, const void *flagsRecord)
{
    const int32_t flags = ((const REDAStringPatternFlags *)flagsRecord)->flags;
    REDAStringPatternToken tp;
    REDAStringPatternToken tq;
    for (;;) {
        REDAString_readPatternToken(&tp, p, flags);
        REDAString_readPatternToken(&tq, q, flags);
        if (tp.kind == REDA_PATTERN_TOKEN_END || tq.kind == REDA_PATTERN_TOKEN_END) {
            break;
        }
        if (tp.kind == REDA_PATTERN_TOKEN_STAR || tq.kind == REDA_PATTERN_TOKEN_STAR) {
            const char **starSide = (tp.kind == REDA_PATTERN_TOKEN_STAR) ? &p : &q;
            const char **otherSide = (starSide == &p) ? &q : &p;
            const char *afterStars = *starSide;
            while (*afterStars == '*') {
                ++afterStars;
            }
            REDAStringPatternToken following;
            REDAString_readPatternToken(&following, afterStars, flags);
            if (following.kind == REDA_PATTERN_TOKEN_END || following.kind == REDA_PATTERN_TOKEN_SEPARATOR) {
                *starSide = afterStars;
                *otherSide = REDAString_segmentEnd(*otherSide, flags);
                continue;
            }
            const char *pEnd = REDAString_segmentEnd(p, flags);
            const char *qEnd = REDAString_segmentEnd(q, flags);
            if (REDAString_matchPatternTails(p, pEnd, q, qEnd, flags) != 0) {
                return 1;
            }
            p = pEnd;
            q = qEnd;
            continue;
        }
        if (tp.kind == REDA_PATTERN_TOKEN_SEPARATOR || tq.kind == REDA_PATTERN_TOKEN_SEPARATOR) {
            if (tp.kind != tq.kind) {
                return 1;
            }
        } else if (!REDAString_tokensCompatible(&tp, &tq, flags)) {
            return 1;
        }
        p = tp.next;
        q = tq.next;
    }
    if (tp.kind == REDA_PATTERN_TOKEN_END) {
        return (tq.kind == REDA_PATTERN_TOKEN_END || REDAString_isSingleWildcard(q)) ? 0 : 1;
    }
    return REDAString_isSingleWildcard(p) ? 0 : 1;
}
