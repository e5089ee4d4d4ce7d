// The list controls of the library's dialogs: a report list, the same with a
// check box per row, and a scrolled panel of text lines.
#pragma once

#include <wx/font.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <memory>
#include <string>
#include <vector>

namespace QelPKI2Lib {

class ListBox : public wxListCtrl {
public:
    ListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
            const wxValidator& validator = wxDefaultValidator, const wxString& name = "listCtrl");

    int AddColumn(const std::wstring& title, int width);
    void AddRow(const std::vector<std::wstring>& texts);
    int GetSelectedRow() const;
    void Clear();

protected:
    int m_columnCount = 0;
    int m_rowCount = 0;
};

class ListBoxCheckBoxes : public ListBox {
public:
    enum Image { Unchecked = 0, Checked = 1, Disabled = 2, DisabledChecked = 3 };

    ListBoxCheckBoxes(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                      const wxValidator& validator = wxDefaultValidator, const wxString& name = "listCtrl");

    bool IsChecked(int row) const;
    std::vector<int> GetCheckedRows() const;
    int GetRowImage(int row) const;
    void SetRowImage(int row, int image);
    // The window that shows the rows and receives their clicks.
    wxWindow* RowsWindow();

private:
    void OnLeftDown(wxMouseEvent& event);

    std::unique_ptr<wxImageList> m_images;
};

class NonSelectableListBox : public wxScrolledWindow {
public:
    NonSelectableListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const wxFont& font);

    void AddLine(const std::wstring& text);
    void AddEmptyLine() { AddLine(std::wstring()); }
    std::wstring GetLine(int index) const;
    void SetLine(int index, const std::wstring& text);
    void AppendToLastLine(const std::wstring& text);

private:
    wxFont m_font;
    wxBoxSizer* m_sizer;
    std::vector<wxStaticText*> m_lines;
};

} // namespace QelPKI2Lib
