#include "pdfcore/Matrix.h"

#include "pdfcore/PDFException.h"

#include <cmath>

namespace QelPDFCoreLib {
namespace {

[[noreturn]] void Fail(const wchar_t* text, int32_t code, const wchar_t* method)
{
    throw PDFException(text, code, L"Matrix", method);
}

double RoundSix(double value)
{
    return std::round(value * 1e6) / 1e6;
}

} // namespace

const Matrix Matrix::Identity({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});

Matrix::Matrix(const std::vector<std::vector<double>>& rows) : m_rows(rows), m_nRows(0), m_nCols(0)
{
    if (rows.empty() || rows[0].empty())
        Fail(L"Invalid matrix. Number of rows or columns is 0.", 19, L"Constructor");
    for (const auto& row : rows)
        if (row.size() != rows[0].size())
            Fail(L"Passed two-dimensional vector does not represent a valid matrix. Not all rows have the same "
                 L"number of columns.",
                 19, L"Constructor");
    m_nRows = static_cast<uint32_t>(rows.size());
    m_nCols = static_cast<uint32_t>(rows[0].size());
}

Matrix::Matrix(uint32_t rows, uint32_t cols, double value) : m_nRows(rows), m_nCols(cols)
{
    if (rows == 0 || cols == 0)
        Fail(L"rows == 0 or cols == 0", 19, L"Constructor");
    m_rows.assign(rows, std::vector<double>(cols, value));
}

Matrix::Matrix(double x, double y) : Matrix(std::vector<std::vector<double>>{{x, y, 1}}) {}

double& Matrix::operator()(uint32_t row, uint32_t col)
{
    if (row >= m_nRows || col >= m_nCols)
        Fail(L"Matrix subscript out of range.", 19, L"operator()");
    return m_rows[row][col];
}

double Matrix::operator()(uint32_t row, uint32_t col) const
{
    if (row >= m_nRows || col >= m_nCols)
        Fail(L"Matrix subscript out of range.", 19, L"operator()");
    return m_rows[row][col];
}

Matrix operator*(const Matrix& left, const Matrix& right)
{
    if (left.m_nCols != right.m_nRows)
        Fail(L"Multiplication of two matrices is defined only if the number of columns of the left matrix is the "
             L"same as the number of rows of the right matrix.",
             20, L"operator*");
    Matrix product(left.m_nRows, right.m_nCols, 0.0);
    for (uint32_t i = 0; i < left.m_nRows; ++i)
        for (uint32_t j = 0; j < right.m_nCols; ++j) {
            double sum = 0;
            for (uint32_t k = 0; k < left.m_nCols; ++k)
                sum += left.m_rows[i][k] * right.m_rows[k][j];
            product.m_rows[i][j] = sum;
        }
    return product;
}

Matrix Matrix::Rotation(double degrees, bool counterClockwise)
{
    double a = std::fmod(degrees, 360.0);
    if (!counterClockwise)
        a = 360.0 - a;
    const double radians = a * M_PI / 180.0;
    const double c = RoundSix(std::cos(radians));
    const double s = RoundSix(std::sin(radians));
    return Matrix({{c, s, 0}, {-s, c, 0}, {0, 0, 1}});
}

Matrix Matrix::Translation(double tx, double ty)
{
    return Matrix({{1, 0, 0}, {0, 1, 0}, {tx, ty, 1}});
}

Matrix Matrix::Rotate(double degrees, bool counterClockwise) const
{
    return Rotation(degrees, counterClockwise) * *this;
}

Matrix Matrix::Translate(double tx, double ty) const
{
    return Translation(tx, ty) * *this;
}

Matrix Matrix::Transform(const Matrix& m) const
{
    return *this * m;
}

} // namespace QelPDFCoreLib
