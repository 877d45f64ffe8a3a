#ifndef QEL_DDS_SQLFILTER_SQLFILTERPRIORITYI_H
#define QEL_DDS_SQLFILTER_SQLFILTERPRIORITYI_H

#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilterProgram.h"

/*
 * The "DDSPRIFLTR" filter: comparisons of the sample information's priority
 * with integers, joined by AND and OR and grouped by parentheses, evaluated
 * from left to right.
 */
#define DDS_PRIFILTER_OK 0
#define DDS_PRIFILTER_SYNTAX_ERROR (-1)
#define DDS_PRIFILTER_EMPTY_EXPRESSION (-2)
#define DDS_PRIFILTER_INVALID_EXPRESSION (-3)
#define DDS_PRIFILTER_UNMATCHED_NESTING (-4)
#define DDS_PRIFILTER_ALLOCATION_ERROR (-5)

struct PriorityExpression {
    int32_t op; /* 0 end, then the comparison operators 1 "<>" .. 6 "=" */
    int32_t value;
    int32_t connector; /* to the next entry: 0 OR, 1 AND */
    int32_t depth;
    /* The smallest depth reached since the previous entry: below depth when a group closed and another
     * opened in between, so two groups side by side at one depth stay apart. */
    int32_t lowestDepthBefore;
};

struct DDS_PriFilterProgram {
    PriorityExpression *entries;
    int32_t count;
};

DDS_ReturnCode_t DDS_PriFilter_compile(void *filterData, void **compileData, const char *expression,
                                       const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode,
                                       const char *typeClassName, void *oldCompileData);
DDS_Boolean DDS_PriFilter_evaluate(void *filterData, void *compileData, const void *sample,
                                   const DDS_FilterSampleInfo *sampleInfo);
DDS_Boolean DDS_PriFilter_evaluateCompoundExpression(const DDS_PriFilterProgram *program, int32_t *position,
                                                     int32_t priority, int32_t depth, DDS_Boolean *failed);
void DDS_PriFilter_finalize(void *filterData, void *compileData);

#endif
