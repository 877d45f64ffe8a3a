#include "reda/String.h"

#include <stdlib.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "reda/REDALog.h"

/*
 * The expression is kept as an OR of AND-branches while it is read. One level
 * of parentheses is allowed; a group is collected as its own list of
 * alternatives and multiplied into the branches of the enclosing conjunction
 * when it closes, so the result is always the disjunctive normal form.
 */
struct REDAStringSQLParser {
    const char *pos;
    char separator;
    const REDAStringParameterList *parameters;
    REDAStringSQLTerm *first;       /* first branch of the expression */
    REDAStringSQLTerm *lastBranch;  /* last branch of the expression */
    REDAStringSQLTerm *conjunction; /* first branch of the current top-level conjunction; null before its first term */
    QELBool inGroup;
    REDAStringSQLTerm *groupFirst; /* alternatives of the open group */
    REDAStringSQLTerm *groupLast;
    QELBool groupNewAlternative;
    int32_t branchCount;
};

/*
 * Each group multiplies the branches of its conjunction: a bound keeps a long
 * expression from expanding into an unbounded number of branches.
 */
#define REDA_STRING_SQL_MAX_BRANCHES 1024

struct REDAStringSQLOperatorName {
    const char *text;
    int32_t op;
};

static const REDAStringSQLOperatorName REDA_STRING_SQL_OPERATORS[] = {
    {"=", REDA_STRING_SQL_EQUAL},          {">", REDA_STRING_SQL_GREATER},
    {"<", REDA_STRING_SQL_LESS},           {"<>", REDA_STRING_SQL_NOT_EQUAL},
    {">=", REDA_STRING_SQL_GREATER_EQUAL}, {"<=", REDA_STRING_SQL_LESS_EQUAL},
    {"BETWEEN", REDA_STRING_SQL_BETWEEN},  {"MATCH", REDA_STRING_SQL_MATCH},
};

static REDAStringSQLTerm *REDAStringSQLTerm_new(void)
{
    REDAStringSQLTerm *term = nullptr;
    if (QELOsapiHeap_allocateBufferAligned(&term, sizeof(REDAStringSQLTerm), alignof(REDAStringSQLTerm)) == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_ALIGNED_ALLOCATION_FAILURE_dd, (int)sizeof(REDAStringSQLTerm),
                   (int)alignof(REDAStringSQLTerm));
        return nullptr;
    }
    return term;
}

static void REDAStringSQLTerm_free(REDAStringSQLTerm *term)
{
    if (!term->sharesText && term->name != nullptr) {
        QELOsapiHeap_freeString(term->name);
    }
    QELOsapiHeap_freeBufferAligned(term);
}

/* A copy that points to the original's texts. */
static REDAStringSQLTerm *REDAStringSQLTerm_copy(const REDAStringSQLTerm *original)
{
    REDAStringSQLTerm *copy = REDAStringSQLTerm_new();
    if (copy == nullptr) {
        return nullptr;
    }
    copy->name = original->name;
    copy->value = original->value;
    copy->secondValue = original->secondValue;
    copy->op = original->op;
    copy->sharesText = QEL_TRUE;
    return copy;
}

static void REDAStringSQL_freeBranches(REDAStringSQLTerm *branch)
{
    while (branch != nullptr) {
        REDAStringSQLTerm *nextBranch = branch->nextBranch;
        REDAStringSQLTerm *term = branch;
        while (term != nullptr) {
            REDAStringSQLTerm *nextTerm = term->nextTerm;
            REDAStringSQLTerm_free(term);
            term = nextTerm;
        }
        branch = nextBranch;
    }
}

void REDAString_freeSQLExpression(REDAStringSQLTerm *expression)
{
    REDAStringSQL_freeBranches(expression);
}

static void REDAStringSQL_appendTerm(REDAStringSQLTerm *branch, REDAStringSQLTerm *term, QELBool outsideGroup)
{
    branch->branchTail->nextTerm = term;
    branch->branchTail = term;
    if (outsideGroup) {
        branch->branchPrefixEnd = term;
    }
}

static REDAStringSQLTerm *REDAStringSQL_startBranch(REDAStringSQLTerm *term, QELBool outsideGroup)
{
    term->branchTail = term;
    term->branchPrefixEnd = outsideGroup ? term : nullptr;
    return term;
}

