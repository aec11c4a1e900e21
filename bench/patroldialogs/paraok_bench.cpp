// The parameter dialog's 确定 after a display change: every loaded
// observation re-masked through the anomaly table. 20 observations of
// 10,000 patches each, their lists written as ".classfi" files first.
//
// usage: paraok_bench FOLDER [observations] [patches] [rounds] [--existing]
// Prints the wall time of the first 确定 (lists read from the files) and the
// median of the later ones (lists from the observation cache). With
// --existing the lists written by an earlier run are used as they are (the
// whole run then compares with mask_peer.py on the same files).
#include <patrolcore/AVWindow.h>
#include <patrolcore/IPTRLContext.h>
#include <patrolcore/OsgDataSet.h>
#include <patrolcore/ParaSet.h>
#include <patrolcore/ko_ptrlparadlg.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: paraok_bench FOLDER [observations] [patches] [rounds]\n");
        return 2;
    }
    const QString folder = argv[1];
    const int observations = argc > 2 ? std::atoi(argv[2]) : 20;
    const int patches = argc > 3 ? std::atoi(argv[3]) : 10000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 9;
    const bool existing = argc > 5 && std::string(argv[5]) == "--existing";
    QDir().mkpath(folder);

    IPTRLContext::InitPTRLContext();
    IDataManager* dm = IPTRLContext::Instance()->GetDatasetManager();
    for (int t : {0, 1, 2})
        dm->CreateDataset(t);
    auto* scene = dynamic_cast<OsgDataSet*>(dm->GetDataset(2));
    for (int o = 0; o < observations; ++o) {
        Ko_StationItem item;
        item.id = 1000 + o;
        item.diff.classdiffpath = QString("%1/obs%2.classfi").arg(folder).arg(o).toStdString();
        for (int k = 0; k < patches && !existing; ++k) {
            SdiffData p;
            p.index = k;
            p.bufferdis = float((k * 37) % 300);
            p.center[0] = 500000 + k;
            p.center[1] = 4400000 + o;
            p.ncols = p.nrows = 4;
            p.cellsize = 0.5f;
            p.xllcorner = p.center[0] - 1;
            p.yllcorner = p.center[1] - 1;
            p.values.assign(16, 2.5f);
            p.area = 4;
            p.meandz = p.mindz = p.maxdz = 2.5f;
            item.diff.diffdatas.push_back(p);
        }
        if (!existing && !item.diff.Saveclassfi()) {
            std::fprintf(stderr, "could not write %s\n", item.diff.classdiffpath.c_str());
            return 1;
        }
        item.diff.diffdatas.clear();
        scene->addDiffMap(DiffKey{{item.id, new osg::Group}}, item);
    }

    ParaSet::Current()->para.showDiffStyle = 1;
    ko_ptrlparadlg dlg;
    long masked = 0;  // patches passed on per round, shown or hidden
    auto* table = dynamic_cast<AVWindow*>(IPTRLContext::Instance()->GetAVWindow());
    QObject::connect(table, QOverload<std::vector<SdiffData>&, Ko_StationItem&, int>::of(&AVWindow::msg_MaskDiff),
                     [&](std::vector<SdiffData>& list, Ko_StationItem&, int) { masked += long(list.size()); });
    std::vector<double> ms;
    for (int r = 0; r <= rounds; ++r) {
        dlg.initDlg();
        dlg.comboBox_showdiffstyle->setCurrentIndex(r % 2 == 0 ? 0 : 2);
        QElapsedTimer t;
        t.start();
        dlg.pushButton_ok->click();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    const double first = ms.front();
    std::vector<double> later(ms.begin() + 1, ms.end());
    std::sort(later.begin(), later.end());
    if (later.empty())
        later.push_back(0);
    std::printf("observations %d x patches %d: first OK %.1f ms, later OK median %.1f ms (%d rounds, %ld patches "
                "masked per round)\n",
                observations, patches, first, later[later.size() / 2], rounds, masked / (rounds + 1));
    return 0;
}
