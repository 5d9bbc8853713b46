// Placeholder until the codec lands.
#include <benchmark/benchmark.h>
#include "domain/Pattern.h"

static void unpackAndPack (benchmark::State& state)
{
    const auto pattern = qarn::domain::makeEmptyPattern();
    for (auto _ : state)
        benchmark::DoNotOptimize (qarn::domain::packSteps (pattern, qarn::domain::unpackSteps (pattern)));
}
BENCHMARK (unpackAndPack);
