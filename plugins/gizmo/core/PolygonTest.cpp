/*
 * Classifies a point against a ring by parity: pointInPolygon feeds consecutive vertex pairs to
 * CrossingCounter, which counts the edges met by a ray from the point towards +x. Which side of a
 * slanted edge the point lies on is decided by exactDeterminantSign, whose zero means that the
 * point is on the edge itself. A point found on the ring ends the walk at once, so the crossing
 * count is read only when no edge touched it.
 */
#include "PolygonTest.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Potree {

int exactDeterminantSign(double a, double b, double c, double d)
{
    // Reduction of Avnaim, Boissonnat, Devillers, Preparata and Yvinec.
    if (a == 0 || d == 0) {
        // With a*d zero, the sign is that of -b*c, so no product has to be formed.
        if (b == 0 || c == 0)
            return 0;
        return (b > 0) == (c > 0) ? -1 : 1;
    }
    if (b == 0 || c == 0)
        return (a > 0) == (d > 0) ? 1 : -1;
    // Swaps and negations bring the second column to 0 < b <= d. Those that flip the determinant
    // are recorded in sign, so the answer is sign times the sign of the current a*d - b*c.
    int sign = 1;
    if (b > 0) {
        if (d > 0) {
            if (!(d >= b)) {
                std::swap(a, c);
                std::swap(b, d);
                sign = -1;
            }
        } else {
            if (-d >= b) {
                c = -c;
                d = -d;
                sign = -1;
            } else {
                const double a0 = a, b0 = b;
                a = -c;
                b = -d;
                c = a0;
                d = b0;
            }
        }
    } else {
        if (d > 0) {
            if (d >= -b) {
                a = -a;
                b = -b;
                sign = -1;
            } else {
                const double a0 = a, b0 = b;
                a = c;
                b = d;
                c = -a0;
                d = -b0;
            }
        } else {
            if (b >= d) {
                a = -a;
                b = -b;
                c = -c;
                d = -d;
            } else {
                const double a0 = a, b0 = b;
                a = -c;
                b = -d;
                c = -a0;
                d = -b0;
                sign = -1;
            }
        }
    }
    // With 0 < b <= d, a first column of mixed signs, or with |c| < |a|, settles the result. What
    // goes on to the loop has 0 < a <= c.
    if (a > 0) {
        if (c <= 0 || c < a)
            return sign;
    } else {
        if (c > 0 || a < c)
            return -sign;
        sign = -sign;
        a = -a;
        c = -c;
    }
    // Euclid-like reduction: subtracting k times one row from the other keeps the determinant
    // while the numbers shrink. For (3, 2, 5, 4), k = 1 leaves c = 2, d = 2; the complement step
    // then gives c = 1, d = 0 with sign -1, and -sign returns 1, matching 12 - 10 > 0.
    for (;;) {
        double k = std::floor(c / a);
        c -= k * a;
        d -= k * b;
        if (d < 0)
            return -sign;
        if (d > b)
            return sign;
        if (a > 2 * c) {
            if (2 * d > b)
                return sign;
        } else {
            sign = -sign;
            if (b > 2 * d)
                return sign;
            // Replacing the row by its complement keeps the remainder small; it negates the
            // determinant, hence the flip of sign above.
            c = a - c;
            d = b - d;
        }
        if (d == 0)
            return c == 0 ? 0 : -sign;
        if (c == 0)
            return sign;
        k = std::floor(a / c);
        a -= k * c;
        b -= k * d;
        if (b < 0)
            return sign;
        if (b > d)
            return -sign;
        if (c > 2 * a) {
            if (2 * b > d)
                return -sign;
        } else {
            if (d > 2 * b)
                return sign;
            sign = -sign;
            a = c - a;
            b = d - b;
        }
        if (b == 0)
            return a == 0 ? 0 : sign;
        if (a == 0)
            return -sign;
    }
}

namespace {
struct CrossingCounter
{
    Vector3 p;
    int crossings = 0;
    bool onEdge = false;

    void addEdge(const Vector3& p1, const Vector3& p2)
    {
        if (p1.x < p.x && p2.x < p.x)
            return;
        // Testing p2 alone is enough on a closed ring, because each vertex is the p2 of some edge.
        if (p.x == p2.x && p.y == p2.y) {
            onEdge = true;
            return;
        }
        if (p1.y == p.y && p2.y == p.y) {
            if (std::min(p1.x, p2.x) <= p.x && p.x <= std::max(p1.x, p2.x))
                onEdge = true;
            return;
        }
        // An end level with p counts as below it. A ray through a vertex is thus counted once
        // where the ring passes through, and twice or not at all at a low or high tip, which keeps
        // the parity right.
        if ((p1.y > p.y && p2.y <= p.y) || (p2.y > p.y && p1.y <= p.y)) {
            int s = exactDeterminantSign(p1.x - p.x, p1.y - p.y, p2.x - p.x, p2.y - p.y);
            if (s == 0) {
                onEdge = true;
                return;
            }
            // Makes the sign independent of the edge's direction. For p = (0, 0), p1 = (2, 1), p2
            // = (2, -1) the determinant is -4; p1 is the upper end, so s becomes 1 and the edge
            // counts as crossed.
            if (p1.y - p.y > p2.y - p.y)
                s = -s;
            if (s > 0)
                ++crossings;
        }
    }
};
} // namespace

int pointInPolygon(const Vector3& p, const std::vector<Vector3>& ring)
{
    CrossingCounter counter{p};
    for (std::size_t i = 1; i < ring.size(); ++i) {
        counter.addEdge(ring[i], ring[i - 1]);
        if (counter.onEdge)
            return 1;
    }
    return counter.crossings % 2 == 1 ? 0 : 2;
}

} // namespace Potree
