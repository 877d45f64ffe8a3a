/*
 * Reading one structure of n members and one enumeration of n enumerators:
 * each addition checks the name (and the member id) against the type's
 * others, which must not cost a walk over them. Time should grow with n.
 */
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "dds/typecode/XMLTypeCodeParser.h"
#include "xml/Parser.h"

namespace {

std::string writeDocument(int64_t count)
{
    std::string bytes = "<types>\n<struct name=\"S\">";
    for (int64_t i = 0; i < count; ++i) {
        bytes += "<member name=\"m" + std::to_string(i) + "\" type=\"long\" id=\"" + std::to_string(i) + "\"/>";
    }
    bytes += "</struct>\n<enum name=\"E\">";
    for (int64_t i = 0; i < count; ++i) {
        bytes += "<enumerator name=\"e" + std::to_string(i) + "\"/>";
    }
    bytes += "</enum>\n</types>\n";
    char name[] = "/tmp/qel_bench_wide_types_XXXXXX";
    int descriptor = mkstemp(name);
    if (descriptor >= 0) {
        (void)!write(descriptor, bytes.data(), bytes.size());
        close(descriptor);
    }
    return name;
}

void BM_WideTypesParse(benchmark::State &state)
{
    const std::string path = writeDocument(state.range(0));
    DDS_XMLTypeCodeParser *parser = DDS_XMLTypeCodeParser_new_ex(255, 100, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        DDS_XMLObject *root = DDS_XMLTypeCodeParser_parse_from_file(parser, nullptr, 0, path.c_str(), nullptr, nullptr);
        if (root == nullptr) {
            state.SkipWithError("the document did not parse");
            break;
        }
        QELXMLParser_freeDOM(&parser->base, root);
    }
    state.SetComplexityN(state.range(0));
    DDS_XMLTypeCodeParser_delete(parser);
    unlink(path.c_str());
}

} // namespace

BENCHMARK(BM_WideTypesParse)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
