// The start dialog, the About box and the program's drawn pictures.
#include "start_dialog.h"

#include <wx/dcmemory.h>
#include <wx/statbmp.h>

#include "designer_dialog.h"

namespace {
// ID_ABOUT serves as the button id, the context-menu item id and the command OnSysCommand tests.
constexpr int ID_BEGIN = 142;
constexpr int ID_ABOUT = 0x10;
const char* const ABOUT_MENU_TEXT = "&About Plotwright...";
}  // namespace

// The inner block ends the wxMemoryDC before CopyFromBitmap, so the bitmap is no longer selected
// into a DC when it is copied.
wxIcon plotwright_icon() {
  wxBitmap bitmap(32, 32);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(40, 120, 50)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(20, 70, 30), 2));
    dc.SetBrush(wxBrush(wxColour(90, 180, 80)));
    dc.DrawRoundedRectangle(3, 3, 26, 26, 5);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawCircle(21, 11, 3);
    dc.SetPen(wxPen(*wxWHITE, 2));
    dc.DrawLine(21, 11, 21, 2);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawCircle(10, 22, 3);
  }
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

// Shapes scale with size, so the picture fits any pixel size. At 600x400 the fairway runs through
// (120,240), (300,280), (480,180) and (600,200).
wxBitmap start_picture(const wxSize& size) {
  wxBitmap bitmap(size.x, size.y);
  wxMemoryDC dc(bitmap);
  dc.GradientFillLinear(wxRect(size), wxColour(110, 170, 230), wxColour(200, 230, 250), wxNORTH);
  // A green fairway winding to a flag.
  dc.SetPen(wxPen(wxColour(30, 90, 40), 3));
  dc.SetBrush(wxBrush(wxColour(70, 160, 70)));
  wxPoint fairway[] = {{0, size.y},
                       {size.x * 2 / 10, size.y * 6 / 10},
                       {size.x * 5 / 10, size.y * 7 / 10},
                       {size.x * 8 / 10, size.y * 45 / 100},
                       {size.x, size.y * 5 / 10},
                       {size.x, size.y}};
  dc.DrawPolygon(6, fairway);
  // Cup and pole scale with size, but the flag is a fixed 30 by 20 pixels.
  int cup_x = size.x * 78 / 100, cup_y = size.y * 55 / 100;
  dc.SetBrush(*wxBLACK_BRUSH);
  dc.DrawEllipse(cup_x - 10, cup_y - 4, 20, 8);
  dc.SetPen(wxPen(*wxWHITE, 3));
  dc.DrawLine(cup_x, cup_y, cup_x, cup_y - size.y / 4);
  dc.SetPen(wxPen(wxColour(200, 30, 30)));
  dc.SetBrush(wxBrush(wxColour(220, 40, 40)));
  wxPoint flag[] = {{cup_x, cup_y - size.y / 4}, {cup_x + 30, cup_y - size.y / 4 + 10}, {cup_x, cup_y - size.y / 4 + 20}};
  dc.DrawPolygon(3, flag);
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawCircle(size.x / 6, size.y * 85 / 100, 7);
  dc.SetFont(wxFont(28, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD));
  dc.SetTextForeground(wxColour(20, 50, 110));
  wxString title = "Plotwright";
  wxSize extent = dc.GetTextExtent(title);
  // Both lines are centred using their measured width; the subtitle starts 48 pixels below the top
  // of the title.
  dc.DrawText(title, (size.x - extent.x) / 2, size.y / 8);
  dc.SetFont(wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  wxString line = "Minigolf course designer";
  extent = dc.GetTextExtent(line);
  dc.DrawText(line, (size.x - extent.x) / 2, size.y / 8 + 48);
  // The DC is not scoped, so the bitmap is released from it here, before it is returned.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

CStartDialog::CStartDialog(wxWindow* parent) : CDialog(parent, "Plotwright", 351, 250), m_icon(plotwright_icon()) {
  // The same converted size serves both the drawing and the control, so the bitmap fills the
  // control exactly.
  wxSize picture_size = UnitsToPixels(wxSize(332, 209));
  new wxStaticBitmap(this, wxID_ANY, start_picture(picture_size), UnitsToPixels(10, 7), picture_size);
  AddButton(ID_BEGIN, "&Begin", 66, 228, 56, 14, true);
  AddButton(ID_ABOUT, "&About...", 147, 228, 56, 14);
  // wxID_CANCEL routes Exit through OnCancel, ending the dialog with wxID_CANCEL.
  AddButton(wxID_CANCEL, "E&xit", 228, 228, 56, 14);
  // The designer and About box run modally over this dialog, which gets control back when they
  // close.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBegin(); }, ID_BEGIN);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSysCommand(ID_ABOUT); }, ID_ABOUT);
  // PopupMenu returns only after the menu closes, so a stack menu lives long enough for its
  // handler.
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
    wxMenu menu;
    menu.Append(ID_ABOUT, ABOUT_MENU_TEXT);
    menu.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSysCommand(ID_ABOUT); }, ID_ABOUT);
    PopupMenu(&menu);
  });
}

bool CStartDialog::OnInitDialog() {
  SetIcon(m_icon);
  return true;
}

void CStartDialog::OnSysCommand(int id) {
  // The mask drops the low four bits: 0x10 through 0x1F all open the box.
  if ((id & 0xFFF0) != ID_ABOUT) return;
  CAboutDialog about(this);
  about.DoModal();
}

void CStartDialog::OnBegin() {
  CDesignerDialog designer(this);
  designer.DoModal();
}

CAboutDialog::CAboutDialog(wxWindow* parent) : CDialog(parent, "About Plotwright", 235, 55) {
  // The icon keeps a fixed 32x32 pixel size; only its position is converted from dialog units.
  new wxStaticBitmap(this, wxID_ANY, wxBitmap(plotwright_icon()), UnitsToPixels(11, 17), wxSize(32, 32));
  AddLabel("Plotwright Version 1.0", 40, 10, 119, 8);
  AddLabel("Courses for Zembrook", 40, 25, 119, 8);
  AddButton(wxID_OK, "OK", 178, 7, 50, 14, true);
}
