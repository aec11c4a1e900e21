// SkylookProcess: runs one of the station's processing workers on a capture
// folder without the GUI, the way the station starts them (a worker on its
// own thread, one final report), printing progress and the result.
#include "skylookprocessing/handlejpgdata.h"
#include "skylookprocessing/imageregistration.h"
#include "skylookprocessing/indexcalculation.h"
#include "skylookprocessing/indexkinds.h"
#include "skylookprocessing/processingpaths.h"
#include "skylookprocessing/recognization.h"
#include "skylookprocessing/roimeanvalue.h"
#include "skylookprocessing/vegetationcoverage.h"
#include "workercommon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

// Becomes part of the application description, so it appears with --help and when the positional
// arguments are wrong. A run added to main needs its line here as well as an entry in kRunNames.
const char kRuns[] =
    "Runs:\n"
    "  index        custom index: --index-name NAME --formula \"(b4-b2)/(b4+b2)\"\n"
    "  ndvi|gndvi|ndre  vegetation index raster and image\n"
    "  coverage     vegetation coverage preview (--thresholds soil,veg,gred,rrvi --height M)\n"
    "  growth       crop growth (--thresholds ndvi,gred)\n"
    "  mask         vegetation mask of the index worker (--thresholds ndvi,gred)\n"
    "  reflectance  UInt16 REF_ products, one per band\n"
    "  reflectance-multi  one four-band Float32 reflectance product\n"
    "  register     homographies of bands 2..4 onto band 1 (--save FILE keeps them for --reg)\n"
    "  roi          mean of a region (--points \"x,y;x,y;x,y\") in the capture's index raster\n"
    "               left in the temp folder by ndvi|gndvi|ndre (--index-type 0|1|2, same --camera)\n"
    "  jpg2tif      calibration JPGs (a file or a folder) to 16-bit TIFFs in --output\n"
    "The capture folder holds the four band images <name>_555nm.tif, _660nm, _720nm and\n"
    "_840nm of one capture; the REF_ products of the reflectance run are not band images.\n"
    "The answer names the files the run wrote; the record sheet picture of a result is the\n"
    "station's result sheet window's to draw and is not part of it.\n";

// The four band images of the one capture in folder, in band order. Products
// of earlier runs are no band images: the reflectance run's "REF_" + band name
// files form a complete set of their own and are left out.
bool captureBands(const QString& folder, QStringList& names, QString* error)
{
    // The tags carry no leading underscore, so it stays at the end of the prefix:
    // "IMG_0001_555nm.tif" less the nine characters of "555nm.tif" gives "IMG_0001_".
    static const char* const kTags[4] = {"555nm.tif", "660nm.tif", "720nm.tif", "840nm.tif"};
    const QDir dir(folder);
    auto complete = [&](const QString& prefix) {
        for (const char* tag : kTags)
            if (!QFileInfo(dir.filePath(prefix + QLatin1String(tag))).isFile())
                return false;
        return true;
    };
    QStringList prefixes;
    // The band 1 files stand for the candidates. One whose other three bands are not all present
    // is passed over silently and does not count as a capture.
    for (const QString& name : dir.entryList({QStringLiteral("*_555nm.tif")}, QDir::Files, QDir::Name)) {
        const QString prefix = name.left(name.size() - int(qstrlen(kTags[0])));
        if (complete(prefix))
            prefixes << prefix;
    }
    // The test below needs the full list, because prefixes shrinks while the loop runs.
    const QStringList all = prefixes;
    for (const QString& p : all)
        if (p.startsWith(QLatin1String("REF_")) && all.contains(p.mid(4)))
            prefixes.removeOne(p);
    if (prefixes.size() != 1) {
        *error = prefixes.isEmpty()
            ? QStringLiteral("%1 holds no capture (four band images *_555nm.tif, *_660nm.tif, *_720nm.tif, "
                             "*_840nm.tif)").arg(folder)
            : QStringLiteral("%1 holds %2 captures (%3): give the folder of one capture")
                  .arg(folder).arg(prefixes.size()).arg(prefixes.join(QStringLiteral(", ")));
        return false;
    }
    // names is touched only on success; after a failure the caller's list is as it was.
    names.clear();
    for (const char* tag : kTags)
        names << prefixes[0] + QLatin1String(tag);
    return true;
}

