// The folder tree and file list of the designer.
#include "folder_controls.h"

#include "editor_folders.h"

CExplorerTree::CExplorerTree(wxWindow* parent, int id, const wxString& initial_folder, const wxPoint& pos,
                             const wxSize& size)
    : wxGenericDirCtrl(parent, id, initial_folder, pos, size, wxDIRCTRL_DIR_ONLY | wxDIRCTRL_3D_INTERNAL) {
  Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent& event) {
    event.Skip();
    if (OnDirChanged) OnDirChanged();
  });
}

void CExplorerTree::SetInitialDir(const wxString& folder) {
  SetDefaultPath(folder);
  SetPath(folder);
}

void CExplorerTree::FolderClick(const wxString& part) {
  if (part.empty()) return;
  wxString base = GetPath();
  if (!base.EndsWith("/")) base += "/";
  SetPath(base + part);
}

CFileView::CFileView(wxWindow* parent, int id, const wxString& extension, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, id, pos, size, wxLC_LIST | wxLC_SINGLE_SEL | wxBORDER_SUNKEN), extension_(extension) {
  // Only a click picks a file: moving through the list with the keys selects items but
  // must not overwrite the slot. The pick runs after the click has moved the selection, and
  // a click on the item already selected picks it again (the same file for another hole).
  for (wxWindow* child : GetChildren()) {
    child->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
      event.Skip();
      int flags = 0;
      long item = HitTest(event.GetPosition(), flags);
      if (item != wxNOT_FOUND && (flags & wxLIST_HITTEST_ONITEM)) CallAfter([this] { Fire(); });
    });
  }
}

void CFileView::Fire() {
  if (OnItemClick) OnItemClick();
}

void CFileView::SetViewStyle(long style) { view_style_ = style; }

void CFileView::SetCurrentFolder(const wxString& folder) {
  folder_ = folder;
  DeleteAllItems();
  long row = 0;
  for (const std::string& name : list_folder_files(folder.utf8_string(), extension_.utf8_string()))
    InsertItem(row++, wxString::FromUTF8(name));
}

ListItem CFileView::GetFirstSelectedItem() const {
  long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (item == -1) return {};
  wxString name = GetItemText(item);
  wxString base = folder_;
  if (!base.EndsWith("/")) base += "/";
  return ListItem(name, base + name);
}
