// Test fixtures of the processing tests: captures made by procfixture.py and
// raster helpers.
#pragma once

#include <QString>
#include "testsupport.h"
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace skyproctest {

// Runs procfixture.py with Debian's python; returns its standard output and
// fails the current test when it exits with an error.
QString runFixture(const QStringList& args, bool* ok = nullptr);

// Makes the four band images of one capture in dir; returns their paths.
QStringList makeCapture(const QString& dir, const QStringList& extraArgs = {});

// Defaults shared by the product tests.
QList<double> testRadiance();
QList<double> testRefList();
QVariantList testRegList();
QString regListJson();

QVariantList toVariantList(const QList<double>& values);

// A task of the vegetation coverage worker for the capture: camera "CA01",
// colour scheme 1, grey-board method, the test calibration lists.
QVariantMap coverageTask(const QStringList& bands, const QString& output);
// Runs one slot of a fresh coverage worker with run number 0 as the station
// does; returns every report (signalVCEvent for the preview, else sgnalRandianceEvent).
QList<QVariantMap> runCoverageSlot(const char* slot, const QVariantMap& task, bool preview, int waitMs = 120000);
// The coverage worker's vegetation index run (0 NDVI, 1 GNDVI, 2 NDRE) of coverageTask().
QList<QVariantMap> runVegetationIndex(const QStringList& bands, const QString& output, int indexType);

// Writes the NumPy reference products for the capture into outdir.
void makeReference(const QStringList& bands, const QString& outdir, const QStringList& extraArgs = {});

struct Raster {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<double> values; // band 1, row-major
    bool hasGeoTransform = false;
    double geoTransform[6] = {0, 0, 0, 0, 0, 0};
    int type = 0; // GDALDataType of band 1
    bool valid() const { return width > 0; }
    double at(int x, int y) const { return values[size_t(y) * width + x]; }
};
Raster readRaster(const QString& path, int band = 1);

// Largest |a - b| over pixels where both are finite; NaN positions must agree.
// mismatches counts pixels beyond tol.
double maxDifference(const Raster& a, const Raster& b, double tol, int* mismatches);

QVariantMap readJson(const QString& path);

// The colour checks: a smooth capture (wide class areas, a block without data
// in band 1) with its NumPy reference products and the expected colour images
// "colour_<kind>.tif" in refDir (procfixture.py colours: custom index in
// scheme 2, coverage preview scheme 1, vegetation mask scheme 4).
QStringList makeColourCapture(const QString& dir, const QString& refDir);

// Checks the colours of a product image against the expected image: a
// lossless image pixel by pixel; a JPEG (turned 90 degrees clockwise, as the
// products are saved) where the expected colour is the same all around a
// pixel, since JPEG blurs colour edges. Fails the current test when a checked
// pixel differs, or when too few pixels or colours were checked to tell.
void expectColours(const QString& product, const QString& expected, bool jpeg);

} // namespace skyproctest

#include <QCoreApplication>
#include <QThread>
#include <functional>

namespace skyproctest {

// Runs a worker the way the station shell does: moved into a fresh thread,
// started through a queued call, its reports collected on this thread until
// isFinal() says the run ended. Returns false on timeout.
template <class Worker, class Signal, class Collector>
bool runWorker(Worker* worker, Signal signal, Collector collect, const std::function<void()>& start,
               const std::function<bool()>& isFinal, int timeoutMs = 120000)
{
    QObject context;
    QObject::connect(worker, signal, &context, collect);
    QThread thread;
    worker->moveToThread(&thread);
    thread.start();
    start();
    const bool done = suitetest::waitUntil(isFinal, timeoutMs);
    suitetest::spin(50); // let any report after the final one arrive
    thread.quit();
    thread.wait();
    delete worker;
    return done;
}

// Files below dir (recursively) whose name contains part.
QStringList filesBelow(const QString& dir, const QString& part = QString());

} // namespace skyproctest
