#include "TestEnvironment.h"

#include <QApplication>
#include <benchmark/benchmark.h>

// main() of the window benchmarks: a fresh test environment (temporary home, Qt's offscreen
// platform) and a widget application around the registered benchmarks.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
