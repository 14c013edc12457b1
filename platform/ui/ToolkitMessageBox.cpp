#include "ui/ToolkitMessageBox.h"

#include "ui/WindowBinding.h"

#include "base/StockText.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

namespace platform::ui {

namespace {

using platform::StockWord;

// How the box's buttons map onto the toolkit's four (yes, no, cancel or ok, cancel), with their
// words in the UI language.
struct Layout {
    long style = wxOK;
    int ok = IDOK, yes = 0, no = 0, cancel = 0;
    StockWord okWord = StockWord::Ok, yesWord = StockWord::Yes, noWord = StockWord::No,
              cancelWord = StockWord::Cancel;
};

Layout LayoutOf(UINT type)
{
    Layout l;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: l.style = wxOK | wxCANCEL; l.cancel = IDCANCEL; break;
    case MB_ABORTRETRYIGNORE:
        l.style = wxYES_NO | wxCANCEL;
        l.yes = IDABORT, l.no = IDRETRY, l.cancel = IDIGNORE;
        l.yesWord = StockWord::Abort, l.noWord = StockWord::Retry, l.cancelWord = StockWord::Ignore;
        break;
    case MB_YESNOCANCEL: l.style = wxYES_NO | wxCANCEL; l.yes = IDYES, l.no = IDNO, l.cancel = IDCANCEL; break;
    case MB_YESNO: l.style = wxYES_NO; l.yes = IDYES, l.no = IDNO; break;
    case MB_RETRYCANCEL:
        l.style = wxOK | wxCANCEL;
        l.ok = IDRETRY, l.cancel = IDCANCEL;
        l.okWord = StockWord::Retry;
        break;
    case MB_CANCELTRYCONTINUE:
        l.style = wxYES_NO | wxCANCEL;
        l.yes = IDCANCEL, l.no = IDTRYAGAIN, l.cancel = IDCONTINUE;
        l.yesWord = StockWord::Cancel, l.noWord = StockWord::TryAgain, l.cancelWord = StockWord::Continue;
        break;
    default: break;
    }
    return l;
}

wxString Word(StockWord word)
{
    return wxString::FromUTF8(platform::StockText(word));
}

// The buttons in the toolkit's own order: the one that cancels first, the one that agrees last
// (Cancel, No, Yes), together at the right.
void InNativeOrder(wxDialog& box)
{
    wxButton* order[] = {dynamic_cast<wxButton*>(box.FindWindow(wxID_CANCEL)),
                         dynamic_cast<wxButton*>(box.FindWindow(wxID_NO)),
                         dynamic_cast<wxButton*>(box.FindWindow(wxID_YES)),
                         dynamic_cast<wxButton*>(box.FindWindow(wxID_OK))};
    wxSizer* row = nullptr;
    for (wxButton* button : order)
        if (button && (row = button->GetContainingSizer()))
            break;
    if (!row)
        return;
    for (wxButton* button : order)
        if (button && button->GetContainingSizer() != row)
            return; // not the row we know
    row->Clear(false);
    row->AddStretchSpacer();
    bool first = true;
    for (wxButton* button : order) {
        if (!button)
            continue;
        row->Add(button, 0, first ? 0 : wxLEFT, 6);
        first = false;
    }
    box.Layout();
}

long IconStyle(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return wxICON_ERROR;
    case MB_ICONQUESTION: return wxICON_QUESTION;
    case MB_ICONEXCLAMATION: return wxICON_WARNING;
    case MB_ICONASTERISK: return wxICON_INFORMATION;
    default: return 0;
    }
}

// The toolkit's style that makes the button with this id the default.
long DefaultStyle(const Layout& l, int id)
{
    if (id == l.no)
        return wxNO_DEFAULT;
    if (id == l.cancel && l.cancel != 0)
        return wxCANCEL_DEFAULT;
    return 0;
}

} // namespace

int ToolkitMessageBox::Show(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    const Layout l = LayoutOf(type);
    const long style = l.style | IconStyle(type) | DefaultStyle(l, MessageBoxDefaultButton(type)) | wxCENTRE;
    wxWindow* parent = owner ? WindowBinding::FrameOf(owner) : nullptr;
    wxGenericMessageDialog box(parent, wxString::FromUTF8(text), wxString::FromUTF8(caption), style);
    box.SetYesNoCancelLabels(Word(l.yesWord), Word(l.noWord), Word(l.cancelWord));
    box.SetOKCancelLabels(Word(l.okWord), Word(l.cancelWord));
    // The buttons exist once the box shows.
    bool ordered = false;
    box.Bind(wxEVT_SHOW, [&box, &ordered](wxShowEvent& event) {
        if (event.IsShown() && !ordered) {
            ordered = true;
            InNativeOrder(box);
        }
        event.Skip();
    });
    switch (box.ShowModal()) {
    case wxID_OK: return l.ok;
    case wxID_YES: return l.yes;
    case wxID_NO: return l.no;
    case wxID_CANCEL:
        // The close box of a box without a cancel button gives its only answer.
        return l.cancel ? l.cancel : (l.style & wxYES_NO) ? 0 : l.ok;
    default: return 0;
    }
}

} // namespace platform::ui
