/*
 * A dialog that shows a built-in messaging form: header rows, an editable subject and body, pages
 * for text, attachments and properties, and Save, Send and Close buttons. The constructor builds
 * the layout, binds handlers and calls Fill, which copies the form's content into the widgets and
 * can run again whenever the form changes. m_filling stops the text handlers from writing Fill's
 * own changes back into the form. Button commands hold a ComPtr to the form for the length of the
 * call, and OnClose sends window closing through the form's CommandClose.
 */
#include "ui/FormWindow.h"

#include "base/StockText.h"
#include "com/ComPtr.h"
#include "mapi/BuiltInForm.h"
#include "ui/ToolkitLook.h"

#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace platform::ui {

namespace {

using platform::StockWord;

// The times by the labels the form's content gives them.
const struct {
    // Compared exactly with each FormContent time label in Fill. The entry's position is the index
    // of its row in m_times.
    const char* label;
    StockWord word;
} kTimes[] = {{"Sent", StockWord::Sent},
              {"Received", StockWord::Received},
              {"Created", StockWord::Created},
              {"Modified", StockWord::Modified}};

wxString Text(const std::string& s)
{
    return wxString::FromUTF8(s);
}

wxString Word(StockWord word)
{
    return Text(platform::StockText(word));
}

wxListCtrl* NewList(wxWindow* parent, const char* name, std::initializer_list<std::pair<StockWord, int>> columns)
{
    // Report view with single selection; the name also identifies the list.
    auto* list = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                                wxDefaultValidator, name);
    int i = 0;
    for (const auto& [title, width] : columns)
        list->InsertColumn(i++, Word(title), wxLIST_FORMAT_LEFT, parent->FromDIP(width));
    // A scroll bar that shows only under a moving pointer leaves no sign that rows lie beyond
    // the page, nor a way to them without a wheel.
    ToolkitLook::ScrollBarsInSight(*list);
    // The list's child windows get the same treatment, since their scroll bars are separate
    // windows.
    for (wxWindow* part : list->GetChildren())
        ToolkitLook::ScrollBarsInSight(*part);
    return list;
}

wxString Counted(StockWord word, std::size_t count)
{
    return Text(platform::StockText(word, std::to_string(count)));
}

// Below 10 KB the size shows in bytes. Above that it is rounded to the nearest KB: 10752 gives
// (10752+512)/1024 = 11.
wxString SizeText(ULONG size)
{
    if (size < 10 * 1024)
        return Counted(StockWord::SizeBytes, size);
    return Counted(StockWord::SizeKilobytes, (size + 512) / 1024);
}

} // namespace

