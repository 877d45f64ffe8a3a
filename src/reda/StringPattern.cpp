#include "reda/String.h"

#include <ctype.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "reda/REDALog.h"

QELBool REDAString_isPattern(const char *text)
{
    if (text == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, QEL_LOG_NULL_OBJECT);
        return QEL_FALSE;
    }
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p != '[' && *p != '*' && *p != '?' && *p != '!') {
            continue;
        }
        int backslashes = 0;
        for (const char *q = p; q > text && q[-1] == '\\'; --q) {
            ++backslashes;
        }
        if (backslashes % 2 == 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

static char REDAString_fold(char c, int32_t flags)
{
    return (flags & REDA_STRING_FNMATCH_CASEFOLD) ? (char)tolower((unsigned char)c) : c;
}

static char REDAString_separatorOf(int32_t flags)
{
    if ((flags & REDA_STRING_FNMATCH_PATHNAME) && !(flags & REDA_STRING_FNMATCH_PERIOD) &&
        (flags & REDA_STRING_FNMATCH_DOTSEPARATOR)) {
        return '.';
    }
    return '/';
}

int REDAString_utf8Character(const char *text, int32_t *code)
{
    const unsigned char *t = (const unsigned char *)text;
    int length = 1;
    if (t[0] >= 0xC2 && t[0] <= 0xDF) {
        length = 2;
    } else if (t[0] >= 0xE0 && t[0] <= 0xEF) {
        length = 3;
    } else if (t[0] >= 0xF0 && t[0] <= 0xF4) {
        length = 4;
    }
    int32_t value = length == 1 ? t[0] : (t[0] & (0x7F >> length));
    for (int i = 1; i < length; ++i) {
        if ((t[i] & 0xC0) != 0x80) {
            *code = t[0];
            return 1;
        }
        value = (value << 6) | (t[i] & 0x3F);
    }
    *code = value;
    return length;
}

/* The length in bytes of the text's next character: one byte, or with REDA_STRING_FNMATCH_UTF8 one character. */
static int REDAString_characterLength(const char *text, int32_t flags)
{
    int32_t code = 0;
    return (flags & REDA_STRING_FNMATCH_UTF8) ? REDAString_utf8Character(text, &code) : 1;
}

/*
 * The next character at *at, and the position after it: a byte taken signed
 * (as the byte-wise ranges always compared them), or with
 * REDA_STRING_FNMATCH_UTF8 the code point of one character.
 */
static int32_t REDAString_nextCharacter(const char **at, int32_t flags)
{
    if (flags & REDA_STRING_FNMATCH_UTF8) {
        int32_t code = 0;
        *at += REDAString_utf8Character(*at, &code);
        return code;
    }
    char c = **at;
    ++*at;
    return (signed char)c;
}

/* Case folding reaches ASCII letters only. */
static int32_t REDAString_foldCharacter(int32_t c, int32_t flags)
{
    if (flags & REDA_STRING_FNMATCH_UTF8) {
        return (c < 0x80) ? (int32_t)(unsigned char)REDAString_fold((char)c, flags) : c;
    }
    return (signed char)REDAString_fold((char)c, flags);
}

/* The bracket at bracket (after its "[") against the character test, as REDAString_nextCharacter reads them. */
static int REDAString_rangeMatch(const char *bracket, int32_t test, int32_t flags, const char **after)
{
    const char separator = REDAString_separatorOf(flags);
    const char *pattern = bracket;
    QELBool negate = (*pattern == '!' || *pattern == '^');
    if (negate) {
        ++pattern;
    }
    const int32_t t = REDAString_foldCharacter(test, flags);
    QELBool ok = QEL_FALSE;
    int32_t c = REDAString_nextCharacter(&pattern, flags);
    /* The first member may be ']' itself; after that ']' closes the bracket. */
    do {
        if (c == '\\' && !(flags & REDA_STRING_FNMATCH_NOESCAPE)) {
            c = REDAString_nextCharacter(&pattern, flags);
        }
        if (c == '\0') {
            return REDA_STRING_RANGE_ERROR;
        }
        if (c == separator && (flags & REDA_STRING_FNMATCH_PATHNAME)) {
            return REDA_STRING_RANGE_NOMATCH;
        }
        const int32_t low = REDAString_foldCharacter(c, flags);
        if (*pattern == '-' && pattern[1] != '\0' && pattern[1] != ']') {
            ++pattern;
            int32_t c2 = REDAString_nextCharacter(&pattern, flags);
            if (c2 == '\\' && !(flags & REDA_STRING_FNMATCH_NOESCAPE)) {
                c2 = REDAString_nextCharacter(&pattern, flags);
            }
            if (c2 == '\0') {
                return REDA_STRING_RANGE_ERROR;
            }
            const int32_t high = REDAString_foldCharacter(c2, flags);
            if (low <= t && t <= high) {
                ok = QEL_TRUE;
            }
        } else if (low == t) {
            ok = QEL_TRUE;
        }
    } while ((c = REDAString_nextCharacter(&pattern, flags)) != ']');
    if (after != nullptr) {
        *after = pattern;
    }
    return (ok == negate) ? REDA_STRING_RANGE_NOMATCH : REDA_STRING_RANGE_MATCH;
}

int REDAString_fnmatchRange(const char *bracket, char test, int32_t flags, const char **after)
{
    return REDAString_rangeMatch(bracket, (signed char)test, flags & ~REDA_STRING_FNMATCH_UTF8, after);
}

/*
 * Internal result of one level: it reached a star with text left. The
 * pattern after the star and the text at the star are handed back through
 * the level's position.
 */
#define REDA_STRING_FNMATCH_STAR 2

/* Matches from *patternAt and *textAt until the pattern ends, fails, or reaches a star with text left. */
static int REDAString_fnmatchLevel(const char **patternAt, const char **textAt, const char *textStart, int32_t flags)
{
    const char *pattern = *patternAt;
    const char *text = *textAt;
    const char separator = REDAString_separatorOf(flags);
    const QELBool pathName = (flags & REDA_STRING_FNMATCH_PATHNAME) != 0;

    for (;;) {
        const QELBool leadingPeriod =
            (*text == '.') && (flags & REDA_STRING_FNMATCH_PERIOD) &&
            (text == textStart || (pathName && text[-1] == '/'));
        char c = *pattern++;
        switch (c) {
        case '\0':
            if ((flags & REDA_STRING_FNMATCH_LEADING_DIR) && *text == separator) {
                return REDA_STRING_FNMATCH_MATCH;
            }
            return (*text == '\0') ? REDA_STRING_FNMATCH_MATCH : REDA_STRING_FNMATCH_NOMATCH;
        case '?':
            if (*text == '\0') {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            if ((pathName && *text == separator) || leadingPeriod) {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            text += REDAString_characterLength(text, flags);
            break;
        case '*': {
            c = *pattern;
            while (c == '*') {
                c = *++pattern;
            }
            if (leadingPeriod) {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            if (c == '\0') {
                if (pathName && !(flags & REDA_STRING_FNMATCH_LEADING_DIR) && strchr(text, separator) != nullptr) {
                    return REDA_STRING_FNMATCH_NOMATCH;
                }
                return REDA_STRING_FNMATCH_MATCH;
            }
            if (c == separator && pathName) {
                text = strchr(text, separator);
                if (text == nullptr) {
                    return REDA_STRING_FNMATCH_NOMATCH;
                }
                break;
            }
            if (*text == '\0') {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            *patternAt = pattern;
            *textAt = text;
            return REDA_STRING_FNMATCH_STAR;
        }
        case '[': {
            if (*text == '\0') {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            if ((pathName && *text == separator) || leadingPeriod) {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            const char *after = nullptr;
            const char *next = text;
            int range = REDAString_rangeMatch(pattern, REDAString_nextCharacter(&next, flags), flags, &after);
            if (range == REDA_STRING_RANGE_NOMATCH) {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            if (range == REDA_STRING_RANGE_MATCH) {
                pattern = after;
                text = next;
                break;
            }
            /* Malformed: the '[' stands for itself. */
            if (*text != '[') {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            ++text;
            break;
        }
        case '\\':
            if (!(flags & REDA_STRING_FNMATCH_NOESCAPE)) {
                c = *pattern++;
                if (c == '\0') {
                    c = '\\';
                    --pattern;
                }
            }
            /* fall through */
        default:
            if (*text == '\0') {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            if (REDAString_fold(c, flags) != REDAString_fold(*text, flags)) {
                return REDA_STRING_FNMATCH_NOMATCH;
            }
            ++text;
            break;
        }
    }
}

/*
 * Only the last star reached is ever tried at a later start. Between two
 * stars the pattern matches a fixed number of characters, so the earliest
 * place an earlier star lets the later one begin leaves it every choice a
 * later place would: a star never needs to take back what a later star can
 * take instead. With path names a star takes no separator and only a
 * separator in the pattern takes one in the text, so a later place could
 * not hold a separator the earliest one did not, and the last star stops
 * at the first separator. Each start of each star is tried once: the work
 * grows with the text's length times the pattern's, whatever the text.
 */
static int REDAString_fnmatchFrom(const char *pattern, const char *text, const char *textStart, int32_t flags)
{
    const char *starPattern = nullptr;
    const char *starText = nullptr;
    int32_t starFlags = flags;
    for (;;) {
        const int result = REDAString_fnmatchLevel(&pattern, &text, textStart, flags);
        if (result == REDA_STRING_FNMATCH_STAR) {
            starPattern = pattern;
            starText = text;
            starFlags = flags;
            flags &= ~REDA_STRING_FNMATCH_PERIOD;
            continue;
        }
        if (result == REDA_STRING_FNMATCH_MATCH || starPattern == nullptr) {
            return result;
        }
        if ((starFlags & REDA_STRING_FNMATCH_PATHNAME) && *starText == REDAString_separatorOf(starFlags)) {
            return REDA_STRING_FNMATCH_NOMATCH;
        }
        starText += REDAString_characterLength(starText, starFlags);
        if (*starText == '\0') {
            return REDA_STRING_FNMATCH_NOMATCH;
        }
        pattern = starPattern;
        text = starText;
        flags = starFlags & ~REDA_STRING_FNMATCH_PERIOD;
    }
}

int REDAString_fnmatch(const char *pattern, const char *text, int32_t flags)
{
    return (REDAString_fnmatchFrom(pattern, text, text, flags) == REDA_STRING_FNMATCH_MATCH)
               ? REDA_STRING_FNMATCH_MATCH
               : REDA_STRING_FNMATCH_NOMATCH;
}

int REDAString_compareWithPattern(const char *left, const char *right)
{
    QELBool leftIsPattern = REDAString_isPattern(left);
    QELBool rightIsPattern = REDAString_isPattern(right);
    if (leftIsPattern && rightIsPattern) {
        return -1;
    }
    if (leftIsPattern) {
        return REDAString_fnmatch(left, right, 0);
    }
    if (rightIsPattern) {
        return REDAString_fnmatch(right, left, 0);
    }
    return REDAString_compare(left, right);
}

int REDAString_compareWithPatternAndFlags(const char *left, const char *right, const void *flagsRecord)
{
    if (REDAString_isPattern(right)) {
        return REDAString_fnmatch(right, left, ((const REDAStringPatternFlags *)flagsRecord)->flags);
    }
    return REDAString_compare(left, right);
}
