// What the SSL client's own code costs per byte: the RC4 stream, and moving decrypted records
// through the data queue in the 1024-byte reads of a connection.
#include <benchmark/benchmark.h>

#include <vector>

#include "rc4.h"
#include "ssl_record.h"

namespace {

void BM_Rc4Crypt(benchmark::State& state) {
    const std::uint8_t key[CRc4::kKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CRc4 rc4;
    rc4.SetKey(key);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(state.range(0)), 0x55);
    for (auto _ : state) {
        rc4.Crypt(block);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_Rc4Crypt)->Arg(1024)->Arg(16360);

void BM_DataQueueChunkedRead(benchmark::State& state) {
    const std::vector<std::uint8_t> record(kMaxRecordPlain, 0x41);
    constexpr int kRecords = 16;
    std::uint8_t chunk[1024];
    for (auto _ : state) {
        CSslRecordQueue queue;
        for (int n = 0; n < kRecords; ++n) queue.Append(record);
        while (queue.Read(chunk) > 0) benchmark::DoNotOptimize(chunk);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRecords * record.size()));
}
BENCHMARK(BM_DataQueueChunkedRead);

}  // namespace

BENCHMARK_MAIN();