// Parses a comma-separated list. An empty text gives count copies of fallback. Otherwise each part
// must be a number and at least count of them are needed; extra ones are kept, so "1,2,3,4,5"
// passes for a count of 4 and returns five values. ok is reset on entry, so callers have to check
// it before the next call.
QVariantList numbers(const QString& text, int count, double fallback, bool* ok)
{
    QVariantList out;
    *ok = true;
    if (text.isEmpty()) {
        for (int i = 0; i < count; ++i)
            out << fallback;
        return out;
    }
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool good = false;
        // A part that is no number is still appended, as 0, so the list means nothing once ok is
        // false.
        out << part.trimmed().toDouble(&good);
        *ok = *ok && good;
    }
    *ok = *ok && out.size() >= count;
    return out;
}

void printJson(const QVariantMap& m)
{
    QVariantMap printable = m;
    // The JSON conversion of a variant map does not know a QList<float>, so the means of the roi
    // run are first turned into a list of doubles.
    if (m.value(QStringLiteral("meanValues")).canConvert<QList<float>>()) {
        QVariantList l;
        for (float v : m.value(QStringLiteral("meanValues")).value<QList<float>>())
            l << double(v);
        printable[QStringLiteral("meanValues")] = l;
    }
    std::fputs(QJsonDocument(QJsonObject::fromVariantMap(printable)).toJson().constData(), stdout);
}

// A result names the record sheet picture that the station's result sheet
// window draws ("thematic"; the index run's second path). This program has
// no such window and never writes it, so its answer names only the files the
// run wrote.
QVariantMap writtenOnly(QVariantMap m)
{
    m.remove(QStringLiteral("thematic"));
    // A result with both keys is the one main builds for the index run. Only a successful one with
    // exactly two paths is shortened; with another flag str stays whole, so whatever the worker
    // put there is still printed.
    if (m.contains(QStringLiteral("index")) && m.contains(QStringLiteral("str"))) {
        const QStringList str = m.value(QStringLiteral("str")).toStringList();
        if (m.value(QStringLiteral("flag")).toInt() == 0 && str.size() == 2)
            m[QStringLiteral("str")] = QStringList{str[0]};
    }
    return m;
}

// Runs worker on its own thread until done() says the report was final.
template <class Worker, class Signal, class Slot>
void runOnThread(Worker* worker, Signal signal, Slot onReport, const std::function<void()>& start)
{
    // The thread and the worker are both released by the aboutToQuit handler below. The worker
    // must have no parent, because moveToThread refuses an object that has one.
    QThread* thread = new QThread;
    // Connected before the start so that no report is missed. With qApp as context the handler
    // runs on the main thread, which is why the handlers in main can use its local variables
    // without a lock.
    QObject::connect(worker, signal, qApp, onReport);
    worker->moveToThread(thread);
    thread->start();
    // start has to queue its call: it runs on the main thread, while the slot belongs on the
    // worker's thread. The queued call waits until that thread's event loop picks it up.
    start();
    // Connecting this late is in time, because reports are delivered only once main enters
    // app.exec. quit and wait let a slot that is still running return before the worker is
    // deleted.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [thread, worker] {
        thread->quit();
        thread->wait();
        delete thread;
        delete worker;
    });
}

} // namespace

