/*
 * Measures time and memory for the bench and prints each result as one flushed "name: value unit"
 * line. Resident size comes from the Windows working set or from /proc/self/status. resetPeak
 * lowers the Linux peak before a measurement, so a later peakRssMb covers only that span. Module
 * puts a copy in use, builds the data module on it, and on destruction deletes it and resets the
 * engines. medianMs runs a task repeatedly and keeps the middle time.
 */
#include "bench/Bench.h"

#include "db/Engines.h"
#include "ui/Instances.h"
#include "office/DataModule.h"
#include "db/Engine.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#endif

namespace bench {

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void figure(const char *name, double value, const char *unit)
{
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

namespace {

#ifdef Q_OS_WIN
// The working set is Windows' resident size.
double workingSetMb(bool peak)
{
    PROCESS_MEMORY_COUNTERS pmc{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
        return 0;
    return double(peak ? pmc.PeakWorkingSetSize : pmc.WorkingSetSize) / (1024.0 * 1024.0);
}
#else
// A line such as "VmRSS:   12345 kB" yields its first number in kB, divided by 1024 to give about
// 12.06 MB. A missing key or an unreadable file gives 0.
double statusMb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
#endif

} // namespace

#ifdef Q_OS_WIN
double rssMb() { return workingSetMb(false); }
double peakRssMb() { return workingSetMb(true); }
#else
double rssMb() { return statusMb("VmRSS"); }
double peakRssMb() { return statusMb("VmHWM"); }
#endif

void resetPeak()
{
#ifndef Q_OS_WIN
    // "5" resets the peak resident size to the present one. Windows keeps
    // the peak working set for the process's whole life.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
#endif
}

Module::Module(const Copy &copy)
{
    use(copy);
    DM1 = new TDM1;
}

Module::~Module()
{
    delete DM1;
    DM1 = nullptr;
    store::resetEngines();
}

double medianMs(int runs, const std::function<void()> &run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        times.push_back(ms(t));
    }
    std::sort(times.begin(), times.end());
    // The sorted times are indexed at size/2, so with 4 runs this takes index 2, the upper of the
    // two middle times.
    return times[times.size() / 2];
}

} // namespace bench
