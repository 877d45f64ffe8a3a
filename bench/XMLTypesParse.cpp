/*
 * Reading a generated types document of about 100 KB (500 structs that use
 * types and constants defined after them, bounds written as expressions)
 * beside expat reading the same bytes with no handlers, the floor every
 * parse stands on. The ratio benchmark runs both in one loop.
 */
#include <benchmark/benchmark.h>
#include <expat.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "dds/typecode/XMLTypeCodeParser.h"
#include "xml/Parser.h"

namespace {

const int STRUCT_COUNT = 500;

struct Input {
    std::string path;
    std::string bytes;
    int expressions = 0;
    Input()
    {
        bytes = "<types>\n";
        for (int i = 0; i < STRUCT_COUNT; ++i) {
            std::string n = std::to_string(i);
            std::string next = std::to_string((i + 1) % STRUCT_COUNT);
            /* The next struct and this struct's constant come later in the document. */
            bytes += "<struct name=\"S" + n + "\"><member name=\"g\" type=\"short\" arrayDimensions=\"N" + n + "*2,(N" +
                     n + "+1)%7+1\"/><member name=\"n\" type=\"nonBasic\" nonBasicTypeName=\"S" + next +
                     "\" sequenceMaxLength=\"N" + n + "&lt;&lt;3\"/></struct>\n";
            bytes += "<const name=\"N" + n + "\" type=\"long\" value=\"(" + n + "&amp;0xF)+1\"/>\n";
            expressions += 4;
        }
        bytes += "</types>\n";
        char name[] = "/tmp/qel_bench_types_XXXXXX";
        int descriptor = mkstemp(name);
        path = name;
        if (descriptor >= 0) {
            (void)!write(descriptor, bytes.data(), bytes.size());
            close(descriptor);
        }
    }
    ~Input() { unlink(path.c_str()); }
};

Input &input()
{
    static Input shared;
    return shared;
}

bool parseOurs(DDS_XMLTypeCodeParser *parser)
{
    DDS_XMLObject *root =
        DDS_XMLTypeCodeParser_parse_from_file(parser, nullptr, 0, input().path.c_str(), nullptr, nullptr);
    if (root == nullptr) {
        return false;
    }
    QELXMLParser_freeDOM(&parser->base, root);
    return true;
}

bool parseExpat()
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    bool ok = XML_Parse(parser, input().bytes.data(), (int)input().bytes.size(), 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return ok;
}

void BM_TypesDocumentParse(benchmark::State &state)
{
    DDS_XMLTypeCodeParser *parser = DDS_XMLTypeCodeParser_new_ex(255, 100, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        if (!parseOurs(parser)) {
            state.SkipWithError("types parse failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)input().bytes.size());
    state.counters["expressions/s"] =
        benchmark::Counter((double)state.iterations() * input().expressions, benchmark::Counter::kIsRate);
    DDS_XMLTypeCodeParser_delete(parser);
}
BENCHMARK(BM_TypesDocumentParse)->Unit(benchmark::kMillisecond);

void BM_ExpatSameBytesNoHandlers(benchmark::State &state)
{
    for (auto _ : state) {
        if (!parseExpat()) {
            state.SkipWithError("expat failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)input().bytes.size());
}
BENCHMARK(BM_ExpatSameBytesNoHandlers)->Unit(benchmark::kMillisecond);

/* Both in one loop: the ratio counter is our time over expat's on the same bytes. */
void BM_TypesDocumentParse_RatioToExpat(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    DDS_XMLTypeCodeParser *parser = DDS_XMLTypeCodeParser_new_ex(255, 100, nullptr, nullptr, nullptr);
    Clock::duration ours{};
    Clock::duration anchor{};
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        bool ok = parseOurs(parser);
        Clock::time_point middle = Clock::now();
        ok = parseExpat() && ok;
        anchor += Clock::now() - middle;
        ours += middle - start;
        if (!ok) {
            state.SkipWithError("parse failed");
            break;
        }
    }
    double anchorSeconds = std::chrono::duration<double>(anchor).count();
    state.counters["ratio"] = anchorSeconds > 0 ? std::chrono::duration<double>(ours).count() / anchorSeconds : 0;
    DDS_XMLTypeCodeParser_delete(parser);
}
BENCHMARK(BM_TypesDocumentParse_RatioToExpat)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
