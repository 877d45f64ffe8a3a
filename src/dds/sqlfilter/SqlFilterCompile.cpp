#include <string.h>

#include "dds/sqlfilter/SqlFilter.h"
#include "dds/sqlfilter/SqlFilterCompileLogI.h"
#include "dds/sqlfilter/SqlFilterGeneratorI.h"
#include "dds/sqlfilter/SqlFilterParametersI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_SQLFILTER);

/*
 * Compile: the filter-sample TypeCode ("FilterSample": the user sample and
 * its sample information, both by reference), its layout tree, the
 * parameters, the parse and the program, then the deserialization support.
 * Nothing a failed compile allocated survives it.
 */
const DDS_SqlFilterGeneratorQos DDS_SQLFILTER_GENERATOR_QOS_DEFAULT = {256,
                                                                       32,
                                                                       32,
                                                                       16,
                                                                       32,
                                                                       16,
                                                                       4,
                                                                       16,
                                                                       1,
                                                                       {0, 0, 0, 0, 0, 0, 0, 0},
                                                                       32768,
                                                                       0,
                                                                       DDS_SqlFilter_symbol_lookup,
                                                                       DDS_SqlFilter_enum_lookup,
                                                                       DDS_SqlFilter_freeSymbol};

namespace {

const char *const COMPILE = "DDS_SqlFilter_compile";
const char *const CREATE_TYPECODE = "DDS_SqlFilter_createFilterSampleTypecode";

/* 1, 2, 4, 4, 8, 8, 1 and a pointer's own alignment. */
const DDS_UnsignedShort DEFAULT_ALIGNMENTS[DDS_SQL_ALIGNMENT_COUNT] = {1, 2, 4, 4,
                                                                       8, 8, 1, (DDS_UnsignedShort)alignof(void *)};

void logFailure(int32_t code)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, COMPILE, DDS_SQLFILTER_COMPILE_LOG_COMPILER_FAILED_ds, (int)code,
                  DDS_SqlFilter_getErrorText(code));
}

} // namespace

const char *DDS_SqlFilter_getErrorText(int32_t code)
{
    static const char *const TEXTS[] = {"Syntax error",
                                        "Types not compatible",
                                        "Param exhausted",
                                        "Label exhausted",
                                        "Parse exhausted",
                                        "Program exhausted",
                                        "Unknown param used",
                                        "Comparison invalid",
                                        "Invalid lookup",
                                        "Inalid free",
                                        "Invalid QoS",
                                        "Invalid compiler",
                                        "Invalid parameter string",
                                        "Invalid expression",
                                        "Invalid symbol",
                                        "Invalid node",
                                        "Empty expression",
                                        "No typecode"};
    if (code <= -1 && code >= -18) {
        return TEXTS[-code - 1];
    }
    return "Unknown error";
}

DDS_Boolean DDS_SqlFilter_getPluginDeserializationSelector(void)
{
    return DDS_SqlTypeSupport_g_pluginDeserialization ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlFilter_getPluginInitializationSelector(void)
{
    return DDS_SqlTypeSupport_g_pluginInitialization ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_SqlFilter_getDeserializeAllSelector(void)
{
    return DDS_SqlTypeSupport_g_deserializeAll ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

int DDS_SqlTypeSupport_compareMemberPluginIds(const void *left, const void *right)
{
    int32_t a = 0;
    int32_t b = 0;
    memcpy(&a, *static_cast<const void *const *>(left), sizeof(a));
    memcpy(&b, *static_cast<const void *const *>(right), sizeof(b));
    return a > b ? 1 : (a < b ? -1 : 0);
}

DDS_TypeCode *DDS_SqlFilter_createFilterSampleTypecode(const DDS_TypeCode *typeCode, DDS_Long cloneLevel)
{
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    if (factory == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, CREATE_TYPECODE, DDS_SQLFILTER_COMPILE_LOG_GET_FAILURE_s,
                      "typecode factory");
        return nullptr;
    }
    DDS_TypeCode *clone = nullptr;
    if (cloneLevel != 0) {
        clone = DDS_TypeCode_clone_with_factory(typeCode, cloneLevel);
        if (clone == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, CREATE_TYPECODE, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s,
                          "optimizedDataTypeCode");
            return nullptr;
        }
    }
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
    DDS_TypeCode *sample = DDS_TypeCodeFactory_create_struct_tc(factory, "FilterSample", &none, &ex);
    if (sample == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, CREATE_TYPECODE, DDS_SQLFILTER_COMPILE_LOG_CREATE_FAILURE_s,
                      "filter sample typecode");
    } else if (DDS_TypeCode_add_member_ex(sample, "__data", DDS_TC_AUTO_MEMBER_ID, clone != nullptr ? clone : typeCode,
                                          QEL_CDR_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE, -1,
                                          &ex) < 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, CREATE_TYPECODE, DDS_SQLFILTER_COMPILE_LOG_ADD_FAILURE_s,
                      "typecode member __data");
        DDS_TypeCodeFactory_delete_tc(factory, sample, nullptr);
        sample = nullptr;
    } else if (DDS_FilterSampleInfo_get_typecode() == nullptr ||
               DDS_TypeCode_add_member_ex(sample, "__info", DDS_TC_AUTO_MEMBER_ID, DDS_FilterSampleInfo_get_typecode(),
                                          QEL_CDR_TYPECODE_MEMBER_REQUIRED, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_TRUE, -1,
                                          &ex) < 0) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, CREATE_TYPECODE, DDS_SQLFILTER_COMPILE_LOG_ADD_FAILURE_s,
                      "typecode member __info");
        DDS_TypeCodeFactory_delete_tc(factory, sample, nullptr);
        sample = nullptr;
    }
    if (clone != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, clone, nullptr);
    }
    return sample;
}