static void REDAStringSQLParser_linkBranch(REDAStringSQLParser *self, REDAStringSQLTerm *branch)
{
    ++self->branchCount;
    if (self->lastBranch == nullptr) {
        self->first = branch;
    } else {
        self->lastBranch->nextBranch = branch;
    }
    self->lastBranch = branch;
}

/* A term outside parentheses joins every branch of the current conjunction. */
static QELBool REDAStringSQLParser_addTopLevelTerm(REDAStringSQLParser *self, REDAStringSQLTerm *term)
{
    if (self->conjunction == nullptr) {
        REDAStringSQLParser_linkBranch(self, REDAStringSQL_startBranch(term, QEL_TRUE));
        self->conjunction = term;
        return QEL_TRUE;
    }
    REDAStringSQLTerm *branch = self->conjunction;
    REDAStringSQL_appendTerm(branch, term, QEL_TRUE);
    for (branch = branch->nextBranch; branch != nullptr; branch = branch->nextBranch) {
        REDAStringSQLTerm *copy = REDAStringSQLTerm_copy(term);
        if (copy == nullptr) {
            return QEL_FALSE;
        }
        REDAStringSQL_appendTerm(branch, copy, QEL_TRUE);
    }
    return QEL_TRUE;
}

static void REDAStringSQLParser_addGroupTerm(REDAStringSQLParser *self, REDAStringSQLTerm *term)
{
    if (self->groupNewAlternative || self->groupFirst == nullptr) {
        REDAStringSQL_startBranch(term, QEL_FALSE);
        if (self->groupLast == nullptr) {
            self->groupFirst = term;
        } else {
            self->groupLast->nextBranch = term;
        }
        self->groupLast = term;
        self->groupNewAlternative = QEL_FALSE;
        return;
    }
    REDAStringSQL_appendTerm(self->groupLast, term, QEL_FALSE);
}

/* Appends the terms of one alternative to a branch: the originals, or copies of them. */
static QELBool REDAStringSQL_appendAlternative(REDAStringSQLTerm *branch, REDAStringSQLTerm *alternative,
                                               QELBool moveOriginals)
{
    REDAStringSQLTerm *term = alternative;
    while (term != nullptr) {
        REDAStringSQLTerm *next = term->nextTerm;
        REDAStringSQLTerm *added = term;
        if (moveOriginals) {
            term->nextTerm = nullptr;
            term->nextBranch = nullptr;
            term->branchTail = nullptr;
            term->branchPrefixEnd = nullptr;
        } else if ((added = REDAStringSQLTerm_copy(term)) == nullptr) {
            return QEL_FALSE;
        }
        REDAStringSQL_appendTerm(branch, added, QEL_FALSE);
        term = next;
    }
    return QEL_TRUE;
}

/* A copy of a whole branch, its prefix end mapped onto the copy. */
static REDAStringSQLTerm *REDAStringSQL_cloneBranch(const REDAStringSQLTerm *branch)
{
    REDAStringSQLTerm *clone = nullptr;
    for (const REDAStringSQLTerm *term = branch; term != nullptr; term = term->nextTerm) {
        REDAStringSQLTerm *copy = REDAStringSQLTerm_copy(term);
        if (copy == nullptr) {
            REDAStringSQL_freeBranches(clone);
            return nullptr;
        }
        if (clone == nullptr) {
            clone = REDAStringSQL_startBranch(copy, QEL_FALSE);
        } else {
            REDAStringSQL_appendTerm(clone, copy, QEL_FALSE);
        }
        if (term == branch->branchPrefixEnd) {
            clone->branchPrefixEnd = copy;
        }
    }
    return clone;
}

/*
 * Multiplies the group's alternatives into the branches of the current
 * conjunction: with branches R1..Rn and alternatives G1..Gm the conjunction
 * becomes R1+G1 .. Rn+G1, R1+G2 .. Rn+G2, ..., Rn+Gm. Every original term ends
 * up in exactly one branch; the others hold copies.
 */
