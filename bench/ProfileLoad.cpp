/*
 * One full profile load (the built-in documents plus a generated user file
 * of about 100 KB) beside expat reading the same bytes with no handlers,
 * which is the floor any load stands on.
 */
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "dds/factory/BuiltinProfiles.h"
#include "dds/factory/QosProvider.h"
#include "dds/infrastructure/String.h"

namespace {

/* A user document of about the given size: profiles that inherit from the built-in ones. */
std::string userDocument(size_t size)
{
    std::string text = "<dds><qos_library name=\"Bench\">";
    for (int i = 0; text.size() < size; ++i) {
        text += "<qos_profile name=\"P" + std::to_string(i) +
                "\" base_name=\"ZazorozAriDadExp::Generic.StrictReliable\">"
                "<datawriter_qos><history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>" +
                std::to_string(i % 50 + 1) +
                "</depth></history><deadline><period><sec>1</sec><nanosec>0</nanosec></period></deadline>"
                "</datawriter_qos><datareader_qos topic_filter=\"T" +
                std::to_string(i) +
                "*\"><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos>"
                "</qos_profile>";
    }
    return text + "</qos_library></dds>";
}

struct Input {
    std::string path;
    std::string bytes; /* the built-in documents and the user file, as loaded */
    Input()
    {
        char name[] = "/tmp/qel_bench_profiles_XXXXXX";
        int descriptor = mkstemp(name);
        path = name;
        std::string user = userDocument(100 * 1024);
        if (descriptor >= 0) {
            (void)!write(descriptor, user.data(), user.size());
            close(descriptor);
        }
        for (int i = 0; i < DDS_BuiltinProfiles_g_baselinePieceCount; ++i) {
            bytes += DDS_BuiltinProfiles_g_baselinePieces[i];
        }
        for (int i = 0; i < DDS_BuiltinProfiles_g_mainPieceCount; ++i) {
            bytes += DDS_BuiltinProfiles_g_mainPieces[i];
        }
        bytes += user;
    }
    ~Input() { unlink(path.c_str()); }
};

Input &input()
{
    static Input shared;
    return shared;
}

void BM_FullProfileLoad(benchmark::State &state)
{
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    policy.skip_working_directory_files = DDS_BOOLEAN_TRUE;
    policy.skip_environment_list = DDS_BOOLEAN_TRUE;
    policy.skip_resource_file = DDS_BOOLEAN_TRUE;
    DDS_StringSeq_ensure_length(&policy.url_list, 1, 1);
    *DDS_StringSeq_get_reference(&policy.url_list, 0) = DDS_String_dup(("file://" + input().path).c_str());
    DDS_QosProvider *provider = DDS_QosProvider_new(&policy);
    for (auto _ : state) {
        if (DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            state.SkipWithError("profile load failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)input().bytes.size());
    DDS_QosProvider_delete(provider);
    DDS_ProfileQosPolicy_finalize(&policy);
}
BENCHMARK(BM_FullProfileLoad)->Unit(benchmark::kMillisecond);

/* The built-in documents alone: what every program pays once before its own files, a tool request among them. */
void BM_BuiltinProfileLoad(benchmark::State &state)
{
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    policy.skip_working_directory_files = DDS_BOOLEAN_TRUE;
    policy.skip_environment_list = DDS_BOOLEAN_TRUE;
    policy.skip_resource_file = DDS_BOOLEAN_TRUE;
    DDS_QosProvider *provider = DDS_QosProvider_new(&policy);
    for (auto _ : state) {
        if (DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_TRUE) != DDS_RETCODE_OK) {
            state.SkipWithError("profile load failed");
            break;
        }
    }
    DDS_QosProvider_delete(provider);
    DDS_ProfileQosPolicy_finalize(&policy);
}
BENCHMARK(BM_BuiltinProfileLoad)->Unit(benchmark::kMillisecond);

/* The same bytes through expat with no handlers: each document parsed on its own, as the load does. */
void BM_ExpatSameBytesNoHandlers(benchmark::State &state)
{
    const std::string &bytes = input().bytes;
    std::string documents[3];
    size_t baseline = 0;
    for (int i = 0; i < DDS_BuiltinProfiles_g_baselinePieceCount; ++i) {
        documents[0] += DDS_BuiltinProfiles_g_baselinePieces[i];
    }
    for (int i = 0; i < DDS_BuiltinProfiles_g_mainPieceCount; ++i) {
        documents[1] += DDS_BuiltinProfiles_g_mainPieces[i];
    }
    baseline = documents[0].size() + documents[1].size();
    documents[2] = bytes.substr(baseline);
    for (auto _ : state) {
        for (const std::string &document : documents) {
            XML_Parser parser = XML_ParserCreate(nullptr);
            if (XML_Parse(parser, document.data(), (int)document.size(), 1) == XML_STATUS_ERROR) {
                state.SkipWithError("expat failed");
            }
            XML_ParserFree(parser);
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_ExpatSameBytesNoHandlers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
