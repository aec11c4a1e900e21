// The matrix layer of the orientation core: row-major double arrays with their
// sizes passed beside them (rows first), over LAPACK. The drivers copy to
// column-major for LAPACK and back, so callers only ever see row-major data.
// Failures are printed on standard output with the routine's name in square
// brackets; only dgesvd_driver and dgeev_driver tell the caller.
#pragma once

#include "blockpose/BlockposeExport.h"

// C = A B (Am x Bn). Prints an error and leaves C untouched when An != Bm.
BLOCKPOSE_EXPORT void matrix_product(int Am, int An, int Bm, int Bn, const double* A, const double* B, double* C);
// C = A - B element by element over `count` values (C may be A).
BLOCKPOSE_EXPORT void matrix_diff(const double* A, const double* B, double* C, int count);
// B (n x m) = A^T for A (m x n).
BLOCKPOSE_EXPORT void matrix_transpose(int m, int n, const double* A, double* B);
// B = s A (B may be A).
BLOCKPOSE_EXPORT void matrix_scale(int m, int n, const double* A, double s, double* B);
// C = A B for 3 x 3 matrices.
BLOCKPOSE_EXPORT void matrix_product33(const double* A, const double* B, double* C);
// C (3 x n) = A^T B for A 3 x 3 and B 3 x n.
BLOCKPOSE_EXPORT void matrix_transpose_product3(int n, const double* A, const double* B, double* C);
// Ainv = A^-1 through dgetrf and dgetri; a failing step is printed and the
// output holds what LAPACK left.
BLOCKPOSE_EXPORT void matrix_invert(int n, const double* A, double* Ainv);

// x (n) = least-squares solution of A x = b (A m x n) through dgelsy, rcond -1.
BLOCKPOSE_EXPORT void dgelsy_driver(const double* A, const double* b, double* x, int m, int n);
// A = U diag(S) VT in full: U m x m, S min(m, n) descending, VT n x n.
// 1 on success, 0 on failure.
BLOCKPOSE_EXPORT int dgesvd_driver(int m, int n, const double* A, double* U, double* S, double* VT);
// RQ factorisation of a 3 x 3 matrix, A = R Q, R upper triangular, Q
// orthogonal, through dgerqf. R and Q stay unwritten when LAPACK refuses.
BLOCKPOSE_EXPORT void dgeqrf_driver(const double* A, double* R, double* Q);
// Real eigenvalues of a 10 x 10 matrix and their right eigenvectors (one row
// each), in LAPACK's order; returns their count, 0 when A holds a NaN.
BLOCKPOSE_EXPORT int dgeev_driver(const double* A, double* vectors, double* values);

// The k-th smallest (from 0) of n values; reorders them. k >= n prints an
// error and gives 0.
BLOCKPOSE_EXPORT double kth_element(int n, int k, double* values);
// Partition about the middle value; returns the pivot's final index.
BLOCKPOSE_EXPORT int partition_middle(int n, double* values);