static QELBool REDAStringSQLParser_closeGroup(REDAStringSQLParser *self)
{
    REDAStringSQLTerm *alternatives = self->groupFirst;
    self->inGroup = QEL_FALSE;
    self->groupFirst = nullptr;
    self->groupLast = nullptr;
    if (alternatives == nullptr) {
        return QEL_TRUE;
    }
    int64_t alternativeCount = 0;
    for (const REDAStringSQLTerm *a = alternatives; a != nullptr; a = a->nextBranch) {
        ++alternativeCount;
    }
    int64_t conjunctionCount = 0;
    for (const REDAStringSQLTerm *b = self->conjunction; b != nullptr; b = b->nextBranch) {
        ++conjunctionCount;
    }
    const int64_t product = alternativeCount * (conjunctionCount > 0 ? conjunctionCount : 1);
    if (self->branchCount - conjunctionCount + product > REDA_STRING_SQL_MAX_BRANCHES) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_WARNING,
                   REDA_LOG_SQL_PARENTHESIS_COMPLEXITY);
        REDAStringSQL_freeBranches(alternatives);
        return QEL_FALSE;
    }
    if (self->conjunction == nullptr) {
        self->conjunction = alternatives;
        while (alternatives != nullptr) {
            REDAStringSQLTerm *next = alternatives->nextBranch;
            alternatives->nextBranch = nullptr;
            REDAStringSQLParser_linkBranch(self, alternatives);
            alternatives = next;
        }
        return QEL_TRUE;
    }

    QELBool ok = QEL_TRUE;
    REDAStringSQLTerm *lastOfConjunction = self->lastBranch;
    REDAStringSQLTerm *alternative = alternatives->nextBranch;
    alternatives->nextBranch = nullptr;
    while (alternative != nullptr) {
        REDAStringSQLTerm *nextAlternative = alternative->nextBranch;
        alternative->nextBranch = nullptr;
        for (REDAStringSQLTerm *branch = self->conjunction; ok; branch = branch->nextBranch) {
            REDAStringSQLTerm *clone = REDAStringSQL_cloneBranch(branch);
            if (clone == nullptr) {
                ok = QEL_FALSE;
                break;
            }
            REDAStringSQLParser_linkBranch(self, clone);
            ok = REDAStringSQL_appendAlternative(clone, alternative, branch == self->conjunction);
            if (branch == lastOfConjunction) {
                break;
            }
        }
        if (!ok) {
            /* Terms not yet moved into a branch are still this alternative's own. */
            if (alternative->branchTail != nullptr) {
                REDAStringSQL_freeBranches(alternative);
            }
            REDAStringSQL_freeBranches(nextAlternative);
            REDAStringSQL_freeBranches(alternatives);
            return QEL_FALSE;
        }
        alternative = nextAlternative;
    }
    for (REDAStringSQLTerm *branch = self->conjunction; ok; branch = branch->nextBranch) {
        ok = REDAStringSQL_appendAlternative(branch, alternatives, branch == self->conjunction);
        if (branch == lastOfConjunction) {
            break;
        }
    }
    if (!ok && alternatives->branchTail != nullptr) {
        REDAStringSQL_freeBranches(alternatives);
    }
    return ok;
}

static void REDAStringSQLParser_skipSeparators(REDAStringSQLParser *self)
{
    while (*self->pos == self->separator) {
        ++self->pos;
    }
}

/* The token at the current position, up to the next separator (or the end when allowed). */
static QELBool REDAStringSQLParser_token(REDAStringSQLParser *self, const char **start, int32_t *length,
                                         QELBool endAllowed)
{
    const char *p = self->pos;
    while (*p != '\0' && *p != self->separator) {
        ++p;
    }
    if (*p == '\0' && !endAllowed) {
        return QEL_FALSE;
    }
    *start = self->pos;
    *length = (int32_t)(p - self->pos);
    self->pos = p;
    return QEL_TRUE;
}

/* The keyword (case-insensitive) followed by a separator; the position moves past both. */
static QELBool REDAStringSQLParser_keyword(REDAStringSQLParser *self, const char *word)
{
    size_t length = strlen(word);
    if (REDAString_compareIgnoreCaseN(self->pos, word, (int32_t)length) != 0 ||
        self->pos[length] != self->separator) {
        return QEL_FALSE;
    }
    self->pos += length + 1;
    return QEL_TRUE;
}

