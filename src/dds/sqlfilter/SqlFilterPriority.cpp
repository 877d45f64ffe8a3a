#include "dds/sqlfilter/SqlFilterPriorityI.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterGrammarI.h"
#include "osapi/Heap.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

namespace {

const char *errorName(int32_t code)
{
    switch (code) {
    case DDS_PRIFILTER_OK:
        return "OK";
    case DDS_PRIFILTER_SYNTAX_ERROR:
        return "SYNTAX_ERROR";
    case DDS_PRIFILTER_EMPTY_EXPRESSION:
        return "EMPTY_EXPRESSION";
    case DDS_PRIFILTER_INVALID_EXPRESSION:
        return "INVALID_EXPRESSION";
    case DDS_PRIFILTER_UNMATCHED_NESTING:
        return "UNMATCHED_NESTING";
    default:
        return "ALLOCATON_ERROR";
    }
}

enum State { EXPECT_START, EXPECT_OPERATOR, EXPECT_VALUE, EXPECT_CONNECTOR };

/* Evaluation takes one call per level of groups: deeper nesting would overflow the evaluating thread's stack. */
const int32_t MAX_GROUP_DEPTH = 10000;

int32_t operatorCode(const char *token)
{
    static const char *const OPERATORS[] = {"<>", "<=", "<", ">=", ">", "="};
    for (int32_t i = 0; i < 6; ++i) {
        if (strcmp(token, OPERATORS[i]) == 0) {
            return i + 1;
        }
    }
    return 0;
}

/* Reads the tokens into the entries; 0 or the error code. */
int32_t parse(char *text, PriorityExpression *entries, int32_t capacity, int32_t *count)
{
    State state = EXPECT_START;
    int32_t depth = 0;
    int32_t lowest = 0; /* since the previous entry */
    int32_t used = 0;
    char *cursor = nullptr;
    for (char *token = REDAString_tokenize(text, " ", &cursor); token != nullptr;
         token = REDAString_tokenize(nullptr, " ", &cursor)) {
        while (token != nullptr) {
            char *rest = nullptr;
            switch (state) {
            case EXPECT_START:
                if (used >= capacity) {
                    return DDS_PRIFILTER_ALLOCATION_ERROR;
                }
                if (strcasecmp(token, "@priority") == 0) {
                    state = EXPECT_OPERATOR;
                } else if (token[0] == '(') {
                    ++depth;
                    if (token[1] != '\0') {
                        rest = token + 1;
                    }
                } else {
                    return DDS_PRIFILTER_SYNTAX_ERROR;
                }
                break;
            case EXPECT_OPERATOR:
                entries[used].depth = depth;
                entries[used].lowestDepthBefore = lowest;
                entries[used].op = operatorCode(token);
                if (entries[used].op == 0) {
                    return DDS_PRIFILTER_SYNTAX_ERROR;
                }
                state = EXPECT_VALUE;
                break;
            case EXPECT_VALUE: {
                char *end = nullptr;
                long value = strtol(token, &end, 0);
                if (end == token) {
                    return DDS_PRIFILTER_SYNTAX_ERROR;
                }
                /* The priority is a 32-bit number: larger values stand for the nearest one. */
                entries[used].value = value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : (int32_t)value);
                if (*end == ')') {
                    --depth;
                }
                lowest = depth;
                ++used;
                state = EXPECT_CONNECTOR;
                break;
            }
            case EXPECT_CONNECTOR:
                if (strcasecmp(token, "OR") == 0 || strcasecmp(token, "AND") == 0) {
                    entries[used - 1].connector = strcasecmp(token, "AND") == 0 ? 1 : 0;
                    state = EXPECT_START;
                } else if (token[0] == '(') {
                    ++depth;
                    state = EXPECT_START;
                } else if (token[0] == ')') {
                    --depth;
                    lowest = depth < lowest ? depth : lowest;
                } else {
                    return DDS_PRIFILTER_SYNTAX_ERROR;
                }
                break;
            }
            /* A closing parenthesis without its opening one can never be evaluated. */
            if (depth < 0) {
                return DDS_PRIFILTER_UNMATCHED_NESTING;
            }
            if (depth > MAX_GROUP_DEPTH) {
                return DDS_PRIFILTER_ALLOCATION_ERROR;
            }
            token = rest;
        }
    }
    if (depth != 0 || state != EXPECT_CONNECTOR) {
        return DDS_PRIFILTER_UNMATCHED_NESTING;
    }
    if (used >= capacity) {
        return DDS_PRIFILTER_ALLOCATION_ERROR;
    }
    entries[used].op = 0;
    *count = used;
    return DDS_PRIFILTER_OK;
}

void freeProgram(DDS_PriFilterProgram *program)
{
    if (program == nullptr) {
        return;
    }
    if (program->entries != nullptr) {
        QELOsapiHeap_freeArray(program->entries);
    }
    QELOsapiHeap_freeStructure(program);
}

} // namespace

