# Second computation of the clearance outlines (end A, w = 100, presets of
# the three layouts), with NumPy's polynomial roots in place of the closed
# formulas. Prints one line per point: level index x y z.
import sys
import numpy as np

PRESETS = {
    1: dict(L1=1500, H1=20, L2=9500, S2=50, H2=210, L3=3000, H3=210, L4=0, H4=0, e=0.15, W=3000, T=10,
            R1=3500, Hi=60, R2=6500, Sc=20, Hc=210, Ho=210),
    2: dict(L1=1500, H1=20, L2=8000, S2=50, H2=180, L3=5500, H3=180, L4=5000, H4=380, e=0.15, W=3000, T=10,
            R1=3500, Hi=60, R2=13100, Sc=30, Hc=380, Ho=380),
    3: dict(L1=3000, H1=30, L2=6000, S2=50, H2=150, L3=6000, H3=150, L4=5000, H4=350, e=0.15, W=3000, T=10,
            R1=4000, Hi=50, R2=13000, Sc=30, Hc=350, Ho=350),
}


def outline(level, w):
    p = PRESETS[level]
    L1, H1, L2, H2, L3, H3, L4, H4 = (p[k] for k in ("L1", "H1", "L2", "H2", "L3", "H3", "L4", "H4"))
    e, W, T, R1, Hi, R2, Sc, Hc, Ho = (p[k] for k in ("e", "W", "T", "R1", "Hi", "R2", "Sc", "Hc", "Ho"))
    g2 = 1.0 / p["S2"]
    x0 = (W / 2 - w) / e
    z0 = H2 if level == 3 else H1 + g2 * (x0 - L1)

    def real_roots(coeffs):
        return [r.real for r in np.roots(coeffs) if abs(r.imag) < 1e-9]

    # P*: transitional top edge at Hi (a line in plan) on the inner circle.
    k = e - T * g2
    c = w + T * (Hi - H1 + g2 * L1)
    xs = min(real_roots([1 + k * k, 2 * k * c, c * c - R1 * R1]), key=lambda x: k * x + c)
    pstar = (xs, k * xs + c, Hi)

    def cone(xs_, ye, ze):
        # The transitional surface y = hs + T z meets the cone
        # sqrt(xs^2 + y^2) = R2 - Sc (Hc - z): of the squared equation's
        # roots, the one where that radius is not negative.
        hs = ye - T * ze
        d = R2 - Sc * Hc
        zs = real_roots([T * T - Sc * Sc, 2 * (T * hs - Sc * d), hs * hs + xs_ * xs_ - d * d])
        z = min(r for r in zs if d + Sc * r >= 0)
        return (xs_, hs + T * z, z)

    pts = [(0, w, 0), (L1, w + e * L1, H1)]
    if level == 1:
        h = w + T * (Hc - H1 + g2 * L1)
        xm = max(real_roots([1 + k * k, 2 * k * h, h * h - R2 * R2]))
        pts += [(x0, W / 2, z0), (L1 + L2, W / 2, H2), (L1 + L2 + L3, W / 2, H3),
                (L1 + L2 + L3, W / 2 + T * (Ho - H3), Ho), (L1 + L2, W / 2 + T * (Ho - H2), Ho),
                (x0, W / 2 + T * (Ho - z0), Ho), (xm, np.sqrt(R2 * R2 - xm * xm), Hc)]
    else:
        yk = W / 2 + T * (Hc - H3)
        ca = cone(x0, W / 2, z0)
        cb = cone(L1 + L2, W / 2 if level == 2 else w + e * (L1 + L2), H2)
        if level == 2:
            pts += [(x0, W / 2, z0), (L1 + L2, W / 2, H2)]
        else:
            pts += [(L1 + L2, w + e * (L1 + L2), H2), (x0, W / 2, H2)]
        pts += [(L1 + L2 + L3, W / 2, H3), (L1 + L2 + L3 + L4, W / 2, H4),
                (L1 + L2 + L3 + L4, W / 2 + T * (Ho - H4), Ho), (L1 + L2 + L3, W / 2 + T * (Ho - H3), Ho),
                (np.sqrt(R2 * R2 - yk * yk), yk, Hc), cb if level == 2 else ca, ca if level == 2 else cb]
    pts += [pstar, (L1, w + e * L1 + T * (Hi - H1), Hi), (0, w + T * Hi, Hi)]
    return pts


for level in (1, 2, 3):
    for i, (x, y, z) in enumerate(outline(level, 100.0)):
        print(level, i, repr(float(x)), repr(float(y)), repr(float(z)))
