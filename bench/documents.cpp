// Large scene documents: N spheres under one node, built in code, saved,
// loaded back and freed, at 10,000 and at 100,000 spheres. The documents are
// written into a temporary folder by the benchmark itself.
//
// Baselines run in the same process, alternating with the measured work in
// each round:
//   load        TOrvExchange::LoadfromFile into a new node, against TXMLParser
//               alone reading the same file (no handlers): ratio <= 4
//   save        TOrvExchange::SavetoFile of the built scene, against writing
//               the same bytes to a file in one piece
//   free        freeing the loaded node (and everything it read), against the
//               load it undoes: ratio <= 1
//   growth      10,000 to 100,000 spheres for building in code, load and
//               free: each <= 12 (linear growth is 10)
// The two sizes alternate round by round. Every figure is the median of the
// rounds with the spread (min..max); the ratios are of medians. xmllint --noout on the same file, run as a separate
// process, is printed for reference when it is installed.

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "OrvExchange.h"
#include "OrvObj.h"
#include "XMLParser.h"
#include "support/SphereDocument.h"

namespace {

using orvbench::Sample;
using orvbench::Time;
using Folder = orvbench::TempFolder;

// The scene a new user's program builds: a form-like owner of every
// component, one node, N named spheres linked to it, each at its own place.
struct Built {
    fw::Component* form = nullptr;
    TOrvNode* root = nullptr;
};

Built Build(int n) {
    Built b;
    b.form = new fw::Component(nullptr);
    b.root = new TOrvNode(b.form);
    b.root->SetName("Scene");
    orvtest::AddSpheres(b.form, b.root, n);
    return b;
}


std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Print(const char* what, const Sample& s) {
    std::printf("  %-34s %9.3f s  (%.3f..%.3f, %zu runs)\n", what, s.Median(), s.Min(), s.Max(), s.t.size());
}

struct Figures {
    int n = 0;
    size_t bytes = 0;
    Sample build, freeBuilt, save, rawWrite, parse, load, freeLoaded, xmllint;
};

// One round of every measurement at n spheres, added to f.
void MeasureRound(Figures& f, int n, const Folder& dir) {
    f.n = n;
    const std::string file = dir.File("spheres" + std::to_string(n) + ".xml");
    const std::string copy = dir.File("copy" + std::to_string(n) + ".xml");
    TOrvExchange exchange(nullptr);
    exchange.FileName = file;
    exchange.Decimals = orvtest::kSphereDocumentDecimals; // the loaded scene is the one built
    TXMLParser parser(nullptr);
    static const bool haveXmllint = std::system("command -v xmllint >/dev/null 2>&1") == 0;

    // Building in code, saving it against a raw write of the same bytes,
    // freeing it.
    Built b;
    f.build.t.push_back(Time([&] { b = Build(n); }));
    f.save.t.push_back(Time([&] { exchange.SavetoFile(b.root); }));
    const std::string text = ReadAll(file);
    f.rawWrite.t.push_back(Time([&] {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }));
    f.freeBuilt.t.push_back(Time([&] { b.form->Free(); }));
    f.bytes = text.size();

    // The parser alone, then the load, then freeing what was loaded.
    f.parse.t.push_back(Time([&] {
        parser.FileName = file;
        parser.execute(nullptr);
    }));
    auto* into = new TOrvNode(nullptr);
    f.load.t.push_back(Time([&] { exchange.LoadfromFile(into); }));
    if (into->Count() != n) std::printf("  loaded %d spheres, expected %d\n", into->Count(), n);
    f.freeLoaded.t.push_back(Time([&] { into->Free(); }));

    if (haveXmllint) {
        const std::string cmd = "xmllint --noout '" + file + "' 2>/dev/null";
        f.xmllint.t.push_back(Time([&] { (void)std::system(cmd.c_str()); }));
    }
}

void Report(const Figures& f) {
    std::printf("\n%d spheres, document %.1f MB\n", f.n, static_cast<double>(f.bytes) / 1e6);
    Print("build in code", f.build);
    Print("save (TOrvExchange)", f.save);
    Print("  baseline: write the same bytes", f.rawWrite);
    Print("free the built scene", f.freeBuilt);
    Print("load (TOrvExchange)", f.load);
    Print("  baseline: TXMLParser alone", f.parse);
    Print("free the loaded scene", f.freeLoaded);
    if (!f.xmllint.t.empty()) Print("  reference: xmllint --noout", f.xmllint);
    const double mb = static_cast<double>(f.bytes) / 1e6;
    std::printf("  load %.1f MB/s, parser alone %.1f MB/s\n", mb / f.load.Median(), mb / f.parse.Median());
}

} // namespace

int main(int argc, char** argv) {
    orvbench::KeepFreedMemory();
    Folder dir("orvane-documents");

    // The two sizes may be given (bench_documents 30000 300000).
    const int smallN = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int largeN = argc > 2 ? std::atoi(argv[2]) : 100'000;
    if (smallN <= 0 || largeN <= 0) {
        std::fprintf(stderr, "usage: bench_documents [small-count large-count]\n");
        return 2;
    }
    // Rounds alternate the sizes, the order swapped every round (small,
    // large, large, small, ...), so that neither size always runs on the
    // heap and caches the other one left behind.
    Figures small, large;
    const int rounds = 7;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            MeasureRound(small, smallN, dir);
            MeasureRound(large, largeN, dir);
        } else {
            MeasureRound(large, largeN, dir);
            MeasureRound(small, smallN, dir);
        }
    }
    Report(small);
    Report(large);

    const auto ratio = [](const Sample& a, const Sample& b) { return a.Median() / b.Median(); };
    std::printf("\nratios (medians)\n");
    const auto row = [](const char* what, double v, double target) {
        std::printf("  %-34s %6.2f   (target <= %g: %s)\n", what, v, target, orvbench::Met(v, target));
    };
    row("load / parser alone, large:", ratio(large.load, large.parse), 4);
    if (!large.xmllint.t.empty())
        row("load / xmllint --noout, large:", ratio(large.load, large.xmllint), 2);
    row("free loaded / load, large:", ratio(large.freeLoaded, large.load), 1);
    std::printf("  save / raw write, large:          %6.2f\n", ratio(large.save, large.rawWrite));
    std::printf("growth %d -> %d (medians; linear is %.0f)\n", smallN, largeN, double(largeN) / smallN);
    row("build in code:", ratio(large.build, small.build), 12);
    row("load:", ratio(large.load, small.load), 12);
    row("free loaded:", ratio(large.freeLoaded, small.freeLoaded), 12);
    std::printf("  free built:                       %6.2f\n", ratio(large.freeBuilt, small.freeBuilt));
    std::printf("  save:                             %6.2f\n", ratio(large.save, small.save));
    std::printf("  parser alone:                     %6.2f\n", ratio(large.parse, small.parse));
    return 0;
}
