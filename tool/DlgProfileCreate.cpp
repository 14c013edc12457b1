/*
 * A three-step wizard for a new profile: step 1 picks a destination store from the local list,
 * step 2 a source store from the global list, and step 3 a name. OnInitDialog builds the controls
 * and posts WMU_LOAD_STORES. OnMessage then fills both lists and the existing profile names
 * through LoadStores; a failure there closes the dialog. m_nStep decides which controls are shown
 * and whether OK means Next or Finish. The row-to-key maps and m_usedKeys drive the check images
 * and warnings. At the last step OnOK calls CreateProfile, which fetches the chosen stores again
 * by the collection index kept in each row's item data.
 */
#include "DlgProfileCreate.h"

#include "DialogResource.h"
#include "ErrorText.h"
#include "ProfileDialogs.h"
#include "ProfileLookup.h"
#include "StoreFilePath.h"
#include "ToolStrings.h"
#include "base/WaitCursor.h"

#include "base/Window.h"
#include "com/ComBstr.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStepCount = 3;

} // namespace

// m_strNewName is bound to the caller's string, so CreateProfile writes the chosen name straight
// into it. The callbacks send selection changes in the two lists to OnLocalChanged and
// OnGlobalChanged.
CDlgProfileCreate::CDlgProfileCreate(ISyncEngine* engine, std::set<std::string> usedKeys, std::string& newName)
    : COrvDialog(IDD_PROFILE_CREATE, IDS_CREATE_CAPTION), m_pEngine(engine), m_usedKeys(std::move(usedKeys)),
      m_strNewName(newName)
{
    m_lstLocal.m_onItemChanged = [this](const CCheckListCtrl::Change& change) { OnLocalChanged(change); };
    m_lstGlobal.m_onItemChanged = [this](const CCheckListCtrl::Change& change) { OnGlobalChanged(change); };
}

const std::vector<int>& CDlgProfileCreate::StepControls(int step)
{
    static const std::vector<int> steps[kStepCount] = {
        {IDC_LOCAL_STORES, IDC_LOCAL_CAPTION, IDC_STEP1_GROUP, IDC_STEP1_TEXT, IDC_STEP1_WARNING},
        {IDC_GLOBAL_STORES, IDC_GLOBAL_CAPTION, IDC_STEP2_GROUP, IDC_STEP2_TEXT, IDC_STEP2_WARNING},
        {IDC_PROFILE_NAME, IDC_STEP3_ICON, IDC_NAME_CAPTION, IDC_STEP3_GROUP, IDC_STEP3_TEXT, IDC_STEP3_TEXT2,
         IDC_STEP3_WARNING},
    };
    // The step is clamped into 1..kStepCount before indexing, so step 0 gives the controls of step
    // 1 and step 5 those of step 3.
    return steps[std::clamp(step, 1, kStepCount) - 1];
}

std::string CDlgProfileCreate::LocalKey(int row) const
{
    const auto it = m_localKeys.find(row);
    // A row with no entry gives an empty key, as happens for -1 when nothing is selected.
    // MarkGlobalStores relies on this to skip its "same store" check.
    return it == m_localKeys.end() ? std::string() : it->second;
}

std::string CDlgProfileCreate::GlobalKey(int row) const
{
    const auto it = m_globalKeys.find(row);
    return it == m_globalKeys.end() ? std::string() : it->second;
}

