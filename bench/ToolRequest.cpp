/*
 * One whole tool request in the process: the factory made, the built-in
 * documents and a generated profile file of about 100 KB loaded, the
 * profile looked up and printed in both passes, everything released. Beside
 * it, expat reading the same three documents with no handlers: the ratio of
 * the two rates is the request's cost over plain parsing.
 *
 * The file is the one bench/generate_profiles.py writes: libraries of 20
 * profiles, each inheriting the one before it, with topic filters and
 * properties; the request resolves the last library's last profile.
 */
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dds/factory/BuiltinProfiles.h"
#include "tool/Driver.h"

namespace {

std::string profile(int library, int index)
{
    std::string l = std::to_string(library);
    std::string i = std::to_string(index);
    std::string base = index > 0 ? " base_name=\"Lib" + l + "::P" + std::to_string(index - 1) + "\"" : "";
    return "  <qos_profile name=\"P" + i + "\"" + base + ">\n" +
           "   <participant_qos>\n"
           "    <property><value>\n"
           "     <element><name>bench.lib" + l + ".p" + i + ".a</name><value>" + std::to_string(index * 7) +
           "</value></element>\n"
           "     <element><name>bench.lib" + l + ".p" + i + ".b</name><value>v" + l +
           "</value><propagate>true</propagate></element>\n"
           "    </value></property>\n"
           "   </participant_qos>\n"
           "   <datawriter_qos topic_filter=\"Topic" + std::to_string(index % 10) + "*\">\n"
           "    <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>" + std::to_string(index % 50 + 1) +
           "</depth></history>\n"
           "    <deadline><period><sec>" + std::to_string(index % 5 + 1) +
           "</sec><nanosec>0</nanosec></period></deadline>\n"
           "    <property><value><element><name>bench.writer." + i + "</name><value>" + l +
           "</value></element></value></property>\n"
           "   </datawriter_qos>\n"
           "   <datawriter_qos>\n"
           "    <reliability><kind>RELIABLE_RELIABILITY_QOS</kind><max_blocking_time><sec>0</sec><nanosec>" +
           std::to_string(index * 1000) + "</nanosec></max_blocking_time></reliability>\n"
           "   </datawriter_qos>\n"
           "   <datareader_qos topic_filter=\"Topic" + std::to_string(index % 10) + "*\">\n"
           "    <reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>\n"
           "    <resource_limits><max_samples>" + std::to_string(index + 100) + "</max_samples></resource_limits>\n"
           "   </datareader_qos>\n"
           "  </qos_profile>\n";
}

/* The same text as generate_profiles.py SIZE; *lastLibrary names the library the request reads. */
std::string profileDocument(size_t size, std::string *lastLibrary)
{
    std::string text = "<?xml version=\"1.0\"?>\n<dds>\n";
    size_t counted = text.size();
    int library = 0;
    for (;; ++library) {
        text += " <qos_library name=\"Lib" + std::to_string(library) + "\">\n";
        for (int index = 0; index < 20; ++index) {
            std::string one = profile(library, index);
            counted += one.size();
            text += one;
        }
        text += " </qos_library>\n";
        if (counted >= size) {
            break;
        }
    }
    *lastLibrary = "Lib" + std::to_string(library);
    return text + "</dds>\n";
}

struct Input {
    std::string path;
    std::string profilePath;
    std::string documents[3]; /* the two built-in documents and the file */
    size_t bytes = 0;
    Input()
    {
        char name[] = "/tmp/qel_bench_request_XXXXXX";
        int descriptor = mkstemp(name);
        path = name;
        std::string library;
        documents[2] = profileDocument(110 * 1000, &library);
        profilePath = library + "::P19";
        if (descriptor >= 0) {
            (void)!write(descriptor, documents[2].data(), documents[2].size());
            close(descriptor);
        }
        for (int i = 0; i < DDS_BuiltinProfiles_g_baselinePieceCount; ++i) {
            documents[0] += DDS_BuiltinProfiles_g_baselinePieces[i];
        }
        for (int i = 0; i < DDS_BuiltinProfiles_g_mainPieceCount; ++i) {
            documents[1] += DDS_BuiltinProfiles_g_mainPieces[i];
        }
        for (const std::string &document : documents) {
            bytes += document.size();
        }
    }
    ~Input() { unlink(path.c_str()); }
};

Input &input()
{
    static Input shared;
    return shared;
}

/* The request prints its arguments and result: standard output goes nowhere while it is measured. */
class QuietStdout {
public:
    QuietStdout()
    {
        fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        close(sink);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

void runRequests(benchmark::State &state, std::vector<std::string> arguments, size_t bytes)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>("QELXMLOutputUtility"));
    for (std::string &argument : arguments) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(nullptr);
    QuietStdout quiet;
    for (auto _ : state) {
        if (QosTool_run((int)argv.size() - 1, argv.data(), QosTool_getFactoryBackend()) != 0) {
            state.SkipWithError("the request failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BM_ToolRequestProfileFile(benchmark::State &state)
{
    runRequests(state,
                {"-qosFile", input().path, "-profilePath", input().profilePath, "-qosTag", "datawriter_qos",
                 "-topicName", "Topic0x"},
                input().bytes);
}
BENCHMARK(BM_ToolRequestProfileFile)->Unit(benchmark::kMillisecond);

void BM_ToolRequestBuiltinsAlone(benchmark::State &state)
{
    runRequests(state, {"-qosTag", "datawriter_qos"}, input().documents[0].size() + input().documents[1].size());
}
BENCHMARK(BM_ToolRequestBuiltinsAlone)->Unit(benchmark::kMillisecond);

/* The anchor: the same three documents through expat with no handlers, each parsed on its own. */
void BM_ExpatRequestDocumentsNoHandlers(benchmark::State &state)
{
    for (auto _ : state) {
        for (const std::string &document : input().documents) {
            XML_Parser parser = XML_ParserCreate(nullptr);
            if (XML_Parse(parser, document.data(), (int)document.size(), 1) == XML_STATUS_ERROR) {
                state.SkipWithError("expat failed");
            }
            XML_ParserFree(parser);
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)input().bytes);
}
BENCHMARK(BM_ExpatRequestDocumentsNoHandlers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