// Checks the options, builds one task map, hands it to the worker of the chosen run and stays in
// the event loop until the final report. The exit code is 0 for success, 1 for a run that failed
// and 2 for wrong usage found here. The JSON result goes to stdout, progress and usage messages to
// stderr, so stdout can be parsed by a caller.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("SkylookProcess"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs a multispectral processing worker on a capture folder.\n")
                                     + QString::fromLatin1(kRuns));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("run"), QStringLiteral("the run to carry out (see above)"));
    parser.addPositionalArgument(QStringLiteral("capture"), QStringLiteral("folder holding the *nm.tif band images"));
    const QCommandLineOption radianceOpt("radiance", "grey-board radiance of bands 1..4", "r1,r2,r3,r4");
    const QCommandLineOption refOpt("ref", "reference reflectance of bands 1..4", "f1,f2,f3,f4");
    const QCommandLineOption regOpt("reg", "JSON file of the homographies of bands 2..4 (identity when absent)", "file");
    const QCommandLineOption outputOpt("output", "output folder (default: the capture folder)", "dir");
    const QCommandLineOption cameraOpt("camera", "camera serial number", "sn", "CAM");
    const QCommandLineOption nameOpt("name", "name of the plot in the record sheet", "text", "plot");
    const QCommandLineOption colorOpt("color", "colour scheme 0..5", "n", "5");
    const QCommandLineOption greyOpt("grey-board", "1: divide by the grey-board radiance, 0: do not", "0|1", "1");
    const QCommandLineOption thrOpt("thresholds", "thresholds of the run", "list");
    const QCommandLineOption heightOpt("height", "camera height above ground in metres", "m", "0");
    const QCommandLineOption formulaOpt("formula", "index formula over b1..b4", "text");
    const QCommandLineOption indexNameOpt("index-name", "name of the custom index", "name", "INDEX");
    const QCommandLineOption saveOpt("save", "register: write the homographies to this JSON file", "file");
    const QCommandLineOption pointsOpt("points", "roi: polygon vertices in pixels", "x,y;x,y;...");
    const QCommandLineOption indexTypeOpt("index-type", "roi: 0 NDVI, 1 NDRE, 2 GNDVI", "n", "0");
    const QCommandLineOption baseOpt("base", "writable base folder for temp files (default: SKYLOOK_HOME, else the program's folder)", "dir");
    for (const auto& o : {radianceOpt, refOpt, regOpt, outputOpt, cameraOpt, nameOpt, colorOpt, greyOpt, thrOpt,
                          heightOpt, formulaOpt, indexNameOpt, saveOpt, pointsOpt, indexTypeOpt, baseOpt})
        parser.addOption(o);
    // process() handles --help and unknown options itself and ends the program, so the code below
    // sees only options that are declared.
    parser.process(app);
    const QStringList pos = parser.positionalArguments();
    if (pos.size() != 2) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stderr);
        return 2;
    }
    const QString run = pos[0];
    const QString capture = skyproc::toSlashes(QFileInfo(pos[1]).absoluteFilePath());
    // Set before a worker exists, since the workers build their temp paths from the base folder.
    if (parser.isSet(baseOpt))
        skyproc::setBaseFolder(QFileInfo(parser.value(baseOpt)).absoluteFilePath());
    const QString output = parser.isSet(outputOpt) ? parser.value(outputOpt) : capture;

    // Returns the exit code so that a check can leave main in one statement.
    auto usage = [](const QString& why) {
        std::fprintf(stderr, "SkylookProcess: %s\n", why.toLocal8Bit().constData());
        return 2;
    };

    static const QStringList kRunNames{"index",    "mask",     "ndvi",     "gndvi", "ndre",
                                       "reflectance", "reflectance-multi", "coverage", "growth",
                                       "register", "roi",      "jpg2tif"};
    // Tested before the capture folder, so a mistyped run is named as such and not hidden behind a
    // folder message. A run missing from the list never reaches its branch.
    if (!kRunNames.contains(run))
        return usage(QStringLiteral("unknown run \"%1\"").arg(run));

    // The capture's own band images; a folder without exactly one capture
    // fails as a run does, with the reason in the report.
    QStringList bandNames;
    QString captureError;
    if (run != QLatin1String("jpg2tif")) {
        if (!QFileInfo(capture).isDir())
            return usage(QStringLiteral("not a folder: %1").arg(capture));
        // The return value is not needed: captureError stays empty exactly when the bands were
        // found. jpg2tif is left out because its argument may be a single file and needs no bands.
        captureBands(capture, bandNames, &captureError);
    }
    bool ok = true;
    const QVariantList radiance = numbers(parser.value(radianceOpt), 4, 1.0, &ok);
    if (!ok)
        return usage(QStringLiteral("--radiance needs four numbers"));
    const QVariantList ref = numbers(parser.value(refOpt), 4, 1.0, &ok);
    if (!ok)
        return usage(QStringLiteral("--ref needs four numbers"));
    QVariantList reg;
    QString error;
    // register produces the homographies and jpg2tif has no bands, so neither reads them. After a
    // capture error there are no band names to match, and that error is reported further down.
    if (run != QLatin1String("register") && run != QLatin1String("jpg2tif") && captureError.isEmpty()
        && !skyproc::readRegList(parser.value(regOpt), bandNames, reg, &error))
        return usage(error);
    // A count of 0 accepts a list of any length, including none; thresholdAt fills in what is
    // missing.
    const QVariantList thr = numbers(parser.value(thrOpt), 0, 0.0, &ok);
    if (!ok)
        return usage(QStringLiteral("--thresholds needs numbers"));

    // One map serves most runs; the branches add their own keys to it. The id must equal the
    // number given to setRunFlag in the coverage worker's branches: that worker stays silent on a
    // task with another number, and the event loop would then wait without end.
    QVariantMap task{{"id", 0},
                     {"name", parser.value(nameOpt)},
                     {"lgtlat", QString()},
                     {"photoDate", QString()},
                     {"cameraSN", parser.value(cameraOpt)},
                     {"output", output},
                     {"colorIndex", parser.value(colorOpt).toInt()},
                     {"originalPath", capture},
                     {"pathList", bandNames},
                     {"radianceList", radiance},
                     {"refList", ref},
                     {"regList", reg},
                     {"greyBoardComputeOrNot", parser.value(greyOpt).toInt()},
                     {"relativeHeight", parser.value(heightOpt).toDouble()}};
    // Thresholds go by position, so a short list changes the first ones only. For coverage, "0.25"
    // sets the soil value and leaves 0.8, 0.05 and 1.0.
    auto thresholdAt = [&](int i, double fallback) { return i < thr.size() ? thr[i].toDouble() : fallback; };

    // Starts as a failure, so only a final report judged successful can turn it into 0.
    int exitCode = 1;
    // Called from the report handlers inside the event loop. The zero timer lets the current
    // handler return before the loop ends. The reference captures hold because main does not
    // return until app.exec does.
    auto finish = [&](bool success, const QVariantMap& result) {
        printJson(writtenOnly(result));
        exitCode = success ? 0 : 1;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    auto showProgress = [](double ratio) { std::fprintf(stderr, "progress %.0f%%\n", ratio); };
    // Reported as a failed run, with JSON and exit code 1, and only after the option checks, so
    // wrong usage takes precedence with code 2.
    if (!captureError.isEmpty()) {
        printJson(QVariantMap{{"error", captureError}});
        return 1;
    }

    // Shared by the runs that mark progress with flag 1. A failure can end with the same flag as a
    // success, so the error key alone decides the outcome.
    auto vegetationReport = [&](QVariantMap m) {
        if (m.value("flag").toInt() == 1)
            showProgress(m.value("ratio").toDouble());
        else
            finish(!m.contains("error"), m);
    };

    if (run == QLatin1String("index")) {
        if (!parser.isSet(formulaOpt))
            return usage(QStringLiteral("index needs --formula"));
        // The order matters: the name first, then the formula.
        task["list"] = QStringList{parser.value(indexNameOpt), parser.value(formulaOpt)};
        auto* worker = new CIndexCalculationThreadUnit;
        worker->setComputeParam(task);
        runOnThread(worker, &CIndexCalculationThreadUnit::signalAddIndexTheme,
                    [&](QString index, QStringList str, bool, int flag, double ratio) {
                        if (flag == 1)
                            return showProgress(ratio);
                        // The flag is the only sign of failure here, as this signal carries no
                        // error map. The keys "index" and "str" are what writtenOnly looks for.
                        finish(flag == 0, QVariantMap{{"index", index}, {"flag", flag}, {"str", str}});
                    },
                    [worker] { QMetaObject::invokeMethod(worker, "slotOnRunIndexCalculation", Qt::QueuedConnection); });
    } else if (run == QLatin1String("mask")) {
        task["ndvi"] = thresholdAt(0, 0.3);
        task["gred"] = thresholdAt(1, 0.05);
        auto* worker = new CIndexCalculationThreadUnit;
        // Same worker class as the index run, but the task travels as an argument of the slot
        // instead of through setComputeParam. The slot is looked up by name at run time, so a
        // misspelt name still compiles and merely starts nothing.
        runOnThread(worker, &CIndexCalculationThreadUnit::sgnalRandianceEvent, vegetationReport, [worker, task] {
            QMetaObject::invokeMethod(worker, "slotOnNDVIAndGNDVIAndNDWI", Qt::QueuedConnection, Q_ARG(QVariantMap, task));
        });
    } else if (run == QLatin1String("ndvi") || run == QLatin1String("gndvi") || run == QLatin1String("ndre")
               || run == QLatin1String("reflectance") || run == QLatin1String("reflectance-multi")) {
        // The two reflectance runs also pass through here and end up with the last value; what
        // sets them apart is the slot chosen next.
        task["indexType"] = int(run == QLatin1String("ndvi")    ? skyproc::RunIndex::Ndvi
                                : run == QLatin1String("gndvi") ? skyproc::RunIndex::Gndvi
                                                                : skyproc::RunIndex::Ndre);
        const char* slot = run == QLatin1String("reflectance")         ? "slotOnRefObjectKeep"
            : run == QLatin1String("reflectance-multi")                ? "slotOnMultipleRefObjectKeep"
                                                                       : "slotOnNDVIAndGNDVIAndNDWI";
        auto* worker = new CVegetationCoverageThread;
        // Matches the id 0 in the task.
        worker->setRunFlag(0);
        runOnThread(worker, &CVegetationCoverageThread::sgnalRandianceEvent, vegetationReport, [worker, task, slot] {
            QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection, Q_ARG(QVariantMap, task));
        });
    } else if (run == QLatin1String("coverage")) {
        task["ndvi_soil"] = thresholdAt(0, 0.2);
        task["ndvi_veg"] = thresholdAt(1, 0.8);
        task["gred"] = thresholdAt(2, 0.05);
        task["rrvi"] = thresholdAt(3, 1.0);
        auto* worker = new CVegetationCoverageThread;
        worker->setRunFlag(0);
        // The preview reports on a signal of its own. Listening to the one used by the index runs
        // would miss its final report.
        runOnThread(worker, &CVegetationCoverageThread::signalVCEvent, vegetationReport, [worker, task] {
            QMetaObject::invokeMethod(worker, "slotOnStartVCPreviewDetermine", Qt::QueuedConnection,
                                      Q_ARG(QVariantMap, task));
        });
    } else if (run == QLatin1String("growth")) {
        task["ndvi"] = thresholdAt(0, 0.2);
        task["gred"] = thresholdAt(1, -0.01);
        auto* worker = new CRecognizationThread;
        // vegetationReport does not fit here: this worker ends a good run with flag 2, and another
        // flag than 1 or 2 is a failure.
        runOnThread(worker, &CRecognizationThread::signalCREvent,
                    [&](QVariantMap m) {
                        const int flag = m.value("flag").toInt();
                        if (flag == 1)
                            showProgress(m.value("ratio").toDouble());
                        else
                            finish(flag == 2, m);
                    },
                    [worker, task] {
                        QMetaObject::invokeMethod(worker, "slotOnStartCRPreviewDetermine", Qt::QueuedConnection,
                                                  Q_ARG(QVariantMap, task));
                    });
    } else if (run == QLatin1String("register")) {
        // The registration gets names without extension, such as "IMG_0001_555nm", plus the
        // folder. bases[0] exists because a folder without a complete capture has already ended
        // the program.
        QStringList bases;
        for (const QString& b : bandNames)
            bases << QFileInfo(b).completeBaseName();
        const QVariantMap regTask{{"file_path", capture}, {"channel_ref", bases[0]}, {"channels", QVariantList{2, 3, 4}},
                                  {"fileList", bases},    {"matche_thr", 10},       {"matche_ransac_thr", 5}};
        const QString save = parser.value(saveOpt);
        auto* worker = new ImageRegistrationUnit;
        // save is captured by value because it belongs to this block, which is left before
        // app.exec delivers the first report. finish and showProgress live in main itself and can
        // be taken by reference.
        runOnThread(worker, &ImageRegistrationUnit::signalImageRegistrationFinished,
                    [&, save](QVariantMap m) {
                        const int flag = m.value("flag").toInt();
                        // info is a fraction during progress: 0.25 is shown as 25%.
                        if (flag == 2)
                            return showProgress(100.0 * m.value("info").toDouble());
                        if (flag == 1 && !save.isEmpty()) {
                            // Without the flag and the info text only the homographies remain,
                            // which is what --reg is to read back.
                            QVariantMap bands = m;
                            bands.remove("flag");
                            bands.remove("info");
                            // QSaveFile writes beside the target and replaces it on commit, so a
                            // failed save leaves an earlier file in place.
                            QSaveFile f(save);
                            QString why;
                            if (f.open(QIODevice::WriteOnly)) {
                                // A failed write shows in commitSaveFile().
                                f.write(QJsonDocument(QJsonObject::fromVariantMap(bands)).toJson());
                                skyproc::commitSaveFile(f, &why);
                            } else {
                                why = QStringLiteral("cannot write %1: %2").arg(save, f.errorString());
                            }
                            // A homography file that could not be written turns the run into a
                            // failure, although the homographies are still printed with the error.
                            if (!why.isEmpty())
                                m["error"] = why;
                        }
                        finish(flag == 1 && !m.contains("error"), m);
                    },
                    [worker, regTask] {
                        QMetaObject::invokeMethod(worker, "slotOnStartImageRegistration", Qt::QueuedConnection,
                                                  Q_ARG(QVariantMap, regTask));
                    });
    } else if (run == QLatin1String("roi")) {
        // Full paths are needed, since the region worker matches bands to a thumbnail by the
        // folder in their path.
        QStringList bands;
        for (const QString& b : bandNames)
            bands << capture + QLatin1Char('/') + b;
        // Empty pieces are dropped, so a trailing semicolon does no harm. Without --points the
        // list is empty and the worker answers that a region needs three vertices. Band 1 is the
        // single thumbnail, so there is at most one mean.
        const QVariantMap roiTask{{"points", parser.value(pointsOpt).split(QLatin1Char(';'), Qt::SkipEmptyParts)},
                                  {"thumbnails", QStringList{bands[0]}},
                                  {"indexTifList", bands},
                                  {"indexType", parser.value(indexTypeOpt).toInt()},
                                  {"qtrCameraNoDB", parser.value(cameraOpt)}};
        auto* worker = new ROIMeanValueThreadUnit;
        worker->setComputeParam(roiTask);
        runOnThread(worker, &ROIMeanValueThreadUnit::signalMeanValueList,
                    [&](QVariantMap m) {
                        const int flag = m.value("flag").toInt();
                        if (flag == 0)
                            return showProgress(m.value("percentage").toDouble());
                        // Flag 2 also ends here with exit code 1; the printed roiTif then names
                        // the index raster that has to be made first.
                        finish(flag == 1, m);
                    },
                    [worker] { QMetaObject::invokeMethod(worker, "slotOnRunMeanValueCalculation", Qt::QueuedConnection); });
    } else if (run == QLatin1String("jpg2tif")) {
        QStringList jpgs;
        if (QFileInfo(capture).isDir())
            for (const QString& n : QDir(capture).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
                jpgs << capture + QLatin1Char('/') + n;
        else
            jpgs << capture;
        QDir().mkpath(output);
        int failures = 0;
        QVariantList written;
        // The conversion runs directly on the main thread, without a worker or an event loop, so
        // this branch returns its own exit code.
        CHandleJpgDataOperation op;
        for (const QString& jpg : jpgs) {
            QString why;
            if (op.convertJpgToTif(jpg, output, &why)) {
                written << CHandleJpgDataOperation::outputPathFor(jpg, output);
            } else {
                // One bad picture does not stop the rest; its reason goes to stderr and it is
                // counted in the result.
                ++failures;
                std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
            }
        }
        printJson(QVariantMap{{"written", written}, {"failed", failures}});
        // A folder without JPGs counts as a failure, although nothing went wrong with a picture.
        return failures == 0 && !jpgs.isEmpty() ? 0 : 1;
    } else {
        return usage(QStringLiteral("unknown run \"%1\"").arg(run));
    }
    // Runs until finish asks for the quit; the worker's thread is stopped by the aboutToQuit
    // handler before this returns. The outcome is in exitCode, not in the return value of exec.
    app.exec();
    return exitCode;
}
