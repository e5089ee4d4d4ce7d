/*
 * Implements the dialogs' list controls. The report list keeps its own column and row counts and
 * inserts new entries at those positions. The check box list stores a row's state solely as the
 * index of its image, so drawing, clicking and GetCheckedRows work from one value. The line panel
 * is no list control: it stacks static texts in a sizer and finds them by index.
 */
#include "GUI/ListBox.h"

#include <wx/dcmemory.h>
#include <wx/renderer.h>

namespace QelPKI2Lib {

ListBox::ListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                 const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name)
{
}

int ListBox::AddColumn(const std::wstring& title, int width)
{
    InsertColumn(m_columnCount, title, wxLIST_FORMAT_LEFT, width);
    // Returns the new column's index: the first call gives 0, the second 1.
    return m_columnCount++;
}

void ListBox::AddRow(const std::vector<std::wstring>& texts)
{
    if (texts.empty())
        return;
    // The first text creates the row, and the other cells then go to the index that InsertItem
    // reports.
    const long row = InsertItem(m_rowCount++, texts[0]);
    for (size_t column = 1; column < texts.size(); ++column)
        SetItem(row, static_cast<int>(column), texts[column]);
}

int ListBox::GetSelectedRow() const
{
    // Starting from -1 searches from the top, so this is the first selected row, or -1 if none is
    // selected.
    return static_cast<int>(GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void ListBox::Clear()
{
    // The count restarts only if the control was really emptied, because AddRow uses it as the
    // next insert position. Columns stay.
    if (DeleteAllItems())
        m_rowCount = 0;
}

ListBoxCheckBoxes::ListBoxCheckBoxes(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style, const wxValidator& validator, const wxString& name)
    : ListBox(parent, id, pos, size, style, validator, name)
{
    const wxSize box = wxRendererNative::Get().GetCheckBoxSize(this);
    m_images = std::make_unique<wxImageList>(box.GetWidth(), box.GetHeight(), true);
    // The order must match the Image enum, as the position in the image list is the state: the
    // second entry is drawn checked and becomes index 1, Checked.
    const int flags[] = {0, wxCONTROL_CHECKED, wxCONTROL_DISABLED, wxCONTROL_DISABLED | wxCONTROL_CHECKED};
    for (int flag : flags) {
        wxBitmap bitmap(box.GetWidth(), box.GetHeight());
        {
            // The inner scope ends the DC before the bitmap is added; a bitmap still selected into
            // a DC must not be used elsewhere.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            wxRendererNative::Get().DrawCheckBox(this, dc, wxRect(box), flag);
        }
        m_images->Add(bitmap);
    }
    // SetImageList does not take ownership, so m_images has to keep the images alive.
    SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    // The rows are drawn by the list's inner window, which gets the clicks.
    for (wxWindow* child : GetChildren())
        child->Bind(wxEVT_LEFT_DOWN, &ListBoxCheckBoxes::OnLeftDown, this);
}

wxWindow* ListBoxCheckBoxes::RowsWindow()
{
    // Below the column headers: the tallest inner window.
    wxWindow* rows = this;
    // The first child is taken whatever its height, then any taller one replaces it. With children
    // 24 and 200 pixels high the second wins; without children the list itself is returned.
    for (wxWindow* child : GetChildren())
        if (rows == this || child->GetSize().GetHeight() > rows->GetSize().GetHeight())
            rows = child;
    return rows;
}

int ListBoxCheckBoxes::GetRowImage(int row) const
{
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    // -1 matches no Image value, so an unreadable row counts as neither checked nor unchecked.
    return GetItem(item) ? item.GetImage() : -1;
}

void ListBoxCheckBoxes::SetRowImage(int row, int image)
{
    SetItemImage(row, image);
}

bool ListBoxCheckBoxes::IsChecked(int row) const
{
    // DisabledChecked does not count: a row with image 3 is left out of GetCheckedRows although
    // its box is drawn ticked.
    return GetRowImage(row) == Checked;
}

std::vector<int> ListBoxCheckBoxes::GetCheckedRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < m_rowCount; ++row)
        if (IsChecked(row))
            rows.push_back(row);
    return rows;
}

// A disabled row keeps its state: a click on it changes nothing.
void ListBoxCheckBoxes::OnLeftDown(wxMouseEvent& event)
{
    if (event.GetEventObject() != RowsWindow()) {
        event.Skip();
        return;
    }
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    if (row < 0 || (flags & wxLIST_HITTEST_ONITEM) == 0) {
        event.Skip();
        return;
    }
    // From here on the event is not skipped, so a click on a row toggles the box without reaching
    // the control's default handling.
    const int image = GetRowImage(static_cast<int>(row));
    if (image == Checked)
        SetRowImage(static_cast<int>(row), Unchecked);
    else if (image == Unchecked)
        SetRowImage(static_cast<int>(row), Checked);
}

NonSelectableListBox::NonSelectableListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           const wxFont& font)
    : wxScrolledWindow(parent, id, pos, size, wxHSCROLL | wxVSCROLL, "panel"), m_font(font),
      m_sizer(new wxBoxSizer(wxVERTICAL))
{
    SetBackgroundColour(parent->GetBackgroundColour());
    SetSizer(m_sizer);
    SetScrollRate(5, 1);
}

void NonSelectableListBox::AddLine(const std::wstring& text)
{
    auto* line = new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE, "staticText");
    line->SetFont(m_font);
    m_sizer->Add(line, 0, wxEXPAND);
    m_lines.push_back(line);
    // Recomputes the scrollable area for the added line. The Update below paints at once, so the
    // line shows even if the caller keeps the GUI thread busy.
    FitInside();
    Layout();
    Refresh();
    Update();
}

std::wstring NonSelectableListBox::GetLine(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_lines.size())
        return std::wstring();
    return m_lines[static_cast<size_t>(index)]->GetLabel().ToStdWstring();
}

void NonSelectableListBox::SetLine(int index, const std::wstring& text)
{
    if (index >= 0 && static_cast<size_t>(index) < m_lines.size())
        m_lines[static_cast<size_t>(index)]->SetLabel(text);
}

void NonSelectableListBox::AppendToLastLine(const std::wstring& text)
{
    // An empty last line is left empty: text appended right after AddEmptyLine is dropped.
    if (m_lines.empty() || m_lines.back()->GetLabel().empty())
        return;
    m_lines.back()->SetLabel(m_lines.back()->GetLabel() + text);
}

} // namespace QelPKI2Lib
