// The path curve against an independent Bernstein evaluation in Python: the
// control polygon rule and the cubic Bernstein sums written again there.
#include "Bezier3Curve.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdio>
#include <sstream>

namespace {

// Each point P[i] starts one cubic to its successor. The inner control points are shifted from the
// ends by a quarter of the difference between neighbouring span midpoints, and indices are clamped
// at both ends of the path. For x = 0 and 100 the first span has the midpoints 0, 50 and 100,
// which gives the controls 0, 12.5, 87.5 and 100. Dividing by m-1 makes the samples include both t
// = 0 and t = 1.
const char* kPython = R"PY(
import sys
from math import comb
v=[float(x) for x in sys.argv[1].split()]; m=int(sys.argv[2])
P=[tuple(v[i:i+3]) for i in range(0,len(v),3)]; n=len(P)
add=lambda a,b:tuple(x+y for x,y in zip(a,b)); sub=lambda a,b:tuple(x-y for x,y in zip(a,b)); mul=lambda a,s:tuple(x*s for x in a)
out=[]
for i in range(n):
    prev=P[max(i-1,0)]; nxt=P[min(i+1,n-1)]; aft=P[min(i+2,n-1)]
    M=mul(add(P[i],nxt),.5); Mp=mul(add(prev,P[i]),.5); Mn=mul(add(nxt,aft),.5)
    C=[P[i],add(P[i],mul(sub(M,Mp),.25)),add(nxt,mul(sub(M,Mn),.25)),nxt]
    for k in range(m):
        t=k/(m-1)
        out.append(tuple(sum(comb(3,j)*t**j*(1-t)**(3-j)*C[j][d] for j in range(4)) for d in range(3)))
print("\n".join("%.9f %.9f %.9f"%p for p in out))
)PY";

// Passes all coordinates as one quoted argument, which the script splits on blanks, and reads back
// one sample per line. Streams write six significant digits by default, which is enough for the
// small whole numbers used here; longer coordinates would need a higher precision.
std::vector<osg::Vec3d> pythonCurve(const std::vector<osg::Vec3d>& points, int samples)
{
    std::ostringstream args;
    for (const osg::Vec3d& p : points)
        args << p.x() << " " << p.y() << " " << p.z() << " ";
    const QString script = suitetest::tempBase() + "/bernstein.py";
    FILE* f = std::fopen(script.toLocal8Bit().constData(), "w");
    std::fputs(kPython, f);
    // Closing flushes the script to disk before Python opens it.
    std::fclose(f);
    const QString out = suitetest::commandOutput(QString("%1 %2 '%3' %4")
                                                     .arg(suitetest::python(), script,
                                                          QString::fromStdString(args.str()))
                                                     .arg(samples));
    std::vector<osg::Vec3d> result;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList v = line.split(' ');
        result.emplace_back(v[0].toDouble(), v[1].toDouble(), v[2].toDouble());
    }
    return result;
}

} // namespace

// The cases cover a path with clamped neighbours only, one with inner points, and a single point,
// where all four controls coincide and the 20 samples are equal.
TEST(PathCurve, SamplesMatchBernsteinInPython)
{
    const std::vector<std::vector<osg::Vec3d>> cases = {
        {{0, 0, 0}, {100, 0, 0}},
        {{0, 0, 0}, {100, 0, 0}, {150, 80, 10}, {90, 200, -5}},
        {{5, 5, 5}},
    };
    for (const auto& path : cases) {
        osg::ref_ptr<osg::Vec3dArray> points = new osg::Vec3dArray(path.begin(), path.end());
        osg::ref_ptr<CityLayout::Bezier3Curve> curve = new CityLayout::Bezier3Curve(points.get(), 20);
        const osg::ref_ptr<osg::Vec3dArray> ours = curve->computeCurvePoints();
        const std::vector<osg::Vec3d> theirs = pythonCurve(path, 20);
        // The last point yields 20 samples too, so two points give 40. Both sizes are asserted
        // first because the loop indexes both arrays.
        ASSERT_EQ(ours->size(), path.size() * 20);
        ASSERT_EQ(theirs.size(), ours->size());
        for (size_t i = 0; i < theirs.size(); ++i)
            EXPECT_LT(((*ours)[i] - theirs[i]).length(), 1e-6) << "sample " << i << " of " << path.size();
    }
}

TEST(PathCurve, TwoPointsGiveTheSpanAndAShortSpur)
{
    const osg::Vec3d a(0, 0, 0), b(100, 0, 0);
    osg::ref_ptr<osg::Vec3dArray> points = new osg::Vec3dArray();
    points->push_back(a);
    points->push_back(b);
    osg::ref_ptr<CityLayout::Bezier3Curve> curve = new CityLayout::Bezier3Curve(points.get(), 20);
    const osg::ref_ptr<osg::Vec3dArray> s = curve->computeCurvePoints();
    ASSERT_EQ(s->size(), 40u);
    // Samples 0 to 19 belong to the span and 20 to 39 to the spur, which leaves b and ends there
    // again.
    EXPECT_EQ((*s)[0], a);
    EXPECT_EQ((*s)[19], b);
    EXPECT_EQ((*s)[20], b);
    EXPECT_EQ((*s)[39], b);
    double furthest = 0.0;
    for (const osg::Vec3d& p : *s)
        furthest = std::max(furthest, p.x());
    // The spur's controls are 100, 112.5, 100 and 100, so x = 100 + 12.5 * 3t(1-t)^2, which peaks
    // at t = 1/3 with 100/18, about 5.556. The nearest sample, t = 6/19, reaches about 5.544,
    // hence the 0.1 allowed below the peak.
    EXPECT_GT(furthest, 100.0 + 100.0 / 18 - 0.1); // the spur reaches about 1/18 of the chord
    EXPECT_LE(furthest, 100.0 + 100.0 / 18 + 1e-9);

    // The drawn line: samples minus the origin, the transform adds it back.
    auto* transform = dynamic_cast<osg::MatrixTransform*>(curve->display());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->getMatrix().getTrans(), a);
}