static QELBool REDAStringSQLParser_operator(int32_t *op, const char *start, int32_t length)
{
    for (const REDAStringSQLOperatorName &entry : REDA_STRING_SQL_OPERATORS) {
        if ((int32_t)strlen(entry.text) == length && REDAString_compareIgnoreCaseN(start, entry.text, length) == 0) {
            *op = entry.op;
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

/* Replaces a '%n' value by the n-th parameter. */
static QELBool REDAStringSQLParser_resolveParameter(REDAStringSQLParser *self, const char **start, int32_t *length,
                                                    QELBool firstValue)
{
    if (*length < 1 || (*start)[0] != '%') {
        return QEL_TRUE;
    }
    if (self->parameters == nullptr) {
        if (firstValue) {
            QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR,
                       REDA_LOG_SQL_NO_PUBLISHER_PARAMETERS);
        } else {
            QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_WARNING,
                       REDA_LOG_SQL_NO_PUBLISHER_PARAMETERS);
        }
        return QEL_FALSE;
    }
    int32_t index = 0;
    QELBool digits = QEL_FALSE;
    for (int32_t i = 1; i < *length; ++i) {
        char c = (*start)[i];
        if (c < '0' || c > '9' || index > (INT32_MAX - 9) / 10) {
            digits = QEL_FALSE;
            break;
        }
        index = index * 10 + (c - '0');
        digits = QEL_TRUE;
    }
    if (!digits || index >= self->parameters->count) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_WARNING, REDA_LOG_SQL_PARAMETER_INDEX);
        return QEL_FALSE;
    }
    const char *parameter = self->parameters->buffer;
    for (int32_t i = 0; i < index; ++i) {
        parameter += strlen(parameter) + 1;
    }
    *start = parameter;
    *length = (int32_t)strlen(parameter);
    return QEL_TRUE;
}

/* One term with its texts in one string owned by the term. */
static REDAStringSQLTerm *REDAStringSQLParser_makeTerm(const char *name, int32_t nameLength, int32_t op,
                                                       const char *value, int32_t valueLength,
                                                       const char *secondValue, int32_t secondLength)
{
    REDAStringSQLTerm *term = REDAStringSQLTerm_new();
    if (term == nullptr) {
        return nullptr;
    }
    int32_t total = nameLength + 1 + valueLength + 1 + (secondValue != nullptr ? secondLength + 1 : 0);
    char *texts = nullptr;
    if (QELOsapiHeap_allocateString(&texts, total) == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, total);
        QELOsapiHeap_freeBufferAligned(term);
        return nullptr;
    }
    term->name = texts;
    memcpy(term->name, name, (size_t)nameLength);
    term->value = term->name + nameLength + 1;
    memcpy(term->value, value, (size_t)valueLength);
    if (secondValue != nullptr) {
        term->secondValue = term->value + valueLength + 1;
        memcpy(term->secondValue, secondValue, (size_t)secondLength);
    }
    term->op = op;
    return term;
}

