#pragma once
// Float matrices stored as one block (row pointers, then the rows, row-major), operations on the
// lower triangles of symmetric matrices, the Cholesky-based normalising constant of a Gaussian,
// and the file of stacked transformation matrices. Operations whose out is null make a new
// zeroed matrix (account "Front End") and return it.

// Uninitialised rows x columns matrix; null when either is below 1. Release with free_f_matrix.
float **alloc_f_matrix(int rows, int columns);
void free_f_matrix(float **matrix);

float **identity_f_matrix(int n, float **out);
// Lower triangle, diagonal included; the rest of out is left as it was.
float **copy_lower_triangle(int n, float *const *in, float **out);
float *f_matrix_diagonal(int n, float *const *m, float *out);
float **diagonal_f_matrix(int n, const float *diagonal, float **out);
float **scale_f_matrix(int rows, int columns, float *const *in, float **out, float s);
float **scale_lower_triangle(int n, float *const *in, float **out, float s);
// Lower triangle of a * s + b.
float **scale_and_add_lower_triangle(int n, float *const *a, float s, float *const *b, float **out);
float **add_lower_triangles(int n, float *const *a, float *const *b, float **out);
float **subtract_lower_triangles(int n, float *const *a, float *const *b, float **out);
// out[i] = sum_j m[i][j] * v[j], accumulated in single precision; out must not be v.
float *f_matrix_times_vector(int rows, int columns, float *const *m, const float *v, float *out);
// out[i][j] = v[i] * v[j] for j <= i.
float **outer_product_lower_triangle(int n, const float *v, float **out);

// Factors the lower triangle of the covariance into work (n x n), replaces it by the inverse of
// the factor and sets constant = -(n/2) ln 2pi - (1/2) ln det(covariance). Gives 0, or 1 when
// the matrix is not positive definite.
int cholesky_gaussian_constant(int n, float *const *covariance, float **work, float *constant);

struct VECTOR_OF_F_MATRICES {
  int count;
  int rows;
  int columns;
  float ***matrices;  // count matrices of rows x columns
};

// count >= 0 matrices of rows x columns zeros (rows, columns >= 1); null otherwise.
VECTOR_OF_F_MATRICES *alloc_vector_of_f_matrices(int count, int rows, int columns);
void free_vector_of_f_matrices(VECTOR_OF_F_MATRICES *matrices);
// Reads a matrix file: a text line "3622", then big-endian count, rows and columns (32-bit) and
// the matrices' floats row by row. Null, with a line on standard error, on any fault.
VECTOR_OF_F_MATRICES *read_vector_of_f_matrices(const char *path);
