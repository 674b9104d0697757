// The settings document with large files: loading a file of N sections of ten
// keys, then reading 250 keys (as the program's start does), and a save after
// a read that changed nothing. Every figure should grow with N, not with N
// squared: sections and keys are found through an index, and a save that would
// not change the file does not serialise it.

#include "platform/MemIniFile.h"
#include "platform/TextFile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A settings file of `sections` sections with ten keys each.
QString WriteLargeFile(const QTemporaryDir& dir, int sections)
{
    QStringList lines;
    lines.reserve(sections * 12);
    for (int s = 0; s < sections; ++s) {
        lines.append(QStringLiteral("[Section%1]").arg(s));
        for (int k = 0; k < 10; ++k)
            lines.append(QStringLiteral("Key%1=Value %2").arg(k).arg(s));
        lines.append(QString());
    }
    const QString path = dir.filePath(QStringLiteral("large.ini"));
    platform::WriteTextFileAtomic(path, lines);
    return path;
}

void LoadAndRead(benchmark::State& state)
{
    QTemporaryDir dir;
    const int sections = int(state.range(0));
    const QString path = WriteLargeFile(dir, sections);
    for (auto _ : state) {
        platform::TMemIniFile ini(path);
        for (int i = 0; i < 250; ++i) {
            const QString section = QStringLiteral("SECTION%1").arg(sections - 1 - i % sections);
            benchmark::DoNotOptimize(ini.ReadString(section, QStringLiteral("KEY%1").arg(i % 10), {}));
        }
    }
    state.SetComplexityN(sections);
}
BENCHMARK(LoadAndRead)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond)->Complexity();

void UnchangedSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = WriteLargeFile(dir, int(state.range(0)));
    platform::TMemIniFile ini(path);
    ini.UpdateFile();  // the first save compares the file once
    for (auto _ : state) {
        ini.WriteString(QStringLiteral("Section0"), QStringLiteral("Key0"), QStringLiteral("Value 0"));
        ini.UpdateFile();
    }
}
BENCHMARK(UnchangedSave)->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
