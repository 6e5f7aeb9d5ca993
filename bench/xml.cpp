// Reading a scene document of about 2 MB: TXMLParser with an OnTag handler
// that looks up two keys, against a plain scanner written inline that finds
// the same start tags and key=value pairs in the same text (no events, no
// stack, no progress).
//
// After the table, the two run interleaved in one process and the figure is
// the minimum time per pass of the parser over the minimum of the scanner:
//     ratio parse/scan = 3.10   parser 95.0 MB/s
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "BenchUtil.h"
#include "XMLParser.h"

namespace {

// Elements shaped like the exchange's output, CR LF line ends.
const std::string& Document() {
    static const std::string doc = [] {
        std::string d = "<ORVGL version=\"1.0\" program=\"Orvane\" description=\"bench\">\r\n"
                        "  <Objects name=\"Scene\" Enabled=\"true\" Cached=\"false\">\r\n";
        while (d.size() < 2'000'000) {
            d += "    <TORVRECTANGLE name=\"R\" Enabled=\"true\" Cached=\"false\" ObjectID=\"-1\" "
                 "ObjectName=\"\" Width=\"1.5\" Height=\"2\" DetailX=\"4\" DetailY=\"4\">\r\n"
                 "      <Transformation Order=\"toRotScaleTrans\">\r\n"
                 "        <Translation P=\"0,1.25,-3\"/>\r\n"
                 "      </Transformation>\r\n"
                 "      <Color Color=\"00808080\" Alpha=\"0.5\"/>\r\n"
                 "    </TORVRECTANGLE>\r\n";
        }
        d += "  </Objects>\r\n</ORVGL>\r\n";
        return d;
    }();
    return doc;
}

// Returns the number of start tags; the lookups keep the handler honest.
size_t ParseOnce(TXMLParser& p) {
    size_t tags = 0, found = 0;
    p.OnTag = [&](TXMLTag&) {
        ++tags;
        found += p.ParamList.Values("name").size() + p.ParamList.Values("P").size();
    };
    p.Buffer.WriteString(Document());
    p.execute(nullptr);
    benchmark::DoNotOptimize(found);
    return tags;
}

// The inline scanner: start tags, and key=value pairs inside them.
size_t ScanOnce() {
    const std::string& d = Document();
    size_t tags = 0, pairs = 0, i = 0;
    const size_t n = d.size();
    while ((i = d.find('<', i)) != std::string::npos) {
        ++i;
        if (i < n && (d[i] == '/' || d[i] == '!' || d[i] == '?')) continue;
        ++tags;
        const size_t end = d.find('>', i);
        if (end == std::string::npos) break;
        for (size_t q = d.find('"', i); q < end; q = d.find('"', q + 1)) {
            const size_t close = d.find('"', q + 1);
            if (close >= end) break;
            ++pairs;
            q = close;
        }
        i = end;
    }
    benchmark::DoNotOptimize(pairs);
    return tags;
}

void Parser(benchmark::State& state) {
    TXMLParser p(nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(ParseOnce(p));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}

void Scanner(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ScanOnce());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}

BENCHMARK(Parser)->Unit(benchmark::kMillisecond);
BENCHMARK(Scanner)->Unit(benchmark::kMillisecond);

template <class F>
double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TXMLParser p(nullptr);
    size_t parsed = 0, scanned = 0;
    double parse = 1e9, scan = 1e9;
    for (int round = 0; round < 7; ++round) {
        parse = std::min(parse, Seconds([&] { parsed = ParseOnce(p); }));
        scan = std::min(scan, Seconds([&] { scanned = ScanOnce(); }));
    }
    if (parsed != scanned)
        std::printf("start tags differ: parser %zu, scanner %zu\n", parsed, scanned);
    std::printf("ratio parse/scan = %.2f   parser %.1f MB/s\n", parse / scan,
                double(Document().size()) / parse / 1e6);
    return 0;
}
