#ifndef QEL_DDS_DOMAIN_CONTENTFILTER_H
#define QEL_DDS_DOMAIN_CONTENTFILTER_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/sqlfilter/SqlFilterRegistration.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantQos;
struct DDS_SqlFilterGeneratorQos;
struct PRESContentFilterType;
struct PRESFilterSampleInfo;
struct PRESParticipant;
struct REDAWorker;

/* The operation beside a filter whose result nobody reads: told each compile data in turn. */
typedef DDS_Boolean (*DDS_ContentFilterInfoFunction)(void *filterData, void *compileData);
typedef DDS_Boolean (*DDS_ContentFilterEvaluateOnSerializedFunction)(void *filterData, void *compileData,
                                                                     QELCdrStream *stream,
                                                                     const DDS_FilterSampleInfo *sampleInfo);
typedef DDS_CookieSeq *(*DDS_ContentFilterWriterEvaluateOnSerializedFunction)(void *filterData, void *writerFilterData,
                                                                              QELCdrStream *stream,
                                                                              const DDS_FilterSampleInfo *sampleInfo);

/*
 * A registered filter as the presentation layer keeps it (the last word of
 * its filter-type record, passed to every wrapper): the author's ten words
 * and the three operations registered beside them. The presentation layer
 * owns it until unregistration frees it.
 */
struct DDS_ContentFilterInternal {
    DDS_ContentFilter filter;
    DDS_ContentFilterEvaluateOnSerializedFunction evaluateOnSerialized;
    DDS_ContentFilterWriterEvaluateOnSerializedFunction writerEvaluateOnSerialized;
    DDS_ContentFilterInfoFunction info;
};

/*
 * Registers a filter under a name with the participant: 3 for a filter
 * without compile or evaluate, or with only some writer-side operations; 12
 * inside a listener callback that forbids it; 1 without a presentation
 * participant; otherwise what the presentation layer answers (a name
 * registered already is refused).
 */
DDS_ReturnCode_t
DDS_ContentFilter_register_filter(DDS_DomainParticipant *participant, const char *name, const DDS_ContentFilter *filter,
                                  DDS_ContentFilterEvaluateOnSerializedFunction evaluateOnSerialized,
                                  DDS_ContentFilterWriterEvaluateOnSerializedFunction writerEvaluateOnSerialized,
                                  DDS_ContentFilterInfoFunction info, DDS_Octet flag);
/* On success the entry is freed and its filter_data given back when filterData is not NULL. */
DDS_ReturnCode_t DDS_ContentFilter_unregister_filter(DDS_DomainParticipant *participant, const char *name,
                                                     void **filterData);
DDS_ReturnCode_t DDS_ContentFilter_get_registered_filters(DDS_DomainParticipant *participant, DDS_StringSeq *names);

/*
 * The participant's builtin filters, registered at creation: the SQL filter
 * (its buffer settings read from the participant QoS), the string-match
 * filter over the same operations, and the priority filter. 0, or 1 (logged).
 * The SQL-family settings are each filter's own heap structure: its
 * filter_data, freed by whoever unregisters it.
 */
DDS_Long DDS_DomainParticipant_register_sql_filterI(DDS_DomainParticipant *participant,
                                                    const DDS_DomainParticipantQos *qos);
DDS_Long DDS_DomainParticipant_register_stringmatch_filterI(DDS_DomainParticipant *participant);
DDS_Long DDS_DomainParticipant_register_priority_filterI(DDS_DomainParticipant *participant);
DDS_ReturnCode_t DDS_DomainParticipant_get_registered_contentfilters(DDS_DomainParticipant *self, DDS_StringSeq *names);
/* The three filters every participant registers are refused (3). */
DDS_ReturnCode_t DDS_DomainParticipant_unregister_contentfilter(DDS_DomainParticipant *self, const char *name);
/* Unregisters every filter but the builtin ones, stopping at the first failure: 0, or 1 (logged). */
DDS_Long DDS_DomainParticipant_unregister_all_content_filtersI(DDS_DomainParticipant *self);
/*
 * The SQL filter's deserialization buffer settings from the participant's
 * properties: {32768, false} unless set. 0 (logged) when the size does not
 * read as a number, the rest left at the defaults.
 */