BOOL CDlgProfileCreate::OnInitDialog()
{
    AddItem(WC_STATICA, IDC_LOCAL_CAPTION, LoadResString(IDS_CREATE_LOCAL));
    AddItem(WC_STATICA, IDC_GLOBAL_CAPTION, LoadResString(IDS_CREATE_GLOBAL));
    AddItem(WC_STATICA, IDC_NAME_CAPTION, LoadResString(IDS_CREATE_NAME));
    AddItem(WC_EDITA, IDC_PROFILE_NAME, "", WS_TABSTOP);
    // The name box accepts at most kMaxProfileName characters.
    SendDlgItemMessageA(m_hWnd, IDC_PROFILE_NAME, EM_LIMITTEXT, kMaxProfileName, 0);
    AddItem(WC_BUTTONA, IDC_STEP1_GROUP, LoadResString(IDS_CREATE_STEP1), BS_GROUPBOX);
    AddItem(WC_BUTTONA, IDC_STEP2_GROUP, LoadResString(IDS_CREATE_STEP2), BS_GROUPBOX);
    AddItem(WC_BUTTONA, IDC_STEP3_GROUP, LoadResString(IDS_CREATE_STEP3), BS_GROUPBOX);
    AddItem(WC_STATICA, IDC_STEP1_TEXT, LoadResString(IDS_CREATE_STEP1_TEXT));
    AddItem(WC_STATICA, IDC_STEP2_TEXT, LoadResString(IDS_CREATE_STEP2_TEXT));
    AddItem(WC_STATICA, IDC_STEP3_TEXT, LoadResString(IDS_CREATE_STEP3_TEXT));
    AddItem(WC_STATICA, IDC_STEP3_TEXT2, LoadResString(IDS_CREATE_STEP3_TEXT2));
    AddItem(WC_STATICA, IDC_STEP1_WARNING, "");
    AddItem(WC_STATICA, IDC_STEP2_WARNING, "");
    AddItem(WC_STATICA, IDC_STEP3_WARNING, "");
    AddItem(WC_STATICA, IDC_WARNING_ICON, "");
    AddItem(WC_STATICA, IDC_STEP3_ICON, "");
    AddItem(WC_BUTTONA, IDC_BACK, LoadResString(IDS_CREATE_BACK), WS_TABSTOP);
    AddItem(WC_BUTTONA, IDOK, LoadResString(IDS_CREATE_NEXT), BS_DEFPUSHBUTTON | WS_TABSTOP);
    AddItem(WC_BUTTONA, IDCANCEL, LoadResString(IDS_BUTTON_CANCEL), WS_TABSTOP);
    AddItem(WC_BUTTONA, IDHELP_BUTTON, LoadResString(IDS_BUTTON_HELP), WS_TABSTOP);
    // IDC_NEXT, IDC_FINISH and IDC_STEP are hidden just below. The two buttons only hold the
    // captions that ShowStep copies onto OK, and IDC_STEP holds the current step number as text.
    AddItem(WC_BUTTONA, IDC_NEXT, LoadResString(IDS_CREATE_NEXT));
    AddItem(WC_BUTTONA, IDC_FINISH, LoadResString(IDS_CREATE_FINISH));
    AddItem(WC_EDITA, IDC_STEP, "");
    ShowItem(IDC_NEXT, false);
    ShowItem(IDC_FINISH, false);
    ShowItem(IDC_STEP, false);

    m_lstLocal.InsertColumn(0, LoadResString(IDS_COLUMN_NAME), 177);
    m_lstLocal.InsertColumn(1, LoadResString(IDS_COLUMN_FILE), 140);
    m_lstGlobal.InsertColumn(0, LoadResString(IDS_COLUMN_NAME), 177);
    m_lstGlobal.InsertColumn(1, LoadResString(IDS_COLUMN_FILE), 140);
    ShowStep(1);
    // Posting the message runs the slow store loading after initialisation has returned, so the
    // dialog can show first.
    PostMessageA(m_hWnd, WMU_LOAD_STORES, 0, 0);
    return TRUE;
}

BOOL CDlgProfileCreate::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    // Other messages return FALSE, so the base window procedure passes them on to DefWindowProc.
    if (message != WMU_LOAD_STORES)
        return FALSE;
    result = 0;
    CWaitCursor wait;
    // LoadStores has already shown its message box when it fails; the dialog then ends with
    // IDCANCEL.
    if (!LoadStores())
        EndDialog(IDCANCEL);
    return TRUE;
}

