// A thin dialog layer over wxWidgets: dialogs laid out in dialog units with the classic
// OnInitDialog / OnOK / OnCancel handlers, and message boxes.
#pragma once

#include <wx/wx.h>

class CDialog : public wxDialog {
 public:
  // The size is in dialog units of the dialog's own 8-point font.
  CDialog(wxWindow* parent, const wxString& caption, int width_units, int height_units);
  // Runs OnInitDialog, then the dialog modally; returns the code it ended with.
  int DoModal();
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK() { EndModal(wxID_OK); }
  // Reached by the Cancel button, Esc and the close box.
  virtual void OnCancel() { EndModal(wxID_CANCEL); }

 protected:
  wxPoint UnitsToPixels(int x, int y) const;
  wxSize UnitsToPixels(wxSize size) const;
  wxButton* AddButton(int id, const wxString& text, int x, int y, int w, int h, bool is_default = false);
  wxStaticText* AddLabel(const wxString& text, int x, int y, int w, int h, int id = wxID_ANY, long style = 0);
  wxStaticBox* AddGroup(const wxString& text, int x, int y, int w, int h, int id = wxID_ANY);
};

// Message boxes as the editor asks and tells: Yes/No with an exclamation icon, or OK with the
// information icon. Ask returns true for Yes.
bool AskYesNo(const wxString& text, const wxString& caption);
void TellOk(const wxString& text, const wxString& caption);
