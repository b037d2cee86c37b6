// Cost of feeding received characters through a search of typical modem answers.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "lk_strsrch.h"

namespace {

// The user value carries the address of the caller's counter, the one given with each
// StrSrchNextChar call.
void LKAPI Count(uintptr_t user, uint16_t) {
    ++*reinterpret_cast<long*>(user);
}

void FeedCharacters(benchmark::State& state) {
    // The answers overlap on purpose of the measurement: CONNECT begins six longer ones and
    // CARRIER ends NO CARRIER, so one stretch of text can hold several of them.
    const char* answers[] = {"OK",
                             "CONNECT",
                             "RING",
                             "NO CARRIER",
                             "ERROR",
                             "NO DIALTONE",
                             "BUSY",
                             "NO ANSWER",
                             "CONNECT 1200",
                             "CONNECT 2400",
                             "CONNECT 9600",
                             "CONNECT 14400",
                             "CONNECT 28800",
                             "CONNECT 33600",
                             "CARRIER",
                             "PROTOCOL: LAPM",
                             "COMPRESSION: V42BIS",
                             "DELAYED",
                             "BLACKLISTED",
                             "VOICE"};
    STRSRCH_HANDLE a = nullptr;
    StrSrchCreate(&a);
    uint16_t id = 1;
    for (const std::string answer : answers)
        StrSrchAddStr(a, static_cast<uint16_t>(answer.size()), answer.data(), id++);
    STRSRCH_SEARCH s = nullptr;
    StrSrchStartSrch(&s, a, Count);
    // A fixed seed gives the same text in each run, so timings can be compared.
    std::mt19937 random(7);
    std::string text;
    // Steps 0, 97, 194... add a 16-character answer, the others one random capital: 676 answers
    // and 64860 letters, 75676 characters in all.
    for (int i = 0; i < 1 << 16; ++i)
        text += i % 97 == 0 ? std::string("\r\nCONNECT 9600\r\n") : std::string(1, 'A' + random() % 26);
    long matches = 0;
    // The search stays open between passes, so setting it up is not timed and its state runs on
    // from the end of the text to its start.
    for (auto _ : state) {
        for (char c : text)
            StrSrchNextChar(s, reinterpret_cast<uintptr_t>(&matches), static_cast<uint8_t>(c));
    }
    benchmark::DoNotOptimize(matches);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    StrSrchStopSrch(s);
    StrSrchDestroy(a);
}
BENCHMARK(FeedCharacters);

}  // namespace

BENCHMARK_MAIN();
