// The View All dialog: three columns of six hole blocks.
#include "hole_values_dialog.h"

#include "hole_slots.h"

namespace {
constexpr int FIRST_VALUE_ID = 1064;
const int value_x[3] = {46, 165, 284};
const int hole_y[6] = {10, 53, 98, 143, 187, 230};
const int par_y[6] = {21, 64, 109, 154, 198, 241};
const int top_y[6] = {31, 74, 119, 164, 208, 251};
const int mid_y[6] = {41, 84, 129, 174, 217, 260};
}  // namespace

CHoleValuesDialog::CHoleValuesDialog(wxWindow* parent) : CDialog(parent, "View All Hole Values", 389, 297) {
  for (int n = 1; n <= 18; ++n) {
    // Hole 8 falls in column (8-1)/6 = 1 (x 165) and row (8-1)%6 = 1.
    int x = value_x[(n - 1) / 6], row = (n - 1) % 6;
    // The captions start 36 units left of the value column.
    AddLabel(wxString::Format("Hole %d", n), x - 36, hole_y[row], 40, 8);
    AddLabel("Par:", x - 36, par_y[row], 34, 8, wxID_ANY, wxALIGN_RIGHT);
    AddLabel("Top file:", x - 36, top_y[row], 34, 8, wxID_ANY, wxALIGN_RIGHT);
    AddLabel("Mid file:", x - 36, mid_y[row], 34, 8, wxID_ANY, wxALIGN_RIGHT);
    // Pars use m_values 0..17, hole files 18..35 and music files 36..53. Ids keep the same offset
    // from 1064, so hole 1's file label is index 18, id 1082.
    m_values[n - 1] = AddLabel("", x, par_y[row], 85, 8, FIRST_VALUE_ID - 1 + n);
    m_values[17 + n] = AddLabel("", x, top_y[row], 85, 8, FIRST_VALUE_ID + 17 + n);
    m_values[35 + n] = AddLabel("", x, mid_y[row], 85, 8, FIRST_VALUE_ID + 35 + n);
  }
  AddButton(wxID_OK, "OK", 169, 276, 50, 14, true);
}

bool CHoleValuesDialog::OnInitDialog() {
  // The texts are filled when DoModal runs OnInitDialog, so they show the slots as they are at
  // opening.
  for (int n = 1; n <= 18; ++n) {
    HoleValuesText text = hole_values_text(n);
    m_values[35 + n]->SetLabel(wxString::FromUTF8(text.mid));
    m_values[17 + n]->SetLabel(wxString::FromUTF8(text.top));
    m_values[n - 1]->SetLabel(wxString::FromUTF8(text.par));
  }
  return true;
}
