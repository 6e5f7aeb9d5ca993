// The per-vertex math against the same arithmetic written inline: triangle
// normals (OrvMathNormalVector), normalisation (OrvMathNormalize) and the
// matrix-vector product (TOrvMatrix::MultVector), each over a million inputs.
//
// Every pair runs in one process with its repetitions interleaved in random
// order; the figure for each pair is the minimum time per pass of the library
// over the minimum of the inline code. Printed after the table as
//     ratio normal_vector = 1.00
// (target: at most 1.1).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "OrvClass.h"
#include "OrvMath.h"

namespace {

constexpr int kCount = 1'000'000;

// Inputs shared by all benchmarks, made once with a fixed seed.
struct Inputs {
    std::vector<TOrvMathVector> points;   // kCount + 2: triangle i is points i, i+1, i+2
    std::vector<TOrvMathVector4d> homogeneous;
    TOrvMatrix matrix;
    Inputs() {
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> d(-10, 10);
        points.resize(kCount + 2);
        for (auto& p : points) p = {d(rng), d(rng), d(rng)};
        homogeneous.resize(kCount);
        for (auto& h : homogeneous) h = {d(rng), d(rng), d(rng), 1};
        for (int k = 0; k < 16; ++k) matrix.Values()[k] = d(rng);
    }
};

const Inputs& TheInputs() {
    static const Inputs inputs;
    return inputs;
}

// --- Triangle normals -------------------------------------------------------

void NormalVectorLibrary(benchmark::State& state) {
    const auto& p = TheInputs().points;
    std::vector<TOrvMathVector> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) OrvMathNormalVector(p[i], p[i + 1], p[i + 2], true, out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void NormalVectorInline(benchmark::State& state) {
    const auto& p = TheInputs().points;
    std::vector<TOrvMathVector> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const TOrvMathVector& a = p[i];
            const TOrvMathVector& b = p[i + 1];
            const TOrvMathVector& c = p[i + 2];
            const double ux = a.X - b.X, uy = a.Y - b.Y, uz = a.Z - b.Z;
            const double vx = b.X - c.X, vy = b.Y - c.Y, vz = b.Z - c.Z;
            double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const double l = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (l > 0) {
                nx /= l;
                ny /= l;
                nz /= l;
            }
            out[i] = {nx, ny, nz};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// --- Normalisation ----------------------------------------------------------

void NormalizeLibrary(benchmark::State& state) {
    const auto& p = TheInputs().points;
    std::vector<TOrvMathVector> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            out[i] = p[i];
            OrvMathNormalize(out[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void NormalizeInline(benchmark::State& state) {
    const auto& p = TheInputs().points;
    std::vector<TOrvMathVector> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            TOrvMathVector v = p[i];
            const double l = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
            if (l > 0) {
                v.X /= l;
                v.Y /= l;
                v.Z /= l;
            }
            out[i] = v;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// --- Matrix times vector ----------------------------------------------------

void MultVectorLibrary(benchmark::State& state) {
    const auto& in = TheInputs().homogeneous;
    const TOrvMatrix& m = TheInputs().matrix;
    std::vector<TOrvMathVector4d> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) out[i] = m.MultVector(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void MultVectorInline(benchmark::State& state) {
    const auto& in = TheInputs().homogeneous;
    const double* m = TheInputs().matrix.Values().data();
    std::vector<TOrvMathVector4d> out(kCount);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            const TOrvMathVector4d& v = in[i];
            out[i] = {m[0] * v.X + m[4] * v.Y + m[8] * v.Z + m[12] * v.W,
                      m[1] * v.X + m[5] * v.Y + m[9] * v.Z + m[13] * v.W,
                      m[2] * v.X + m[6] * v.Y + m[10] * v.Z + m[14] * v.W,
                      m[3] * v.X + m[7] * v.Y + m[11] * v.Z + m[15] * v.W};
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

struct Pair {
    const char* figure;
    const char* library;
    const char* inlined;
};
constexpr Pair kPairs[] = {
    {"normal_vector", "NormalVector/library", "NormalVector/inline"},
    {"normalize", "Normalize/library", "Normalize/inline"},
    {"mult_vector", "MultVector/library", "MultVector/inline"},
};

// Shows the usual table and keeps the fastest repetition of each benchmark.
class MinimumReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> best; // seconds per pass

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
            const double perPass = r.real_accumulated_time / static_cast<double>(r.iterations);
            const std::string name = r.run_name.function_name;
            auto it = best.find(name);
            if (it == best.end() || perPass < it->second) best[name] = perPass;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    TheInputs(); // made before any timing

    benchmark::RegisterBenchmark("NormalVector/library", NormalVectorLibrary);
    benchmark::RegisterBenchmark("NormalVector/inline", NormalVectorInline);
    benchmark::RegisterBenchmark("Normalize/library", NormalizeLibrary);
    benchmark::RegisterBenchmark("Normalize/inline", NormalizeInline);
    benchmark::RegisterBenchmark("MultVector/library", MultVectorLibrary);
    benchmark::RegisterBenchmark("MultVector/inline", MultVectorInline);

    // Repetitions interleaved in random order, unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=9";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string minTime = "--benchmark_min_time=0.2";
    args.insert(args.begin() + 1, {reps.data(), interleave.data(), minTime.data()});
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    MinimumReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nFastest pass of each, library / inline (target <= 1.1):\n");
    for (const Pair& p : kPairs) {
        auto lib = reporter.best.find(p.library);
        auto inl = reporter.best.find(p.inlined);
        if (lib == reporter.best.end() || inl == reporter.best.end() || inl->second <= 0) continue;
        const double r = lib->second / inl->second;
        std::printf("ratio %s = %.2f (target <= 1.1: %s)\n", p.figure, r, orvbench::Met(r, 1.1));
    }
    return 0;
}