BOOL CDlgProfileCreate::OnCommand(int id, int code)
{
    if (id == IDC_BACK && code == BN_CLICKED) {
        // Back does nothing at step 1 but still counts as handled.
        if (m_nStep > 1)
            ShowStep(m_nStep - 1);
        return TRUE;
    }
    if (id == IDHELP_BUTTON && code == BN_CLICKED) {
        ShowHelp(HIDD_PROFILE_CREATE);
        return TRUE;
    }
    if (id == IDC_PROFILE_NAME && code == EN_CHANGE) {
        OnNameChanged();
        return TRUE;
    }
    // OK and Cancel reach OnOK and OnCancel through the base class.
    return COrvDialog::OnCommand(id, code);
}

HRESULT CDlgProfileCreate::LoadStoreList(IStores* stores, CCheckListCtrl& list, std::map<int, std::string>& keys)
{
    CEnginePtr<IStores> collection(stores);
    LONG count = 0;
    HRESULT hr = collection->get_Count(&count);
    std::set<std::string> seen;
    // Collection indices run from 1 to count. If get_Count fails, the loop never runs and that
    // HRESULT is returned.
    for (LONG i = 1; SUCCEEDED(hr) && i <= count; ++i) {
        CEnginePtr<IStore> store;
        hr = collection->get_Items(i, store.put());
        ComBstr key, name, entryId;
        if (SUCCEEDED(hr))
            hr = store->get_RecordKey(key.put());
        // On any failure the loop stops, and the rows inserted so far stay in the list.
        if (FAILED(hr))
            break;
        // The engine may list a store twice (in two MAPI profiles); it is shown once.
        if (!seen.insert(key.Utf8()).second)
            continue;
        hr = store->get_StoreName(name.put());
        if (SUCCEEDED(hr))
            hr = store->get_EntryID(entryId.put());
        if (FAILED(hr))
            break;
        const int row = list.InsertItem(list.GetItemCount(), name.Utf8());
        // Check image 1 marks a store whose key is in m_usedKeys; 0 marks a store not yet used.
        list.SetCheckImage(row, m_usedKeys.contains(key.Utf8()) ? 1 : 0);
        // The item data holds the 1-based collection index i, not the row. Skipped duplicates make
        // the two differ: if item 2 repeats item 1, item 3 goes to row 1 with data 3.
        // CreateProfile passes this value back to get_Items.
        list.SetItemData(row, i);
        list.SetItemText(row, 1, GetStoreFilePathFromEntryId(entryId.Utf8()));
        // The row-to-key map lets LocalKey and GlobalKey find a row's record key for marking and
        // comparison.
        keys[row] = key.Utf8();
    }
    return hr;
}

