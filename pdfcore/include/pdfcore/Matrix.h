// Small dense matrices for placing appearances: a point is the row
// (x, y, 1) and a transform the 3x3 matrix applied to its right, so the PDF
// matrix [a b c d e f] has rows (a, b, 0), (c, d, 0), (e, f, 1).
#pragma once

#include <cstdint>
#include <vector>

namespace QelPDFCoreLib {

class Matrix {
public:
    // PDFException 19 for rows of different lengths or no element.
    explicit Matrix(const std::vector<std::vector<double>>& rows);
    // PDFException 19 "rows == 0 or cols == 0".
    Matrix(uint32_t rows, uint32_t cols, double value);
    // The point row (x, y, 1).
    Matrix(double x, double y);

    static const Matrix Identity;

    // PDFException 19 "Matrix subscript out of range." outside the matrix.
    double& operator()(uint32_t row, uint32_t col);
    double operator()(uint32_t row, uint32_t col) const;
    // PDFException 20 when the inner dimensions differ.
    friend Matrix operator*(const Matrix& left, const Matrix& right);

    // Degrees; counter-clockwise unless the flag is false. Cosine and sine
    // are rounded to six decimals.
    static Matrix Rotation(double degrees, bool counterClockwise = true);
    static Matrix Translation(double tx, double ty);
    Matrix Rotate(double degrees, bool counterClockwise = true) const;
    Matrix Translate(double tx, double ty) const;
    // This row times the transform.
    Matrix Transform(const Matrix& m) const;
    double GetX() const { return (*this)(0, 0); }
    double GetY() const { return (*this)(0, 1); }
    uint32_t GetRows() const { return m_nRows; }
    uint32_t GetCols() const { return m_nCols; }

private:
    std::vector<std::vector<double>> m_rows;
    uint32_t m_nRows;
    uint32_t m_nCols;
};

} // namespace QelPDFCoreLib
