/*
 * Builds the Tools Options property sheet from three sources, in this order: the host's own
 * General page, the pages that installed client extensions supply through IExchExtPropertySheets,
 * and the pages that add-ins add through a PropertyPages object. Open installs the extensions and
 * keeps each one's page records in a Source entry while the sheet is open. OnClosed hands those
 * records back with FreePages and drops the installed extensions. The caption and the General page
 * text follow the thread's UI language.
 */
#include "host/OptionsDialog.h"

#include "base/UiLanguage.h"
#include "base/Utf.h"
#include "host/PropertyPages.h"

namespace host {

namespace {

constexpr ULONG kMaxPagesPerExtension = 32;

// The host's own words on the dialog, in the UI language.
struct Words {
    const char* caption;
    const char* general;
    const char* version; // "Version %s, profile \"%s\""
};

Words OwnWords()
{
    // Masks off the sublanguage, so every German variant gets the German words; languages not
    // listed get English.
    switch (GetThreadUILanguage() & 0x3FF) {
    case 0x07: return {"Optionen", "Allgemein", "Version %s, Profil \"%s\""};
    case 0x0C: return {"Options", "G\xC3\xA9n\xC3\xA9ral", "Version %s, profil \"%s\""};
    case 0x10: return {"Opzioni", "Generale", "Versione %s, profilo \"%s\""};
    case 0x0A: return {"Opciones", "General", "Versi\xC3\xB3n %s, perfil \"%s\""};
    default: return {"Options", "General", "Version %s, profile \"%s\""};
    }
}

} // namespace

std::string OptionsDialog::OwnPageTextFor(const std::string& version, const std::string& profile)
{
    std::string text = OwnWords().version;
    // Each replace fills the first remaining "%s", so version "1.2" and profile "Main" give:
    // Version 1.2, profile "Main".
    text.replace(text.find("%s"), 2, version);
    text.replace(text.find("%s"), 2, profile);
    return text;
}

OptionsDialog::OptionsDialog(ClientExtensions& extensions, IDispatch* application, std::string ownPageText)
    : PropertySheet(OwnWords().caption), m_extensions(extensions), m_application(application),
      m_ownText(std::move(ownPageText))
{
}

OptionsDialog::~OptionsDialog()
{
    Discard(); // here, while the records can still be handed back
}

void OptionsDialog::Open()
{
    // A second Open while the sheet is open adds no duplicate pages.
    if (IsOpen())
        return;
    Page own;
    own.title = OwnWords().general;
    own.own = true;
    AddPage(std::move(own));
    m_installed = m_extensions.Install(EECONTEXT_PROPERTYSHEETS, m_application.get());
    m_sources.reserve(m_installed.size());
    for (const ClientExtensions::Installed& i : m_installed) {
        Source source;
        source.callback = i.callback;
        // An extension gives no pages when its entry disables this interface or it lacks
        // IExchExtPropertySheets.
        if (!i.entry->InterfaceEnabled(6) ||
            FAILED(i.extension->QueryInterface(IID_OF(IExchExtPropertySheets), source.sheets.put_void())))
            continue;
        // An extension that asks for an absurd number of pages gets a bounded record array.
        const ULONG max = std::min(source.sheets->GetMaxPageCount(EEPS_TOOLSOPTIONS), kMaxPagesPerExtension);
        if (max == 0)
            continue;
        source.records.assign(max, PROPSHEETPAGEA{});
        ULONG count = 0;
        // A failed GetPages counts as zero pages; the clamp below keeps a reported count of 40 to
        // the 32 records given.
        if (FAILED(source.sheets->GetPages(source.callback.get(), EEPS_TOOLSOPTIONS, source.records.data(), &count)))
            count = 0;
        source.count = std::min(count, max);
        m_sources.push_back(std::move(source));
    }
    // Record pages are added only once m_sources is complete, and it was reserved for every
    // installed extension, so the record pointers stay valid.
    for (std::size_t s = 0; s < m_sources.size(); ++s)
        for (ULONG p = 0; p < m_sources[s].count; ++p)
            AddRecordPage(&m_sources[s].records[p], s);
    // The add-ins' pages come after the extensions' pages.
    if (m_pagesAdd) {
        CPropertyPages* pages = nullptr;
        if (SUCCEEDED(CPropertyPages::CreateObject(&pages))) {
            m_pagesAdd(static_cast<PropertyPages*>(pages));
            pages->Seal();
            for (const CPropertyPages::Added& a : pages->Pages()) {
                Page page;
                page.title = platform::Utf16ToUtf8(a.title);
                page.added = a.page;
                AddPage(std::move(page));
            }
            pages->Release();
        }
    }
    OpenPages();
}

void OptionsDialog::OnClosed()
{
    // Each extension gets back its own array and the count it filled, and clearing both lists lets
    // the next Open start fresh.
    for (Source& source : m_sources)
        source.sheets->FreePages(source.records.data(), EEPS_TOOLSOPTIONS, source.count);
    m_sources.clear();
    m_installed.clear();
}

} // namespace host