DDS_ReturnCode_t DDS_PriFilter_compile(void *filterData, void **compileData, const char *expression,
                                       const DDS_StringSeq *, const DDS_TypeCode *, const char *, void *oldCompileData)
{
    if (compileData == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *compileData = nullptr;
    if (oldCompileData != nullptr) {
        DDS_PriFilter_finalize(filterData, oldCompileData);
    }
    int32_t code = DDS_PRIFILTER_OK;
    DDS_PriFilterProgram *program = nullptr;
    char *copy = nullptr;
    size_t length = expression != nullptr ? strlen(expression) : 0;
    if (length == 0) {
        code = DDS_PRIFILTER_EMPTY_EXPRESSION;
    } else if (length > 0x7FFFFF00u) {
        code = DDS_PRIFILTER_ALLOCATION_ERROR;
    } else {
        int32_t capacity = (int32_t)((length + 3) / 15 + 1);
        if (QELOsapiHeap_allocateStructure(&program, DDS_PriFilterProgram) == nullptr ||
            QELOsapiHeap_allocateArray(&program->entries, capacity, PriorityExpression) == nullptr ||
            QELOsapiHeap_allocateString(&copy, (uint32_t)length) == nullptr) {
            code = DDS_PRIFILTER_ALLOCATION_ERROR;
        } else {
            memcpy(copy, expression, length + 1);
            code = parse(copy, program->entries, capacity, &program->count);
        }
    }
    if (copy != nullptr) {
        QELOsapiHeap_freeString(copy);
    }
    if (code != DDS_PRIFILTER_OK) {
        freeProgram(program);
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_PriFilter_compile", DDS_SQLFILTER_COMPILE_LOG_FAILURE_ss,
                      "PRIORITY FILTER compiler failed with error-code ", errorName(code));
        return DDS_RETCODE_ERROR;
    }
    *compileData = program;
    return DDS_RETCODE_OK;
}

static bool comparePriority(int32_t op, int32_t priority, int32_t value)
{
    switch (op) {
    case DDS_SQLFILTER_OPERATOR_NOT_EQUAL:
        return priority != value;
    case DDS_SQLFILTER_OPERATOR_LESS_OR_EQUAL:
        return priority <= value;
    case DDS_SQLFILTER_OPERATOR_LESS:
        return priority < value;
    case DDS_SQLFILTER_OPERATOR_GREATER_OR_EQUAL:
        return priority >= value;
    case DDS_SQLFILTER_OPERATOR_GREATER:
        return priority > value;
    default:
        return priority == value;
    }
}

DDS_Boolean DDS_PriFilter_evaluateCompoundExpression(const DDS_PriFilterProgram *program, int32_t *position,
                                                     int32_t priority, int32_t depth, DDS_Boolean *failed)
{
    bool accumulated = true;
    int32_t pending = 1; /* AND */
    const PriorityExpression *entries = program->entries;
    const int32_t first = *position;
    /* A group ends where its depth is left, even when the next group opens at the same depth. */
    while (*position < program->count && entries[*position].depth >= depth &&
           (*position == first || entries[*position].lowestDepthBefore >= depth)) {
        const PriorityExpression &entry = entries[*position];
        if (pending == 0 && accumulated) {
            ++*position;
            continue;
        }
        bool result = false;
        if (entry.depth > depth) {
            /* One level at a time, so a group that holds a group keeps its own connectors. */
            result = DDS_PriFilter_evaluateCompoundExpression(program, position, priority, depth + 1, failed) != 0;
            if (*failed) {
                return DDS_BOOLEAN_FALSE;
            }
        } else {
            if (entry.op == 0 || entry.op > 6) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_PriFilter_evaluateCompoundExpression",
                              DDS_SQLFILTER_COMPILE_LOG_FAILURE_s,
                              entry.op == 0 ? "overrun expression length" : "illegal opcode in expression");
                *failed = DDS_BOOLEAN_TRUE;
                return DDS_BOOLEAN_FALSE;
            }
            result = comparePriority(entry.op, priority, entry.value);
            ++*position;
        }
        accumulated = pending == 0 ? (accumulated || result) : (accumulated && result);
        pending = entries[*position - 1].connector;
    }
    return accumulated ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_PriFilter_evaluate(void *, void *compileData, const void *, const DDS_FilterSampleInfo *sampleInfo)
{
    const DDS_PriFilterProgram *program = static_cast<const DDS_PriFilterProgram *>(compileData);
    if (program == nullptr || sampleInfo == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    int32_t position = 0;
    DDS_Boolean failed = DDS_BOOLEAN_FALSE;
    /* The outermost level is depth 0, so a leading group does not hide what follows it. */
    DDS_Boolean result = DDS_PriFilter_evaluateCompoundExpression(program, &position, sampleInfo->priority, 0, &failed);
    return failed ? DDS_BOOLEAN_FALSE : result;
}

void DDS_PriFilter_finalize(void *, void *compileData)
{
    freeProgram(static_cast<DDS_PriFilterProgram *>(compileData));
}
