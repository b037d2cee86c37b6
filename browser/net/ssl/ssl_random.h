// The process-wide random pool: an MD5 context that collects events and an RC4 generator keyed
// from it. Its chaining value survives between runs (see ssl_seed.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "secure_bytes.h"

constexpr std::size_t kSslSeedSize = 16;
using SslSeed = std::array<std::uint8_t, kSslSeedSize>;

void SslStirRandom(std::uint32_t value);
void SslStirTime();
CSecureBytes SslRandomBytes(std::size_t count);
void SslRekeyGenerator();

// Seeds the pool from the stored chaining value, the time, the process id and the system's random
// source, and keys the generator from all of them before anything is drawn.
void SslSeedPool(const SslSeed& stored, std::uint32_t processId);
bool SslIsSeeded();
// The chaining value to store at exit; the stored one, when there is one, is folded in.
SslSeed SslNextChain(const SslSeed* stored);
// Forgets the pool (the process is ending, or a test starts afresh).
void SslResetPool();
