// The tracked allocator against the plain heap: one block taken and given back, and a batch of
// blocks kept alive together (so the list holds many entries).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "foundation/mem.h"

namespace {

// Times each tracked-allocator loop beside a malloc loop of the same shape and block sizes, so the
// gap between the two is the cost of tracking.
void BM_MemGetDel(benchmark::State& state) {
  const size_t size = state.range(0);
  for (auto _ : state) {
    void* p = mem_get(size);
    benchmark::DoNotOptimize(p);
    mem_del(p);
  }
}

void BM_MallocFree(benchmark::State& state) {
  const size_t size = state.range(0);
  for (auto _ : state) {
    void* p = std::malloc(size);
    // Makes the pointer count as used; otherwise the compiler may drop the malloc and free pair
    // and leave an empty loop to time.
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

constexpr int BATCH = 1000;

void BM_MemBatch(benchmark::State& state) {
  const size_t size = state.range(0);
  std::vector<void*> blocks(BATCH);
  for (auto _ : state) {
    for (void*& p : blocks) p = mem_get(size);
    benchmark::DoNotOptimize(blocks.data());
    // Gives the blocks back in the order they were taken, so the oldest live block goes first.
    for (void* p : blocks) mem_del(p);
  }
  // Counts blocks, not batches: 200 iterations give 200,000 items, each one a get and a del.
  state.SetItemsProcessed(state.iterations() * BATCH);
}

void BM_MallocBatch(benchmark::State& state) {
  const size_t size = state.range(0);
  std::vector<void*> blocks(BATCH);
  for (auto _ : state) {
    for (void*& p : blocks) p = std::malloc(size);
    benchmark::DoNotOptimize(blocks.data());
    for (void* p : blocks) std::free(p);
  }
  state.SetItemsProcessed(state.iterations() * BATCH);
}

}  // namespace

BENCHMARK(BM_MemGetDel)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_MallocFree)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_MemBatch)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_MallocBatch)->Arg(16)->Arg(256)->Arg(4096);

BENCHMARK_MAIN();