FormWindow::FormWindow(wxWindow* parent, mapi::BuiltInForm* form)
    : wxDialog(parent, wxID_ANY, Text(form->Caption()), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX),
      m_form(form)
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    // Two columns, label and text; only the text column grows.
    auto* grid = new wxFlexGridSizer(2, FromDIP(wxSize(8, 4)));
    grid->AddGrowableCol(1);
    m_from = AddHeader(this, grid, Word(StockWord::From));
    m_to = AddHeader(this, grid, Word(StockWord::To));
    m_cc = AddHeader(this, grid, Word(StockWord::Cc));
    m_bcc = AddHeader(this, grid, Word(StockWord::Bcc));
    // The four time rows, in kTimes order, so m_times[i] matches kTimes[i].
    for (int i = 0; i < 4; ++i)
        m_times[i] = AddHeader(this, grid, Word(kTimes[i].word));
    grid->Add(new wxStaticText(this, wxID_ANY, Word(StockWord::Subject)), 0, wxALIGN_CENTER_VERTICAL);
    m_subject = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "subject");
    grid->Add(m_subject, 1, wxEXPAND);
    outer->Add(grid, 0, wxEXPAND | wxALL, FromDIP(10));

    m_pages = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "pages");
    auto* textPage = new wxPanel(m_pages);
    m_body = new wxTextCtrl(textPage, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE,
                            wxDefaultValidator, "body");
    auto* textSizer = new wxBoxSizer(wxVERTICAL);
    textSizer->Add(m_body, 1, wxEXPAND | wxALL, FromDIP(4));
    textPage->SetSizer(textSizer);
    m_pages->AddPage(textPage, Word(StockWord::MessagePage));
    auto* attachPage = new wxPanel(m_pages);
    // Widths are in DIPs; NewList scales them with FromDIP.
    m_attachments = NewList(attachPage, "attachments", {{StockWord::NameColumn, 380}, {StockWord::SizeColumn, 120}});
    auto* attachSizer = new wxBoxSizer(wxVERTICAL);
    attachSizer->Add(m_attachments, 1, wxEXPAND | wxALL, FromDIP(4));
    // The name takes the width the size column leaves, so no empty strip follows the last column.
    m_attachments->Bind(wxEVT_SIZE, [list = m_attachments](wxSizeEvent& event) {
        event.Skip();
        // Below 120 DIPs nothing changes, and the name column keeps its last width.
        const int width = list->GetClientSize().x - list->GetColumnWidth(1);
        if (width > list->FromDIP(120))
            list->SetColumnWidth(0, width);
    });
    attachPage->SetSizer(attachSizer);
    // The page titles start at zero; Fill sets the real counts.
    m_pages->AddPage(attachPage, Counted(StockWord::AttachmentsPage, 0));
    auto* propPage = new wxPanel(m_pages);
    m_properties =
        NewList(propPage, "properties",
                {{StockWord::PropertyColumn, 260}, {StockWord::TagColumn, 100}, {StockWord::ValueColumn, 360}});
    auto* propSizer = new wxBoxSizer(wxVERTICAL);
    propSizer->Add(m_properties, 1, wxEXPAND | wxALL, FromDIP(4));
    propPage->SetSizer(propSizer);
    m_pages->AddPage(propPage, Counted(StockWord::PropertiesPage, 0));
    outer->Add(m_pages, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_save = new wxButton(this, wxID_SAVE, Word(StockWord::Save));
    m_send = new wxButton(this, kSendId, Word(StockWord::Send));
    auto* close = new wxButton(this, wxID_CLOSE, Word(StockWord::Close));
    buttons->AddStretchSpacer();
    buttons->Add(m_save, 0, wxRIGHT, FromDIP(6));
    buttons->Add(m_send, 0, wxRIGHT, FromDIP(6));
    buttons->Add(close);
    outer->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(10));
    SetSizer(outer);
    // Escape maps to the Close button, whose handler calls Close and so goes through OnClose.
    SetEscapeId(wxID_CLOSE);
    SetAffirmativeId(wxID_NONE);

    m_subject->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // The caption is read again after the subject is set, so the title follows the new
        // subject.
        if (m_form && !m_filling) {
            m_form->SetSubject(m_subject->GetValue().utf8_string());
            SetTitle(Text(m_form->Caption()));
        }
    });
    m_body->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_form && !m_filling)
            m_form->SetBody(m_body->GetValue().utf8_string());
    });
    // The form may shut down (and go) during a command: it is kept until the command is done.
    m_save->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (ComPtr<mapi::BuiltInForm> form = m_form)
            form->CommandSave();
    });
    m_send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (ComPtr<mapi::BuiltInForm> form = m_form)
            form->CommandSend();
    });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    // Every close request, from the button or the frame, goes through OnClose.
    Bind(wxEVT_CLOSE_WINDOW, &FormWindow::OnClose, this);

    // Filled before the size is set, so the first layout has the real rows.
    Fill();
    SetSize(FromDIP(wxSize(760, 600)));
    SetMinSize(FromDIP(wxSize(480, 400)));
}

