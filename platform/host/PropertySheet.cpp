/*
 * Drives property-sheet pages without a display by sending them the messages and notifications a
 * real sheet would. OpenPages creates a message window for the sheet with OK, Cancel and Apply
 * buttons, then a window for each page that has a dialog procedure and does not decline at
 * PSPCB_CREATE, and sends it WM_INITDIALOG. Select, Apply, Ok and Cancel then send PSN_KILLACTIVE,
 * PSN_SETACTIVE, PSN_APPLY, PSN_QUERYCANCEL and PSN_RESET as user actions would. Close destroys
 * the windows, releases the records and calls OnClosed. PropertySheetA runs an add-in's sheet
 * through dialog hooks, queued answers or a process-wide presenter, and records the prompt.
 */
#include "host/PropertySheet.h"

#include "base/AnswerQueue.h"
#include "base/DialogItems.h"
#include "base/Resources.h"
#include "base/StockText.h"
#include "base/MessageBox.h"
#include "base/Window.h"
#include "com/Variant.h"

#include <mutex>

namespace host {

namespace {

// A late-bound call of a page object's member by name (no arguments).
HRESULT CallByName(IDispatch* object, const char16_t* name, WORD flags, VARIANT* result)
{
    // GetIDsOfNames takes non-const OLECHAR names, so the 16-bit literal is reinterpreted as one.
    LPOLESTR names[1] = {const_cast<LPOLESTR>(reinterpret_cast<const OLECHAR*>(name))};
    DISPID id = 0;
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    // No positional and no named arguments, which fits both a property get and a parameterless
    // method call.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return object->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, flags, &none, result, nullptr, nullptr);
}

// An added page's Apply: only a page that says it is dirty is asked (one without a Dirty
// property counts as dirty). False when its Apply fails.
bool ApplyAddedPage(IDispatch* page)
{
    VARIANT dirty;
    VariantInit(&dirty);
    // When the Dirty lookup or call fails, control falls through to Apply, so such a page counts
    // as dirty.
    if (SUCCEEDED(CallByName(page, u"Dirty", DISPATCH_PROPERTYGET, &dirty))) {
        VARIANT flag;
        VariantInit(&flag);
        // The value is coerced to VT_BOOL, so an integer 1 counts as dirty and 0 does not. A value
        // that cannot be coerced counts as not dirty, and Apply is skipped.
        const bool isDirty = SUCCEEDED(VariantChangeType(&flag, &dirty, 0, VT_BOOL)) && flag.boolVal != VARIANT_FALSE;
        VariantClear(&dirty);
        if (!isDirty)
            return true;
    }
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = CallByName(page, u"Apply", DISPATCH_METHOD, &result);
    // Only whether Invoke succeeded matters; the returned value is discarded.
    VariantClear(&result);
    return SUCCEEDED(hr);
}

std::mutex g_presenterLock;
PropertySheetPresenter& Presenter()
{
    // Held through a pointer that is never deleted, so the presenter stays usable during static
    // destruction; reads and writes go through g_presenterLock.
    static auto* presenter = new PropertySheetPresenter;
    return *presenter;
}

} // namespace

PropertySheet::PropertySheet(std::string caption) : m_caption(std::move(caption)) {}

PropertySheet::~PropertySheet()
{
    // A sheet still open when destroyed goes through Discard, which pages cannot refuse.
    Discard();
}

void PropertySheet::Discard()
{
    // Unlike Cancel, no PSN_QUERYCANCEL is sent, so no page can keep the sheet open.
    if (!m_open)
        return;
    for (const Page& page : m_pages)
        Notify(page, PSN_RESET);
    Close();
}

void PropertySheet::AddRecordPage(PROPSHEETPAGEA* record, std::size_t extension)
{
    // The title is used only when PSP_USETITLE is set; otherwise the tab, and the child
    // HookChildren reports, reads "(untitled)".
    std::string title = (record->dwFlags & PSP_USETITLE) && record->pszTitle ? record->pszTitle : "";
    if (title.empty())
        title = "(untitled)";
    Page page;
    page.title = std::move(title);
    page.record = record;
    page.extension = extension;
    m_pages.push_back(std::move(page));
    // Each PSPCB_ADDREF sent here is matched by PSPCB_RELEASE in Close for every page still listed
    // there.
    if ((record->dwFlags & PSP_USECALLBACK) && record->pfnCallback)
        record->pfnCallback(nullptr, PSPCB_ADDREF, record);
}

void PropertySheet::OpenPages(std::size_t startPage)
{
    // Resetting these makes a reopened sheet start with Apply disabled and no Applied result left
    // over from an earlier run.
    m_open = true;
    m_applied = false;
    m_changed.clear();
    m_sheet = platform::CreateMessageWindow("#32770", m_caption, [this](HWND h, UINT m, WPARAM w, LPARAM l) {
        return SheetProcedure(h, m, w, l);
    });
    // The sheet's buttons, as dialog items that scripts and a window view press.
    // In the UI language, like the pages.
    using platform::StockText, platform::StockWord;
    platform::CreateDialogItem(m_sheet, WC_BUTTONA, IDOK, StockText(StockWord::Ok).c_str(),
                               BS_DEFPUSHBUTTON | WS_TABSTOP);
    platform::CreateDialogItem(m_sheet, WC_BUTTONA, IDCANCEL, StockText(StockWord::Cancel).c_str(),
                               BS_PUSHBUTTON | WS_TABSTOP);
    // Apply starts disabled; StateChanged enables it once ApplyEnabled turns true after a
    // PSM_CHANGED.
    EnableWindow(platform::CreateDialogItem(m_sheet, WC_BUTTONA, IDC_SHEET_APPLY, StockText(StockWord::Apply).c_str(),
                                            BS_PUSHBUTTON | WS_TABSTOP),
                 FALSE);
    // The pages' windows, as the sheet creates them: PSPCB_CREATE first, then WM_INITDIALOG.
    for (Page& page : m_pages) {
        PROPSHEETPAGEA* record = page.record;
        if (!record)
            continue;
        if ((record->dwFlags & PSP_USECALLBACK) && record->pfnCallback &&
            record->pfnCallback(nullptr, PSPCB_CREATE, record) == 0)
            continue; // the page does not want to be created
        if (!record->pfnDlgProc)
            continue;
        const DLGPROC proc = record->pfnDlgProc;
        // WM_CREATE is answered here without reaching the dialog procedure, so the procedure's
        // first message is the WM_INITDIALOG below, carrying the record as lParam as a real sheet
        // passes it.
        page.window = platform::CreateMessageWindow(
            "#32770", page.title,
            [proc](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == WM_CREATE)
                    return 0;
                return proc(h, m, w, l);
            },
            m_sheet);
        if (page.window)
            SendMessageA(page.window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(record));
    }
    // A start page out of range falls back to the first: an nStartPage of 5 with 3 pages activates
    // page 0.
    m_active = startPage < m_pages.size() ? startPage : 0;
    if (!m_pages.empty())
        Notify(m_pages[m_active], PSN_SETACTIVE);
}

