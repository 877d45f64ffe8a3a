#ifndef QEL_DDS_SQLFILTER_SQLFILTER_H
#define QEL_DDS_SQLFILTER_SQLFILTER_H

#include <stdint.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilterProgram.h"

struct QELCdrStream;

/*
 * The "DDSSQL" and "DDSSTRINGMATCH" filters: compile an expression with its
 * parameters against a topic's TypeCode into a DDS_SqlFilterProgram, run it
 * on deserialized or serialized samples, release it. The filter data is the
 * participant's DDS_SqlFilterGeneratorQos.
 */

/* ---- Symbol resolution ---- */
DDS_SqlFilterSymbol *DDS_SqlFilter_symbol_lookup(const char *first, const char *last, void *root, int nullComparison);
DDS_SqlFilterSymbol *DDS_SqlFilter_enum_lookup(const char *first, const char *last,
                                               const DDS_SqlFilterSymbol *enumOperand);
void DDS_SqlFilter_freeSymbol(DDS_SqlFilterSymbol *symbol);
/* strtol in base 16 after 0x or 0X, else base 10, blanks skipped around it; *end after them. */
long DDS_SqlFilter_parseIndex(const char *text, const char **end);
DDS_TCKind DDS_SqlFilter_resolvedKind(const DDS_TypeCode *tc, DDS_TCError *ex);

/* ---- Compile and release ---- */
/* DDS return code: 0 with *compileData set, 1 compile failure, 3 no TypeCode, 5 no memory. */
DDS_ReturnCode_t DDS_SqlFilter_compile(void *filterData, void **compileData, const char *expression,
                                       const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode,
                                       const char *typeClassName, void *oldCompileData, DDS_Long cloneLevel);
DDS_ReturnCode_t DDS_SqlFilter_compile_with_mode(void *filterData, void **compileData, const char *expression,
                                                 const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode,
                                                 const char *typeClassName, void *oldCompileData);
void DDS_SqlFilter_finalize(void *filterData, void *compileData);
DDS_Boolean DDS_SqlFilter_get_filter_info(void *filterData, void *compileData);
DDS_TypeCode *DDS_SqlFilter_createFilterSampleTypecode(const DDS_TypeCode *typeCode, DDS_Long cloneLevel);
DDS_Boolean DDS_SqlFilter_getPluginDeserializationSelector(void);
DDS_Boolean DDS_SqlFilter_getPluginInitializationSelector(void);
DDS_Boolean DDS_SqlFilter_getDeserializeAllSelector(void);
int DDS_SqlTypeSupport_compareMemberPluginIds(const void *left, const void *right);

/* ---- Evaluation ---- */
DDS_Boolean DDS_SqlFilter_evaluate(void *filterData, void *compileData, const void *sample,
                                   const DDS_FilterSampleInfo *sampleInfo);
DDS_Boolean DDS_SqlFilter_evaluateOnSerialized(void *filterData, void *compileData, QELCdrStream *stream,
                                               const DDS_FilterSampleInfo *sampleInfo);

/* Comparison helpers: the sign orders left against right. A NaN on either side orders nothing: the result is
 * DDS_SQLFILTER_COMPARE_UNORDERED, under which only "<>" holds. */
#define DDS_SQLFILTER_COMPARE_UNORDERED INT32_MIN
int32_t DDS_SqlFilter_compareLongLong(int64_t left, int64_t right);
int32_t DDS_SqlFilter_compareULongLong(uint64_t left, uint64_t right);
int32_t DDS_SqlFilter_compareDouble(double left, double right);
int32_t DDS_SqlFilter_compareFloat(float left, float right);
/* Texts of 1- or 2-byte characters, ended by a zero character: two 8-bit texts byte by byte (unsigned), else
 * character by character (UTF-8 against UTF-16). */
int32_t DDS_SqlFilter_compareStrings(const void *left, int leftWidth, const void *right, int rightWidth);
int32_t DDS_SqlFilter_compareOctets(const unsigned char *left, uint32_t leftLength, const unsigned char *right,
                                    uint32_t rightLength);

#endif
