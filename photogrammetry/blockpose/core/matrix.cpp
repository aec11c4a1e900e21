/*
 * Does dense arithmetic on row-major double arrays and hands the factorizations to LAPACK. The
 * LAPACK wrappers work on column-major copies of their input and bring the results back to the
 * callers' row-major form. Output arrays belong to the caller and must be large enough before the
 * call. Failures are printed, and just the singular value and eigenvalue drivers also report them
 * through their return value. The two functions at the end form a selection by rank that needs no
 * full sort.
 */
#include "blockpose/Matrix.h"

#include "blockpose/CText.h"
#include "lapack.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using blockpose::CPrint;

namespace {

// Row-major m x n to column-major (and back, with m and n swapped).
std::vector<double> toColumns(int m, int n, const double* A)
{
    std::vector<double> out(static_cast<size_t>(m) * size_t(n));
    matrix_transpose(m, n, A, out.data());
    return out;
}

} // namespace

void matrix_product(int Am, int An, int Bm, int Bn, const double* A, const double* B, double* C)
{
    // On a mismatch C is left as it was.
    if (An != Bm) {
        CPrint("[matrix_product] Error: the number of columns of A and the number of rows of B must be equal\n");
        return;
    }
    std::vector<double> out(static_cast<size_t>(Am) * size_t(Bn), 0.0);   // C may alias A or B
    for (int i = 0; i < Am; ++i)
        for (int k = 0; k < An; ++k) {
            // Taking k before j lets the inner loop run along a row of B and a row of out, both
            // consecutive in memory.
            const double a = A[i * An + k];
            for (int j = 0; j < Bn; ++j)
                out[size_t(i * Bn + j)] += a * B[k * Bn + j];
        }
    std::copy(out.begin(), out.end(), C);
}

void matrix_diff(const double* A, const double* B, double* C, int count)
{
    for (int i = 0; i < count; ++i)
        C[i] = A[i] - B[i];
}

// A and B must not overlap, since entries are written while others are still to be read. For m =
// 2, n = 3 the entry (0, 2) moves from A[2] to B[4].
void matrix_transpose(int m, int n, const double* A, double* B)
{
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            B[j * m + i] = A[i * n + j];
}

void matrix_scale(int m, int n, const double* A, double s, double* B)
{
    for (int i = 0; i < m * n; ++i)
        B[i] = s * A[i];
}

void matrix_product33(const double* A, const double* B, double* C)
{
    // matrix_product's sums in its order, on the stack (rotations are
    // composed per point in the camera refinements).
    double out[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}; // C may alias A or B
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            const double a = A[i * 3 + k];
            for (int j = 0; j < 3; ++j)
                out[i * 3 + j] += a * B[k * 3 + j];
        }
    std::copy(out, out + 9, C);
}

// Forms A^T * B for a 3 x 3 A and a 3 x n B. C may be A or B, because A is transposed into At and
// matrix_product buffers its sums.
void matrix_transpose_product3(int n, const double* A, const double* B, double* C)
{
    double At[9];
    matrix_transpose(3, 3, A, At);
    matrix_product(3, 3, 3, n, At, B, C);
}

// Factors a copy of A into LU form with dgetrf and builds the inverse from those factors with
// dgetri, so Ainv may be the same array as A.
void matrix_invert(int n, const double* A, double* Ainv)
{
    std::vector<double> a = toColumns(n, n, A);
    std::vector<int> ipiv(static_cast<size_t>(std::max(n, 1)));
    int info = 0;
    dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
    if (info != 0)
        CPrint("[matrix_invert] Error[dgetrf]: %d\n", info);
    // dgetri needs at least n doubles; the larger buffer leaves room for its blocked algorithm
    // without a size query.
    const int lwork = 512 * std::max(n, 1);
    std::vector<double> work(static_cast<size_t>(lwork));
    dgetri_(&n, a.data(), &n, ipiv.data(), work.data(), &lwork, &info);
    if (info != 0)
        CPrint("[matrix_invert] Error[dgetri]: %d\n", info);
    matrix_transpose(n, n, a.data(), Ainv);
}