LRESULT PropertySheet::SheetProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A page names itself in wParam. StateChanged runs only when ApplyEnabled flips, so a second
    // PSM_CHANGED from the same page does not notify observers again.
    if (message == PSM_CHANGED || message == PSM_UNCHANGED) {
        const auto page = reinterpret_cast<HWND>(wParam);
        const bool before = ApplyEnabled();
        if (message == PSM_CHANGED)
            m_changed.insert(page);
        else
            m_changed.erase(page);
        if (ApplyEnabled() != before)
            StateChanged();
        return 0;
    }
    // Clicks come from BM_CLICK sent by scripts or a window view, as well as from a display.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK: Ok(); return 0;
        case IDCANCEL: Cancel(); return 0;
        case IDC_SHEET_APPLY: Apply(); return 0;
        default: break;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void PropertySheet::StateChanged() const
{
    if (const HWND apply = GetDlgItem(m_sheet, IDC_SHEET_APPLY))
        EnableWindow(apply, ApplyEnabled());
    if (m_stateObserver)
        m_stateObserver();
}

LRESULT PropertySheet::Notify(const Page& page, UINT code, LPARAM lParam) const
{
    // A page without a window, one that was declined or has no procedure, answers 0, which every
    // caller treats as no objection.
    if (!page.window)
        return 0;
    // The header names the sheet as sender with id 0; lParam carries, for example, PSN_APPLY's
    // closing flag.
    PSHNOTIFY notify{{m_sheet, 0, code}, lParam};
    return SendMessageA(page.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

bool PropertySheet::Select(std::size_t index)
{
    if (!m_open || index >= m_pages.size())
        return false;
    if (index == m_active)
        return true;
    // A nonzero PSN_KILLACTIVE answer means the page's data is invalid, so the current selection
    // stays.
    if (Notify(m_pages[m_active], PSN_KILLACTIVE) != 0)
        return false;
    m_active = index;
    Notify(m_pages[m_active], PSN_SETACTIVE);
    StateChanged();
    return true;
}

bool PropertySheet::Apply(bool closing)
{
    // An open sheet with no pages applies trivially and returns true, without setting m_applied; a
    // closed sheet returns false.
    if (!m_open || m_pages.empty())
        return m_open;
    if (Notify(m_pages[m_active], PSN_KILLACTIVE) != 0)
        return false;
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        // Pages added by add-ins are applied through their IDispatch Apply; all others get
        // PSN_APPLY, whose lParam is TRUE only when OK is closing the sheet.
        const LRESULT result = m_pages[i].added ? (ApplyAddedPage(m_pages[i].added.get()) ? PSNRET_NOERROR : PSNRET_INVALID)
                                                : Notify(m_pages[i], PSN_APPLY, closing ? TRUE : FALSE);
        // The first refusal stops the loop and activates that page. With pages 0 to 2 where page 1
        // refuses, page 0 stays applied, page 1 becomes active and page 2 is never notified.
        if (result == PSNRET_INVALID || result == PSNRET_INVALID_NOCHANGEPAGE) {
            if (i != m_active) {
                m_active = i;
                Notify(m_pages[m_active], PSN_SETACTIVE);
                StateChanged();
            }
            return false;
        }
    }
    // RunAddInSheet and PropertySheetA read this through Applied, so one full successful pass
    // counts even when the sheet later closes by Cancel.
    m_applied = true;
    if (!m_changed.empty()) {
        m_changed.clear();
        StateChanged();
    }
    return true;
}

bool PropertySheet::Ok()
{
    if (!Apply(true))
        return false;
    Close();
    return true;
}

bool PropertySheet::Cancel()
{
    if (!m_open)
        return false;
    // Only the active page is asked whether it may cancel, and a nonzero answer keeps the sheet
    // open.
    if (!m_pages.empty() && Notify(m_pages[m_active], PSN_QUERYCANCEL) != 0)
        return false;
    for (const Page& page : m_pages)
        Notify(page, PSN_RESET);
    Close();
    return true;
}

void PropertySheet::Close()
{
    if (!m_open)
        return;
    // Cleared first, so a Close or Discard reached from m_beforeClose or from a page procedure
    // during DestroyWindow returns at once.
    m_open = false;
    if (m_beforeClose)
        m_beforeClose();
    for (Page& page : m_pages) {
        if (page.window)
            DestroyWindow(page.window);
        page.window = nullptr;
    }
    if (m_sheet)
        DestroyWindow(m_sheet);
    m_sheet = nullptr;
    m_changed.clear();
    // Records are released only after their windows are gone, and m_pages is cleared before
    // OnClosed hands the records back to their owner.
    for (const Page& page : m_pages)
        if (page.record && (page.record->dwFlags & PSP_USECALLBACK) && page.record->pfnCallback)
            page.record->pfnCallback(nullptr, PSPCB_RELEASE, page.record);
    m_pages.clear();
    OnClosed();
}

std::vector<DialogChild> PropertySheet::HookChildren() const
{
    std::vector<DialogChild> children = {
        {"SysTabControl32", "", IDC_SHEET_TABS},
        {"Button", platform::StockText(platform::StockWord::Ok), IDOK},
        {"Button", platform::StockText(platform::StockWord::Cancel), IDCANCEL},
        {"Button", platform::StockText(platform::StockWord::Apply), IDC_SHEET_APPLY},
    };
    for (const Page& page : m_pages)
        children.push_back({"#32770", page.title, 0});
    return children;
}

int PropertySheet::OfferToHooks()
{
    if (!m_open)
        return 0;
    // Zero means no hook answered. IDOK applies and closes, which can still leave the sheet open
    // if a page refuses; any other answer cancels.
    const int answer = OfferDialogToHooks("#32770", m_caption, HookChildren(), "", "");
    if (answer == IDOK)
        Ok();
    else if (answer)
        Cancel();
    return answer;
}

void SetPropertySheetPresenter(PropertySheetPresenter presenter)
{
    std::lock_guard lock(g_presenterLock);
    Presenter() = std::move(presenter);
}

namespace {

PropertySheetPresenter CurrentPresenter()
{
    std::lock_guard lock(g_presenterLock);
    return Presenter();
}

// An add-in's own sheet: the pages of its header.
class AddInSheet : public PropertySheet {
public:
    AddInSheet(const PROPSHEETHEADERA& header, std::string caption) : PropertySheet(std::move(caption))
    {
        // m_records is not resized after this copy, so the pointers given to AddRecordPage stay
        // valid for the sheet's life.
        m_records.assign(header.ppsp, header.ppsp + header.nPages);
        for (PROPSHEETPAGEA& record : m_records)
            AddRecordPage(&record);
        SetOwner(header.hwndParent);
        OpenPages(header.nStartPage);
    }

private:
    std::vector<PROPSHEETPAGEA> m_records;
};

// Runs the sheet until it closes: a dialog hook's answer, else a queued answer, else the
// presenter (a display); headless without an answer it is cancelled. The answer it closed with.
int RunAddInSheet(PropertySheet& sheet, bool& queued)
{
    int answer = sheet.OfferToHooks();
    while (sheet.IsOpen()) {
        if (const std::optional<platform::Answer> next = platform::TakeAnswer(platform::PromptKind::Sheet,
                                                                               sheet.Caption())) {
            queued = true;
            // IDYES counts as OK and every other button as Cancel.
            answer = next->ButtonId() == IDOK || next->ButtonId() == IDYES ? IDOK : IDCANCEL;
            if (!(answer == IDOK ? sheet.Ok() : sheet.Cancel()))
                continue; // a page kept the sheet open: the next answer decides
            break;
        }
        if (const PropertySheetPresenter presenter = CurrentPresenter()) {
            presenter(sheet);
            // The presenter runs until the user closes the sheet; its answer is whether any apply
            // succeeded.
            answer = sheet.Applied() ? IDOK : IDCANCEL;
        }
        // Headless, or after a presenter returns with the sheet still open, it is cancelled; if a
        // page refuses even that, Close forces it shut so the loop ends.
        if (sheet.IsOpen() && !sheet.Cancel())
            sheet.Close(); // nobody left to answer a page that keeps it open
        // An answer of 0 means nobody answered, which is recorded as IDCANCEL.
        answer = answer ? answer : IDCANCEL;
    }
    return answer;
}

} // namespace

} // namespace host

INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header)
{
    // Only a modal, non-wizard sheet given as an array of PROPSHEETPAGE records is supported;
    // anything else returns -1.
    if (!header || !(header->dwFlags & PSH_PROPSHEETPAGE) || (header->dwFlags & (PSH_MODELESS | PSH_WIZARD)) ||
        header->nPages == 0 || !header->ppsp)
        return -1;
    // A caption given as a resource id is not loaded and leaves the caption empty. PSH_PROPTITLE
    // turns "Mail" into "Mail Properties".
    std::string caption = header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : "";
    if (header->dwFlags & PSH_PROPTITLE)
        caption += " Properties";
    host::AddInSheet sheet(*header, caption);
    platform::PromptRecord record;
    record.kind = platform::PromptKind::Sheet;
    record.caption = caption;
    record.answer = host::RunAddInSheet(sheet, record.queued);
    platform::RecordPrompt(record);
    // Returns 1 when any apply pass succeeded, whatever answer finally closed the sheet, and 0
    // otherwise.
    return sheet.Applied() ? 1 : 0;
}
