// Throughput of ApplyCipher on 1 MiB buffers beside one direct EVP call on the
// same buffer, and their ratio. Run: build/bin/cipher-bench
#include "crypto/Cipher.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// 1 << 20 is 1,048,576 bytes, which both benchmarks multiply by their iteration count; for
// example, 200 iterations report 209,715,200 bytes processed.
constexpr std::size_t kBuffer = 1 << 20;

void BM_ApplyCipher(benchmark::State& state) {
    // The buffer is filled once and then ciphered in place, so each iteration takes the previous
    // iteration's output as its input.
    std::vector<unsigned char> buffer(kBuffer, 0x5a);
    corvane::CipherContext context;
    // If InitCipher fails, the benchmark records no median, and main then prints no ratio.
    if (!corvane::InitCipher(context, "benchmark pass phrase")) {
        state.SkipWithError("InitCipher failed");
        return;
    }
    for (auto _ : state) {
        // Source and destination are the same pointer, so the cipher is timed working in place, as
        // the direct EVP benchmark is.
        if (!corvane::ApplyCipher(context, buffer.data(), buffer.data(), buffer.size())) {
            state.SkipWithError("ApplyCipher failed");
            break;
        }
        // DoNotOptimize stops the compiler from treating the writes into the buffer as dead and
        // removing them.
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBuffer);
}

void BM_DirectEvp(benchmark::State& state) {
    std::vector<unsigned char> buffer(kBuffer, 0x5a);
    // The key is the first 32 characters of the hex text, and the IV is read from offset 32
    // onward; AES-256-OFB takes 16 bytes of IV, so characters 32 to 47 are used.
    const std::string hex = corvane::Sha512Hex("benchmark pass phrase");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ofb(), nullptr, reinterpret_cast<const unsigned char*>(hex.data()),
                       reinterpret_cast<const unsigned char*>(hex.data()) + 32);
    for (auto _ : state) {
        int written = 0;
        // There is one update over the whole buffer per iteration, and the keystream goes on from
        // where the previous iteration stopped.
        EVP_EncryptUpdate(ctx, buffer.data(), &written, buffer.data(), static_cast<int>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBuffer);
}

// Each of the five repetitions runs for at least two seconds, and only the aggregate rows reach
// the reporter, including the median that RatioReporter keeps.
BENCHMARK(BM_ApplyCipher)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DirectEvp)->MinTime(2.0)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median throughput of each benchmark to print the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // The key is the function name, for example "BM_ApplyCipher", which is what main looks
            // up; at() relies on SetBytesProcessed having made the bytes_per_second counter.
            if (run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.counters.at("bytes_per_second");
            }
        }
        // The runs are passed on, so the usual console table is still printed.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter, or one that recorded no median, suppresses the ratio line.
    if (reporter.medians.count("BM_ApplyCipher") && reporter.medians.count("BM_DirectEvp")) {
        const double ours = reporter.medians["BM_ApplyCipher"];
        const double direct = reporter.medians["BM_DirectEvp"];
        // MB here means 10^6 bytes; for example, 950e6 and 1000e6 bytes per second print 950.0,
        // 1000.0 and ratio 0.950.
        std::printf("\nApplyCipher %.1f MB/s, direct EVP %.1f MB/s, ratio %.3f (target >= 0.95)\n", ours / 1e6,
                    direct / 1e6, ours / direct);
    }
    benchmark::Shutdown();
    return 0;
}