void dgelsy_driver(const double* A, const double* b, double* x, int m, int n)
{
    // The buffers and the workspace size are kept per thread: the forward
    // intersection solves a hundred thousand 4 x 3 systems, where the query
    // and the allocations cost more than the solve. The size depends on the
    // shape alone, so it is asked for again only when the shape changes.
    thread_local std::vector<double> a, rhs, work;
    thread_local std::vector<int> jpvt;
    thread_local int queriedM = -1, queriedN = -1;
    a.resize(static_cast<size_t>(m) * size_t(n));
    matrix_transpose(m, n, A, a.data());
    // The buffer takes the m entries of b and returns the n entries of x, so it must hold the
    // longer of the two. A 2 x 5 system needs 5 doubles, of which b fills the first 2.
    const int ldb = std::max(m, n);
    rhs.assign(static_cast<size_t>(ldb), 0.0);
    std::copy(b, b + m, rhs.begin());
    // dgelsy leaves its column permutation in jpvt, so the zeros must be restored before each
    // solve.
    jpvt.assign(static_cast<size_t>(std::max(n, 1)), 0);   // every column free to pivot
    const double rcond = -1.0;
    const int nrhs = 1;
    const int lda = std::max(m, 1);
    int rank = 0, info = 0;
    if (m != queriedM || n != queriedN) {
        int query = -1;
        double size = 0;
        // A work size of -1 makes this call a query: it puts the best size into size and solves
        // nothing, so a and rhs are still intact for the real call.
        dgelsy_(&m, &n, &nrhs, a.data(), &lda, rhs.data(), &ldb, jpvt.data(), &rcond, &rank, &size, &query, &info);
        work.resize(static_cast<size_t>(std::max(1, int(size))));
        queriedM = m;
        queriedN = n;
    }
    const int lwork = int(work.size());
    dgelsy_(&m, &n, &nrhs, a.data(), &lda, rhs.data(), &ldb, jpvt.data(), &rcond, &rank, work.data(), &lwork, &info);
    if (info != 0)
        CPrint("Error [%d] in call to dgelsy\n", info);
    std::copy(rhs.begin(), rhs.begin() + n, x);
}

// Gives the full decomposition A = U * diag(S) * VT with U m x m, VT n x n and min(m, n) values in
// S. Returns 1 on success; on 0, U and VT have not been written.
int dgesvd_driver(int m, int n, const double* A, double* U, double* S, double* VT)
{
    std::vector<double> a = toColumns(m, n, A);
    std::vector<double> u(static_cast<size_t>(m) * size_t(m)), vt(static_cast<size_t>(n) * size_t(n));
    const int mn = std::min(m, n), mx = std::max(m, n);
    // Ten times the minimum dgesvd asks for. A 3 x 3 matrix gives 10 * max(12, 15) = 150 doubles.
    const int lwork = 10 * std::max(3 * mn + mx, 5 * mn);
    std::vector<double> work(static_cast<size_t>(std::max(lwork, 1)));
    int info = 0;
    dgesvd_("A", "A", &m, &n, a.data(), &m, S, u.data(), &m, vt.data(), &n, work.data(), &lwork, &info);
    if (info != 0) {
        CPrint("[dgesvd_driver] An error occurred\n");
        return 0;
    }
    matrix_transpose(m, m, u.data(), U);
    matrix_transpose(n, n, vt.data(), VT);
    return 1;
}

