// The start dialog with its picture, "&Begin" and "E&xit", and the About box.
#pragma once

#include "dialog_layer.h"

class CStartDialog : public CDialog {
 public:
  explicit CStartDialog(wxWindow* parent);
  bool OnInitDialog() override;
  void OnBegin();
  // 0x10 opens the About box (the window menu of this desktop cannot carry the entry, so a
  // button and the dialog's context menu send it).
  void OnSysCommand(int id);

 private:
  wxIcon m_icon;
};

class CAboutDialog : public CDialog {
 public:
  explicit CAboutDialog(wxWindow* parent);
};

// The program's icon and start picture, drawn rather than loaded.
wxIcon plotwright_icon();
wxBitmap start_picture(const wxSize& size);