/* Reads one term and the connector or end after it. */
static QELBool REDAStringSQLParser_term(REDAStringSQLParser *self, QELBool *done)
{
    REDAStringSQLParser_skipSeparators(self);
    while (*self->pos == '(') {
        if (self->inGroup) {
            QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_WARNING,
                       REDA_LOG_SQL_PARENTHESIS_COMPLEXITY);
            return QEL_FALSE;
        }
        self->inGroup = QEL_TRUE;
        self->groupNewAlternative = QEL_TRUE;
        ++self->pos;
        REDAStringSQLParser_skipSeparators(self);
    }

    const char *name;
    int32_t nameLength;
    if (!REDAStringSQLParser_token(self, &name, &nameLength, QEL_FALSE)) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, REDA_LOG_SQL_PARTIAL_TERM);
        return QEL_FALSE;
    }
    REDAStringSQLParser_skipSeparators(self);

    const char *opText;
    int32_t opLength;
    int32_t op;
    if (!REDAStringSQLParser_token(self, &opText, &opLength, QEL_FALSE)) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, REDA_LOG_SQL_MISSING_OPERAND);
        return QEL_FALSE;
    }
    if (!REDAStringSQLParser_operator(&op, opText, opLength)) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, REDA_LOG_SQL_NO_OPCODE);
        return QEL_FALSE;
    }
    REDAStringSQLParser_skipSeparators(self);

    const char *value;
    int32_t valueLength;
    const char *secondValue = nullptr;
    int32_t secondLength = 0;
    REDAStringSQLParser_token(self, &value, &valueLength, QEL_TRUE);
    if (op == REDA_STRING_SQL_BETWEEN) {
        REDAStringSQLParser_skipSeparators(self);
        if (!REDAStringSQLParser_keyword(self, "AND")) {
            QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR,
                       REDA_LOG_SQL_MISSING_BETWEEN_AND);
            return QEL_FALSE;
        }
        REDAStringSQLParser_skipSeparators(self);
        REDAStringSQLParser_token(self, &secondValue, &secondLength, QEL_TRUE);
    }

    QELBool closesGroup = QEL_FALSE;
    const char **lastValue = (secondValue != nullptr) ? &secondValue : &value;
    int32_t *lastLength = (secondValue != nullptr) ? &secondLength : &valueLength;
    if (*lastLength > 0 && (*lastValue)[*lastLength - 1] == ')') {
        --*lastLength;
        closesGroup = QEL_TRUE;
    }
    if (!REDAStringSQLParser_resolveParameter(self, &value, &valueLength, QEL_TRUE)) {
        return QEL_FALSE;
    }
    if (secondValue != nullptr && !REDAStringSQLParser_resolveParameter(self, &secondValue, &secondLength, QEL_FALSE)) {
        return QEL_FALSE;
    }

    REDAStringSQLTerm *term =
        REDAStringSQLParser_makeTerm(name, nameLength, op, value, valueLength, secondValue, secondLength);
    if (term == nullptr) {
        return QEL_FALSE;
    }
    if (self->inGroup) {
        REDAStringSQLParser_addGroupTerm(self, term);
    } else if (!REDAStringSQLParser_addTopLevelTerm(self, term)) {
        return QEL_FALSE;
    }

    REDAStringSQLParser_skipSeparators(self);
    if (*self->pos == ')') {
        if (closesGroup) {
            QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_WARNING,
                       REDA_LOG_SQL_UNMATCHED_PARENTHESIS);
            return QEL_FALSE;
        }
        closesGroup = QEL_TRUE;
        ++self->pos;
        REDAStringSQLParser_skipSeparators(self);
    }
    if (closesGroup) {
        if (!self->inGroup) {
            QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_WARNING,
                       REDA_LOG_SQL_UNMATCHED_PARENTHESIS);
            return QEL_FALSE;
        }
        if (!REDAStringSQLParser_closeGroup(self)) {
            return QEL_FALSE;
        }
    }

    if (*self->pos == '\0') {
        *done = QEL_TRUE;
        return QEL_TRUE;
    }
    if (REDAStringSQLParser_keyword(self, "OR")) {
        if (self->inGroup) {
            self->groupNewAlternative = QEL_TRUE;
        } else {
            self->conjunction = nullptr;
        }
        return QEL_TRUE;
    }
    if (REDAStringSQLParser_keyword(self, "AND")) {
        return QEL_TRUE;
    }
    if (REDAStringSQLParser_keyword(self, "NOT")) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_WARNING, REDA_LOG_SQL_NOT_CONNECTOR);
        return QEL_FALSE;
    }
    QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_WARNING, REDA_LOG_SQL_NO_CONNECTOR);
    return QEL_FALSE;
}

QELBool REDAString_parseSQLExpression(REDAStringSQLTerm **expression, const char *text, char separator,
                                      const REDAStringParameterList *parameters)
{
    *expression = nullptr;
    if (text == nullptr) {
        QELLog_log(REDALog_g_masks, REDA_SUBMODULE_MASK_STRING, QEL_LOG_LEVEL_ERROR, QEL_LOG_NULL_OBJECT);
        return QEL_FALSE;
    }
    REDAStringSQLParser parser = {};
    parser.pos = text;
    parser.separator = separator;
    parser.parameters = parameters;

    QELBool done = QEL_FALSE;
    QELBool ok = QEL_TRUE;
    while (ok && !done) {
        ok = REDAStringSQLParser_term(&parser, &done);
    }
    /* A group left open at the end of the text closes with it. */
    if (ok && parser.inGroup) {
        ok = REDAStringSQLParser_closeGroup(&parser);
    }
    if (!ok) {
        REDAStringSQL_freeBranches(parser.groupFirst);
        REDAStringSQL_freeBranches(parser.first);
        return QEL_FALSE;
    }
    *expression = parser.first;
    return QEL_TRUE;
}
