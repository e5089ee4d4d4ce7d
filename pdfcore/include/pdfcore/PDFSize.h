// Lengths for placing appearances, read in a page's user units or in
// millimetres; PDFSizeUu holds a value in user units.
#pragma once

namespace QelPDFCoreLib {

class PDFPage;

class PDFSize {
public:
    virtual ~PDFSize() = default;
    virtual double GetUserUnits(PDFPage* page) const = 0;
    virtual double GetMillimeters(PDFPage* page) const = 0;
    // Takes the other size's value in user units of the page.
    virtual void SetFrom(const PDFSize& size, PDFPage* page) = 0;
    virtual PDFSize* Clone() const = 0;
};

class PDFSizeUu : public PDFSize {
public:
    explicit PDFSizeUu(double value = 0) : m_dValue(value) {}
    double GetUserUnits(PDFPage* page) const override;
    // UserUnit / 72 x 25.4 x value.
    double GetMillimeters(PDFPage* page) const override;
    void SetFrom(const PDFSize& size, PDFPage* page) override;
    PDFSizeUu* Clone() const override { return new PDFSizeUu(m_dValue); }

private:
    double m_dValue;
};

} // namespace QelPDFCoreLib
