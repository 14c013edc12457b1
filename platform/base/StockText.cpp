#include "base/StockText.h"

#include "base/UiLanguage.h"

#include <array>
#include <cstddef>

namespace platform {

namespace {

using Words = std::array<const char*, 10>;

// In the order of StockWord.
constexpr Words kEnglish = {"OK", "Cancel", "&Yes", "&No", "&Abort", "&Retry", "&Ignore", "&Try Again",
                            "&Continue", "&Apply"};
constexpr Words kGerman = {"OK", "Abbrechen", "&Ja", "&Nein", "&Abbrechen", "&Wiederholen", "&Ignorieren",
                           "&Wiederholen", "&Weiter", "\xC3\x9C&" "bernehmen"};
constexpr Words kFrench = {"OK", "Annuler", "&Oui", "&Non", "&Abandonner", "&R\xC3\xA9" "essayer", "&Ignorer",
                           "&R\xC3\xA9" "essayer", "&Continuer", "&Appliquer"};
constexpr Words kItalian = {"OK", "Annulla", "&S\xC3\xAC", "&No", "&Interrompi", "&Riprova", "&Ignora", "&Riprova",
                            "&Continua", "&Applica"};
constexpr Words kSpanish = {"Aceptar", "Cancelar", "&S\xC3\xAD", "&No", "&Anular", "&Reintentar", "&Omitir",
                            "&Reintentar", "&Continuar", "&Aplicar"};

const Words& WordsOf(LANGID language)
{
    switch (language & 0x3FF) {
    case 0x07: return kGerman;
    case 0x0C: return kFrench;
    case 0x10: return kItalian;
    case 0x0A: return kSpanish;
    default: return kEnglish;
    }
}

} // namespace

std::string StockText(StockWord word)
{
    return WordsOf(GetThreadUILanguage())[static_cast<std::size_t>(word)];
}

} // namespace platform
