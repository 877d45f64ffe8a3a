#ifndef QEL_DDS_QOS_SQLFILTERGLUE_H
#define QEL_DDS_QOS_SQLFILTERGLUE_H

#include <stdint.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantGlue.h"

struct DDS_SqlFilterSymbol;
struct DDS_FilterSampleInfo;
struct QELCdrStream;

/*
 * The settings of one compile context: growth limits of the code
 * generator, the filter sample's alignments (0 entries take their defaults
 * at the first compile) and the deserialization buffer, with the symbol
 * lookups. Each participant and filter name holds one, copied from
 * DDS_SQLFILTER_GENERATOR_QOS_DEFAULT.
 */
typedef DDS_SqlFilterSymbol *(*DDS_SqlFilterSymbolLookupFunction)(const char *first, const char *last, void *root,
                                                                  int nullComparison);
typedef DDS_SqlFilterSymbol *(*DDS_SqlFilterEnumLookupFunction)(const char *first, const char *last,
                                                                const DDS_SqlFilterSymbol *enumOperand);
typedef void (*DDS_SqlFilterFreeFunction)(DDS_SqlFilterSymbol *symbol);

#define DDS_SQLFILTER_ALIGNMENT_COUNT 8
struct DDS_SqlFilterGeneratorQos {
    int32_t nodeInitialCount;
    int32_t nodeGrowth;
    int32_t labelInitialCount;
    int32_t labelGrowth;
    int32_t parameterInitialCount;
    int32_t parameterGrowth;
    int32_t poolInitialSize;
    int32_t poolGrowth;
    int32_t buildDeserializationSupport;
    /* 1-byte kinds, 2-byte kinds, 4-byte integers, float, double, 8-byte integers, long double, references. */
    DDS_UnsignedShort alignments[DDS_SQLFILTER_ALIGNMENT_COUNT];
    int32_t minimumBufferSize; /* -1: the maximum */
    DDS_Boolean trimToSize;
    DDS_SqlFilterSymbolLookupFunction symbolLookup;
    DDS_SqlFilterEnumLookupFunction enumLookup;
    DDS_SqlFilterFreeFunction freeSymbol;
};

/*
 * The SQL and priority filters that compile and evaluate channel filter
 * expressions, with the signatures of the content-filter slots (filter
 * data first). The filter layer lies above the policies and registers this
 * table when it starts; until then compiling a channel is a compilation
 * failure. A compile returns a DDS return code: 0 with the compiled filter
 * stored, else null stored.
 */
#define DDS_SQL_FILTER_SERVICES(FUNCTION, DATA)                                                                   \
    /* The SQL filter's constant default settings: callers compile with a copy. */                                \
    DATA(DDS_SqlFilterGeneratorQos, DDS_SQLFILTER_GENERATOR_QOS_DEFAULT)                                          \
    FUNCTION(DDS_ReturnCode_t, DDS_SqlFilter_compile_with_mode,                                                   \
             (void *filterData, void **compileData, const char *expression, const DDS_StringSeq *parameters,      \
              const DDS_TypeCode *typeCode, const char *typeClassName, void *oldCompileData))                     \
    /* Whether the compiled program reads key members only. */                                                    \
    FUNCTION(DDS_Boolean, DDS_SqlFilter_get_filter_info, (void *filterData, void *compileData))                   \
    FUNCTION(DDS_Boolean, DDS_SqlFilter_evaluate,                                                                 \
             (void *filterData, void *compileData, const void *sample, const DDS_FilterSampleInfo *sampleInfo))   \
    FUNCTION(DDS_Boolean, DDS_SqlFilter_evaluateOnSerialized,                                                     \
             (void *filterData, void *compileData, QELCdrStream *stream, const DDS_FilterSampleInfo *sampleInfo)) \
    FUNCTION(void, DDS_SqlFilter_finalize, (void *filterData, void *compileData))                                 \
    FUNCTION(DDS_ReturnCode_t, DDS_PriFilter_compile,                                                             \
             (void *filterData, void **compileData, const char *expression, const DDS_StringSeq *parameters,      \
              const DDS_TypeCode *typeCode, const char *typeClassName, void *oldCompileData))                     \
    FUNCTION(DDS_Boolean, DDS_PriFilter_evaluate,                                                                 \
             (void *filterData, void *compileData, const void *sample, const DDS_FilterSampleInfo *sampleInfo))   \
    FUNCTION(void, DDS_PriFilter_finalize, (void *filterData, void *compileData))

DDS_SERVICE_TABLE_DECLARE(DDS_SqlFilterServices, DDS_SQL_FILTER_SERVICES)

#endif