DDS_Boolean DDS_DomainParticipantFactory_get_sqlfilter_memory_magement_property(const DDS_DomainParticipantQos *qos,
                                                                                DDS_SqlFilterGeneratorQos *settings);

/* What registration does once the participant let it: the entry, its record and the presentation call. */
DDS_ReturnCode_t DDS_ContentFilter_register_with_presentationI(
    PRESParticipant *presentation, REDAWorker *worker, const char *name, const DDS_ContentFilter *filter,
    DDS_ContentFilterEvaluateOnSerializedFunction evaluateOnSerialized,
    DDS_ContentFilterWriterEvaluateOnSerializedFunction writerEvaluateOnSerialized, DDS_ContentFilterInfoFunction info,
    DDS_Octet flag);
DDS_ReturnCode_t DDS_ContentFilter_unregister_with_presentationI(PRESParticipant *presentation, REDAWorker *worker,
                                                                 const char *name, void **filterData);
/* Fills names with copies of the registered names when it owns its buffer; one that does not is left as it was. */
DDS_ReturnCode_t DDS_ContentFilter_list_with_presentationI(PRESParticipant *presentation, REDAWorker *worker,
                                                           DDS_StringSeq *names);
/* 3 (logged) unless compile and evaluate are set and the six writer-side operations are all set or all NULL. */
DDS_ReturnCode_t DDS_ContentFilter_check_filterI(const DDS_ContentFilter *filter);

/* Copies the presentation layer's sample information; NULL on either side is logged and copies nothing. */
void DDS_FilterSampleInfo_from_pres_filter_sample_info(DDS_FilterSampleInfo *self, const PRESFilterSampleInfo *other);

/*
 * The writer-side wrappers of a filter-type record (words 1, 3, 7 to 10): the
 * presentation layer stores them unread; writers call them with the entry.
 */
DDS_Long DDS_ContentFilter_writer_compileI(void *entry, void *writerFilterData, DDS_Long *flags, const char *expression,
                                           const char *parameterBuffer, DDS_Long parameterCount, DDS_TypeCode *typeCode,
                                           const char *typeClassName, DDS_Octet *cookie);
DDS_CookieSeq *DDS_ContentFilter_writer_evaluateI(void *entry, void *writerFilterData, const void *sample,
                                                  const PRESFilterSampleInfo *sampleInfo, DDS_Boolean serialized);
DDS_Long DDS_ContentFilter_writer_finalizeI(void *entry, void *writerFilterData, DDS_Octet *cookie);
DDS_Long DDS_ContentFilter_writer_attachI(void *entry, void **writerFilterData, const void *value);
DDS_Long DDS_ContentFilter_writer_detachI(void *entry, void *writerFilterData);
DDS_Long DDS_ContentFilter_writer_return_loanI(void *entry, void *writerFilterData, DDS_CookieSeq *sequence);

/* "DDSSQL", "DDSSTRINGMATCH", "DDSPRIFLTR" and "QELSQLFILTER", compared exactly. */
DDS_Boolean DDS_ContentFilter_is_builtin_filter_nameI(const char *name);

/*
 * Rewrites a string-match filter's "<field> MATCH <pattern>" into
 * "<field> MATCH %0" with the pattern moved into parameter 0 (joined to what
 * parameter 0 held, comma-separated, inside apostrophes). The sequence is
 * changed in place; the new expression is the caller's to free with
 * DDS_String_free. 0 on success, 1 (logged) otherwise.
 */
DDS_ReturnCode_t DDS_StringMatchFilter_adjust_parametersI(const char *expression, DDS_StringSeq *parameters,
                                                          char **newExpression);

#endif
