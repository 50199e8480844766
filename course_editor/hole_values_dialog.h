// View All: the par, hole file and music file of all 18 slots, read-only.
#pragma once

#include "dialog_layer.h"

class CHoleValuesDialog : public CDialog {
 public:
  explicit CHoleValuesDialog(wxWindow* parent);
  bool OnInitDialog() override;
  void OnCancel() override { EndModal(wxID_CANCEL); }

 private:
  wxStaticText* m_values[54] = {};  // ids 1064..1117: pars, then hole files, then music files
};