DDS_ReturnCode_t DDS_SqlFilter_compile(void *filterData, void **compileData, const char *expression,
                                       const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode,
                                       const char * /*typeClassName*/, void * /*oldCompileData*/, DDS_Long cloneLevel)
{
    DDS_SqlFilterGeneratorQos *qos = static_cast<DDS_SqlFilterGeneratorQos *>(filterData);
    if (compileData == nullptr) {
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *compileData = nullptr;
    if (typeCode == nullptr) {
        logFailure(DDS_SQLFILTER_ERROR_NO_TYPECODE);
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (qos == nullptr) {
        logFailure(DDS_SQLFILTER_ERROR_QOS);
        return DDS_RETCODE_ERROR;
    }
    for (int i = 0; i < DDS_SQL_ALIGNMENT_COUNT; ++i) {
        if (qos->alignments[i] == 0) {
            qos->alignments[i] = DEFAULT_ALIGNMENTS[i];
        }
    }
    DDS_SqlTypeSupportAlignmentSettings alignments;
    memcpy(alignments.alignments, qos->alignments, sizeof(alignments.alignments));
    DDS_StringSeq *sequence = const_cast<DDS_StringSeq *>(parameters);
    int32_t parameterCount = sequence != nullptr ? DDS_StringSeq_get_length(sequence) : 0;
    for (int32_t i = 0; i < parameterCount; ++i) {
        if (DDS_StringSeq_get(sequence, i) == nullptr) {
            return DDS_RETCODE_ERROR;
        }
    }
    if (expression == nullptr) {
        logFailure(DDS_SQLFILTER_ERROR_EXPRESSION);
        return DDS_RETCODE_ERROR;
    }

    int32_t code = 0;
    DDS_TypeCodeFactory *factory = nullptr;
    DDS_TypeCode *sampleTypeCode = nullptr;
    DDS_SqlTypeSupport_DynamicType *dynamicType = nullptr;
    DDS_SqlFilterGenerator *generator = nullptr;
    DDS_SqlFilterProgram *program = nullptr;
    DDS_SqlTypeSupportGlobalUnionMap *unionMap = DDS_SqlTypeSupportGlobalUnionMap_new();
    if (unionMap == nullptr) {
        code = DDS_SQLFILTER_ERROR_NO_TYPECODE;
    } else if ((factory = DDS_TypeCodeFactory_get_instance()) == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, COMPILE, DDS_SQLFILTER_COMPILE_LOG_GET_FAILURE_s, "typecode factory");
        code = DDS_SQLFILTER_ERROR_NO_TYPECODE;
    } else if ((sampleTypeCode = DDS_SqlFilter_createFilterSampleTypecode(typeCode, cloneLevel)) == nullptr ||
               (dynamicType = DDS_SqlTypeSupport_create_dynamic_type(sampleTypeCode, &alignments, unionMap,
                                                                     DDS_BOOLEAN_FALSE)) == nullptr) {
        code = DDS_SQLFILTER_ERROR_NO_TYPECODE;
    } else {
        generator = DDS_SqlFilterGenerator_new(qos, dynamicType, &code);
    }
    if (generator != nullptr) {
        DDS_SqlFilterParseContext context = {&DDS_SqlFilterGenerator_g_parseActions, generator};
        const char *const *values = nullptr;
        DDS_StringPtr *buffer = nullptr;
        if (parameterCount > 0) {
            /* The scan reads the parameters one by one: a value holding ':' cannot shift the others. */
            if (QELOsapiHeap_allocateArray(&buffer, parameterCount, DDS_StringPtr) == nullptr) {
                code = DDS_SQLFILTER_ERROR_PARAM_EXHAUSTED;
            } else {
                for (int32_t i = 0; i < parameterCount; ++i) {
                    buffer[i] = DDS_StringSeq_get(sequence, i);
                }
                values = buffer;
            }
        }
        int32_t failedIndex = -1;
        int scan = code != 0 ? 0 : DDS_SqlFilterParameters_scan(&context, parameterCount, values, &failedIndex);
        if (buffer != nullptr) {
            QELOsapiHeap_freeArray(buffer);
        }
        if (code != 0 || scan != 0) {
            code = code != 0 ? code
                             : (scan == DDS_SQLFILTER_PARSE_EXHAUSTED ? DDS_SQLFILTER_ERROR_PARSE_EXHAUSTED
                                                                      : DDS_SQLFILTER_ERROR_PARAMETER_STRING);
        } else {
            int parse = DDS_SqlFilterGrammar_parse(&context, expression, strlen(expression));
            if (parse != 0) {
                code = DDS_SqlFilterGenerator_get_error(generator);
                if (code == 0) {
                    code = parse == DDS_SQLFILTER_PARSE_EXHAUSTED ? DDS_SQLFILTER_ERROR_PARSE_EXHAUSTED
                                                                  : DDS_SQLFILTER_ERROR_SYNTAX;
                }
            } else {
                program = DDS_SqlFilterGenerator_generate(generator);
                if (program == nullptr) {
                    code = DDS_SqlFilterGenerator_get_error(generator);
                    if (code == 0) {
                        code = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
                    }
                }
            }
        }
        if (program != nullptr) {
            DDS_SqlFilterGenerator_delete(generator);
        } else {
            DDS_SqlFilterGenerator_deleteWithProgram(generator);
        }
    } else if (code == 0) {
        code = DDS_SQLFILTER_ERROR_COMPILER;
    }

    if (program != nullptr) {
        memset(&program->typeSupport, 0, sizeof(program->typeSupport));
        program->typeSupport.unionMap = unionMap;
        unionMap = nullptr;
        if (qos->buildDeserializationSupport) {
            if (!DDS_SqlTypeSupport_initialize(&program->typeSupport, program->typeSupport.unionMap, dynamicType,
                                               qos->minimumBufferSize, qos->trimToSize, sampleTypeCode)) {
                DDS_SqlFilter_finalize(filterData, program);
                program = nullptr;
                code = DDS_SQLFILTER_ERROR_PROGRAM_EXHAUSTED;
            } else {
                if (program->typeSupport.filterSampleTypeCode != nullptr) {
                    sampleTypeCode = nullptr; /* the type support owns it now */
                }
                if (DDS_SqlTypeSupport_g_pluginInitialization) {
                    DDS_SqlTypeSupport_initialize_sample(&program->typeSupport);
                }
            }
        }
    }
    if (code != 0) {
        logFailure(code);
    } else {
        *compileData = program;
    }
    if (unionMap != nullptr) {
        DDS_SqlTypeSupportGlobalUnionMap_delete(unionMap);
    }
    if (dynamicType != nullptr) {
        DDS_SqlTypeSupport_delete_dynamic_type(dynamicType);
    }
    if (sampleTypeCode != nullptr) {
        DDS_TypeCodeFactory_delete_tc(factory, sampleTypeCode, nullptr);
    }
    return code != 0 ? DDS_RETCODE_ERROR : DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_SqlFilter_compile_with_mode(void *filterData, void **compileData, const char *expression,
                                                 const DDS_StringSeq *parameters, const DDS_TypeCode *typeCode,
                                                 const char *typeClassName, void *oldCompileData)
{
    return DDS_SqlFilter_compile(filterData, compileData, expression, parameters, typeCode, typeClassName,
                                 oldCompileData, DDS_SqlTypeSupport_g_pluginDeserialization ? 0 : 2);
}

void DDS_SqlFilter_finalize(void *, void *compileData)
{
    DDS_SqlFilterProgram *program = static_cast<DDS_SqlFilterProgram *>(compileData);
    if (program == nullptr) {
        return;
    }
    if (program->typeSupport.unionMap != nullptr) {
        DDS_SqlTypeSupportGlobalUnionMap_delete(program->typeSupport.unionMap);
        program->typeSupport.unionMap = nullptr;
    }
    DDS_SqlTypeSupport_finalize(&program->typeSupport);
    QELOsapiHeap_freeBufferAligned(program);
}

DDS_Boolean DDS_SqlFilter_get_filter_info(void *, void *compileData)
{
    const DDS_SqlFilterProgram *program = static_cast<const DDS_SqlFilterProgram *>(compileData);
    return program != nullptr && program->keyOnly ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