// Splits a 3 x 3 matrix into A = R * Q with R upper triangular and Q orthogonal. If LAPACK rejects
// an argument, R and Q keep what the caller put there.
void dgeqrf_driver(const double* A, double* R, double* Q)
{
    std::vector<double> a = toColumns(3, 3, A);
    double tau[3];
    const int three = 3, lwork = 192;
    double work[192];
    int info = 0;
    dgerqf_(&three, &three, a.data(), &three, tau, work, &lwork, &info);
    if (info < 0) {
        CPrint("[dgeqrf_driver] An error occurred.\n");
        return;
    }
    auto at = [&a](int i, int j) { return a[size_t(j * 3 + i)]; };   // column-major result
    // Below the diagonal the result holds parts of the reflectors, not of R, so those places are
    // set to zero.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R[i * 3 + j] = j >= i ? at(i, j) : 0.0;
    double q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 3; ++i) {
        double v[3];
        // Reflector i has 1 at position i, zeros after it and its other entries in row i of the
        // result. For i = 2, v is (at(2,0), at(2,1), 1).
        for (int j = 0; j < 3; ++j)
            v[j] = j > i ? 0.0 : j == i ? 1.0 : at(i, j);
        double h[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                h[r * 3 + c] = (r == c ? 1.0 : 0.0) - tau[i] * v[r] * v[c];
        // Q is the product H0 * H1 * H2, so each factor is multiplied on from the right. Writing
        // into q itself works because matrix_product33 buffers its result.
        matrix_product33(q, h, q);
    }
    std::copy(q, q + 9, Q);
}

// Finds the real eigenpairs of a 10 x 10 matrix and returns their number. The caller provides room
// for 10 values and 100 vector entries, as all ten may be real.
int dgeev_driver(const double* A, double* vectors, double* values)
{
    const int n = 10;
    std::vector<double> a = toColumns(n, n, A);
    for (double v : a)
        if (std::isnan(v)) {
            CPrint("[dgeev_driver] Error: nan encountered\n");
            return 0;
        }
    double wr[10], wi[10], vr[100], vl[1];
    const int one = 1;
    int info = 0, query = -1;
    double size = 0;
    dgeev_("N", "V", &n, a.data(), &n, wr, wi, vl, &one, vr, &n, &size, &query, &info);
    const int lwork = std::max(1, int(size));
    std::vector<double> work(static_cast<size_t>(lwork));
    dgeev_("N", "V", &n, a.data(), &n, wr, wi, vl, &one, vr, &n, work.data(), &lwork, &info);
    if (info < 0)
        CPrint("Error in call to dgeev (argument %d was invalid\n", -info);
    else if (info > 0)
        CPrint("Error: not all eigenvalues have converged\n");
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // A nonzero imaginary part marks one of a complex conjugate pair. Skipping it makes count
        // fall behind i, which keeps the output packed.
        if (wi[i] != 0.0)
            continue;
        values[count] = wr[i];
        // LAPACK stores eigenvector i as column i, ten consecutive doubles in vr, and it becomes
        // row count of vectors.
        for (int j = 0; j < n; ++j)
            vectors[count * n + j] = vr[i * n + j];
        ++count;
    }
    return count;
}

// Moves the middle element to its sorted place and returns that index, with smaller values before
// it and the rest after. n must be at least 1. {5, 1, 4, 2, 3} has pivot 4, becomes {1, 3, 2, 4,
// 5} and returns 3.
int partition_middle(int n, double* a)
{
    const double pivot = a[n / 2];
    std::swap(a[n / 2], a[n - 1]);
    int store = 0;
    for (int i = 0; i < n - 1; ++i)
        if (a[i] < pivot)
            std::swap(a[i], a[store++]);
    std::swap(a[store], a[n - 1]);
    return store;
}

// Returns the element that sorting would put at index k, counted from 0, by narrowing the range
// around k after each partition. The array is reordered on the way, so callers that need its order
// pass a copy.
double kth_element(int n, int k, double* a)
{
    while (k < n) {
        const int s = partition_middle(n, a);
        if (s == k)
            return a[s];
        if (k < s) {
            n = s;
        } else {
            // The pivot and all before it are dropped, so k is counted anew from the new start:
            // with n = 5, k = 4, s = 3 the search goes on with n = 1, k = 0.
            a += s + 1;
            n -= s + 1;
            k -= s + 1;
        }
    }
    CPrint("[kth_element] Error: k should be < n\n");
    return 0.0;
}