FormWindow::HeaderRow FormWindow::AddHeader(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label)
{
    HeaderRow row;
    row.label = new wxStaticText(parent, wxID_ANY, label);
    row.text = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
    grid->Add(row.label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(row.text, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    return row;
}

// An empty text hides both label and value; the tooltip shows a header too long for its row.
void FormWindow::SetHeader(HeaderRow& row, const std::string& text)
{
    row.text->SetLabel(Text(text));
    row.text->SetToolTip(Text(text));
    row.label->Show(!text.empty());
    row.text->Show(!text.empty());
}

void FormWindow::Fill()
{
    // With no form there is nothing to show, and the widgets keep what they have.
    if (!m_form)
        return;
    // Set until the end, so the text handlers ignore what Fill writes.
    m_filling = true;
    const mapi::FormContent& content = m_form->Content();
    SetTitle(Text(m_form->Caption()));
    SetHeader(m_from, content.sender);
    SetHeader(m_to, content.to);
    SetHeader(m_cc, content.cc);
    SetHeader(m_bcc, content.bcc);
    for (int i = 0; i < 4; ++i) {
        std::string when;
        // The last matching time wins. No match leaves the text empty and the row hidden.
        for (const auto& t : content.times)
            if (t.label == kTimes[i].label)
                when = t.text;
        SetHeader(m_times[i], when);
    }
    // Texts the user is typing stay as they are.
    if (m_subject->GetValue().utf8_string() != m_form->Subject())
        m_subject->ChangeValue(Text(m_form->Subject()));
    if (m_body->GetValue().utf8_string() != m_form->Body())
        m_body->ChangeValue(Text(m_form->Body()));
    const bool editable = m_form->CanEdit();
    // Texts that cannot be changed look like it.
    for (wxTextCtrl* text : {m_subject, m_body}) {
        text->SetEditable(editable);
        // Read-only texts take the dialog's background, and an editable text goes back to the
        // default colour.
        text->SetBackgroundColour(editable ? wxNullColour : GetBackgroundColour());
        text->Refresh();
    }
    // A text view left read-only still draws its caret; a text that cannot be changed shows none.
    if (GTK_IS_TEXT_VIEW(m_body->GetConnectWidget()))
        gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(m_body->GetConnectWidget()), editable);
    m_save->Enable(m_form->CanSave());
    m_send->Enable(m_form->CanSend());

    // Rows are rebuilt from scratch each time, so attachments that are gone disappear.
    m_attachments->DeleteAllItems();
    long row = 0;
    for (const auto& a : content.attachments) {
        m_attachments->InsertItem(row, Text(a.name));
        m_attachments->SetItem(row, 1, SizeText(a.size));
        ++row;
    }
    m_pages->SetPageText(1, Counted(StockWord::AttachmentsPage, content.attachments.size()));
    // Frozen while refilling, so the possibly long property list is drawn once.
    m_properties->Freeze();
    m_properties->DeleteAllItems();
    row = 0;
    for (const auto& p : content.properties) {
        m_properties->InsertItem(row, Text(p.name));
        m_properties->SetItem(row, 1, Text(p.tag));
        m_properties->SetItem(row, 2, Text(p.value));
        ++row;
    }
    m_properties->Thaw();
    m_pages->SetPageText(2, Counted(StockWord::PropertiesPage, content.properties.size()));
    // Header rows may have been shown or hidden, so the layout is redone.
    Layout();
    m_filling = false;
}

void FormWindow::OnClose(wxCloseEvent& event)
{
    // With no form, nothing can object to closing, and the window goes at once.
    if (!m_form) {
        Destroy();
        return;
    }
    // The form's Close ends with the window (its display destroys it); a Cancel keeps both.
    ComPtr<mapi::BuiltInForm> form = m_form;
    // Success, or a form gone during the call, means the form has dealt with the window.
    if (SUCCEEDED(form->CommandClose()) || !m_form)
        return;
    // A vetoable close whose command failed or was cancelled keeps the window open.
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    // The window must go: the form goes down with it, unsaved.
    form->ShutdownForm(SAVEOPTS_NOSAVE);
}

} // namespace platform::ui
