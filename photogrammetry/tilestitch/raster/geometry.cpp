#include "tilestitch/MosaicGeometry.h"

bool Fun_InvertMatrix(double* m, int n)
{
    for (int i = 0; i < n; ++i) {
        const double p = m[i * n + i];
        if (p == 0)
            return false;
        for (int k = 0; k < n; ++k)
            if (k != i)
                m[k * n + i] = -m[k * n + i] / p;
        m[i * n + i] = 1.0 / p;
        for (int k = 0; k < n; ++k)
            for (int l = 0; l < n; ++l)
                if (k != i && l != i)
                    m[k * n + l] += m[i * n + l] * m[k * n + i];
        for (int l = 0; l < n; ++l)
            if (l != i)
                m[i * n + l] *= m[i * n + i];
    }
    return true;
}
