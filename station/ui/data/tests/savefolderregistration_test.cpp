// The save folder made for the data pages' tests has captures an operator
// can register: SkylookProcess matches the 660, 720 and 840 nm bands of each
// to its 555 nm band (the bands are made in register, so each matrix is
// close to the identity).
#include "savefolder.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <cmath>

TEST(SaveFolder, CapturesRegister)
{
    const QString root = suitetest::freshDir("save");
    QString error;
    const QStringList groups = savefolder::make(root, {"--groups", "2"}, &error);
    ASSERT_EQ(groups.size(), 4) << error.toStdString();
    for (const QString& group : groups) {
        SCOPED_TRACE(group.toStdString());
        const QString json = suitetest::freshDir("reg") + "/reg.json";
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SKYLOOK_HOME", suitetest::freshDir("home"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SKYPROC_DRIVER), {"register", group, "--save", json});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        ASSERT_EQ(p.exitCode(), 0) << out.toStdString();
        QFile f(json);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QVariantMap bands = QJsonDocument::fromJson(f.readAll()).toVariant().toMap();
        ASSERT_EQ(bands.keys(), (QStringList{"IMG_0001_660nm", "IMG_0001_720nm", "IMG_0001_840nm"}));
        for (const QVariant& h : bands) {
            const QVariantList m = h.toList();
            ASSERT_EQ(m.size(), 9);
            // A point in the middle of the image lands within a pixel of itself.
            const double x = 32, y = 24;
            const double w = m[6].toDouble() * x + m[7].toDouble() * y + m[8].toDouble();
            const double u = (m[0].toDouble() * x + m[1].toDouble() * y + m[2].toDouble()) / w;
            const double v = (m[3].toDouble() * x + m[4].toDouble() * y + m[5].toDouble()) / w;
            EXPECT_LT(std::hypot(u - x, v - y), 1.0);
        }
    }
}
