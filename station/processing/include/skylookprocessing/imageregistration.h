// Band image registration: the homography that maps each band image of a
// capture onto the reference band, from SIFT matches.
#pragma once

#include "skylookprocessing/processingexport.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QVariantMap>
#include <QVector>

// Reports through signalImageRegistrationFinished: "flag" 2 after each band
// ("info" the fraction done, the band's base name holding its nine values),
// "flag" 1 when all are done, "flag" -1 with "info" the message on failure.
class SKYPROC_EXPORT ImageRegistrationUnit : public QObject {
    Q_OBJECT
public:
    explicit ImageRegistrationUnit(QObject* parent = nullptr);

    // Two-point rigid fits with consensus: indices of the pairs the best trial
    // accepts (distance below ransacDistance), in increasing order.
    QList<int> RansacKeypointChoose(const QVector<QPointF>& bandPoints, const QVector<QPointF>& refPoints) const;

signals:
    void signalImageRegistrationFinished(QVariantMap result);

public slots:
    void slotOnStartImageRegistration(QVariantMap task);

private:
    void registerBands(const QVariantMap& task);

    int ransacDistance = 100;
    int ransacIterations = 1000;
};