bool CDlgProfileCreate::LoadStores()
{
    HRESULT hr = S_OK;
    try {
        CEnginePtr<IProfiles> profiles;
        hr = m_pEngine->get_Profiles(profiles.put());
        if (SUCCEEDED(hr))
            hr = GetProfileNames(profiles.get(), m_existingNames);
        CEnginePtr<IStores> stores;
        if (SUCCEEDED(hr))
            hr = m_pEngine->get_Destinations(stores.put());
        if (SUCCEEDED(hr))
            hr = LoadStoreList(stores.get(), m_lstLocal, m_localKeys);
        // The destinations collection is released so the same pointer can take the sources
        // collection.
        stores.Release();
        if (SUCCEEDED(hr))
            hr = m_pEngine->get_Sources(stores.put());
        if (SUCCEEDED(hr))
            hr = LoadStoreList(stores.get(), m_lstGlobal, m_globalKeys);
    } catch (const CComError& error) {
        // Engine calls that throw are turned into an HRESULT and reported like a returned failure.
        hr = error.Error();
    }
    if (FAILED(hr)) {
        MessageBox(FailureText(IDS_STORE_NOT_LOADED, hr), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Showing the step again updates the OK button now that the lists hold rows.
    ShowStep(m_nStep);
    return true;
}

void CDlgProfileCreate::ShowStep(int step)
{
    // m_nStep always stays in 1..kStepCount, which UpdateWarningIcon needs for its array index.
    m_nStep = std::clamp(step, 1, kStepCount);
    char number[16];
    std::snprintf(number, sizeof(number), "%i", m_nStep);
    SetItemText(IDC_STEP, number);
    EnableItem(IDC_BACK, m_nStep > 1);
    // OK takes the Next caption before the last step and the Finish caption at it, copied from the
    // hidden buttons.
    SetItemText(IDOK, GetItemText(m_nStep < kStepCount ? IDC_NEXT : IDC_FINISH));
    for (int other = 1; other <= kStepCount; ++other)
        if (other != m_nStep)
            for (int id : StepControls(other))
                ShowItem(id, false);
    // ProposeName runs every time step 3 is entered, so it replaces a name typed before going
    // Back.
    if (m_nStep == kStepCount)
        ProposeName(); // checks the name too
    for (int id : StepControls(m_nStep))
        ShowItem(id, true);
    if (m_nStep == 1) {
        // At steps 1 and 2, OK is enabled only when IsSelectedFree reports true for that list's
        // selection. At step 3, OnNameChanged decides.
        EnableItem(IDOK, m_lstLocal.IsSelectedFree());
        GotoDlgCtrl(IDC_LOCAL_STORES);
    } else if (m_nStep == 2) {
        EnableItem(IDOK, m_lstGlobal.IsSelectedFree());
        GotoDlgCtrl(IDC_GLOBAL_STORES);
    } else {
        GotoDlgCtrl(IDOK);
    }
    UpdateWarningIcon();
}

void CDlgProfileCreate::ProposeName()
{
    const std::string word = LoadResString(IDS_PROFILE_WORD);
    // Tries "<word> 1", then "<word> 2", and so on, taking the first that is not an existing name.
    // With "<word> 1" and "<word> 2" taken, it proposes "<word> 3". The loop ends because the list
    // of existing names is finite.
    for (int n = 1;; ++n) {
        char proposal[512];
        std::snprintf(proposal, sizeof(proposal), "%s %i", word.c_str(), n);
        if (std::find(m_existingNames.begin(), m_existingNames.end(), proposal) == m_existingNames.end()) {
            SetItemText(IDC_PROFILE_NAME, proposal);
            return;
        }
    }
}

void CDlgProfileCreate::OnLocalChanged(const CCheckListCtrl::Change& change)
{
    // XOR of the old and new states keeps only the bits that changed. Anything other than a change
    // of selection, such as focus alone, is ignored.
    if (!((change.uNewState ^ change.uOldState) & LVIS_SELECTED))
        return;
    if (m_nStep == 1)
        EnableItem(IDOK, m_lstLocal.IsSelectedFree());
    // The global marks depend on the local selection, so they are recomputed before the warnings
    // read them.
    MarkGlobalStores();
    UpdateWarnings();
}

void CDlgProfileCreate::OnGlobalChanged(const CCheckListCtrl::Change& change)
{
    if (!((change.uNewState ^ change.uOldState) & LVIS_SELECTED))
        return;
    if (m_nStep == 2)
        EnableItem(IDOK, m_lstGlobal.IsSelectedFree());
    UpdateWarnings();
}

void CDlgProfileCreate::MarkGlobalStores()
{
    const std::string localKey = LocalKey(m_lstLocal.GetSelectedItem());
    for (int row = 0; row < m_lstGlobal.GetItemCount(); ++row) {
        const std::string key = GlobalKey(row);
        int mark = m_usedKeys.contains(key) ? 1 : 0;
        // A global store that is the one selected in step 1 gets image 2, even over the "in use"
        // image 1. An empty local key (no selection) marks nothing.
        if (!localKey.empty() && key == localKey)
            mark = 2;
        m_lstGlobal.SetCheckImage(row, mark);
    }
}

void CDlgProfileCreate::UpdateWarnings()
{
    const int local = m_lstLocal.GetSelectedItem();
    SetItemText(IDC_STEP1_WARNING, local >= 0 && m_lstLocal.HasMark(local) ? LoadResString(IDS_STORE_IN_USE) : "");
    const int global = m_lstGlobal.GetSelectedItem();
    const int mark = global >= 0 ? m_lstGlobal.GetCheckImage(global) : 0;
    // Image 1 gives the "in use" text, image 2 the "already chosen" text, and no selection or
    // image 0 clears the warning.
    SetItemText(IDC_STEP2_WARNING, mark == 1   ? LoadResString(IDS_STORE_IN_USE)
                                   : mark == 2 ? LoadResString(IDS_STORE_CHOSEN)
                                               : std::string());
    UpdateWarningIcon();
}

void CDlgProfileCreate::UpdateWarningIcon()
{
    static const int warnings[kStepCount] = {IDC_STEP1_WARNING, IDC_STEP2_WARNING, IDC_STEP3_WARNING};
    // A single icon serves all steps. It shows only when the warning text of the current step is
    // not empty.
    ShowItem(IDC_WARNING_ICON, !GetItemText(warnings[m_nStep - 1]).empty());
}

void CDlgProfileCreate::OnNameChanged()
{
    // Name edits before step 3, such as the box being filled, are ignored.
    if (m_nStep != kStepCount)
        return;
    EnableItem(IDOK, true);
    const std::string name = GetItemText(IDC_PROFILE_NAME);
    std::string warning;
    // A name that is already taken is reported before an empty one. Either warning disables OK.
    if (std::find(m_existingNames.begin(), m_existingNames.end(), name) != m_existingNames.end())
        warning = LoadResString(IDS_NAME_IN_USE);
    else if (name.empty())
        warning = LoadResString(IDS_NAME_EMPTY);
    if (!warning.empty())
        EnableItem(IDOK, false);
    SetItemText(IDC_STEP3_WARNING, warning);
    UpdateWarningIcon();
}

void CDlgProfileCreate::OnOK()
{
    if (m_nStep < kStepCount) {
        ShowStep(m_nStep + 1);
        return;
    }
    // When creation fails, CreateProfile has already shown the error and the dialog stays open at
    // step 3.
    if (CreateProfile())
        EndDialog(IDOK);
}

bool CDlgProfileCreate::CreateProfile()
{
    HRESULT hr = S_OK;
    try {
        CEnginePtr<IProfiles> profiles;
        CEnginePtr<IProfile> profile;
        hr = m_pEngine->get_Profiles(profiles.put());
        if (SUCCEEDED(hr))
            hr = profiles->get_Items(-1, profile.put());
        if (SUCCEEDED(hr)) {
            // The caller's string gets the name before put_Name runs, so it holds the typed name
            // even when a later step fails.
            m_strNewName = GetItemText(IDC_PROFILE_NAME);
            hr = profile->put_Name(ComBstr(m_strNewName));
        }
        CEnginePtr<IStores> stores;
        CEnginePtr<IStore> store;
        if (SUCCEEDED(hr))
            hr = m_pEngine->get_Destinations(stores.put());
        if (SUCCEEDED(hr))
            hr = stores->get_Items(static_cast<LONG>(m_lstLocal.GetItemData(m_lstLocal.GetSelectedItem())), store.put());
        if (SUCCEEDED(hr))
            hr = profile->put_Destination(store.get());
        stores.Release();
        store.Release();
        if (SUCCEEDED(hr))
            hr = m_pEngine->get_Sources(stores.put());
        if (SUCCEEDED(hr))
            hr = stores->get_Items(static_cast<LONG>(m_lstGlobal.GetItemData(m_lstGlobal.GetSelectedItem())),
                                   store.put());
        if (SUCCEEDED(hr))
            hr = profile->put_Source(store.get());
        if (SUCCEEDED(hr))
            hr = profiles->Add(profile.get());
    } catch (const CComError& error) {
        hr = error.Error();
    }
    if (FAILED(hr)) {
        MessageBox(FailureText(IDS_CREATE_FAILED, hr), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
