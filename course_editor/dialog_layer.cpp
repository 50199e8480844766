// The dialog layer: dialog units, standard buttons and the editor's message boxes.
#include "dialog_layer.h"

CDialog::CDialog(wxWindow* parent, const wxString& caption, int width_units, int height_units)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  // The templates were laid out for an 8-point sans-serif font; their units follow that font.
  SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
  SetClientSize(UnitsToPixels(wxSize(width_units, height_units)));
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    if (event.CanVeto()) event.Veto();
    OnCancel();
  });
  SetEscapeId(wxID_CANCEL);
}

int CDialog::DoModal() {
  OnInitDialog();
  Centre();
  // Message boxes without an owner sit on the dialog that is running, and it is the window
  // that comes back on top when they close.
  wxWindow* previous = wxTheApp->GetTopWindow();
  wxTheApp->SetTopWindow(this);
  int result = ShowModal();
  wxTheApp->SetTopWindow(previous);
  return result;
}

wxPoint CDialog::UnitsToPixels(int x, int y) const { return ConvertDialogToPixels(wxPoint(x, y)); }
wxSize CDialog::UnitsToPixels(wxSize size) const { return ConvertDialogToPixels(size); }

wxButton* CDialog::AddButton(int id, const wxString& text, int x, int y, int w, int h, bool is_default) {
  auto* button = new wxButton(this, id, text, UnitsToPixels(x, y), UnitsToPixels(wxSize(w, h)));
  if (is_default) button->SetDefault();
  return button;
}

wxStaticText* CDialog::AddLabel(const wxString& text, int x, int y, int w, int h, int id, long style) {
  return new wxStaticText(this, id, text, UnitsToPixels(x, y), UnitsToPixels(wxSize(w, h)),
                          style | wxST_NO_AUTORESIZE);
}

wxStaticBox* CDialog::AddGroup(const wxString& text, int x, int y, int w, int h, int id) {
  return new wxStaticBox(this, id, text, UnitsToPixels(x, y), UnitsToPixels(wxSize(w, h)));
}

bool AskYesNo(const wxString& text, const wxString& caption) {
  wxMessageDialog box(nullptr, text, caption, wxYES_NO | wxICON_EXCLAMATION);
  return box.ShowModal() == wxID_YES;
}

void TellOk(const wxString& text, const wxString& caption) {
  wxMessageDialog box(nullptr, text, caption, wxOK | wxICON_INFORMATION);
  box.ShowModal();
}
